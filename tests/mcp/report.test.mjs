// The report tools against the simulated application: pages of the I2C and
// exerciser sample reports, filtered and not, and report exports, checked
// and not.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { callError, callOk, connect, initializedServer, programs, startSim, targetPath } from './harness.mjs';

const i2c = path.join(programs.captures, 'i2c.zcap');
const exerciser = path.join(programs.captures, 'exerciser.zcap');
const i2cHeaders = ['Timestamp', 'Address', 'R/W', 'Data', 'ACK'];
const i2cRows = [
  ['10000 ns', '50h', 'Write', '00h 1Ah', 'ACK'],
  ['88125 ns', '50h', 'Read', '3Ch 7Fh', 'ACK'],
  ['166250 ns', '3Ch', 'Write', 'A5h', 'ACK'],
  ['221875 ns', '27h', 'Write', '', 'NAK'],
  ['255000 ns', '50h', 'Write', '1Ah', 'ACK'],
  ['310625 ns', '3Ch', 'Read', '42h', 'ACK'],
  ['366250 ns', '68h', 'Write', '6Bh 00h', 'ACK'],
  ['444375 ns', '68h', 'Read', '1Ah', 'ACK'],
  ['', '** Capture Stopped', '', '', ''],
];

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

async function opened(capture) {
  await callOk(mcp, 'close_capture', { scope: 'all' });
  await callOk(mcp, 'open_capture', { path: capture });
}

test('a page of the open report, detected, whole and filtered', async () => {
  await opened(i2c);
  const whole = {
    headers: i2cHeaders,
    rows: i2cRows,
    offset: 0,
    total_rows: 9,
    unreadable_rows: 0,
    total_matched: 9,
    filtered: false,
    marker_rows: 1,
    source: 'la',
    max_rows_per_page: 500,
  };
  assert.deepEqual(await callOk(mcp, 'query_transactions'), whole);
  // null is the same as absent; a limit above the cap is the cap.
  assert.deepEqual(await callOk(mcp, 'query_transactions', { source: null, limit: 1000 }), whole);
  assert.deepEqual(await callOk(mcp, 'query_transactions', { source: 'la', transactions_only: true }), {
    ...whole,
    rows: i2cRows.slice(0, 8),
    total_matched: 8,
    filtered: true,
  });

  // Filters are ANDed over the whole report; the offset counts matches.
  const writesTo50h = [
    { column: 'Address', contains: '50H' },
    { column: null, contains: 'write' },
  ];
  assert.deepEqual(await callOk(mcp, 'query_transactions', { filters: writesTo50h, offset: 1, limit: 1 }), {
    ...whole,
    rows: [i2cRows[4]],
    offset: 1,
    total_matched: 2,
    filtered: true,
  });
});

