// The analysis tools against the simulated application: intervals over
// reports whose intervals are known by construction, and comparisons of
// captures with baselines exported from them.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { callError, callOk, connect, programs, startSim } from './harness.mjs';

const us = 1_000_000;

let sim;
let mcp;
before(async () => {
  sim = await startSim();
  mcp = await connect(sim);
});
after(async () => {
  await mcp.close();
  await sim.stop();
});

// A capture file of a report alone, written into the application's directory, and opened.
async function openReport(name, header, rows) {
  const file = path.join(sim.directory, name);
  writeFileSync(file, ['zcap 1', `report ${header}`, ...rows.map((row) => `row ${row.join(' | ')}`), ''].join('\n'));
  await opened(file);
  return file;
}

async function opened(capture) {
  await callOk(mcp, 'close_capture', { scope: 'all' });
  await callOk(mcp, 'open_capture', { path: capture });
}

// The sim writes a row's time as nanoseconds.
const ns = (picoseconds) => `${picoseconds / 1000} ns`;

test('frames of a UART stream sent at fixed gaps are all one interval apart', async () => {
  const frames = Array.from({ length: 300 }, (_, i) => [`${10 + 12 * i}us`, `${(i % 256).toString(16)}h`]);
  await openReport('uart.zcap', 'Timestamp,Data', [...frames, ['-', '** Capture Stopped']]);
  const first = { offset: 0, timestamp: ns(10 * us), time: 10 * us };
  const second = { offset: 1, timestamp: ns(22 * us), time: 22 * us };
  const gap = 12 * us;
  const expected = {
    headers: ['Timestamp', 'Data'],
    total_rows: 301,
    unreadable_rows: 0,
    marker_rows: 1,
    from_rows: 300,
    to_rows: 0,
    intervals: 299,
    unpaired: 0,
    min: gap,
    max: gap,
    mean: gap,
    stddev: 0,
    p50: gap,
    p90: gap,
    p99: gap,
    histogram: [{ lower: gap, upper: gap, count: 299 }],
    shortest: { length: gap, from: first, to: second },
    longest: { length: gap, from: first, to: second },
    source: 'la',
  };
  assert.deepEqual(await callOk(mcp, 'measure_intervals', { from: [], transactions_only: true }), expected);
  // The annotation row is selected too, and has no time: counted, and the interval it ends not measured.
  assert.deepEqual(await callOk(mcp, 'measure_intervals', { from: [] }), { ...expected, from_rows: 301, unreadable_rows: 1 });
});

test('requests paired with their responses, one slow response and one never answered', async () => {
  const rows = [];
  for (let i = 0; i < 40; ++i) {
    const at = 100 * i;
    rows.push([`${at}us`, 'Request', `${i}`], [`${at + (i === 17 ? 50 : 5)}us`, 'Response', `${i}`]);
  }
  rows.push(['4000us', 'Request', '40']);
  await openReport('exchanges.zcap', 'Timestamp,Direction,Tag', rows);
  const got = await callOk(mcp, 'measure_intervals', {
    from: [{ column: 'Direction', contains: 'request' }],
    to: [{ column: 'Direction', contains: 'response' }],
    bins: 9,
  });
  const slow = { length: 50 * us, from: { offset: 34, timestamp: ns(1700 * us), time: 1700 * us }, to: { offset: 35, timestamp: ns(1750 * us), time: 1750 * us } };
  assert.deepEqual(got, {
    headers: ['Timestamp', 'Direction', 'Tag'],
    total_rows: 81,
    unreadable_rows: 0,
    marker_rows: 0,
    from_rows: 41,
    to_rows: 40,
    intervals: 40,
    unpaired: 1,
    min: 5 * us,
    max: 50 * us,
    mean: 6_125_000, // (39 x 5us + 50us) / 40, exactly
    stddev: 7_025_623, // the square root of 49.359375 us^2, rounded to the picosecond
    p50: 5 * us,
    p90: 5 * us,
    p99: 50 * us,
    histogram: Array.from({ length: 9 }, (_, i) => ({ lower: (5 + 5 * i) * us, upper: (10 + 5 * i) * us, count: i === 0 ? 39 : i === 8 ? 1 : 0 })),
    shortest: { length: 5 * us, from: { offset: 0, timestamp: ns(0), time: 0 }, to: { offset: 1, timestamp: ns(5 * us), time: 5 * us } },
    longest: slow,
    source: 'la',
  });
  // The offsets are those of query_transactions, so the next call finds the slow pair there.
  const page = await callOk(mcp, 'query_transactions', { offset: slow.from.offset, limit: 2 });
  assert.deepEqual(page.rows, [[ns(1700 * us), 'Request', '17'], [ns(1750 * us), 'Response', '17']]);
});

