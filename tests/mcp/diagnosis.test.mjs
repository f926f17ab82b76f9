// What vantrel-mcp tells whoever runs it: --log-level's lines on standard
// error, and --trace's records, each labelled with the tool call it served,
// on standard input and output and over HTTP.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';

import { initializedServer, programs, simDirectory, startHttpServer, startSim } from './harness.mjs';

const time = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z /;

// The lines of standard error with their times taken out, each checked to start with one.
function logLines(stderr) {
  return stderr
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      assert.match(line, time);
      return line.replace(time, '');
    });
}

// Also that a refused line is said to be, and why, but not what it held.
test('--log-level info: the connection made, dropped and made again; --trace labels each call', async () => {
  const place = await simDirectory();
  let sim = await startSim([], place);
  const traceDirectory = mkdtempSync(path.join(tmpdir(), 'vantrel-mcp-trace-'));
  const trace = path.join(traceDirectory, 'trace.jsonl');
  const { server, call } = await initializedServer({ env: sim.env }, ['--log-level', 'info', '--trace', trace]);
  try {
    call(1, 'list_devices', {});
    assert.ok((await server.reply((m) => m.id === 1)).result);
    server.send('{"secret": not json');
    assert.equal((await server.reply((m) => m.id === null)).error.code, -32700);

    await sim.stop();
    mkdirSync(place.directory, { recursive: true });
    call(2, 'list_devices', {});
    assert.equal((await server.reply((m) => m.id === 2)).error.data.kind, 'command_failed');
    sim = await startSim([], place);
    call(3, 'list_devices', {});
    assert.ok((await server.reply((m) => m.id === 3)).result);
    server.child.stdin.end();
    assert.equal((await server.exited).code, 0);

    const lines = logLines(server.stderr());
    assert.equal(lines.length, 4, server.stderr());
    assert.equal(lines[0], 'info connected to the application (app type 0, the server Zelkor_Alder)');
    assert.equal(lines[1], 'info refused a line: it is not JSON');
    assert.match(lines[2], /^info dropped the connection: command failed: Connection(NotValid|Lost)$/);
    assert.equal(lines[3], 'info reconnected to the application (app type 0, the server Zelkor_Alder)');
    assert.ok(!server.stderr().includes('secret'));

    // The session the server ends with closes after the last call, serving none.
    const records = readFileSync(trace, 'utf8').trimEnd().split('\n').map((line) => JSON.parse(line));
    const last = records.pop();
    assert.equal(last.op, 'close');
    assert.equal(last.tool, undefined);
    const calls = records.map((record) => `${record.id} ${record.op}`);
    assert.deepEqual(calls.slice(0, 5), ['1 select', '1 open', '1 write', '1 poll', '1 read']);
    assert.ok(calls.includes('2 write') && calls.includes('2 close'), calls.join(', '));
    assert.deepEqual(calls.slice(-5), ['3 select', '3 open', '3 write', '3 poll', '3 read']);
    for (const record of records) assert.equal(record.tool, 'list_devices', JSON.stringify(record));
  } finally {
    server.child.kill();
    await sim.stop();
    rmSync(traceDirectory, { recursive: true, force: true });
  }
});

test('--log-level debug adds each tool call with its duration, and a cancelled call says so', async () => {
  const sim = await startSim(['--trigger-ms', '600000']);
  const { server, call } = await initializedServer(sim, ['--log-level', 'debug']);
  try {
    call(1, 'open_capture', { path: path.join(programs.captures, 'i2c.zcap') });
    assert.ok((await server.reply((m) => m.id === 1)).result);
    call(2, 'start_capture', {});
    assert.ok((await server.reply((m) => m.id === 2)).result);
    call('w', 'wait_for_capture', { timeout_seconds: 60 }, { progressToken: 'p' });
    await server.reply((m) => m.method === 'notifications/progress');
    server.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 'w' } });
    call(3, 'capture_status', {});
    assert.ok((await server.reply((m) => m.id === 3)).result);
    server.child.stdin.end();
    assert.equal((await server.exited).code, 0);

    const lines = logLines(server.stderr());
    assert.equal(lines[0], 'info connected to the application (app type 0, the server Zelkor_Alder)');
    assert.match(lines[1], /^debug call 1 \(open_capture\) answered in \d+\.\d{3} ms$/);
    assert.match(lines[2], /^debug call 2 \(start_capture\) answered in \d+\.\d{3} ms$/);
    assert.ok(lines.includes('info call "w" (wait_for_capture) cancelled by the client'), lines.join('\n'));
    const unanswered = /^debug call "w" \(wait_for_capture\) ended unanswered, cancelled, after \d+\.\d{3} ms$/;
    assert.ok(lines.some((line) => unanswered.test(line)), lines.join('\n'));
    assert.match(lines.at(-1), /^debug call 3 \(capture_status\) answered in \d+\.\d{3} ms$/);
    assert.ok(!server.lines.some((m) => m.id === 'w'));
  } finally {
    server.child.kill();
    await sim.stop();
  }
});

