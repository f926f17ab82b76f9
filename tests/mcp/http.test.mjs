// vantrel-mcp over Streamable HTTP: the official clients' transports, every
// refusal with its status, cancellation by closing a stream, and several
// clients' calls served in the order they came.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { connect as tcpConnect } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import { listedTools, programs, run, startHttpServer, startSim, targetPath, windows } from './harness.mjs';

const identity = ['Zelkor,LA-Sim,SIM0001,1.0'];

let sim;
before(async () => (sim = await startSim()));
after(async () => sim.stop());

/// One HTTP request as a raw client makes it: every header as given, Host included.
function post(url, { method = 'POST', body = '', headers = {}, path: at = url.pathname } = {}) {
  return new Promise((resolve, reject) => {
    const req = httpRequest(
      {
        host: url.hostname,
        port: url.port,
        method,
        path: at,
        headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body), ...headers },
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

const rpc = (id, method, params = {}) => JSON.stringify({ jsonrpc: '2.0', id, method, params });
const call = (id, name, args = {}, meta = undefined) =>
  JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args, ...(meta && { _meta: meta }) } });

async function legacyClient(url, headers = {}) {
  const client = new Client({ name: 'vantrel-e2e-http', version: '1.0.0' });
  const transport = new StreamableHTTPClientTransport(url, { requestInit: { headers } });
  await client.connect(transport);
  return { client, transport };
}

test('the SDK 1.x Streamable HTTP client speaks the initialize era with no session kept', { timeout: 120_000 }, async () => {
  const server = await startHttpServer(sim);
  try {
    const { client, transport } = await legacyClient(server.url);
    assert.equal(transport.sessionId, undefined);
    assert.equal(client.getServerVersion().name, 'vantrel-mcp');
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), listedTools.map((tool) => tool.name));
    for (const [i, tool] of listedTools.entries()) assert.deepEqual(tools[i], tool, tool.name);
    const result = await client.callTool({ name: 'list_devices', arguments: {} });
    assert.deepEqual(result.structuredContent, { devices: identity });
    assert.equal(result.isError, false);
    await client.close();
  } finally {
    await server.stop();
  }
});

test('each refusal has its status, and a refused request reaches nothing', { timeout: 120_000 }, async () => {
  const server = await startHttpServer(sim, ['--allow-origin', 'https://agent.example.com']);
  const hostHeader = server.url.host;
  const initialize = rpc(1, 'initialize', { protocolVersion: '2025-11-25' });
  try {
    const cases = [
      { name: 'an origin not allowed', headers: { origin: 'http://evil.example.com' }, status: 403 },
      { name: 'a Host of another name', headers: { host: 'evil.example.com' }, status: 403 },
      { name: 'a loopback origin', headers: { origin: `http://${hostHeader}` }, status: 200 },
      // Answered, then closed: the server goes on.
      { name: 'a request that asks to close', headers: { connection: 'close' }, status: 200 },
      { name: 'an origin allowed', headers: { origin: 'https://agent.example.com' }, status: 200 },
      { name: 'localhost as Host', headers: { host: `localhost:${server.url.port}` }, status: 200 },
      { name: 'another path', path: '/other', status: 404 },
      { name: 'GET', method: 'GET', body: '', status: 405 },
      { name: 'DELETE', method: 'DELETE', body: '', status: 405 },
      { name: 'a body that is not JSON', headers: { 'content-type': 'text/plain' }, status: 415 },
      { name: 'an unsupported MCP-Protocol-Version', headers: { 'mcp-protocol-version': '1999-01-01' }, status: 400 },
      { name: 'a known MCP-Protocol-Version', headers: { 'mcp-protocol-version': '2025-06-18' }, status: 200 },
      { name: 'a body over 1 MiB', body: `{"a":"${'x'.repeat(1 << 20)}"}`, status: 413 },
      { name: 'headers over 16 KiB', headers: { 'x-filler': 'x'.repeat(16 * 1024) }, status: 431 },
      { name: 'bad JSON', body: '{"jsonrpc":', status: 400 },
      { name: 'a notification', body: JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }), status: 202 },
    ];
    for (const c of cases) {
      const reply = await post(server.url, { body: initialize, ...c });
      assert.equal(reply.status, c.status, `${c.name}: ${reply.body}`);
      if (c.status === 405) assert.equal(reply.headers.allow, 'POST');
      if (c.status >= 400) {
        assert.equal(JSON.parse(reply.body).jsonrpc, '2.0', c.name);
        assert.equal(JSON.parse(reply.body).id, null, c.name);
      }
      if (c.status === 202) assert.equal(reply.body, '');
    }
    assert.deepEqual(JSON.parse((await post(server.url, { body: '{"jsonrpc":' })).body).error.code, -32700);
  } finally {
    await server.stop();
  }
});