test('a report without a timestamp column is refused, naming the columns it has', async () => {
  await openReport('untimed.zcap', 'Frame,Data', [['1', 'A5h']]);
  assert.deepEqual(await callError(mcp.client, 'measure_intervals', { from: [] }), {
    code: -32600,
    message: 'the report has no timestamp column (one whose name begins with Timestamp); it has Frame, Data',
    data: {
      kind: 'no_timestamp_column',
      retryable: false,
      available_columns: ['Frame', 'Data'],
      reason:
        "intervals are measured between the rows' timestamps, and this report has no column whose name begins with Timestamp to read them from",
    },
  });
  assert.deepEqual(await callError(mcp.client, 'measure_intervals', { from: [], bins: 0 }), {
    code: -32602,
    message: 'invalid bins: 0 is not from 1 to 200',
    data: { kind: 'invalid_parameter', retryable: false, parameter: 'bins', reason: '0 is not from 1 to 200' },
  });
});

// The report exported to `name` in the application's directory, once written whole.
async function exported(name, args = {}) {
  const file = path.join(sim.directory, name);
  await callOk(mcp, 'export_report', { path: file, ...args });
  await callOk(mcp, 'wait_for_capture');
  return file;
}

const i2c = path.join(programs.captures, 'i2c.zcap');

test('a capture compared with its own export, CSV or text, is the same', async () => {
  await opened(i2c);
  const counts = { rows: 9, marker_rows: 1, matched_rows: 9, unreadable_rows: 0 };
  for (const name of ['i2c.csv', 'i2c.txt']) {
    const baseline = await exported(name);
    assert.deepEqual(await callOk(mcp, 'compare_with_baseline', { baseline, group_by: ['ACK'] }), {
      verdict: 'same',
      baseline,
      headers: ['Timestamp', 'Address', 'R/W', 'Data', 'ACK'],
      ignored_columns: ['Timestamp'],
      baseline_report: counts,
      current_report: counts,
      matched_change_percent: 0,
      groups: [{ column: 'ACK', changes: [], other_changes: 0 }],
      first_difference: null,
      filtered: false,
      source: 'la',
    });
  }
});

test('a transaction no longer acknowledged is found, its counts weighed against the threshold', async () => {
  await opened(i2c);
  const baseline = await exported('good.csv');
  const faulty = path.join(sim.directory, 'faulty.zcap');
  writeFileSync(faulty, readFileSync(i2c, 'utf8').replace('row 310.625us | 3Ch | Read | 42h | ACK', 'row 310.625us | 3Ch | Read |  | NAK'));
  await opened(faulty);
  const args = { baseline, group_by: ['ACK', 'R/W'], transactions_only: true };
  const got = await callOk(mcp, 'compare_with_baseline', args);
  assert.equal(got.verdict, 'changed');
  assert.deepEqual(got.baseline_report, { rows: 9, marker_rows: 1, matched_rows: 8, unreadable_rows: 0 });
  assert.deepEqual(got.groups, [
    {
      column: 'ACK',
      changes: [
        { value: 'NAK', baseline: 1, current: 2, change_percent: 100 },
        { value: 'ACK', baseline: 7, current: 6, change_percent: (-1 * 100) / 7 },
      ],
      other_changes: 0,
    },
    { column: 'R/W', changes: [], other_changes: 0 },
  ]);
  assert.deepEqual(got.first_difference, {
    baseline: { offset: 5, cells: ['310625 ns', '3Ch', 'Read', '42h', 'ACK'] },
    current: { offset: 5, cells: ['310625 ns', '3Ch', 'Read', '', 'NAK'] },
  });
  // Above 0 only counts are weighed: NAK moved by 100%.
  assert.equal((await callOk(mcp, 'compare_with_baseline', { ...args, max_change_percent: 150 })).verdict, 'same');
  assert.equal((await callOk(mcp, 'compare_with_baseline', { ...args, max_change_percent: 99.9 })).verdict, 'changed');
});

