// The capture lifecycle through the tools, against the simulated application.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { callError, connect, initialize, programs, spawnServer, startSim } from './harness.mjs';

const phases = ['Wait For Trigger', 'Capturing', 'Analysing', 'Analysis Finished'];

let sim;
let mcp;
before(async () => {
  // A trigger that never comes unless the capture is stopped.
  sim = await startSim(['--trigger-ms', '600000', '--analysis-ms', '300']);
  mcp = await connect(sim);
});
after(async () => {
  await mcp.close();
  await sim.stop();
});

/// The structured result of a successful call, after checking its envelope.
async function call(name, args = {}, options = undefined) {
  const result = await mcp.client.callTool({ name, arguments: args }, undefined, options);
  assert.equal(result.isError, false, name);
  // Exactly one text item: the same record as compact JSON.
  assert.deepEqual(result.content.map((item) => item.type), ['text'], name);
  assert.equal(result.content[0].text.includes('\n'), false, name);
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent, name);
  // Both validators passed it against the tool's output schema.
  assert.equal(mcp.validators.validated.at(-1), result.structuredContent, name);
  return result.structuredContent;
}

test('a capture opened, started, watched, stopped, waited for and closed', async () => {
  const capture = path.join(programs.captures, 'i2c.zcap');
  assert.deepEqual(await call('list_devices'), { devices: ['Zelkor,LA-Sim,SIM0001,1.0'] });
  // A property the tool does not know is ignored, and named after the record.
  const opened = await mcp.client.callTool({ name: 'open_capture', arguments: { path: capture, mode: 'fast' } });
  assert.deepEqual(opened.structuredContent, { ok: true, detail: `opened ${capture}` });
  assert.deepEqual(opened.content.slice(1), [
    { type: 'text', text: `the argument "mode" is not one of open_capture's and was ignored` },
  ]);
  assert.deepEqual(await call('capture_status'), {
    state: 'Analysis Finished',
    ready: true,
    triggered: true,
    progress_percent: 100,
  });
  assert.deepEqual(await call('start_capture'), { ok: true, detail: 'started a capture' });
  assert.deepEqual(await call('capture_status'), {
    state: 'Wait For Trigger',
    ready: false,
    triggered: false,
    progress_percent: 0,
  });

  const unsettled = await call('wait_for_capture', { timeout_seconds: 0 });
  assert.deepEqual({ ...unsettled, waited_seconds: undefined }, {
    settled: false,
    state: 'Wait For Trigger',
    triggered: false,
    progress_percent: 0,
    waited_seconds: undefined,
    polls: 1,
  });

  assert.deepEqual(await call('stop_capture'), { ok: true, detail: 'stopped the capture' });
  const progress = [];
  const settled = await call('wait_for_capture', {}, { onprogress: (p) => progress.push(p) });
  assert.equal(settled.settled, true);
  assert.equal(settled.state, 'Analysis Finished');
  assert.ok(settled.polls >= 2, `polls ${settled.polls}`);
  assert.ok(settled.waited_seconds > 0.2 && settled.waited_seconds < 30, `waited ${settled.waited_seconds}`);

  // Seconds waited against the 30-second default, and the phase with the
  // capture's percentage. The SDK drops the notifications that arrive together
  // with the response (the last poll's and the one at the total), so the exact
  // count is checked on the wire below.
  assert.ok(progress.length >= settled.polls - 1 && progress.length <= settled.polls + 1, JSON.stringify(progress));
  for (const [i, p] of progress.entries()) {
    assert.equal(p.total, 30);
    const [, phase] = p.message.match(/^(.*) \d+(\.\d+)?%$/) ?? [];
    assert.ok(phases.includes(phase), p.message);
    if (i > 0) assert.ok(p.progress > progress[i - 1].progress, JSON.stringify(progress));
  }

  assert.deepEqual(await call('close_capture', { scope: 'current' }), { ok: true, detail: 'closed the current page' });
  assert.deepEqual(await call('close_capture', { scope: 'all' }), { ok: true, detail: 'closed every page' });
});

