// The engine behind the tools: loading on first use, reconnecting after a
// dropped connection, one job at a time, and no job cut short at the end.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { callError, connect, initialize, initializedServer, programs, simDirectory, spawnServer, startSim, windows } from './harness.mjs';

const identity = { devices: ['Zelkor,LA-Sim,SIM0001,1.0'] };

async function devices(client) {
  return (await client.callTool({ name: 'list_devices', arguments: {} })).structuredContent;
}

test('a VANTREL_LIBRARY that does not load is told of once on standard error, at the first call', async () => {
  const sim = await startSim();
  const missing = windows ? 'C:\\nonexistent\\Vantrel64.dll' : '/nonexistent/libVantrel64.so';
  try {
    for (const [library, warned] of [
      [missing, true],
      [programs.library, false],
    ]) {
      const { server, call } = await initializedServer({ ...sim, env: { ...sim.env, VANTREL_LIBRARY: library } });
      // Nothing is loaded, so nothing is said, before the first call.
      assert.equal(server.stderr(), '');
      for (const id of [1, 2]) {
        call(id, 'list_devices', {});
        assert.deepEqual((await server.reply((m) => m.id === id)).result.structuredContent, identity);
      }
      server.child.stdin.end();
      assert.equal((await server.exited).code, 0);
      const lines = server.stderr().split('\n').filter((line) => line !== '');
      if (!warned) {
        assert.deepEqual(lines, []);
        continue;
      }
      assert.equal(lines.length, 1, server.stderr());
      // dlerror()'s reason; on Windows the system's, with the code.
      const prefix = `warning: VANTREL_LIBRARY=${missing} could not be loaded (`;
      const suffix = `); using ${windows ? 'Vantrel64.dll' : 'libVantrel64.so'}`;
      assert.ok(lines[0].startsWith(prefix) && lines[0].endsWith(suffix), lines[0]);
      const reason = lines[0].slice(prefix.length, lines[0].length - suffix.length);
      if (windows) assert.match(reason, / \(error 126\)$/);
      else assert.equal(reason, 'cannot open shared object file: No such file or directory');
    }
  } finally {
    await sim.stop();
  }
});

test('a missing library fails the call, refusals never reach it, and it loads once it is there', async () => {
  const sim = await startSim();
  const directory = mkdtempSync(path.join(tmpdir(), 'vantrel-mcp-library-'));
  const library = path.join(directory, path.basename(programs.library));
  const mcp = await connect(sim, ['--library', library]);
  try {
    // Refused before anything runs, so the missing library is never noticed.
    assert.deepEqual(await callError(mcp.client, 'close_capture', { scope: 'ALL' }), {
      code: -32602,
      message: 'failed to deserialize parameters: `scope`: expected one of "current", "all", found the string "ALL"',
      data: undefined,
    });
    assert.deepEqual(await callError(mcp.client, 'close_capture', {}), {
      code: -32602,
      message: 'failed to deserialize parameters: missing property `scope`',
      data: undefined,
    });
    assert.deepEqual(await callError(mcp.client, 'wait_for_capture', { timeout_seconds: -1 }), {
      code: -32602,
      message: 'failed to deserialize parameters: `timeout_seconds`: expected an unsigned 64-bit integer, found the number -1',
      data: undefined,
    });

    const unloaded = await callError(mcp.client, 'list_devices', {});
    // dlerror()'s message without the path, which the message names once already; on Windows
    // the system's for ERROR_MOD_NOT_FOUND, whose words differ between Windows and wine, with
    // the code.
    const reason = windows
      ? unloaded.message.slice(`could not load the Vantrel client library from ${library}: `.length)
      : 'cannot open shared object file: No such file or directory';
    if (windows) assert.match(reason, / \(error 126\)$/);
    assert.deepEqual(unloaded, {
      code: -32603,
      message: `could not load the Vantrel client library from ${library}: ${reason}`,
      data: { kind: 'library_unavailable', retryable: false, remedy: 'pass --library PATH or set VANTREL_LIBRARY' },
    });
    copyFileSync(programs.library, library);
    assert.deepEqual(await devices(mcp.client), identity);
  } finally {
    await mcp.close();
    await sim.stop();
    rmSync(directory, { recursive: true, force: true });
  }
});

