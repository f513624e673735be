// The module against the native programs, input by input: the same exit
// status, report and TOV.INT bytes from tovconv, the same listing, JSON and
// SVG (or the same refusal) from tovdump for the records it wrote.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { allInputs, loadModule, nativeConvert, nativeDump } from './native.mjs';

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
    assert.equal(native.stdout, '', name);
    assert.equal(web.exitStatus, native.status, name);
    assert.equal(web.report, native.stderr, name);
    assert.ok(web.records instanceof Uint8Array, name);
    assert.ok(Buffer.from(web.records).equals(native.records), `${name}: TOV.INT differs`);
  }
});

// tovdump's error text is "tovdump: <message>\n"; the module gives the same
// message as {error} without the line end.
function expectView(name, web, native, parse = (text) => text) {
  if (native.status === 0) {
    assert.deepEqual(web, parse(native.stdout), name);
  } else {
    assert.deepEqual(web, { error: native.stderr.replace(/\n$/, '') }, name);
  }
}

test('dumpJson, listing and svg give what tovdump gives', () => {
  let decoded = 0;
  for (const [name, bytes] of inputs) {
    const records = tov.convert(bytes).records;
    const native = nativeDump(records);
    if (native.listing.status === 0) ++decoded;
    expectView(`${name} listing`, tov.listing(records), native.listing);
    expectView(`${name} json`, tov.dumpJson(records), native.json, JSON.parse);
    expectView(`${name} svg`, tov.svg(records), native.svg);
  }
  assert.ok(decoded > 0 && decoded < inputs.length, `${decoded} of ${inputs.length} decoded`);
});
