// vantrel --json end to end: each subcommand prints one JSON document, the
// record the MCP tool of the same operation returns (valid against that
// tool's output schema, and equal to the tool's own answer to the same
// request), and a failure is the tool's error on standard error: its message
// with the members of its data.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { ajv2020, callError, callOk, connect, programs, run, startSim, targetPath } from './harness.mjs';

const i2c = path.join(programs.captures, 'i2c.zcap');

let sim;
let mcp;
let validators;
before(async () => {
  sim = await startSim();
  mcp = await connect(sim);
  const ajv = ajv2020();
  const { tools } = await mcp.client.listTools();
  validators = Object.fromEntries(tools.map((tool) => [tool.name, ajv.compile(tool.outputSchema)]));
});
after(async () => {
  await mcp.close();
  await sim.stop();
});

/// The document `vantrel --json ARGS...` printed, checked against the output schema of `tool`.
async function printed(tool, args) {
  const { code, stdout, stderr } = await run(programs.cli, ['--json', ...args], sim.env);
  assert.equal(code, 0, `${args[0]}: ${stderr}`);
  assert.equal(stderr, '', args[0]);
  assert.match(stdout, /^[^\n]+\n$/, args[0]);
  const document = JSON.parse(stdout);
  if (tool) {
    const validate = validators[tool];
    assert.ok(validate(document), `${args[0]}: ${JSON.stringify(validate.errors)}`);
  }
  return document;
}

/// The error object `vantrel --json ARGS...` wrote, with `env` for its environment.
async function refused(args, env = sim.env) {
  const { code, stdout, stderr } = await run(programs.cli, ['--json', ...args], env);
  assert.equal(code, 1, args.join(' '));
  assert.equal(stdout, '', args.join(' '));
  assert.match(stderr, /^[^\n]+\n$/, args.join(' '));
  return JSON.parse(stderr);
}

/// An MCP error as --json writes it.
const asPrinted = ({ message, data }) => ({ message, ...data });

test('every subcommand prints the record of its tool', async () => {
  const csv = path.join(sim.directory, 'cli.csv');
  const png = path.join(sim.directory, 'cli.png');
  assert.deepEqual(await printed('list_devices', ['idn']), await callOk(mcp, 'list_devices'));
  assert.deepEqual(await printed('close_capture', ['close', '--all']), { ok: true, detail: 'closed every page' });
  assert.deepEqual(await printed('open_capture', ['open', i2c]), { ok: true, detail: `opened ${targetPath(i2c)}` });
  assert.deepEqual(await printed('capture_status', ['capture-status']), await callOk(mcp, 'capture_status'));
  assert.deepEqual(
    await printed('query_transactions', ['transactions', '--filter', 'R/W=read', '--offset', '1', '--source', 'la']),
    await callOk(mcp, 'query_transactions', { filters: [{ column: 'R/W', contains: 'read' }], offset: 1, source: 'la' }),
  );
  assert.deepEqual(
    await printed('export_report', ['export-report', csv, '--no-header']),
    await callOk(mcp, 'export_report', { path: targetPath(csv), include_header: false }),
  );
  const checked = await printed('export_report', ['export-report', csv, '--wait']);
  assert.deepEqual(checked, { path: targetPath(csv), source: 'la', rows: 9 });
  assert.deepEqual(checked, await callOk(mcp, 'export_report', { path: targetPath(csv), wait: true }));
  assert.deepEqual(
    await printed('export_waveform_image', ['export-image', png, '--per-div', '3us']),
    await callOk(mcp, 'export_waveform_image', { path: targetPath(png), time_per_div: '3us' }),
  );
  const waited = await printed('wait_for_capture', ['wait-capture']);
  assert.equal(waited.settled, true);
  assert.equal(waited.polls, 1);
  const writesToReads = { from: [{ column: 'R/W', contains: 'write' }], to: [{ column: 'R/W', contains: 'read' }] };
  assert.deepEqual(
    await printed('measure_intervals', ['intervals', '--from', 'R/W=write', '--to', 'R/W=read']),
    await callOk(mcp, 'measure_intervals', writesToReads),
  );
  const baseline = path.join(sim.directory, 'baseline.csv');
  await callOk(mcp, 'export_report', { path: baseline });
  await callOk(mcp, 'wait_for_capture');
  assert.deepEqual(
    await printed('compare_with_baseline', ['compare', baseline, '--by', 'ACK', '--transactions-only']),
    await callOk(mcp, 'compare_with_baseline', { baseline, group_by: ['ACK'], transactions_only: true }),
  );
  assert.deepEqual(await printed('start_capture', ['start-capture']), { ok: true, detail: 'started a capture' });
  assert.deepEqual(await printed('stop_capture', ['stop-capture']), { ok: true, detail: 'stopped the capture' });
  // No tool sends commands verbatim: the reply, or null for none.
  assert.deepEqual(await printed(null, ['raw', '*IDN?']), { reply: (await callOk(mcp, 'list_devices')).devices[0] });
  assert.deepEqual(await printed(null, ['raw', '*FILE:CLOSE -ALL']), { reply: null });
});

