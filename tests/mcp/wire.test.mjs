// Malformed input on the real standard input: each gets its JSON-RPC error,
// or silence for a notification, and the server goes on.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { closeSync, openSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  commit,
  initialize,
  initialized,
  normalLineEnds,
  onTarget,
  programs,
  run as runProgram,
  spawnServer,
  startSim,
  version,
} from './harness.mjs';

let sim;
before(async () => (sim = await startSim()));
after(async () => sim.stop());

/// Runs `program` to its end with its standard output on /dev/full: its exit code and standard error.
function runToFullDevice(program, args) {
  const target = onTarget(program, args);
  const full = openSync('/dev/full', 'w');
  return new Promise((resolve) => {
    const child = spawn(target.command, target.args, { env: target.env, stdio: ['ignore', full, 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('close', (code) => {
      closeSync(full);
      resolve({ code, stderr: normalLineEnds(stderr) });
    });
  });
}

test('malformed input gets the right error and the server goes on', async () => {
  const server = spawnServer(sim);
  server.send(initialize);
  server.send(initialized);
  server.send('{"jsonrpc": "2.0", "id": 1, "method": ');
  server.send([{ jsonrpc: '2.0', id: 2, method: 'ping' }]);
  server.send({ jsonrpc: '2.0', id: 3, method: 'server/discover' });
  server.send({ jsonrpc: '2.0', method: 'ping' });
  server.send({ jsonrpc: '2.0', method: 'tools/call', params: { name: 'start_capture' } });
  server.send(JSON.stringify({ jsonrpc: '2.0', id: 4, method: 'ping', params: { pad: 'x'.repeat(10_000_000) } }));
  server.send(`{"jsonrpc":"2.0","id":${'['.repeat(100_000)}${']'.repeat(100_000)},"method":"ping"}`);
  server.send({ jsonrpc: '2.0', id: 'last', method: 'ping' });
  await server.reply((m) => m.id === 'last');
  server.child.stdin.end();
  assert.equal((await server.exited).code, 0);

  assert.deepEqual(server.lines.slice(1), [
    {
      jsonrpc: '2.0',
      id: null,
      error: {
        code: -32700,
        message:
          "parse error: parse error at line 1, column 39: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal",
      },
    },
    { jsonrpc: '2.0', id: null, error: { code: -32600, message: 'invalid request: batches are not supported' } },
    { jsonrpc: '2.0', id: 3, error: { code: -32601, message: 'method not found: server/discover' } },
    { jsonrpc: '2.0', id: null, error: { code: -32600, message: 'message too large: more than 1048576 bytes' } },
    {
      jsonrpc: '2.0',
      id: null,
      error: { code: -32700, message: 'parse error: the message nests arrays and objects deeper than 64 levels' },
    },
    { jsonrpc: '2.0', id: 'last', result: {} },
  ]);
  assert.equal(server.stderr(), '');
  // One message a line, ending in "\n" alone on every platform.
  assert.equal(server.stdout().split('\n').length, server.lines.length + 1);
  assert.ok(!server.stdout().includes('\r'));
});

test('after initialize settles on 2025-03-26 a batch is answered by one array of its responses', async () => {
  const capture = path.join(programs.captures, 'i2c.zcap');
  const server = spawnServer(sim);
  server.send({ ...initialize, params: { ...initialize.params, protocolVersion: '2025-03-26' } });
  assert.equal((await server.reply((m) => m.id === 0)).result.protocolVersion, '2025-03-26');
  server.send([
    initialized,
    { jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'open_capture', arguments: { path: capture } } },
    { jsonrpc: '2.0', id: 2, method: 'tools/call', params: { name: 'capture_status', arguments: {} } },
  ]);
  const batch = await server.reply(Array.isArray);
  server.send([initialized]);
  server.send([]);
  server.send({ jsonrpc: '2.0', id: 'last', method: 'ping' });
  await server.reply((m) => m.id === 'last');
  server.child.stdin.end();
  assert.equal((await server.exited).code, 0);

  assert.deepEqual(batch.map((m) => m.id).sort(), [1, 2]);
  // Run in the order they stand: the status is of the capture opened.
  assert.deepEqual(batch.find((m) => m.id === 1).result.structuredContent, { ok: true, detail: `opened ${capture}` });
  assert.equal(batch.find((m) => m.id === 2).result.structuredContent.state, 'Analysis Finished');
  // Nothing for the batch of a notification alone; the empty one refused.
  assert.deepEqual(server.lines.slice(2), [
    {
      jsonrpc: '2.0',
      id: null,
      error: { code: -32600, message: 'invalid request: a batch must hold at least one message' },
    },
    { jsonrpc: '2.0', id: 'last', result: {} },
  ]);
});

test('input that ends before initialisation is a failed session', async () => {
  const server = spawnServer(sim);
  server.send({ jsonrpc: '2.0', id: 1, method: 'ping' });
  server.child.stdin.end();
  assert.deepEqual(await server.exited, { code: 1, signal: null });
  assert.equal(server.stderr(), 'Error: the input closed before the session was initialised\n');
  assert.deepEqual(server.lines, [{ jsonrpc: '2.0', id: 1, result: {} }]);
});

test('the command line: version, usage errors, and a zero timeout accepted', async () => {
  const run = (args) => runProgram(programs.mcp, args);
  assert.deepEqual(await run(['--version']), { code: 0, stdout: `vantrel-mcp ${version} (commit ${commit})\n`, stderr: '' });
  assert.deepEqual(await run(['--app-type', 'oak']), {
    code: 2,
    stdout: '',
    stderr: '--app-type: oak not in {alder,cedar,elm,fir,larch,aspen,birch}\nRun with --help for more information.\n',
  });
  // An empty value attached is the value, not a reason to take the next argument.
  for (const args of [['--library', ''], ['--library=', '--timeout', '5']]) {
    assert.deepEqual(await run(args), {
      code: 2,
      stdout: '',
      stderr: '--library: the path is empty\nRun with --help for more information.\n',
    });
  }
  for (const timeout of ['-1', '1.5', '99999999999999999999999']) {
    const refused = await run(['--timeout', timeout]);
    assert.equal(refused.code, 2, timeout);
    assert.equal(refused.stdout, '', timeout);
    assert.match(refused.stderr, /^--timeout: expected a whole number of seconds/, timeout);
  }

  // Help and version lost on a full device are a failure, as any lost output is.
  for (const args of [['--help'], ['--version']]) {
    assert.deepEqual(await runToFullDevice(programs.mcp, args), {
      code: 1,
      stderr: 'Error: could not write to standard output: No space left on device\n',
    });
  }

  const server = spawnServer(sim, ['--timeout', '0', '--app-type', 'alder']);
  server.send(initialize);
  assert.equal((await server.reply((m) => m.id === 0)).result.serverInfo.name, 'vantrel-mcp');
  server.send(initialized);
  server.child.stdin.end();
  assert.equal((await server.exited).code, 0);
});
