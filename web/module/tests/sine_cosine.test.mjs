// Sine and cosine in the module against the native build: the digests of
// tests/inputs/sine_cosine_table.cpp from both builds, and models whose
// RFILLET follows the last bit of the sine of the pressure angle.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { loadModule, nativeConvert } from './native.mjs';

function output(program, args = []) {
  const result = spawnSync(program, args, { encoding: 'utf8', maxBuffer: 1 << 26 });
  if (result.error) throw result.error;
  assert.equal(result.status, 0, `${program}: ${result.stderr}`);
  return result.stdout;
}

test('sine and cosine give the native bits over a sample of float angles', () => {
  const native = output(process.env.TOVCONV_SINE_COSINE_NATIVE).split('\n');
  const web = output(process.execPath, [process.env.TOVCONV_SINE_COSINE_WEB]).split('\n');
  assert.ok(native.length > 900, `only ${native.length} lines`);
  assert.equal(web.length, native.length);
  const differing = native.filter((line, i) => line !== web[i]);
  assert.deepEqual(differing, [], 'blocks of angles (first angle, digest) that differ');
});

// tovconv --template 1 with ROOTDIA 1.51531708, flag 1 (the profile from the
// diameters), REFDIA and TIPDIA 0, and the given pressure angle.
function model(template, pressureAngle) {
  const lines = template.split('\n');
  const at = (marker, offset, value) => {
    const i = lines.indexOf(marker) + offset;
    lines[i] = lines[i].replace(/^\S+/, value);
  };
  at('[rec=5]', 2, '0');  // REFDIA
  at('[rec=6]', 1, pressureAngle);
  at('[rec=6]', 4, '0');  // TIPDIA
  at('[rec=6]', 5, '1.51531708');  // ROOTDIA
  at('[rec=13]', 4, '1');  // SN12D
  return new TextEncoder().encode(lines.join('\n'));
}

test('models whose RFILLET follows the sine convert to the native bytes', async () => {
  const tov = await loadModule();
  const template = output(process.env.TOVCONV_BINARY, ['--template', '1']);
  // 0.500117183 gave RFILLET -1.4557154 in the module and -1.4557153 natively
  // with the C libraries' sine.
  const angles = ['0.500117183'];
  for (let i = 0; i < 100; ++i) angles.push(String(Math.fround(0.1 + (1.5 * i) / 100)));
  for (const angle of angles) {
    const input = model(template, angle);
    const native = nativeConvert(input);
    const web = tov.convert(input);
    assert.equal(native.status, 0, `PRESSANG ${angle}: ${native.stderr}`);
    assert.equal(web.exitStatus, 0, `PRESSANG ${angle}`);
    assert.ok(Buffer.from(web.records).equals(native.records), `PRESSANG ${angle}: TOV.INT differs`);
  }
});