test('with a token every request must carry it, and no address others reach is served without one', { timeout: 120_000 }, async () => {
  const token = 'k7-Secret.token_42';
  const server = await startHttpServer(sim, [], { ...sim.env, VANTREL_MCP_TOKEN: token });
  try {
    const initialize = rpc(1, 'initialize', { protocolVersion: '2025-11-25' });
    for (const [authorization, status] of [
      [undefined, 401],
      ['Bearer wrong', 401],
      [`Basic ${token}`, 401],
      [`Bearer ${token}`, 200],
    ]) {
      const reply = await post(server.url, { body: initialize, headers: authorization ? { authorization } : {} });
      assert.equal(reply.status, status, String(authorization));
      if (status === 401) assert.equal(reply.headers['www-authenticate'], 'Bearer');
    }
    const { client } = await legacyClient(server.url, { authorization: `Bearer ${token}` });
    assert.deepEqual((await client.callTool({ name: 'list_devices', arguments: {} })).structuredContent, { devices: identity });
    await client.close();
    assert.ok(!server.stderr().includes(token), 'the token is never printed');
  } finally {
    await server.stop();
  }

  const directory = mkdtempSync(path.join(tmpdir(), 'vantrel-mcp-token-'));
  try {
    const file = path.join(directory, 'token');
    writeFileSync(file, `${token}\n`);
    chmodSync(file, 0o644);
    const refusals = [
      [['--http', '0.0.0.0:0'], /^Error: --http 0\.0\.0\.0 is an address that other machines can reach: give a token/],
      [['--http', '127.0.0.1:70000'], /--http takes \[ADDRESS:\]PORT/],
      [['--token-file', file], /--token-file requires --http|--http is required/i],
    ];
    // Who may read a file is its access list on Windows, not its mode.
    if (!windows) refusals.push([['--http', '0', '--token-file', file], /may be read or changed by other users \(mode 0644\)/]);
    for (const [args, message] of refusals) {
      const { code, stderr } = await run(programs.mcp, args, sim.env);
      assert.notEqual(code, 0, args.join(' '));
      assert.match(stderr, message, args.join(' '));
      assert.ok(!stderr.includes(token), 'the token is never printed');
    }
    chmodSync(file, 0o600);
    const server = await startHttpServer(sim, ['--http', '0.0.0.0:0', '--token-file', targetPath(file)]);
    try {
      const loopback = new URL(server.url);
      loopback.hostname = '127.0.0.1';
      assert.equal((await post(loopback, { body: rpc(1, 'ping') })).status, 401);
      assert.equal((await post(loopback, { body: rpc(1, 'ping'), headers: { authorization: `Bearer ${token}` } })).status, 200);
    } finally {
      await server.stop();
    }
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
});

/// A bare TCP connection to `url`, once it is open.
function open(url, onData = () => {}) {
  return new Promise((resolve, reject) => {
    const socket = tcpConnect({ host: url.hostname, port: Number(url.port) }, () => resolve(socket));
    socket.on('data', onData);
    socket.on('error', reject);
  });
}

test('a connection that sends nothing is closed, and one past 64 at once is answered 503', { timeout: 120_000 }, async () => {
  // The idle limit, made short through the same setting that holds 30 s.
  const quick = await startHttpServer(sim, ['--idle-timeout-ms', '300']);
  try {
    const silent = await open(quick.url);
    await new Promise((resolve) => silent.once('close', resolve));
    // Kept alive after an answer, a connection has as long for its next request.
    let answer = '';
    const answered = await open(quick.url, (chunk) => (answer += chunk));
    const ping = rpc(1, 'ping');
    answered.write(
      `POST /mcp HTTP/1.1\r\nHost: ${quick.url.host}\r\nContent-Type: application/json\r\nContent-Length: ${ping.length}\r\n\r\n${ping}`,
    );
    await new Promise((resolve) => answered.once('close', resolve));
    assert.match(answer, /^HTTP\/1\.1 200 OK\r\n/);
    assert.ok(!/Connection: close/i.test(answer), answer);
  } finally {
    await quick.stop();
  }
  const server = await startHttpServer(sim);
  try {
    const held = [];
    for (let i = 0; i < 64; ++i) held.push(await open(server.url));
    let answer = '';
    const extra = await open(server.url, (chunk) => (answer += chunk));
    await new Promise((resolve) => extra.once('close', resolve));
    assert.match(answer, /^HTTP\/1\.1 503 /);
    assert.match(answer, /\r\nRetry-After: 1\r\n/);
    for (const socket of held) socket.destroy();
  } finally {
    await server.stop();
  }
});

/// The events of an event-stream answer as they come, and a way to close it early.
async function streamedCall(url, body) {
  const controller = new AbortController();
  const response = await fetch(url, {
    method: 'POST',
    body,
    headers: { 'content-type': 'application/json', accept: 'application/json, text/event-stream' },
    signal: controller.signal,
  });
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = '';
  return {
    response,
    async next() {
      for (;;) {
        const end = buffer.indexOf('\n\n');
        if (end >= 0) {
          const event = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          return JSON.parse(event.split('\n').find((line) => line.startsWith('data: ')).slice(6));
        }
        const { value, done } = await reader.read();
        if (done) return undefined;
        buffer += value;
      }
    },
    close: () => controller.abort(),
  };
}

test('a call with a progress token is answered as an event stream, and closing it frees the engine', { timeout: 120_000 }, async () => {
  const waiting = await startSim(['--trigger-ms', '600000']);
  const server = await startHttpServer(waiting);
  try {
    const { client } = await legacyClient(server.url);
    await client.callTool({ name: 'open_capture', arguments: { path: path.join(programs.captures, 'i2c.zcap') } });
    await client.callTool({ name: 'start_capture', arguments: {} });

    const wait = await streamedCall(server.url, call(7, 'wait_for_capture', { timeout_seconds: 600 }, { progressToken: 'w' }));
    assert.equal(wait.response.headers.get('content-type'), 'text/event-stream');
    assert.equal(wait.response.headers.get('x-accel-buffering'), 'no');
    const progress = await wait.next();
    assert.equal(progress.method, 'notifications/progress');
    assert.equal(progress.params.progressToken, 'w');
    wait.close();
    // Held by the wait, the engine would answer only after 600 s.
    const status = await client.callTool({ name: 'capture_status', arguments: {} }, undefined, { timeout: 20000 });
    assert.equal(status.structuredContent.state, 'Wait For Trigger');

    const quick = await streamedCall(server.url, call(8, 'list_devices', {}, { progressToken: 1 }));
    const answer = await quick.next();
    assert.deepEqual(answer.result.structuredContent, { devices: identity });
    assert.equal(await quick.next(), undefined, 'the stream ends with the response');
    await client.close();
  } finally {
    await server.stop();
    await waiting.stop();
  }
});

test("two clients' calls reach the engine in the order they came", { timeout: 120_000 }, async () => {
  const server = await startHttpServer(sim);
  try {
    const a = await legacyClient(server.url);
    const b = await legacyClient(server.url);
    // The first call takes a second; the two sent behind it wait for it, in turn.
    await sim.raw('*SIM:FAULT SLOW 1000 3');
    const answered = [];
    const timed = (who, client) =>
      client.callTool({ name: 'list_devices', arguments: {} }).then(() => answered.push(who));
    const first = timed('a1', a.client);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const second = timed('b', b.client);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const third = timed('a2', a.client);
    await Promise.all([first, second, third]);
    assert.deepEqual(answered, ['a1', 'b', 'a2']);
    await a.client.close();
    await b.client.close();
  } finally {
    await server.stop();
  }
});

test('a batch is served where the revision has it: one JSON array, or 202 for notifications alone', { timeout: 120_000 }, async () => {
  const server = await startHttpServer(sim);
  const notification = { jsonrpc: '2.0', method: 'notifications/initialized' };
  const batch = (...messages) => `[${messages.map((m) => (typeof m === 'string' ? m : JSON.stringify(m))).join(',')}]`;
  const twoCalls = batch(call(1, 'list_devices'), notification, call(2, 'list_devices', { zz: 1 }));
  try {
    // Without the header the revision is 2025-03-26, which has batches.
    for (const headers of [{}, { 'mcp-protocol-version': '2025-03-26' }]) {
      const reply = await post(server.url, { body: twoCalls, headers });
      assert.equal(reply.status, 200, reply.body);
      assert.equal(reply.headers['content-type'], 'application/json');
      const answers = JSON.parse(reply.body);
      assert.deepEqual(answers.map((m) => m.id).sort(), [1, 2]);
      for (const answer of answers) assert.deepEqual(answer.result.structuredContent, { devices: identity });
      assert.equal(answers.find((m) => m.id === 2).result.content.length, 2);

      const notified = await post(server.url, { body: batch(notification, notification), headers });
      assert.deepEqual([notified.status, notified.body], [202, '']);
      const empty = await post(server.url, { body: '[]', headers });
      assert.equal(empty.status, 400);
      assert.equal(JSON.parse(empty.body).error.code, -32600);
    }
    const later = await post(server.url, { body: twoCalls, headers: { 'mcp-protocol-version': '2025-06-18' } });
    assert.equal(later.status, 400);
    assert.deepEqual(JSON.parse(later.body).error, { code: -32600, message: 'invalid request: batches are not supported' });
  } finally {
    await server.stop();
  }
});