test('the exerciser report answers when its page is in front, one range at a time', async () => {
  await opened(exerciser);
  const page = await callOk(mcp, 'query_transactions', { offset: 2, limit: 3 });
  assert.deepEqual(page, {
    headers: ['Packet', 'Timestamp', 'Direction', 'Address', 'Data', 'Status'],
    rows: [
      ['3', '52000 ns', 'Read', '3Ch', '2Ch', 'ACK'],
      ['4', '73000 ns', 'Read', '50h', '2Eh', 'ACK'],
      ['5', '102000 ns', 'Write', '68h', '72h', 'ACK'],
    ],
    offset: 2,
    total_rows: 20,
    unreadable_rows: 0,
    total_matched: 20,
    filtered: false,
    marker_rows: 0,
    source: 'exerciser',
    max_rows_per_page: 500,
  });
  const error = await callError(mcp.client, 'query_transactions', { filters: [{ column: 'Nope', contains: 'x' }] });
  assert.deepEqual(error, {
    code: -32602,
    message: 'no column named Nope; the report has Packet, Timestamp, Direction, Address, Data, Status',
    data: {
      kind: 'unknown_column',
      retryable: false,
      column: 'Nope',
      available_columns: ['Packet', 'Timestamp', 'Direction', 'Address', 'Data', 'Status'],
      reason: 'omit the column to search every field; naming one that is not in the report is refused rather than widened',
    },
  });
  // A misspelt column is answered with the nearest one, letter case aside.
  const misspelt = await callError(mcp.client, 'query_transactions', { filters: [{ column: 'adress', contains: 'x' }] });
  assert.equal(misspelt.data.kind, 'unknown_column');
  assert.equal(misspelt.data.did_you_mean, 'Address');
  // The LA report is not open: asked for by name, its own page's error, and
  // the remedy says how to read the report that is open.
  assert.deepEqual(await callError(mcp.client, 'query_transactions', { source: 'la' }), {
    code: -32600,
    message: 'command needs the LA page to be open first',
    data: {
      kind: 'precondition_failed',
      retryable: false,
      required_page: 'LA',
      remedy:
        'the logic analyzer report was asked for and its page is not open: leave out `--source` / `"source"` to read ' +
        'the report that is open, or open a capture first (`vantrel open PATH` / `open_capture`)',
    },
  });
});

test('export_report writes the whole report on the application host', async () => {
  await opened(i2c);
  const file = path.join(sim.directory, 'i2c.csv');
  assert.deepEqual(await callOk(mcp, 'export_report', { path: file }), { path: file, source: 'la', rows: 9 });
  await callOk(mcp, 'wait_for_capture');
  const lines = readFileSync(file, 'utf8').split('\r\n');
  assert.equal(lines[0], 'Timestamp,Address,R/W,Data,ACK,');
  assert.equal(lines[1], '="10000 ns",="50h",="Write",="00h 1Ah",="ACK"');

  const bare = path.join(sim.directory, 'bare.txt');
  assert.deepEqual(await callOk(mcp, 'export_report', { path: bare, include_timestamp: false, include_header: false }), {
    path: bare,
    source: 'la',
    rows: 9,
  });
  await callOk(mcp, 'wait_for_capture');
  assert.equal(readFileSync(bare, 'utf8').split('\r\n')[0], '50h\tWrite\t00h 1Ah\tACK');
});

test('export_report refusals carry their kind', async () => {
  await opened(exerciser);
  const noExtension = path.join(sim.directory, 'report');
  const reason = 'the report path must name a file with an extension, such as .csv';
  assert.deepEqual(await callError(mcp.client, 'export_report', { path: noExtension }), {
    code: -32602,
    message: reason,
    data: { kind: 'invalid_parameter', retryable: false, reason },
  });
  const unsupported = await callError(mcp.client, 'export_report', {
    path: path.join(sim.directory, 'px.csv'),
    source: 'exerciser',
    timestamp_in_seconds: true,
  });
  assert.equal(unsupported.code, -32601);
  assert.deepEqual(unsupported.data, {
    kind: 'unsupported',
    retryable: false,
    tool: 'export_report',
    reason:
      'the Exerciser report has no layout flags; *PX:REPORT:SAVE accepts only -SAVEALL, -SAVESPLIT, -SAVERANGE, -ADVRPT and -SPLITDUR',
  });
  assert.equal(existsSync(path.join(sim.directory, 'px.csv')), false);
  // Wrong case is not a report name; refused before the engine is touched.
  assert.deepEqual(await callError(mcp.client, 'export_report', { path: noExtension, source: 'LA' }), {
    code: -32602,
    message: 'failed to deserialize parameters: `source`: expected one of "exerciser", "la", found the string "LA"',
    data: undefined,
  });
});