test('a capture file that cannot be quoted is refused before anything is sent', async () => {
  const { client } = mcp;
  for (const [args, reason] of [
    [{ path: '' }, 'parameter is empty'],
    [{ path: 'C:\\caps\\"run".tcap' }, 'parameter contains a double quote, which the command parser cannot escape'],
    [{ path: 'C:\\caps\\run.tcap\r\n*FILE:CLOSE -ALL' },
      'parameter contains the control character U+000D (carriage return), which a command line cannot carry'],
  ]) {
    await assert.rejects(client.callTool({ name: 'open_capture', arguments: args }), {
      code: -32602,
      message: `MCP error -32602: parameter cannot be expressed in a command: ${reason}`,
      data: { kind: 'invalid_parameter', retryable: false, reason },
    });
  }
});

test('page limit and precondition failures carry their kind and remedy', async () => {
  const capture = path.join(programs.captures, 'spi.zcap');
  await call('close_capture', { scope: 'all' });
  await assert.rejects(mcp.client.callTool({ name: 'start_capture', arguments: {} }), {
    code: -32600,
    message: 'MCP error -32600: command needs the LA page to be open first',
    data: {
      kind: 'precondition_failed',
      retryable: false,
      required_page: 'LA',
      remedy:
        'no logic analyzer page is in front: open a capture first (`vantrel open PATH` / `open_capture`), or close ' +
        'the pages in front of one (`vantrel close` / `close_capture`)',
    },
  });
  for (let i = 0; i < 4; ++i) await call('open_capture', { path: capture });
  await assert.rejects(mcp.client.callTool({ name: 'open_capture', arguments: { path: capture } }), {
    code: -32600,
    message: 'MCP error -32600: the application is holding its maximum number of pages; close one first',
    data: { kind: 'page_limit_reached', retryable: false, remedy: 'call close_capture, then retry' },
  });
  await call('close_capture', { scope: 'all' });
});

test('a capture path the application cannot open carries the path sent and what to check', async () => {
  const host = "the path is resolved on the application's host, so check there that it";
  const missing = path.join(programs.captures, 'missing.zcap');
  const cases = [
    {
      path: missing,
      message: 'command failed: InputFileDirInvalid',
      status_code: 1010,
      remedy: `the application found no file at ${missing}: ${host} is absolute and that its folder and the file exist`,
    },
    {
      path: programs.captures,
      message: 'command failed: FileAccessError',
      status_code: 1017,
      remedy:
        `the application could not read ${programs.captures} as a file: ${host} names a capture file, not a ` +
        'folder, that the application may read',
    },
  ];
  for (const c of cases) {
    assert.deepEqual(await callError(mcp.client, 'open_capture', { path: c.path }), {
      code: -32603,
      message: c.message,
      data: { kind: 'command_failed', retryable: false, status_code: c.status_code, path: c.path, remedy: c.remedy },
    });
  }
});

test('a cancelled wait ends at once and frees the engine for the next call at once', async () => {
  await call('open_capture', { path: path.join(programs.captures, 'i2c.zcap') });
  await call('start_capture', {});
  const cancel = new AbortController();
  let polled;
  const firstPoll = new Promise((resolve) => (polled = resolve));
  const messages = [];
  const waiting = mcp.client.callTool({ name: 'wait_for_capture', arguments: { timeout_seconds: 20 } }, undefined, {
    signal: cancel.signal,
    onprogress: (progress) => {
      messages.push(progress.message);
      polled();
    },
  });
  await firstPoll;
  cancel.abort();
  await assert.rejects(waiting, /AbortError/);
  assert.match(messages[0], /^Wait For Trigger \d+(\.\d+)?%$/);
  // The 20 s wait would hold the engine for all of that time; the limit is
  // only there so that the test fails rather than waits for it.
  const status = await call('capture_status', {}, { timeout: 5000 });
  assert.equal(status.ready, false);
  await call('stop_capture', {});
  await call('close_capture', { scope: 'all' });
});

test('with --tool-errors result a failure is a tool result that shows its kind to the model', async () => {
  const capture = path.join(programs.captures, 'spi.zcap');
  const results = await connect(sim, ['--tool-errors', 'result']);
  try {
    await call('close_capture', { scope: 'all' });
    for (let i = 0; i < 4; ++i) await call('open_capture', { path: capture });
    const failed = await results.client.callTool({ name: 'open_capture', arguments: { path: capture } });
    assert.deepEqual(failed, {
      content: [
        {
          type: 'text',
          text:
            'the application is holding its maximum number of pages; close one first\n' +
            'call close_capture, then retry\n' +
            '{"kind":"page_limit_reached","retryable":false,"remedy":"call close_capture, then retry"}',
        },
      ],
      isError: true,
    });
  } finally {
    await results.close();
    await call('close_capture', { scope: 'all' });
  }
});

