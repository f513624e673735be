// The page's own logic against the module's answers, on every input: the
// bytes a text goes back to, the columns of the check found in the editor's
// string, the names that link the records panel with the check, and the
// words for a value's gear or pair.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { placeOf, valueKey } from '../../src/provenance.js';
import { charOffsetOfByte, decodeBytes, encodeText } from '../../src/text.js';
import { allInputs, loadModule } from './native.mjs';

const tov = await loadModule();
const inputs = allInputs();

test('a file decoded for the editor encodes back to its bytes', () => {
  const encodings = new Set();
  for (const [name, bytes] of inputs) {
    const { text, encoding } = decodeBytes(bytes);
    encodings.add(encoding);
    assert.ok(Buffer.from(encodeText(text, encoding)).equals(bytes), name);
  }
  assert.deepEqual([...encodings].sort(), ['latin1', 'utf-8']);
});

test("the check's byte columns find each value's text in the editor's lines", () => {
  let found = 0;
  for (const [name, bytes] of inputs) {
    const { text, encoding } = decodeBytes(bytes);
    const lines = text.split('\n');
    for (const value of tov.check(bytes).values) {
      if (!value.line || value.text == null) continue;
      const line = lines[value.line - 1];
      const from = charOffsetOfByte(line, value.column - 1, encoding);
      const to = charOffsetOfByte(line, value.end_column, encoding);
      // The check's text is ASCII with \u00XX per byte beyond it: compare
      // bytes. A field that ends inside a UTF-8 letter (a title cut at its
      // width) selects the whole letter; one that starts inside it, none of it.
      let expected = Buffer.from(value.text, 'latin1');
      while (encoding === 'utf-8' && expected.length && (expected[0] & 0xc0) === 0x80) expected = expected.subarray(1);
      const shown = Buffer.from(encodeText(line.slice(from, to), encoding));
      const cut = encoding === 'utf-8' && shown.length > expected.length && shown.length - expected.length < 4;
      const where = `${name}: ${value.name} at ${value.line}:${value.column}`;
      assert.ok(cut ? shown.subarray(0, expected.length).equals(expected) : shown.equals(expected), where);
      ++found;
    }
  }
  assert.ok(found > 1000, `${found} values`);
});

test("the module names every value of the records as the check's provenance does", () => {
  let cells = 0;
  for (const [name, bytes] of inputs) {
    const converted = tov.convert(bytes);
    if (converted.exitStatus !== 0) continue;
    const known = new Set(tov.check(bytes).values.map((v) => valueKey(v.record, v.name, v.index)));
    const dump = tov.dumpJson(converted.records);
    const names = tov.valueNames(converted.records);
    assert.deepEqual(names.map((r) => r.record), dump.records.map((r) => r.record), name);
    dump.records.forEach((record, i) => {
      for (const [field, value] of Object.entries(record.fields ?? {})) {
        if (field.endsWith('(unused)')) continue; // the bytes after the gear codes: no value
        const named = names[i].fields[field];
        assert.equal(named?.length, Array.isArray(value) ? value.length : 1, `${name}: record ${record.record} ${field}`);
        for (const { name: valueName, index } of named) {
          const key = valueKey(record.record, valueName, index);
          assert.ok(known.has(key), `${name}: ${field} as ${key}`);
          ++cells;
        }
      }
    });
  }
  assert.ok(cells > 1000, `${cells} cells`);
  // A grouped field of a pair (S9PAIR(I+1,I) of pair 2) and one of a pair
  // section (SPAIR of pair 1) are named by their tables' indices.
  const sample = tov.valueNames(tov.convert(inputs.find(([name]) => name === 'examples/TOV.SQN')[1]).records);
  assert.deepEqual(sample.find((r) => r.record === 9).fields['S9PAIR(I+1,I)'][1], { name: 'S9PAIR', index: [3, 2] });
  assert.deepEqual(sample.find((r) => r.record === 12).fields['SPAIR(I,I+1,I)'], [{ name: 'SPAIR', index: [1, 2, 1] }]);
  // Bytes that tovdump refuses are refused alike.
  const refused = new Uint8Array(7);
  assert.deepEqual(tov.valueNames(refused), tov.dumpJson(refused));
});

test("a value's gear or pair is named as the check's messages name it", () => {
  let named = 0;
  for (const [name, bytes] of inputs) {
    const converted = tov.convert(bytes);
    if (converted.exitStatus !== 0) continue;
    const extents = new Map();
    for (const record of tov.dumpJson(converted.records).records) {
      for (const [field, extent] of Object.entries(record.extents ?? {})) extents.set(`${record.record}|${field}`, extent);
    }
    const check = tov.check(bytes);
    for (const d of check.diagnostics) {
      const said = /\b(gear|pair) (\d+)\b/.exec(d.message);
      if (!d.name || d.index?.length !== 1 || !said || !d.message.startsWith(`${d.name} of `)) continue;
      const value = check.values.find((v) => v.name === d.name && v.index.length === 1 && v.index[0] === d.index[0]);
      if (!value) continue;
      assert.match(placeOf(value, extents.get(`${value.record}|${value.name}`)), new RegExp(`^${said[1]} ${said[2]}\\b`), `${name}: ${d.message}`);
      ++named;
    }
  }
  assert.ok(named > 10, `${named} values named`);
});

test('realText gives the text of the listing', () => {
  const records = tov.convert(inputs[0][1]).records;
  const listing = tov.listing(records);
  const dump = tov.dumpJson(records);
  for (const record of dump.records) {
    for (const value of Object.values(record.fields ?? {}).flat()) {
      if (typeof value === 'number') assert.ok(listing.includes(tov.realText(value)), `${value}`);
    }
  }
  assert.equal(tov.realText(0.38), '0.38');
  assert.equal(tov.realText(-0), '-0');
  assert.equal(tov.realText(1e20), '1e+20');
});

test('degreesText gives the degrees of the listing', () => {
  let angles = 0;
  for (const [name, bytes] of inputs) {
    const converted = tov.convert(bytes);
    if (!converted.records?.length) continue;
    const listing = tov.listing(converted.records);
    const dump = tov.dumpJson(converted.records);
    if (typeof listing !== 'string' || dump.error) continue;
    for (const record of dump.records) {
      for (const value of Object.values(record.degrees ?? {}).flat()) {
        assert.ok(listing.includes(`(${tov.degreesText(value)} degrees)`), `${name}: ${value}`);
        ++angles;
      }
    }
  }
  assert.ok(angles > 10, `${angles} angles`);
  // printf's %.7g, which a number's own text in JavaScript is not.
  assert.equal(tov.degreesText(20.000000500895632), '20');
  assert.equal(tov.degreesText(12345678), '1.234568e+07');
  assert.equal(tov.degreesText(0.00001), '1e-05');
  assert.equal(tov.degreesText(-0), '-0');
});