/// One POST to the endpoint on a connection of its own, closed after the answer: the answer's
/// status and body, and the client's address as the server sees it.
function postAlone(url, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = httpRequest(
      {
        host: url.hostname,
        port: url.port,
        method: 'POST',
        path: url.pathname,
        headers: { 'content-type': 'application/json', connection: 'close', ...headers },
      },
      (res) => {
        const peer = `127.0.0.1:${res.socket.localPort}`;
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode, body: text, peer }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

/// The log lines once `done` holds of them, waiting for the server to write them.
async function logOnceItHas(server, done) {
  for (const deadline = Date.now() + 20000; ; await sleep(20)) {
    const lines = logLines(server.stderr().replace(/^listening on .*\n/, ''));
    if (done(lines) || Date.now() > deadline) return lines;
  }
}

test('over HTTP: each client that connects and leaves, each refusal with its status, each call with its client', async () => {
  const sim = await startSim(['--trigger-ms', '600000']);
  const traceDirectory = mkdtempSync(path.join(tmpdir(), 'vantrel-mcp-trace-'));
  const trace = path.join(traceDirectory, 'trace.jsonl');
  const token = 'k7-Secret.token_42';
  const server = await startHttpServer(sim, ['--log-level', 'debug', '--trace', trace], {
    ...sim.env,
    VANTREL_MCP_TOKEN: token,
  });
  const authorized = { authorization: `Bearer ${token}` };
  const call = (id, name, args = {}, meta = undefined) =>
    JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args, ...(meta && { _meta: meta }) } });
  try {
    const unauthorized = await postAlone(server.url, call(1, 'list_devices'), { authorization: `Bearer wrong-${token}` });
    assert.equal(unauthorized.status, 401);
    const notJson = await postAlone(server.url, '{"secret": not json', authorized);
    assert.equal(notJson.status, 400);
    const devices = await postAlone(server.url, call(5, 'list_devices'), authorized);
    assert.equal(devices.status, 200);
    assert.ok(JSON.parse(devices.body).result, devices.body);
    for (const [id, name, args] of [
      [6, 'open_capture', { path: path.join(programs.captures, 'i2c.zcap') }],
      [7, 'start_capture', {}],
    ]) {
      assert.equal((await postAlone(server.url, call(id, name, args), authorized)).status, 200);
    }
    // A wait whose client goes away once it has begun.
    const controller = new AbortController();
    const wait = await fetch(server.url, {
      method: 'POST',
      body: call('w', 'wait_for_capture', { timeout_seconds: 600 }, { progressToken: 'p' }),
      headers: { 'content-type': 'application/json', accept: 'application/json, text/event-stream', ...authorized },
      signal: controller.signal,
    });
    const reader = wait.body.getReader();
    await reader.read();
    controller.abort();
    const cancelled = /^info call "w" \(wait_for_capture\) from 127\.0\.0\.1:\d+ cancelled by the client$/;
    const unanswered = /^debug call "w" \(wait_for_capture\) from 127\.0\.0\.1:\d+ ended unanswered, cancelled/;
    const gone = (peer) => `info HTTP client ${peer} disconnected`;
    const lines = await logOnceItHas(
      server,
      (lines) =>
        lines.some((line) => unanswered.test(line)) &&
        lines.some((line) => cancelled.test(line)) &&
        [unauthorized, notJson, devices].every(({ peer }) => lines.includes(gone(peer))),
    );
    const log = lines.join('\n');

    // Each connection's lines, in order.
    const of = (peer) => lines.filter((line) => line.includes(` ${peer} `) || line.endsWith(` ${peer}`));
    assert.deepEqual(of(unauthorized.peer), [
      `info HTTP client ${unauthorized.peer} connected`,
      `info refused a request of HTTP client ${unauthorized.peer} with 401: unauthorized: send the server's token as ` +
        'Authorization: Bearer TOKEN',
      gone(unauthorized.peer),
    ]);
    assert.deepEqual(of(notJson.peer), [
      `info HTTP client ${notJson.peer} connected`,
      `info refused a request of HTTP client ${notJson.peer} with 400: it is not JSON`,
      gone(notJson.peer),
    ]);
    const served = of(devices.peer);
    assert.equal(served.length, 3, log);
    assert.equal(served[0], `info HTTP client ${devices.peer} connected`);
    assert.match(served[1], new RegExp(`^debug call 5 \\(list_devices\\) from ${devices.peer} answered in \\d+\\.\\d{3} ms$`));
    assert.equal(served[2], gone(devices.peer));
    assert.ok(lines.includes('info connected to the application (app type 0, the server Zelkor_Alder)'), log);
    assert.ok(lines.some((line) => cancelled.test(line)), log);
    assert.ok(!log.includes(token) && !log.includes('secret'), log);

    const records = readFileSync(trace, 'utf8').trimEnd().split('\n').map((line) => JSON.parse(line));
    const listed = records.filter((record) => record.id === 5);
    assert.deepEqual(listed.map((record) => record.op), ['select', 'open', 'write', 'poll', 'read']);
    for (const record of listed) {
      assert.equal(record.tool, 'list_devices', JSON.stringify(record));
      assert.equal(record.client, devices.peer, JSON.stringify(record));
    }
    assert.ok(records.some((record) => record.id === 'w' && record.tool === 'wait_for_capture'));
  } finally {
    await server.stop();
    await sim.stop();
    rmSync(traceDirectory, { recursive: true, force: true });
  }
});
