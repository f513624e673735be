// Helpers of the browser tests: opening the page with an eye on errors,
// loading a TOV.SQN through the file chooser, waiting for the converter's
// answer, and the native tovconv for comparison.
import { expect } from '@playwright/test';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repository = path.resolve(here, '../..');
export const sampleBytes = readFileSync(path.join(repository, 'examples/TOV.SQN'));
export const sixGearBytes = readFileSync(path.join(here, 'fixtures/six-gears.sqn'));

/// Opens the page on a clean storage and collects every console error and
/// uncaught exception into the returned array.
export async function openPage(page) {
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto('/');
  await waitForResult(page, 0);
  return errors;
}

export async function generation(page) {
  return Number((await page.locator('#status').getAttribute('data-generation')) ?? 0);
}

/// Waits until the page shows a result newer than generation `after`.
export async function waitForResult(page, after, timeout = 30000) {
  await page.waitForFunction((g) => Number(document.getElementById('status').dataset.generation ?? 0) > g, after, {
    timeout,
  });
  return generation(page);
}

/// Loads `bytes` as if the user opened a file, and waits for its result.
export async function loadFile(page, bytes, name = 'TOV.SQN') {
  const before = await generation(page);
  await page.locator('#open-file').setInputFiles({ name, mimeType: 'text/plain', buffer: Buffer.from(bytes) });
  return waitForResult(page, before, 60000);
}

export async function features(page) {
  return page.evaluate(async () => {
    const tov = await (await import('./tovconv.mjs')).default();
    const has = (name) => typeof tov[name] === 'function';
    return { check: has('check'), sqn: has('sqn'), template: has('template'), diff: has('diff') };
  });
}

export const nativeBinary = path.resolve(process.env.TOVCONV_BINARY ?? path.join(repository, 'build/default/tovconv'));
export const nativeDumpBinary = path.resolve(process.env.TOVDUMP_BINARY ?? path.join(repository, 'build/default/tools/tovdump'));

/// Runs `program` with `args` in a folder holding `files` ({name: bytes}):
/// {exitStatus, stdout, stderr, files} with the bytes of the files named in
/// `outputs` that it left.
export function nativeRun(program, args, files, outputs = []) {
  expect(existsSync(program), `native program at ${program}`).toBe(true);
  const folder = mkdtempSync(path.join(os.tmpdir(), 'tovconv-web-'));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(path.join(folder, name), bytes);
    const run = spawnSync(program, args, { cwd: folder, encoding: 'buffer' });
    const left = {};
    for (const name of outputs) if (existsSync(path.join(folder, name))) left[name] = readFileSync(path.join(folder, name));
    return { exitStatus: run.status, stdout: run.stdout, stderr: run.stderr, files: left };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/// Clicks the download `id` (in the Download menu) and returns the file:
/// {name, bytes}.
export async function downloadFrom(page, id) {
  await page.locator('#downloads > summary').click();
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator(`#${id}`).click()]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

/// Runs the native tovconv on `bytes` in a folder of its own:
/// {exitStatus, report, records}.
export function nativeConvert(bytes) {
  const run = nativeRun(nativeBinary, [], { 'TOV.SQN': bytes }, ['TOV.INT']);
  return { exitStatus: run.exitStatus, report: run.stderr.toString('latin1'), records: run.files['TOV.INT'] ?? Buffer.alloc(0) };
}

/// The editor line element that holds `text`.
export function editorLine(page, text) {
  return page.locator('.cm-line', { hasText: text });
}

/// Puts the cursor at character `column` (from 0) of the editor line that
/// holds `text`.
export async function placeCursor(page, text, column) {
  // At the line's start: a long line's middle may lie outside a narrow editor.
  await editorLine(page, text).first().click({ position: { x: 2, y: 4 } });
  await page.keyboard.press('Home');
  for (let i = 0; i < column; ++i) await page.keyboard.press('ArrowRight');
}
