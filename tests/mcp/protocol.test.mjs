// Initialisation and the tool catalogue: what a client is told before it calls anything.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { ajv2020, connect, initialize, initialized, listedTools, spawnServer, startSim, version } from './harness.mjs';

const instructions =
  'Drives one running Zelkor logic analyzer application over Vantrel. The underlying library holds a single connection and cannot run commands concurrently, so calls are serialised. Errors carry a data object with `kind` and `retryable`; `retryable: true` means wait and send the identical call again. `retryable: false` on a timeout is not a plain failure: the command reached the application and may have run, so check the current state -- with capture_status or query_transactions -- before deciding what to do. Sending it again could apply it twice. Clients commonly give up on a call after 60 s, so wait in steps of at most 30 s (wait_for_capture with `timeout_seconds` 30 or less) and call it again while `settled` is false.';

let sim;
before(async () => (sim = await startSim()));
after(async () => sim.stop());

test('initialize announces the server, its tools capability and its instructions', async () => {
  const { client, close } = await connect(sim);
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'vantrel-mcp', version });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.equal(client.getInstructions(), instructions);
  } finally {
    await close();
  }
});

test('initialize agrees on a revision the server speaks, and offers its own otherwise', async () => {
  for (const [requested, agreed] of [
    ['2024-11-05', '2024-11-05'],
    ['2025-03-26', '2025-03-26'],
    ['2025-06-18', '2025-06-18'],
    ['2025-11-25', '2025-11-25'],
    ['2099-01-01', '2025-11-25'],
  ]) {
    const server = spawnServer(sim);
    server.send({ ...initialize, params: { ...initialize.params, protocolVersion: requested } });
    const reply = await server.reply((m) => m.id === 0);
    assert.equal(reply.result.protocolVersion, agreed, `requested ${requested}`);
    server.send(initialized);
    server.child.stdin.end();
    assert.equal((await server.exited).code, 0);
  }
});

test('tools/list gives exactly the tools of tools.json, in its order, and nothing else', async () => {
  const expected = listedTools;
  const server = spawnServer(sim);
  server.send(initialize);
  server.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  server.send({ jsonrpc: '2.0', id: 1, method: 'tools/list', params: { cursor: 'ignored' } });
  const reply = await server.reply((m) => m.id === 1);
  server.child.stdin.end();
  assert.equal((await server.exited).code, 0);

  assert.deepEqual(Object.keys(reply.result), ['tools']);
  assert.deepEqual(
    reply.result.tools.map((tool) => tool.name),
    expected.map((tool) => tool.name),
  );
  for (const [i, tool] of expected.entries()) assert.deepEqual(reply.result.tools[i], tool, tool.name);
});

test('every schema compiles under draft 2020-12', async () => {
  const { client, close } = await connect(sim);
  try {
    const { tools } = await client.listTools();
    assert.ok(tools.length > 0);
    for (const tool of tools) {
      for (const schema of [tool.inputSchema, tool.outputSchema]) {
        assert.doesNotThrow(() => ajv2020().compile(schema), `${tool.name}: ${JSON.stringify(schema)}`);
      }
    }
  } finally {
    await close();
  }
});