test('export_report with wait returns once the file holds every row, in each layout', async () => {
  await opened(i2c);
  for (const [name, layout] of [
    ['checked.csv', {}],
    ['bare.csv', { include_timestamp: false, include_header: false }],
  ]) {
    const file = path.join(sim.directory, name);
    assert.deepEqual(await callOk(mcp, 'export_report', { path: targetPath(file), wait: true, ...layout }), {
      path: targetPath(file),
      source: 'la',
      rows: 9,
    });
    // Read at once, without waiting for the application to settle.
    const lines = readFileSync(file, 'utf8').split('\r\n');
    assert.equal(lines.length, layout.include_header === false ? 10 : 11, name);
    assert.equal(lines.at(-1), '', name);
  }
  await opened(exerciser);
  const px = path.join(sim.directory, 'px.csv');
  assert.deepEqual(await callOk(mcp, 'export_report', { path: targetPath(px), wait: true }), {
    path: targetPath(px),
    source: 'exerciser',
    rows: 20,
  });
});

test('export_report with wait refuses what it cannot check, before anything is exported', async () => {
  await opened(i2c);
  const text = path.join(sim.directory, 'r.txt');
  const textReason =
    'only an export to a .csv file can be checked, its rows being counted in the CSV form; name a .csv file, or do not wait';
  assert.deepEqual(await callError(mcp.client, 'export_report', { path: targetPath(text), wait: true }), {
    code: -32602,
    message: `invalid wait: ${textReason}`,
    data: { kind: 'invalid_parameter', retryable: false, parameter: 'wait', reason: textReason },
  });
  assert.equal(existsSync(text), false);
  const relativeReason =
    'an export to a relative path cannot be checked, since the application resolves it against its own working folder; give an absolute path';
  assert.deepEqual(await callError(mcp.client, 'export_report', { path: 'r.csv', wait: true }), {
    code: -32602,
    message: `invalid path: ${relativeReason}`,
    data: { kind: 'invalid_parameter', retryable: false, parameter: 'path', reason: relativeReason },
  });
});

test('export_report with wait fails as a query does on a file the application could not write whole', async () => {
  const limited = await startSim(['--file-size-limit', '65536']);
  const client = await connect(limited);
  try {
    const capture = path.join(limited.directory, 'uart.zcap');
    writeFileSync(capture, 'zcap 1\ngenerate uart transactions=20000\n');
    await callOk(client, 'open_capture', { path: capture });
    const file = targetPath(path.join(limited.directory, 'cut.csv'));
    // Without waiting, what was asked of the application.
    assert.deepEqual(await callOk(client, 'export_report', { path: file }), {
      path: file,
      source: 'la',
      rows: 20001,
    });
    assert.equal((await callOk(client, 'wait_for_capture')).settled, true);
    assert.deepEqual(await callError(client.client, 'export_report', { path: file, wait: true }), {
      code: -32603,
      message: 'could not make sense of an export file with fewer rows than the report',
      data: { kind: 'unexpected_reply', retryable: false, what: 'an export file with fewer rows than the report' },
    });
  } finally {
    await client.close();
    await limited.stop();
  }
});

// The export would grow for the server's whole command time limit; the test's
// limit, far below it, is only there so that it fails rather than waits.
test('an export_report wait cancelled while its file grows ends and frees the engine; its progress counts bytes', { timeout: 30000 }, async () => {
  const growing = await startSim(['--fault', 'GROWING']);
  const { server, call } = await initializedServer(growing, ['--timeout', '600']);
  const file = path.join(growing.directory, 'growing.csv');
  try {
    call(1, 'open_capture', { path: exerciser });
    assert.ok((await server.reply((m) => m.id === 1)).result);
    call(2, 'export_report', { path: targetPath(file), wait: true }, { progressToken: 'export' });
    const progress = await server.reply((m) => m.method === 'notifications/progress');
    assert.equal(progress.params.progressToken, 'export');
    assert.equal(progress.params.total, undefined);
    assert.equal(progress.params.message, `${progress.params.progress} bytes written`);

    server.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 2 } });
    call(3, 'list_devices', {});
    const devices = await server.reply((m) => m.id === 3);
    assert.equal(devices.result?.isError, false, JSON.stringify(devices));
    assert.ok(!server.lines.some((m) => m.id === 2), 'the cancelled export was answered');
    // The file is the user's, left as the application writes it.
    assert.ok(existsSync(file));
  } finally {
    server.child.stdin.end();
    await server.exited;
    await growing.stop();
  }
});

