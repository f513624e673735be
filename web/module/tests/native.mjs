// What the tests compare: the native programs run in a temporary folder, the
// inputs of the fuzz corpus and of the test suite's generator, and the module.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the web build's CTest sets it)`);
  return value;
}

export const sourceDir = required('TOVCONV_SOURCE_DIR');
const siteDir = required('TOVCONV_SITE_DIR');
const tovconvBinary = required('TOVCONV_BINARY');
const tovdumpBinary = required('TOVDUMP_BINARY');
const writeInputs = required('TOVCONV_WRITE_INPUTS');

export async function loadModule() {
  return (await import(join(siteDir, 'tovconv.mjs'))).default();
}

export function withTempDir(body) {
  const dir = mkdtempSync(join(tmpdir(), 'tovconv-web-'));
  try {
    return body(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Output as bytes: a text is compared as the bytes the program wrote, never
// after decoding it, which would hide a byte that is not UTF-8.
function run(program, args, cwd) {
  const result = spawnSync(program, args, { cwd, encoding: 'buffer' });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// tovconv in a folder holding only this TOV.SQN: its exit status, report
// and the TOV.INT it left.
export function nativeConvert(input) {
  return withTempDir((dir) => {
    writeFileSync(join(dir, 'TOV.SQN'), input);
    const { status, stdout, stderr } = run(tovconvBinary, [], dir);
    return { status, stdout, stderr, records: readFileSync(join(dir, 'TOV.INT')) };
  });
}

// tovconv --check --json in a folder holding only this TOV.SQN.
export function nativeCheck(input) {
  return withTempDir((dir) => {
    writeFileSync(join(dir, 'TOV.SQN'), input);
    return run(tovconvBinary, ['--check', '--json'], dir);
  });
}

export function nativeTemplate(count) {
  return withTempDir((dir) => run(tovconvBinary, ['--template', String(count)], dir));
}

// tovdump's views of these record bytes as TOV.INT in the current folder.
export function nativeDump(records) {
  return withTempDir((dir) => {
    writeFileSync(join(dir, 'TOV.INT'), records);
    const listing = run(tovdumpBinary, [], dir);
    const json = run(tovdumpBinary, ['--json'], dir);
    const svg = run(tovdumpBinary, ['--svg', 'teeth.svg'], dir);
    if (svg.status === 0) svg.stdout = readFileSync(join(dir, 'teeth.svg'));
    const sqn = run(tovdumpBinary, ['--sqn'], dir);
    return { listing, json, svg, sqn };
  });
}

// tovdump --diff A B of two record files' bytes.
export function nativeDiff(a, b) {
  return withTempDir((dir) => {
    writeFileSync(join(dir, 'A'), a);
    writeFileSync(join(dir, 'B'), b);
    return run(tovdumpBinary, ['--diff', 'A', 'B'], dir);
  });
}

// Every input: the sample, the conversion fuzzer's corpus and the generated
// trains with their variants, as [name, bytes].
export function allInputs() {
  const inputs = [['examples/TOV.SQN', readFileSync(join(sourceDir, 'examples/TOV.SQN'))]];
  const corpus = join(sourceDir, 'fuzz/corpus/conversion_fuzzer');
  for (const name of readdirSync(corpus).sort())
    inputs.push([`corpus/${name}`, readFileSync(join(corpus, name))]);
  withTempDir((dir) => {
    const written = run(writeInputs, [dir]);
    if (written.status !== 0) throw new Error(`${writeInputs} failed: ${written.stderr.toString('latin1')}`);
    for (const name of readdirSync(dir).sort())
      inputs.push([`generated/${name}`, readFileSync(join(dir, name))]);
  });
  // Bad input of other kinds: binary bytes, and a line of a megabyte first
  // as a comment, then where a number belongs.
  let seed = 13;
  const binary = Uint8Array.from({ length: 65536 }, () => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    return seed >>> 24;
  });
  inputs.push(['binary bytes', Buffer.from(binary)]);
  const sample = readFileSync(join(sourceDir, 'examples/TOV.SQN'), 'latin1');
  const longLine = '7'.repeat(1 << 20);
  inputs.push(['a long comment line', Buffer.from(`${longLine}\n${sample}`, 'latin1')]);
  const longValue = sample.replace('[rec=2]\n', `[rec=2]\n${longLine}\n`);
  inputs.push(['a long value', Buffer.from(longValue, 'latin1')]);
  // Titles whose bytes are not UTF-8: a Latin-1 letter, and a two-byte
  // letter that the end of a text field cuts in half; a byte order mark and
  // a NUL in front.
  inputs.push(['a Latin-1 title', Buffer.from(sample.replace('SAMPLE-TRAIN', 'CAF\xe9-TRAIN'), 'latin1')]);
  const cut = Buffer.from(sample.replace('SAMPLE-TRAIN', 'ZAHNRAEDER-'), 'latin1');
  const at = cut.indexOf('ZAHNRAEDER-') + 11;
  inputs.push(['a letter cut by a field end', Buffer.concat([cut.subarray(0, at), Buffer.from('\u00c4X'), cut.subarray(at)])]);
  inputs.push(['a byte order mark and a NUL', Buffer.concat([Buffer.from('\ufeff\0\n'), Buffer.from(sample, 'latin1')])]);
  return inputs;
}

/// The bytes of what the module returned: a string as UTF-8 (as the browser
/// would save it), bytes as they are.
export function bytesOf(value) {
  return Buffer.from(typeof value === 'string' ? new TextEncoder().encode(value) : value);
}
