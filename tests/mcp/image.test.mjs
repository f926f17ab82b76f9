// The waveform image tool against the simulated application and its I2C
// sample, whose SCL(0) rises every 2.5us from 12.5us (the 3rd rising edge is
// at 17.5us) and whose I2C label first shows 1Ah at 56.25us.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { callError, callOk, callResult, connect, programs, startSim } from './harness.mjs';

const edgeRule =
  'Edge searches use the channel-list name <label>(<channel>); a member of a bus is <bus label>(<channel>), e.g. BUS_QSPI(0).';

let sim;
let mcp;
before(async () => {
  sim = await startSim();
  mcp = await connect(sim);
  await callOk(mcp, 'open_capture', { path: path.join(programs.captures, 'i2c.zcap') });
});
after(async () => {
  await mcp.close();
  await sim.stop();
});

const shot = (name) => path.join(sim.directory, name);

/// The image of the view as it stands, to tell whether a call moved it.
async function viewNow(name) {
  assert.deepEqual(await callOk(mcp, 'export_waveform_image', { path: shot(name) }), {
    ok: true,
    detail: `wrote ${shot(name)} showing the view as it was`,
    path: shot(name),
    time_per_div: null,
    view: 'untouched',
  });
  return readFileSync(shot(name));
}

test('a walk lands on a known edge, shoots a PNG and puts the view back', async () => {
  const before = await viewNow('before.png');
  const find = [{ edge: { label: 'SCL', channel: '0', slope: 'rising', nth: 3 } }];
  assert.deepEqual(await callOk(mcp, 'export_waveform_image', { path: shot('edge.png'), find, time_per_div: '800ns' }), {
    ok: true,
    detail: `wrote ${shot('edge.png')} centred on the 3rd rising edge of SCL(0) at 1us/div, then put the view back`,
    path: shot('edge.png'),
    time_per_div: '1us',
    view: 'restored',
  });
  const edge = readFileSync(shot('edge.png'));
  assert.equal(edge.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n');

  // The same frame reached by time.
  await callOk(mcp, 'export_waveform_image', { path: shot('time.png'), find: [{ time: '17.5us' }], time_per_div: '1us' });
  assert.deepEqual(readFileSync(shot('time.png')), edge);
  assert.deepEqual(await viewNow('after.png'), before);
});

test('a value given as a number is the number, and restore_view false leaves the view there', async () => {
  const before = await viewNow('before.png');
  const find = [{ value: { label: 'I2C', equals: 26 } }];
  assert.deepEqual(
    await callOk(mcp, 'export_waveform_image', { path: shot('value.png'), find, time_per_div: '5us', restore_view: false }),
    {
      ok: true,
      detail: `wrote ${shot('value.png')} centred on the 1st change of I2C to 1Ah at 5us/div, and left the view there`,
      path: shot('value.png'),
      time_per_div: '5us',
      view: 'moved',
    },
  );
  const value = readFileSync(shot('value.png'));
  assert.deepEqual(await viewNow('left.png'), value);

  await callOk(mcp, 'export_waveform_image', { path: shot('time.png'), find: [{ time: '56.25us' }], time_per_div: '5us' });
  assert.deepEqual(readFileSync(shot('time.png')), value);
  assert.notDeepEqual(value, before);
});

test('the picture comes inline as a PNG of the file, unless declined or not a PNG or JPEG', async () => {
  const { attached } = await callResult(mcp, 'export_waveform_image', { path: shot('inline.png') });
  assert.equal(attached.length, 1);
  assert.equal(attached[0].mimeType, 'image/png');
  const picture = Buffer.from(attached[0].data, 'base64');
  assert.equal(picture.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n');
  assert.equal(picture.length, statSync(shot('inline.png')).size);
  assert.deepEqual(picture, readFileSync(shot('inline.png')));

  for (const args of [{ path: shot('declined.png'), include_image: false }, { path: shot('shot.bmp') }]) {
    const { record, attached } = await callResult(mcp, 'export_waveform_image', args);
    assert.deepEqual(attached, [], args.path);
    assert.equal(record.path, args.path);
    assert.ok(existsSync(args.path), args.path);
  }
});

test('an unknown signal and a target not found say the view was put back', async () => {
  const before = await viewNow('before.png');
  assert.deepEqual(
    await callError(mcp.client, 'export_waveform_image', {
      path: shot('x.png'),
      find: [{ edge: { label: 'SCL', slope: 'rising' } }],
    }),
    {
      code: -32602,
      message: `find step 0: the capture has no signal named SCL. ${edgeRule}`,
      data: {
        kind: 'unknown_signal',
        retryable: false,
        step: 0,
        signal: 'SCL',
        view_restored: true,
        reason: `${edgeRule} Names are matched exactly, case included.`,
      },
    },
  );
  assert.deepEqual(
    await callError(mcp.client, 'export_waveform_image', {
      path: shot('x.png'),
      find: [{ time: '10us' }, { edge: { label: 'SCL(0)', slope: 'rising', nth: 1000 } }],
      time_per_div: '1us',
    }),
    {
      code: -32600,
      message: 'could not find the 1000th rising edge of SCL(0) after at most 10us into the capture (find step 1)',
      data: {
        kind: 'target_not_found',
        retryable: false,
        step: 1,
        what: 'the 1000th rising edge of SCL(0) after at most 10us into the capture',
        view_restored: true,
      },
    },
  );
  assert.equal(existsSync(shot('x.png')), false);
  assert.deepEqual(await viewNow('after.png'), before);
});

test('argument faults are refused before anything is sent', async () => {
  // A command that reached the application would use up the armed refusal.
  await sim.raw('*SIM:FAULT BUSY 1');
  assert.deepEqual(await callError(mcp.client, 'export_waveform_image', { path: shot('a.png'), find: [{ time: '5' }] }), {
    code: -32602,
    message: 'invalid time: "5" has no unit; write it as 5us, 5ns or similar',
    data: {
      kind: 'invalid_parameter',
      retryable: false,
      parameter: 'time',
      reason: '"5" has no unit; write it as 5us, 5ns or similar',
    },
  });
  assert.deepEqual(
    await callError(mcp.client, 'export_waveform_image', {
      path: shot('a.png'),
      find: [{ edge: { label: 'SCL', signal: 'SCL(0)', slope: 'rising' } }],
    }),
    {
      code: -32602,
      message:
        'failed to deserialize parameters: `find[0].edge`: unknown property `signal`; expected one of `label`, `channel`, `slope`, `nth`, `direction`',
      data: undefined,
    },
  );
  assert.deepEqual((await callError(mcp.client, 'capture_status', {})).data, {
    kind: 'busy',
    retryable: true,
    status_code: 1004,
  });
});
