// What vantrel-mcp tells whoever runs it: --log-level's lines on standard
// error, and --trace's records, each labelled with the tool call it served.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { initializedServer, programs, simDirectory, startSim } from './harness.mjs';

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
