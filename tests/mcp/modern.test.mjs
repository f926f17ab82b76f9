// The stateless revision 2026-07-28 beside the initialize era, through the
// official v2 client on stdio and over HTTP: it stays modern after its probe,
// lists quiet schemas its validator reads without a word, gets tool failures
// as results, and has progress and cancellation; and the revision's own
// answers on the wire.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { listedTools, onTarget, programs, spawnServer, startHttpServer, startSim, version, withoutNode20 } from './harness.mjs';

// The v2 client runs on Node.js 20 or later; on an older one its tests are skipped.
const { Client, StreamableHTTPClientTransport } = withoutNode20 ? {} : await import('@modelcontextprotocol/client');
const { StdioClientTransport } = withoutNode20 ? {} : await import('@modelcontextprotocol/client/stdio');

const identity = ['Zelkor,LA-Sim,SIM0001,1.0'];
const meta = { 'io.modelcontextprotocol/protocolVersion': '2026-07-28' };

let sim;
before(async () => (sim = await startSim()));
after(async () => sim.stop());

/// A v2 client that probes for the stateless revision, with what its validators warn of.
async function modernClient(transport) {
  const warnings = [];
  const warn = console.warn;
  console.warn = (...args) => warnings.push(args.join(' '));
  const client = new Client({ name: 'vantrel-e2e-v2', version: '1.0.0' }, { versionNegotiation: { mode: 'auto' } });
  try {
    await client.connect(transport);
    const { tools } = await client.listTools();
    return { client, tools, warnings };
  } finally {
    console.warn = warn;
  }
}

const stdioTransport = (args = []) => new StdioClientTransport({ ...onTarget(programs.mcp, args, sim.env), stderr: 'pipe' });

/// `schema` without what the quiet schemas change: formats and bounds.
function withoutBounds(schema) {
  if (Array.isArray(schema)) return schema.map(withoutBounds);
  if (schema === null || typeof schema !== 'object') return schema;
  return Object.fromEntries(
    Object.entries(schema)
      .filter(([key]) => !['format', 'minimum', 'maximum'].includes(key))
      .map(([key, value]) => [key, withoutBounds(value)]),
  );
}

function formatsIn(schema, found = []) {
  if (schema !== null && typeof schema === 'object') {
    for (const [key, value] of Object.entries(schema)) {
      if (key === 'format') found.push(value);
      else formatsIn(value, found);
    }
  }
  return found;
}

test('the v2 client stays in the stateless revision on stdio and its validator reads the schemas quietly', { skip: withoutNode20 }, async () => {
  const { client, tools, warnings } = await modernClient(stdioTransport());
  try {
    assert.equal(client.getProtocolEra(), 'modern');
    assert.equal(client.getNegotiatedProtocolVersion(), '2026-07-28');
    assert.deepEqual(client.getServerVersion(), { name: 'vantrel-mcp', version });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.deepEqual(warnings, []);
    // Every format gives way to bounds; nothing else of the schemas changes.
    assert.deepEqual(tools.map((tool) => tool.name), listedTools.map((tool) => tool.name));
    for (const [i, expected] of listedTools.entries()) {
      const tool = tools[i];
      assert.deepEqual(formatsIn([tool.inputSchema, tool.outputSchema]), [], tool.name);
      assert.deepEqual(withoutBounds(tool.inputSchema), withoutBounds(expected.inputSchema), tool.name);
      assert.deepEqual(withoutBounds(tool.outputSchema), withoutBounds(expected.outputSchema), tool.name);
      assert.equal(tool.description, expected.description);
    }
    // Each format as the bounds it stands for.
    const quiet = (tool, record, property) => tools.find((t) => t.name === tool)[record].properties[property];
    const listed = (tool, record, property) => listedTools.find((t) => t.name === tool)[record].properties[property];
    for (const [tool, record, property, format, bounds] of [
      ['wait_for_capture', 'outputSchema', 'polls', 'uint32', { minimum: 0, maximum: 4294967295 }],
      ['query_transactions', 'inputSchema', 'offset', 'uint', { minimum: 0, maximum: 18446744073709551615 }],
      ['measure_intervals', 'outputSchema', 'min', 'int64', { minimum: -9223372036854775808, maximum: 9223372036854775807 }],
      ['capture_status', 'outputSchema', 'progress_percent', 'double', {}],
    ]) {
      const { format: was, ...rest } = listed(tool, record, property);
      assert.equal(was, format, `${tool} ${property}`);
      assert.deepEqual(quiet(tool, record, property), { ...rest, ...bounds }, `${tool} ${property}`);
    }

    const devices = await client.callTool({ name: 'list_devices', arguments: {} });
    assert.deepEqual(devices.structuredContent, { devices: identity });
    // A tool's failures, its arguments' included, are results the model reads.
    const refused = await client.callTool({ name: 'wait_for_capture', arguments: { timeout_seconds: 'x' } });
    assert.equal(refused.isError, true);
    assert.match(refused.content[0].text, /^failed to deserialize parameters: `timeout_seconds`/);
    assert.deepEqual(JSON.parse(refused.content[0].text.split('\n')[1]), {
      kind: 'invalid_parameter',
      retryable: false,
      parameter: '/timeout_seconds',
      reason: 'expected an unsigned 64-bit integer, found the string "x"',
    });
    // An argument the tool does not know is named, in this revision too.
    const noted = await client.callTool({ name: 'list_devices', arguments: { device: 1 } });
    const note = 'the argument "device" is not one of list_devices\'s and was ignored';
    assert.deepEqual(noted.content.slice(1), [{ type: 'text', text: note }]);
    assert.deepEqual(noted._meta['vantrel/ignored_arguments'], [note]);
  } finally {
    await client.close();
  }
});