test('a wait with a progress token sends one notification per poll and one at the total, all before its result', async () => {
  const server = spawnServer(sim);
  server.send(initialize);
  await server.reply((m) => m.id === 0);
  server.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  let next = 1;
  const call = async (name, args, _meta) => {
    const id = next++;
    server.send({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args, ...(_meta ? { _meta } : {}) } });
    const reply = await server.reply((m) => m.id === id);
    assert.equal(reply.result?.isError, false, `${name}: ${JSON.stringify(reply)}`);
    return reply;
  };
  await call('open_capture', { path: path.join(programs.captures, 'i2c.zcap') });
  await call('start_capture', {});
  await call('stop_capture', {});
  const reply = await call('wait_for_capture', {}, { progressToken: 'wait-1' });

  const progress = server.lines
    .slice(0, server.lines.indexOf(reply))
    .filter((m) => m.method === 'notifications/progress')
    .map((m) => m.params);
  // One a poll, then the last at the total once the wait is over.
  assert.equal(progress.length, reply.result.structuredContent.polls + 1, JSON.stringify(progress));
  for (const p of progress) {
    assert.equal(p.progressToken, 'wait-1');
    assert.equal(p.total, 30);
  }
  const percent = reply.result.structuredContent.progress_percent;
  assert.deepEqual(progress.at(-1), { progressToken: 'wait-1', progress: 30, total: 30, message: `Analysis Finished ${percent}%` });
  assert.equal(server.lines.slice(server.lines.indexOf(reply)).some((m) => m.method === 'notifications/progress'), false);

  // A longer wait than the server allows is waited for 600 seconds at most;
  // the application is idle, so one look settles it.
  const capped = await call('wait_for_capture', { timeout_seconds: 10000 }, { progressToken: 'wait-2' });
  assert.equal(capped.result.structuredContent.polls, 1);
  const cappedTotals = server.lines
    .filter((m) => m.method === 'notifications/progress' && m.params.progressToken === 'wait-2')
    .map((m) => m.params.total);
  assert.deepEqual(cappedTotals, [600, 600]);

  // A wait that runs out: the last look comes after the timeout, yet the
  // progress climbs to the total and no further.
  await call('start_capture', {});
  const ranOut = await call('wait_for_capture', { timeout_seconds: 1 }, { progressToken: 'wait-3' });
  assert.equal(ranOut.result.structuredContent.settled, false);
  const climbed = server.lines
    .filter((m) => m.method === 'notifications/progress' && m.params.progressToken === 'wait-3')
    .map((m) => m.params);
  for (const [i, p] of climbed.entries()) {
    assert.equal(p.total, 1);
    if (i > 0) assert.ok(p.progress > climbed[i - 1].progress, JSON.stringify(climbed));
  }
  assert.equal(climbed.at(-1).progress, 1, JSON.stringify(climbed));
  await call('stop_capture', {});

  await call('close_capture', { scope: 'all' });
  server.child.stdin.end();
  assert.equal((await server.exited).code, 0);
});

test('a command that times out may be sent again only when its tool is safe to repeat', async () => {
  // A zero time limit and a command that never finishes: every call times out
  // on its first command, after it has reached the application.
  const timed = await connect(sim, ['--timeout', '0']);
  const unsafe = {
    kind: 'timeout',
    retryable: false,
    waited_ms: 0,
    reason:
      'the application may already have run this command and been slow to answer, so sending it again could apply it twice; check the current state before deciding',
  };
  const safe = { kind: 'timeout', retryable: true, waited_ms: 0 };
  try {
    for (const [name, args, data] of [
      ['list_devices', {}, safe],
      ['open_capture', { path: path.join(programs.captures, 'i2c.zcap') }, unsafe],
      ['close_capture', { scope: 'current' }, unsafe],
      ['start_capture', {}, unsafe],
      ['stop_capture', {}, unsafe],
      ['capture_status', {}, safe],
      ['wait_for_capture', {}, safe],
      ['export_report', { path: path.join(sim.directory, 'r.csv') }, safe],
      ['query_transactions', {}, safe],
      ['export_waveform_image', { path: path.join(sim.directory, 'w.png') }, safe],
    ]) {
      await sim.raw('*SIM:FAULT HANG');
      assert.deepEqual(await callError(timed.client, name, args), {
        code: -32603,
        message: 'command did not finish within 0ns',
        data,
      }, name);
    }
  } finally {
    await timed.close();
  }
});