test('a byte-order mark before the export header is not part of the first column name', async () => {
  const marked = await startSim(['--export-bom']);
  const client = await connect(marked);
  try {
    await callOk(client, 'open_capture', { path: i2c });
    const page = await callOk(client, 'query_transactions', {
      filters: [{ column: 'Timestamp', contains: '88125' }],
      transactions_only: true,
    });
    assert.deepEqual(page.headers, i2cHeaders);
    assert.deepEqual(page.rows, [i2cRows[1]]);
    assert.equal(page.marker_rows, 1);
  } finally {
    await client.close();
    await marked.stop();
  }
});

// The most frequent `top` values of one column of `rows`, the most frequent
// first and equal counts in the order of their values, as the summary counts them.
function counted(rows, column, top) {
  const counts = new Map();
  for (const row of rows) counts.set(row[column], (counts.get(row[column]) ?? 0) + 1);
  const ranked = [...counts].sort(([a, m], [b, n]) => n - m || (a < b ? -1 : a > b ? 1 : 0));
  const named = ranked.slice(0, top).map(([value, count]) => ({ value, count }));
  const inNamed = named.reduce((sum, { count }) => sum + count, 0);
  return { top: named, other_rows: rows.length - inNamed, distinct_values: counts.size };
}

test('the summary of a generated capture agrees with the counts of its rows read page by page', async () => {
  const capture = path.join(sim.directory, 'generated.zcap');
  writeFileSync(capture, 'zcap 1\ngenerate i2c transactions=1200 seed=7\n');
  await opened(capture);
  const filters = [{ column: 'R/W', contains: 'write' }];
  const rows = [];
  for (let offset = 0; ; offset += 500) {
    const page = await callOk(mcp, 'query_transactions', { offset, filters });
    rows.push(...page.rows);
    if (offset + 500 >= page.total_matched) break;
  }
  const [address, ack] = [1, 4];
  assert.ok(rows.length > 100, `${rows.length} rows`);
  assert.deepEqual(await callOk(mcp, 'summarize_transactions', { filters, group_by: ['address', 'ACK'], top: 3 }), {
    headers: i2cHeaders,
    total_rows: 1201,
    unreadable_rows: 0,
    total_matched: rows.length,
    filtered: true,
    marker_rows: 1,
    first_timestamp: rows[0][0],
    last_timestamp: rows.at(-1)[0],
    groups: [
      { column: 'address', ...counted(rows, address, 3) },
      { column: 'ACK', ...counted(rows, ack, 3) },
    ],
    source: 'la',
  });
});

test('summarize_transactions refuses what it cannot count, before the engine or after the header', async () => {
  await opened(i2c);
  for (const [args, data] of [
    [{ group_by: ['a', 'b', 'c', 'd', 'e'] }, { parameter: 'group_by', reason: 'names 5 columns; at most 4 can be counted at once' }],
    [{ top: 0 }, { parameter: 'top', reason: '0 is not from 1 to 100' }],
  ]) {
    assert.deepEqual(await callError(mcp.client, 'summarize_transactions', args), {
      code: -32602,
      message: `invalid ${data.parameter}: ${data.reason}`,
      data: { kind: 'invalid_parameter', retryable: false, ...data },
    });
  }
  const unknown = await callError(mcp.client, 'summarize_transactions', { group_by: ['Addr'] });
  assert.equal(unknown.data.kind, 'unknown_column');
  assert.deepEqual(unknown.data.available_columns, i2cHeaders);
});
