// What a model reads when a call goes wrong, through the official SDK client:
// arguments that do not fit, with the property at fault, an unknown tool with
// the tools there are, arguments the tool ignored named with the nearest
// known name, and a failed result's text without a line said twice.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { callError, connect, listedTools, programs, startSim } from './harness.mjs';

let sim;
let jsonrpc;
let results;
before(async () => {
  sim = await startSim();
  jsonrpc = await connect(sim);
  results = await connect(sim, ['--tool-errors', 'result']);
});
after(async () => {
  await jsonrpc.close();
  await results.close();
  await sim.stop();
});

const capture = path.join(programs.captures, 'i2c.zcap');
const edge = { edge: { label: 'SCL', slope: 'rising' } };

/// The one text item of a failed result, after checking that no line of it is said twice.
async function failedText(name, args) {
  const result = await results.client.callTool({ name, arguments: args });
  assert.equal(result.isError, true, name);
  assert.deepEqual(result.content.map((item) => item.type), ['text'], name);
  const { text } = result.content[0];
  const lines = text.split('\n');
  assert.equal(new Set(lines).size, lines.length, text);
  return text;
}

test('arguments that do not fit say which property and why where failures are results, and stay bare as errors', async () => {
  const cases = [
    ['query_transactions', { limit: 'ten' }, '/limit', 'expected an unsigned integer, found the string "ten"'],
    ['open_capture', {}, '/path', 'missing property `path`'],
    ['close_capture', { scope: 'ALL' }, '/scope', 'expected one of "current", "all", found the string "ALL"'],
    ['wait_for_capture', { timeout_seconds: -1 }, '/timeout_seconds', 'expected an unsigned 64-bit integer, found the number -1'],
    ['query_transactions', { filters: [{ column: 'Data' }] }, '/filters/0/contains', 'missing property `contains`'],
    [
      'export_waveform_image',
      { path: 'a.png', find: [edge, edge, { edge: { label: 'SCL', slope: 'rising', nth: 0 } }] },
      '/find/2/edge/nth',
      'expected an unsigned 32-bit integer of at least 1, found the number 0',
    ],
  ];
  for (const [name, args, parameter, reason] of cases) {
    const text = await failedText(name, args);
    const [message, data, ...rest] = text.split('\n');
    assert.match(message, /^failed to deserialize parameters: /, text);
    assert.ok(message.endsWith(reason), text);
    assert.deepEqual(JSON.parse(data), { kind: 'invalid_parameter', retryable: false, parameter, reason }, text);
    assert.deepEqual(rest, [], text);
    // As a JSON-RPC error, the same message and no data.
    assert.deepEqual(await callError(jsonrpc.client, name, args), { code: -32602, message, data: undefined }, name);
  }
});

test('an unknown tool is refused with the tools there are, in either mode', async () => {
  for (const mcp of [jsonrpc, results]) {
    assert.deepEqual(await callError(mcp.client, 'list_device', {}), {
      code: -32602,
      message: 'Unknown tool: list_device',
      data: { kind: 'unknown_tool', retryable: false, available: listedTools.map((tool) => tool.name) },
    });
  }
});

test('an argument the tool does not know is ignored and named, with the nearest known name', async () => {
  const { client } = jsonrpc;
  await client.callTool({ name: 'open_capture', arguments: { path: capture } });
  const notes = async (name, args) => {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, false, name);
    const said = result.content.slice(1).map((item) => item.text);
    assert.deepEqual(result._meta?.['vantrel/ignored_arguments'] ?? [], said.length ? said[0].split('\n') : [], name);
    return { record: result.structuredContent, said };
  };
  // Filtered by nothing: every row, as the note says.
  const all = await notes('query_transactions', {});
  const misspelt = await notes('query_transactions', { filter: [{ contains: 'no such text' }] });
  assert.deepEqual(misspelt.record, all.record);
  assert.deepEqual(misspelt.said, [
    'the argument "filter" is not one of query_transactions\'s and was ignored; did you mean "filters"?',
  ]);
  assert.deepEqual((await notes('wait_for_capture', { timeout: 5 })).said, [
    'the argument "timeout" is not one of wait_for_capture\'s and was ignored; did you mean "timeout_seconds"?',
  ]);
  assert.deepEqual((await notes('query_transactions', { limit: 2, filters: [{ colum: 'Data', contains: '' }], zz: 1 })).said, [
    'the argument "zz" is not one of query_transactions\'s and was ignored\n' +
      'the property "colum" in /filters/0 is not one of query_transactions\'s there and was ignored; did you mean "column"?',
  ]);
  // Without an unknown property, no note and no _meta of it.
  const plain = await client.callTool({ name: 'wait_for_capture', arguments: { timeout_seconds: 5 } });
  assert.equal(plain.content.length, 1);
  assert.equal(plain._meta, undefined);
});

test("a failed result's text gives the reason and the remedy only when the message does not", async () => {
  await results.client.callTool({ name: 'open_capture', arguments: { path: capture } });
  const columns = ['A', 'B', 'C', 'D', 'E'];
  assert.equal(
    await failedText('summarize_transactions', { group_by: columns }),
    'invalid group_by: names 5 columns; at most 4 can be counted at once\n' +
      '{"kind":"invalid_parameter","retryable":false,"parameter":"group_by","reason":"names 5 columns; at most 4 can be counted at once"}',
  );
  const missing = await failedText('query_transactions', { filters: [{ column: 'Nope', contains: 'x' }] });
  const [message, reason, data, ...rest] = missing.split('\n');
  assert.equal(JSON.parse(data).reason, reason, missing);
  assert.ok(!message.includes(reason), missing);
  assert.deepEqual(rest, [], missing);
});