test('in the stateless revision a wait reports progress, and cancelling it frees the engine', { skip: withoutNode20 }, async () => {
  const waiting = await startSim(['--trigger-ms', '600000']);
  const transport = new StdioClientTransport({ ...onTarget(programs.mcp, [], waiting.env), stderr: 'pipe' });
  const { client } = await modernClient(transport);
  try {
    await client.callTool({ name: 'open_capture', arguments: { path: path.join(programs.captures, 'i2c.zcap') } });
    await client.callTool({ name: 'start_capture', arguments: {} });
    const controller = new AbortController();
    const progress = [];
    const wait = client.callTool({ name: 'wait_for_capture', arguments: { timeout_seconds: 600 } }, {
      signal: controller.signal,
      onprogress: (p) => {
        progress.push(p);
        controller.abort();
      },
      timeout: 700000,
    });
    await assert.rejects(wait);
    assert.ok(progress.length >= 1);
    const status = await client.callTool({ name: 'capture_status', arguments: {} }, { timeout: 20000 });
    assert.equal(status.structuredContent.state, 'Wait For Trigger');
  } finally {
    await client.close();
    await waiting.stop();
  }
});

test('the v2 client over HTTP stays in the stateless revision, and closing a stream cancels its call', { skip: withoutNode20 }, async () => {
  const waiting = await startSim(['--trigger-ms', '600000']);
  const server = await startHttpServer(waiting);
  const { client, warnings } = await modernClient(new StreamableHTTPClientTransport(server.url));
  try {
    assert.equal(client.getProtocolEra(), 'modern');
    assert.deepEqual(warnings, []);
    await client.callTool({ name: 'open_capture', arguments: { path: path.join(programs.captures, 'i2c.zcap') } });
    await client.callTool({ name: 'start_capture', arguments: {} });
    const controller = new AbortController();
    const wait = client.callTool({ name: 'wait_for_capture', arguments: { timeout_seconds: 600 } }, {
      signal: controller.signal,
      onprogress: () => controller.abort(),
      timeout: 700000,
    });
    await assert.rejects(wait);
    const status = await client.callTool({ name: 'capture_status', arguments: {} }, { timeout: 20000 });
    assert.equal(status.structuredContent.state, 'Wait For Trigger');
  } finally {
    await client.close();
    await server.stop();
    await waiting.stop();
  }
});