test('a dropped connection fails one call, retryable when the tool is safe to repeat, and the next one reconnects', async () => {
  const sim = await startSim();
  const mcp = await connect(sim);
  const reason =
    'the connection dropped while this command was under way, so the application may have run it; check the current state before sending it again';
  try {
    assert.deepEqual(await devices(mcp.client), identity);
    for (const [tool, data] of [
      ['list_devices', { retryable: true }],
      ['capture_status', { retryable: true }],
      ['start_capture', { retryable: false, reason }],
    ]) {
      await sim.raw('*SIM:FAULT DROP');
      assert.deepEqual(await callError(mcp.client, tool, {}), {
        code: -32603,
        message: 'command failed: ConnectionNotValid',
        data: { kind: 'command_failed', status_code: 4, ...data },
      }, tool);
      assert.deepEqual(await devices(mcp.client), identity);
    }
  } finally {
    await mcp.close();
    await sim.stop();
  }
});

test('an application that is not running fails every call at connect time; the first call after it started runs', async () => {
  const place = await simDirectory();
  const mcp = await connect({ env: { ...process.env, ZELKOR_SIM_SOCKET: place.socket } });
  let sim;
  try {
    for (let i = 0; i < 2; ++i) {
      assert.deepEqual(await callError(mcp.client, 'list_devices', {}), {
        code: -32603,
        message: 'the application is not running (no Zelkor_Alder server)',
        data: { kind: 'application_not_started', retryable: false, server_name: 'Zelkor_Alder' },
      });
    }
    sim = await startSim([], place);
    assert.deepEqual(await devices(mcp.client), identity);
  } finally {
    await mcp.close();
    await sim?.stop();
  }
});

test('two calls sent together run one after the other', async () => {
  const sim = await startSim();
  const mcp = await connect(sim);
  try {
    assert.deepEqual(await devices(mcp.client), identity);
    // Each of the next two commands takes 700 ms longer.
    await sim.raw('*SIM:FAULT SLOW 700 2');
    const sent = Date.now();
    const timed = async () => {
      const result = await devices(mcp.client);
      return { result, at: Date.now() - sent };
    };
    const [first, second] = (await Promise.all([timed(), timed()])).sort((a, b) => a.at - b.at);
    assert.deepEqual([first.result, second.result], [identity, identity]);
    // Run together they would both end after about 700 ms.
    assert.ok(second.at - first.at >= 600, `answered after ${first.at} and ${second.at} ms`);
  } finally {
    await mcp.close();
    await sim.stop();
  }
});

test('a ping is answered while the client library blocks inside a command', async () => {
  const sim = await startSim();
  const { server, call } = await initializedServer(sim);
  try {
    call(1, 'list_devices', {});
    assert.ok((await server.reply((m) => m.id === 1)).result);
    // The next reply reaches the library in two pieces 3 s apart, and the
    // library waits for the second inside its call.
    await sim.raw('*SIM:FAULT STALL 3000');
    call(2, 'list_devices', {});
    server.send({ jsonrpc: '2.0', id: 3, method: 'ping' });
    assert.deepEqual((await server.reply((m) => m.id === 2)).result.structuredContent, identity);
    assert.deepEqual(server.lines.filter((m) => m.id >= 2).map((m) => m.id), [3, 2]);
    server.child.stdin.end();
    assert.equal((await server.exited).code, 0);
  } finally {
    server.child.kill();
    await sim.stop();
  }
});

test('end of input during a long wait exits 0 only after the wait and the call behind it ended', async () => {
  const sim = await startSim(['--trigger-ms', '600000']);
  const server = spawnServer(sim);
  try {
    let id = 0;
    const call = async (name, args = {}) => {
      server.send({ jsonrpc: '2.0', id: ++id, method: 'tools/call', params: { name, arguments: args } });
      const sentId = id;
      return server.reply((m) => m.id === sentId);
    };
    server.send(initialize);
    await server.reply((m) => m.id === 0);
    server.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
    assert.ok((await call('open_capture', { path: path.join(programs.captures, 'i2c.zcap') })).result);
    assert.ok((await call('start_capture')).result);

    server.send({ jsonrpc: '2.0', id: 10, method: 'tools/call', params: { name: 'wait_for_capture', arguments: { timeout_seconds: 2 } } });
    server.send({ jsonrpc: '2.0', id: 11, method: 'tools/call', params: { name: 'capture_status', arguments: {} } });
    server.child.stdin.end();
    const { code } = await server.exited;

    assert.equal(code, 0, server.stderr());
    assert.equal(server.stderr(), '');
    const wait = server.lines.find((m) => m.id === 10);
    const status = server.lines.find((m) => m.id === 11);
    assert.ok(wait?.result, JSON.stringify(server.lines));
    assert.equal(wait.result.structuredContent.settled, false);
    assert.ok(wait.result.structuredContent.waited_seconds >= 2);
    assert.equal(status?.result?.structuredContent.state, 'Wait For Trigger');
  } finally {
    server.child.kill();
    await sim.stop();
  }
});
