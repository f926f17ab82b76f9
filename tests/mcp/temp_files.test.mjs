// The temporary export files of query_transactions: a temporary folder that
// is missing at first or unsafe, and what a signal during a query leaves
// behind.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';

import {
  callError,
  callOk,
  connect,
  initialize,
  initialized,
  programs,
  spawnServer,
  startSim,
  targetPath,
  windows,
} from './harness.mjs';

const exerciser = path.join(programs.captures, 'exerciser.zcap');

// Everything below `dir`, as paths relative to it.
function listing(dir) {
  return readdirSync(dir, { recursive: true });
}

test('a temporary folder missing at first fails the query with its own kind; once made, the next query works', async () => {
  const sim = await startSim();
  const tmp = path.join(sim.directory, 'tmp');
  const mcp = await connect({ ...sim, env: { ...sim.env, TMPDIR: tmp } });
  try {
    await callOk(mcp, 'open_capture', { path: exerciser });
    const failed = await callError(mcp.client, 'query_transactions', { limit: 1 });
    // Windows words ERROR_PATH_NOT_FOUND its own way, and wine another.
    const reason = windows ? failed.data?.reason : 'No such file or directory';
    assert.ok(reason, JSON.stringify(failed));
    assert.deepEqual(failed, {
      code: -32603,
      message: `could not make a temporary folder in ${targetPath(tmp)}: ${reason}`,
      data: { kind: 'temp_dir_unavailable', retryable: false, path: targetPath(tmp), reason },
    });
    mkdirSync(tmp);
    const page = await callOk(mcp, 'query_transactions', { limit: 1 });
    assert.deepEqual(page.rows, [['1', '1000 ns', 'Write', '50h', '4Dh CAh', 'ACK']]);
  } finally {
    await mcp.close();
    await sim.stop();
  }
});

test('a temporary folder that others may write to without the sticky bit fails the query, saying why; with the bit, the next query works', { skip: windows && 'Windows has no sticky bit: its temporary folder is the user\'s, kept so by its access list' }, async () => {
  const sim = await startSim();
  const tmp = path.join(sim.directory, 'tmp');
  mkdirSync(tmp);
  chmodSync(tmp, 0o777);
  const mcp = await connect({ ...sim, env: { ...sim.env, TMPDIR: tmp } });
  try {
    await callOk(mcp, 'open_capture', { path: exerciser });
    const reason = 'it can be written by other users and has no sticky bit';
    assert.deepEqual(await callError(mcp.client, 'query_transactions', { limit: 1 }), {
      code: -32603,
      message: `could not make a temporary folder in ${tmp}: ${reason}`,
      data: { kind: 'temp_dir_unavailable', retryable: false, path: tmp, reason },
    });
    assert.deepEqual(listing(tmp), []);
    chmodSync(tmp, 0o1777);
    const page = await callOk(mcp, 'query_transactions', { limit: 1 });
    assert.deepEqual(page.rows, [['1', '1000 ns', 'Write', '50h', '4Dh CAh', 'ACK']]);
  } finally {
    await mcp.close();
    await sim.stop();
  }
});

// Under wine SIGINT is the console's Ctrl-C, which ends a Windows program with
// STATUS_CONTROL_C_EXIT, of which wine passes on the low byte; SIGTERM ends it at once, as
// TerminateProcess does: Windows has no such signal for a program to clean up on.
for (const signal of ['SIGINT', 'SIGTERM']) {
  const skip = windows && signal === 'SIGTERM' && 'wine ends a Windows program on SIGTERM at once, as TerminateProcess does';
  test(`a ${signal} while a query waits for its export removes the file and the folder, then ends the server by it`, { skip }, async () => {
    const sim = await startSim(['--fault', 'GROWING']);
    const tmp = path.join(sim.directory, 'tmp');
    mkdirSync(tmp);
    const server = spawnServer({ ...sim, env: { ...sim.env, TMPDIR: tmp } });
    try {
      server.send(initialize);
      await server.reply((m) => m.id === 0);
      server.send(initialized);
      const call = (id, name, args) => server.send({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } });
      call(1, 'open_capture', { path: exerciser });
      assert.ok((await server.reply((m) => m.id === 1)).result);
      call(2, 'query_transactions', {});
      // The application is writing the file once it is there.
      for (let i = 0; i < 500 && !listing(tmp).some((name) => name.endsWith('.csv')); ++i) await sleep(20);
      assert.ok(listing(tmp).some((name) => name.endsWith('.csv')), `no export file in ${tmp}`);

      server.child.kill(signal);
      assert.deepEqual(await server.exited, windows ? { code: 0xc000013a & 0xff, signal: null } : { code: null, signal });
      assert.deepEqual(listing(tmp), [], signal);
      assert.ok(!server.lines.some((m) => m.id === 2), 'the query was answered');
    } finally {
      server.child.kill();
      await sim.stop();
    }
  });
}

// The export would grow for the server's whole command time limit; the test's
// limit, far below it, is only there so that it fails rather than waits.
test('a query cancelled while its export grows ends, removes the file and frees the engine; its progress counts bytes', { timeout: 30000 }, async () => {
  const sim = await startSim(['--fault', 'GROWING']);
  const tmp = path.join(sim.directory, 'tmp');
  mkdirSync(tmp);
  const server = spawnServer({ ...sim, env: { ...sim.env, TMPDIR: tmp } }, ['--timeout', '600']);
  const exports = () => listing(tmp).filter((name) => name.endsWith('.csv'));
  try {
    server.send(initialize);
    await server.reply((m) => m.id === 0);
    server.send(initialized);
    const call = (id, name, args, _meta) =>
      server.send({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args, ...(_meta ? { _meta } : {}) } });
    call(1, 'open_capture', { path: exerciser });
    assert.ok((await server.reply((m) => m.id === 1)).result);
    call(2, 'query_transactions', {}, { progressToken: 'query' });
    const growing = await server.reply((m) => m.method === 'notifications/progress');
    assert.equal(growing.params.progressToken, 'query');
    assert.equal(growing.params.total, undefined);
    assert.equal(growing.params.message, `${growing.params.progress} bytes written`);
    assert.ok(exports().length === 1, JSON.stringify(listing(tmp)));

    server.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 2 } });
    call(3, 'list_devices', {});
    const status = await server.reply((m) => m.id === 3);
    assert.equal(status.result?.isError, false, JSON.stringify(status));
    assert.deepEqual(exports(), []);
    assert.ok(!server.lines.some((m) => m.id === 2), 'the cancelled query was answered');
  } finally {
    server.child.stdin.end();
    await server.exited;
    await sim.stop();
  }
});