test('a fault injected into a generated capture is the first difference from the clean one', async () => {
  const clean = path.join(sim.directory, 'clean.zcap');
  writeFileSync(clean, 'zcap 1\ngenerate i2c transactions=500 seed=4\n');
  await opened(clean);
  const baseline = await exported('clean.csv');
  const faulty = path.join(sim.directory, 'nak.zcap');
  writeFileSync(faulty, 'zcap 1\ngenerate i2c transactions=500 seed=4 nak=251\n');
  await opened(faulty);
  const got = await callOk(mcp, 'compare_with_baseline', { baseline, group_by: ['ACK'] });
  assert.equal(got.verdict, 'changed');
  assert.equal(got.first_difference.baseline.offset, 251);
  assert.deepEqual(got.first_difference.baseline.cells.slice(1), ['3Fh', 'Read', '71h', 'ACK']);
  assert.deepEqual(got.first_difference.current.cells.slice(1), ['3Fh', 'Read', '', 'NAK']);
  assert.deepEqual(got.groups[0].changes.map(({ value, current, baseline: was }) => [value, current - was]), [['NAK', 1], ['ACK', -1]]);
});

test('baselines that cannot be compared are refused with the path and the reason', async () => {
  await opened(i2c);
  const untimed = await exported('untimed.csv', { include_timestamp: false });
  assert.deepEqual(await callError(mcp.client, 'compare_with_baseline', { baseline: untimed }), {
    code: -32602,
    message: `the baseline ${untimed} has the columns Address, R/W, Data, ACK; the report has Timestamp, Address, R/W, Data, ACK`,
    data: {
      kind: 'baseline_columns_differ',
      retryable: false,
      path: untimed,
      baseline_columns: ['Address', 'R/W', 'Data', 'ACK'],
      report_columns: ['Timestamp', 'Address', 'R/W', 'Data', 'ACK'],
      reason:
        "rows can be compared only between reports of the same columns: export the baseline with export_report's default layout from a capture of the same kind",
    },
  });
  const headless = await exported('headless.csv', { include_header: false });
  const refused = await callError(mcp.client, 'compare_with_baseline', { baseline: headless });
  assert.equal(refused.data.kind, 'baseline_unreadable');
  assert.equal(refused.data.reason, 'its first line is a row rather than the header line; export the baseline with its header');
  const missing = path.join(sim.directory, 'missing.csv');
  const absent = await callError(mcp.client, 'compare_with_baseline', { baseline: missing });
  assert.equal(absent.code, -32602);
  assert.equal(absent.data.path, missing);
  assert.match(absent.message, new RegExp(`^could not read the baseline ${missing}: .+`));
  assert.deepEqual(await callError(mcp.client, 'compare_with_baseline', { baseline: missing, max_change_percent: -5 }), {
    code: -32602,
    message: 'invalid max_change_percent: -5 is not a percentage of 0 or more',
    data: { kind: 'invalid_parameter', retryable: false, parameter: 'max_change_percent', reason: '-5 is not a percentage of 0 or more' },
  });
});
