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

function run(program, args, cwd) {
  const result = spawnSync(program, args, { cwd, encoding: 'buffer' });
  if (result.error) throw result.error;
  return {
    status: result.status,
    stdout: result.stdout.toString('utf8'),
    stderr: result.stderr.toString('utf8'),
  };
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

// tovdump's views of these record bytes as TOV.INT in the current folder.
export function nativeDump(records) {
  return withTempDir((dir) => {
    writeFileSync(join(dir, 'TOV.INT'), records);
    const listing = run(tovdumpBinary, [], dir);
    const json = run(tovdumpBinary, ['--json'], dir);
    const svg = run(tovdumpBinary, ['--svg', 'teeth.svg'], dir);
    if (svg.status === 0) svg.stdout = readFileSync(join(dir, 'teeth.svg'), 'utf8');
    return { listing, json, svg };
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
    if (written.status !== 0) throw new Error(`${writeInputs} failed: ${written.stderr}`);
    for (const name of readdirSync(dir).sort())
      inputs.push([`generated/${name}`, readFileSync(join(dir, name))]);
  });
  return inputs;
}
