// How fast the workbench answers, measured in the real page. The figures go
// to <site>/../workbench-bench.md as well (bench/WEB.md holds a copy).
import { test, expect } from '@playwright/test';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { siteDir } from '../playwright.config.mjs';
import { generation, loadFile, openPage, placeCursor, sampleBytes, sixGearBytes, waitForResult } from './helpers.mjs';

test.describe.configure({ mode: 'serial' });

const figures = [];
const resultsFile = path.resolve(siteDir, '..', 'workbench-bench.md');

test.afterAll(() => {
  const lines = [
    '| measurement | figure | limit |',
    '|---|---|---|',
    ...figures.map(({ what, figure, limit }) => `| ${what} | ${figure} | ${limit} |`),
  ];
  writeFileSync(resultsFile, `${lines.join('\n')}\n`);
  console.log(`\n${lines.join('\n')}\n(written to ${resultsFile})`);
});

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// 100 edits of one value, each answered before the next: the worker's time
// for check, conversion, dump and drawing, and the page's time from the
// edit to the new result in every panel (the debounce included).
async function timeEdits(page, lineText, column, label) {
  await placeCursor(page, lineText, column);
  const worker = [];
  const onScreen = [];
  const applying = [];
  let seen = await generation(page);
  for (let i = 0; i < 100; ++i) {
    await page.keyboard.press(i % 2 === 0 ? '7' : 'Backspace');
    seen = await waitForResult(page, seen);
    const status = page.locator('#status');
    worker.push(Number(await status.getAttribute('data-compute-ms')));
    onScreen.push(Number(await status.getAttribute('data-latency-ms')));
    applying.push(Number(await status.getAttribute('data-apply-ms')));
  }
  const workerMedian = median(worker);
  figures.push({
    what: `${label}: check + convert + dump + draw in the worker, median of 100 edits`,
    figure: `${workerMedian.toFixed(2)} ms (slowest ${Math.max(...worker).toFixed(2)} ms)`,
    limit: '16 ms',
  });
  figures.push({
    what: `${label}: edit to the new result in every panel (25 ms debounce included), median`,
    figure: `${median(onScreen).toFixed(1)} ms`,
    limit: '',
  });
  figures.push({
    what: `${label}: the page's share, showing a result in every panel, median`,
    figure: `${median(applying).toFixed(1)} ms`,
    limit: '',
  });
  return workerMedian;
}

test('an edit of the sample is checked, converted and drawn within a frame', async ({ page }) => {
  await openPage(page);
  expect(await timeEdits(page, '46.0 84.0 64.0', 9, 'sample (3 gears)')).toBeLessThan(16);
});

test('an edit of a 6-gear model is checked, converted and drawn within a frame', async ({ page }) => {
  await openPage(page);
  await loadFile(page, sixGearBytes);
  expect(await timeEdits(page, '44.0 64.0 84.0 54.0 74.0 94.0', 9, '6 gears')).toBeLessThan(16);
});

test('the page is usable within a second and transfers under 1 MB', async ({ page }) => {
  const sizes = new Map();
  page.on('response', async (response) => {
    if (response.url().startsWith('http') && response.ok()) {
      sizes.set(new URL(response.url()).pathname, (await response.body()).length);
    }
  });
  await page.goto('/');
  await waitForResult(page, 0);
  const firstResult = Number(await page.locator('body').getAttribute('data-first-result-ms'));
  await expect.poll(() => sizes.has('/tovconv.wasm')).toBe(true);
  const total = [...sizes.values()].reduce((a, b) => a + b, 0);
  figures.push({ what: 'opening to the first result on screen (loopback)', figure: `${firstResult.toFixed(0)} ms`, limit: '1000 ms' });
  figures.push({
    what: `total transfer (${[...sizes.keys()].sort().join(', ')})`,
    figure: `${total} bytes`,
    limit: '1000000 bytes',
  });
  expect(firstResult).toBeLessThan(1000);
  expect(total).toBeLessThan(1_000_000);
});

test('a 10 MB file of comments opens, checks and converts without freezing the editor', async ({ page }) => {
  const errors = await openPage(page);
  // The sample with 10 MB of comment lines after the last value of section
  // 7, dropped on the editor; every long task of the page is recorded.
  const loaded = await page.evaluate(async (sample) => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    }).observe({ type: 'longtask' });
    const comment = '  a comment line that no read takes, between two sections of the model\n';
    const text = sample.replace('[rec=8]', `${comment.repeat(Math.ceil((10 << 20) / comment.length))}[rec=8]`);
    const status = document.getElementById('status');
    const before = Number(status.dataset.generation);
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], 'TOV.SQN'));
    const started = performance.now();
    document.querySelector('.cm-content').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    while (Number(status.dataset.generation) === before) await new Promise((resolve) => setTimeout(resolve, 5));
    return { ms: performance.now() - started, longestTask: window.longestTask, bytes: text.length };
  }, sampleBytes.toString('latin1'));
  expect(loaded.bytes).toBeGreaterThan(10 << 20);
  await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
  await expect(page.locator('#records .record')).toHaveCount(16);
  const computed = Number(await page.locator('#status').getAttribute('data-compute-ms'));

  // Typing goes on while the converter works on the big text: every key
  // shows in the editor at once.
  await page.evaluate(() => (window.longestTask = 0));
  await placeCursor(page, '46.0 84.0 64.0', 0);
  const echoes = [];
  let seen = await generation(page);
  for (const key of ['1', '2', '3', '4', '5']) {
    const before = Date.now();
    await page.keyboard.press(key);
    await expect(page.locator('.cm-line', { hasText: /^[1-5]+46\.0 84\.0 64\.0$/ })).toHaveCount(1);
    echoes.push(Date.now() - before);
  }
  for (let i = 0; i < 5; ++i) await page.keyboard.press('Backspace');
  seen = await waitForResult(page, seen, 60000);
  await expect(page.locator('.cm-line', { hasText: /^46\.0 84\.0 64\.0$/ })).toHaveCount(1);
  await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
  const typingTask = await page.evaluate(() => window.longestTask);
  figures.push({ what: '10 MB of comments: drop on the editor to the first result on screen', figure: `${loaded.ms.toFixed(0)} ms`, limit: '' });
  figures.push({ what: '10 MB of comments: longest task of the page while it opened', figure: `${loaded.longestTask.toFixed(0)} ms`, limit: '' });
  figures.push({ what: '10 MB of comments: check + convert + dump + draw in the worker', figure: `${computed.toFixed(1)} ms`, limit: '' });
  figures.push({ what: '10 MB of comments: keystroke to its echo in the editor, slowest of 5', figure: `${Math.max(...echoes)} ms`, limit: '250 ms' });
  figures.push({ what: '10 MB of comments: longest task of the page while typing', figure: `${typingTask.toFixed(0)} ms`, limit: '' });
  expect(Math.max(...echoes)).toBeLessThan(250);
  expect(errors).toEqual([]);
});