test('a request of the stateless revision is served by it, before or after initialize', async () => {
  const server = spawnServer(sim);
  let id = 0;
  const ask = async (message) => {
    const sent = ++id;
    server.send({ jsonrpc: '2.0', id: sent, ...message });
    return server.reply((m) => m.id === sent);
  };
  try {
    const discovered = await ask({ method: 'server/discover', params: { _meta: meta } });
    assert.deepEqual(Object.keys(discovered.result).sort(), [
      '_meta', 'cacheScope', 'capabilities', 'instructions', 'resultType', 'supportedVersions', 'ttlMs',
    ]);
    assert.deepEqual(discovered.result.supportedVersions, ['2026-07-28']);
    assert.equal(discovered.result.resultType, 'complete');
    assert.deepEqual(discovered.result._meta, { 'io.modelcontextprotocol/serverInfo': { name: 'vantrel-mcp', version } });
    for (const [method, code] of [['ping', -32601], ['logging/setLevel', -32601], ['initialize', -32601], ['no/such', -32601]]) {
      assert.equal((await ask({ method, params: { _meta: meta } })).error.code, code, method);
    }
    assert.deepEqual((await ask({ method: 'tools/list', params: { _meta: { 'io.modelcontextprotocol/protocolVersion': '2099-01-01' } } })).error, {
      code: -32022,
      message: 'Unsupported protocol version',
      data: { supported: ['2026-07-28'], requested: '2099-01-01' },
    });
    // initialize still selects the legacy era, answered as before; modern requests stay modern.
    const initialized = await ask({ method: 'initialize', params: { protocolVersion: '2025-11-25' } });
    assert.equal(initialized.result.protocolVersion, '2025-11-25');
    const legacyList = await ask({ method: 'tools/list' });
    assert.deepEqual(Object.keys(legacyList.result), ['tools']);
    const modernList = await ask({ method: 'tools/list', params: { _meta: meta } });
    assert.equal(modernList.result.resultType, 'complete');
    assert.equal(modernList.result.cacheScope, 'private');
    assert.ok(Number.isInteger(modernList.result.ttlMs));
    const called = await ask({ method: 'tools/call', params: { name: 'list_devices', _meta: meta } });
    assert.equal(called.result.resultType, 'complete');
    assert.deepEqual(called.result.structuredContent, { devices: identity });
    assert.equal((await ask({ method: 'tools/call', params: { name: 'nope', _meta: meta } })).error.code, -32602);
    server.child.stdin.end();
    assert.equal((await server.exited).code, 0);
  } finally {
    server.child.kill();
  }
});

test("over HTTP a stateless request's headers must agree with its body, and its refusals have their statuses", async () => {
  const server = await startHttpServer(sim);
  const post = (body, headers) =>
    fetch(server.url, { method: 'POST', body: JSON.stringify(body), headers: { 'content-type': 'application/json', ...headers } });
  const callBody = { jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'list_devices', _meta: meta } };
  const right = { 'mcp-protocol-version': '2026-07-28', 'mcp-method': 'tools/call', 'mcp-name': 'list_devices' };
  try {
    const cases = [
      { name: 'agreeing', body: callBody, headers: right, status: 200 },
      { name: 'a name in Base64', body: callBody, headers: { ...right, 'mcp-name': '=?base64?bGlzdF9kZXZpY2Vz?=' }, status: 200 },
      { name: 'no MCP-Protocol-Version', body: callBody, headers: { ...right, 'mcp-protocol-version': undefined }, status: 400, code: -32020 },
      { name: 'another Mcp-Method', body: callBody, headers: { ...right, 'mcp-method': 'tools/list' }, status: 400, code: -32020 },
      { name: 'another Mcp-Name', body: callBody, headers: { ...right, 'mcp-name': 'open_capture' }, status: 400, code: -32020 },
      { name: 'no Mcp-Name', body: callBody, headers: { ...right, 'mcp-name': undefined }, status: 400, code: -32020 },
      {
        name: 'an unknown method',
        body: { jsonrpc: '2.0', id: 2, method: 'ping', params: { _meta: meta } },
        headers: { 'mcp-protocol-version': '2026-07-28', 'mcp-method': 'ping' },
        status: 404,
        code: -32601,
      },
      {
        name: 'an unsupported revision',
        body: { jsonrpc: '2.0', id: 3, method: 'tools/list', params: { _meta: { 'io.modelcontextprotocol/protocolVersion': '2099-01-01' } } },
        headers: { 'mcp-protocol-version': '2099-01-01', 'mcp-method': 'tools/list' },
        status: 400,
        code: -32022,
      },
    ];
    for (const c of cases) {
      const headers = Object.fromEntries(Object.entries(c.headers).filter(([, value]) => value !== undefined));
      const response = await post(c.body, headers);
      const answer = await response.json();
      assert.equal(response.status, c.status, `${c.name}: ${JSON.stringify(answer)}`);
      if (c.code) assert.equal(answer.error.code, c.code, c.name);
      else assert.equal(answer.result.resultType, 'complete', c.name);
    }
  } finally {
    await server.stop();
  }
});
