// The module against the native programs, input by input: the same exit
// status, report and TOV.INT bytes from tovconv, the same check, the same
// listing, JSON, SVG and TOV.SQN (or the same refusal) from tovdump for the
// records it wrote, and the same templates.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  allInputs,
  bytesOf,
  loadModule,
  nativeCheck,
  nativeConvert,
  nativeDiff,
  nativeDump,
  nativeTemplate,
} from './native.mjs';

const tov = await loadModule();
const inputs = allInputs();

test('the inputs cover successes and failures', () => {
  const statuses = new Set(inputs.map(([, bytes]) => nativeConvert(bytes).status));
  assert.ok(inputs.length > 100, `only ${inputs.length} inputs`);
  assert.ok(statuses.has(0) && statuses.size > 1, `exit statuses ${[...statuses]}`);
});

test('convert gives what tovconv gives', () => {
  for (const [name, bytes] of inputs) {
    const native = nativeConvert(bytes);
    const web = tov.convert(bytes);
    assert.equal(native.stdout.length, 0, name);
    assert.equal(web.exitStatus, native.status, name);
    assert.ok(bytesOf(web.report).equals(native.stderr), `${name}: report differs`);
    assert.ok(web.records instanceof Uint8Array, name);
    assert.ok(Buffer.from(web.records).equals(native.records), `${name}: TOV.INT differs`);
  }
});

// The message of a refusal, "tovdump: <message>\n", as the module's {error}
// (without the line end).
function refusal(native) {
  return { error: native.stderr.toString('latin1').replace(/\n$/, '') };
}

// A view as bytes (texts) or as the object its JSON describes.
function expectView(name, web, native, json = false) {
  if (native.status !== 0) assert.deepEqual(web, refusal(native), name);
  else if (json) assert.deepEqual(web, JSON.parse(native.stdout.toString('utf8')), name);
  else assert.ok(bytesOf(web).equals(native.stdout), `${name} differs`);
}

test('check gives what tovconv --check --json gives', () => {
  const counts = { errors: 0, warnings: 0 };
  for (const [name, bytes] of inputs) {
    const native = nativeCheck(bytes);
    assert.ok(native.status === 0 || native.status === 1, `${name}: ${native.stderr}`);
    assert.ok(bytesOf(tov.checkJson(bytes)).equals(native.stdout), `${name}: check JSON differs`);
    const web = tov.check(bytes);
    assert.deepEqual(web, JSON.parse(native.stdout.toString('utf8')), name);
    if (web.errors > 0) ++counts.errors;
    if (web.warnings > 0) ++counts.warnings;
  }
  assert.ok(counts.errors > 0 && counts.errors < inputs.length, `${counts.errors} with errors`);
});

test('template gives what tovconv --template gives', () => {
  for (const count of [1, 2, 3, 4, 5, 6, 0, 7, -1, 2.5]) {
    const native = nativeTemplate(count);
    const web = tov.template(count);
    if (native.status === 0) {
      assert.ok(bytesOf(web).equals(native.stdout), `template ${count}`);
      assert.equal(tov.convert(new TextEncoder().encode(web)).exitStatus, 0, `template ${count}`);
    } else {
      assert.deepEqual(web, { error: native.stderr.toString('latin1').replace(/\n$/, '') }, `template ${count}`);
    }
  }
});

test('dumpJson, listing, svg and sqn give what tovdump gives', () => {
  let decoded = 0;
  for (const [name, bytes] of inputs) {
    const records = tov.convert(bytes).records;
    const native = nativeDump(records);
    if (native.listing.status === 0) ++decoded;
    expectView(`${name} listing`, tov.listing(records), native.listing);
    expectView(`${name} json`, tov.dumpJson(records), native.json, true);
    expectView(`${name} svg`, tov.svg(records), native.svg);
    expectView(`${name} sqn`, tov.sqn(records), native.sqn);
  }
  assert.ok(decoded > 0 && decoded < inputs.length, `${decoded} of ${inputs.length} decoded`);
});

test('records are the module\'s own copy, kept across later calls', () => {
  const [, sample] = inputs[0];
  const first = tov.convert(sample).records;
  for (const [, bytes] of inputs.slice(-3)) tov.convert(bytes);
  assert.ok(Buffer.from(first).equals(nativeConvert(sample).records));
});

test('diff gives what tovdump --diff gives', () => {
  const statuses = new Set();
  for (let i = 1; i < inputs.length; ++i) {
    const [nameA, bytesA] = inputs[i - 1];
    const [nameB, bytesB] = inputs[i];
    const a = tov.convert(bytesA).records;
    const b = tov.convert(bytesB).records;
    const native = nativeDiff(a, b);
    const web = tov.diff(a, b);
    const name = `${nameA} against ${nameB}`;
    statuses.add(native.status);
    if (native.status > 1) {
      assert.deepEqual(web, { error: native.stderr.toString('latin1').replace(/\n$/, '') }, name);
    } else {
      assert.equal(web.exitStatus, native.status, name);
      assert.ok(bytesOf(web.differences).equals(native.stdout), `${name}: differences differ`);
    }
  }
  assert.deepEqual([...statuses].sort(), [0, 1, 2]);
});