test('a failure is the error of its tool, on standard error', async () => {
  await callOk(mcp, 'close_capture', { scope: 'all' });
  assert.deepEqual(await refused(['capture-status']), asPrinted(await callError(mcp.client, 'capture_status', {})));
  assert.deepEqual(
    await refused(['open', 'a"b.zcap']),
    asPrinted(await callError(mcp.client, 'open_capture', { path: 'a"b.zcap' })),
  );
  await callOk(mcp, 'open_capture', { path: i2c });
  assert.deepEqual(
    await refused(['transactions', '--filter', 'Addr=50h']),
    asPrinted(await callError(mcp.client, 'query_transactions', { filters: [{ column: 'Addr', contains: '50h' }] })),
  );
  const missing = path.join(sim.directory, 'missing.csv');
  assert.deepEqual(
    await refused(['compare', missing]),
    asPrinted(await callError(mcp.client, 'compare_with_baseline', { baseline: missing })),
  );

  // A command that never answers: whether sending it again is safe is the tool's to say.
  const timed = await connect(sim, ['--timeout', '0']);
  try {
    for (const [args, name, toolArgs] of [
      [['idn'], 'list_devices', {}],
      [['open', i2c], 'open_capture', { path: targetPath(i2c) }],
      [['close'], 'close_capture', { scope: 'current' }],
      [['start-capture'], 'start_capture', {}],
      [['stop-capture'], 'stop_capture', {}],
      [['capture-status'], 'capture_status', {}],
      [['export-report', path.join(sim.directory, 'r.csv')], 'export_report', { path: path.join(sim.directory, 'r.csv') }],
      [['transactions'], 'query_transactions', {}],
      [['export-image', path.join(sim.directory, 'w.png')], 'export_waveform_image', { path: path.join(sim.directory, 'w.png') }],
    ]) {
      await sim.raw('*SIM:FAULT HANG');
      const cli = await refused(['--timeout', '0', ...args]);
      await sim.raw('*SIM:FAULT HANG');
      assert.deepEqual(cli, asPrinted(await callError(timed.client, name, toolArgs)), name);
    }
  } finally {
    await timed.close();
  }

  // Failing to load the library or to connect: the error the server gives its first call.
  const library = path.join(sim.directory, 'missing', path.basename(programs.library));
  const unloaded = await connect(sim, ['--library', library]);
  try {
    assert.deepEqual(
      await refused(['--library', library, 'idn']),
      asPrinted(await callError(unloaded.client, 'list_devices', {})),
    );
  } finally {
    await unloaded.close();
  }
  const away = { ...sim.env, ZELKOR_SIM_SOCKET: path.join(sim.directory, 'nobody.sock') };
  const unconnected = await connect({ env: away });
  try {
    assert.deepEqual(await refused(['idn'], away), asPrinted(await callError(unconnected.client, 'list_devices', {})));
  } finally {
    await unconnected.close();
  }
});
