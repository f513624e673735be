// How fast the workbench answers, measured in the real page: a benchmark,
// not a test (`npm run bench` in web/; nothing here fails on a figure). The
// figures go to <site>/../workbench-bench.md (bench/WEB.md holds a copy).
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
    '| measurement | figure | target |',
    '|---|---|---|',
    ...figures.map(({ what, figure, target }) => `| ${what} | ${figure} | ${target} |`),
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
// for check, conversion, dump and drawing; from the key event to the frame
// that shows the new diagnostics (the check's answer comes ahead of the
// rest), and to the frame that shows the new result in every panel; from the
// key event to the frame that shows the key in the editor; the page's
// share; and how many edits had their diagnostics in the key's own frame
// (a cross-origin isolated page reads the check's answer from memory shared
// with the worker in that frame).
async function timeEdits(page, lineText, column, label) {
  await placeCursor(page, lineText, column);
  const worker = [];
  const onScreen = [];
  const diagnosed = [];
  const echo = [];
  const applying = [];
  const applyingCheck = [];
  let inKeyFrame = 0;
  const frameWait = [];
  let seen = await generation(page);
  for (let i = 0; i < 100; ++i) {
    await page.locator('#status').evaluate((status) => {
      delete status.dataset.checkLatencyMs;
      delete status.dataset.checkVia;
      delete status.dataset.frameWaitMs;
    });
    await page.keyboard.press(i % 2 === 0 ? '7' : 'Backspace');
    seen = await waitForResult(page, seen);
    await page.waitForFunction((g) => Number(document.getElementById('status').dataset.shownGeneration) >= g, seen);
    const figures = await page.locator('#status').evaluate((status) => ({ ...status.dataset }));
    worker.push(Number(figures.computeMs));
    onScreen.push(Number(figures.latencyMs));
    // A page without the check shows its diagnostics with the rest.
    diagnosed.push(Number(figures.checkLatencyMs ?? figures.latencyMs));
    echo.push(Number(figures.echoMs));
    applying.push(Number(figures.applyMs));
    applyingCheck.push(Number(figures.checkApplyMs ?? 0));
    if (figures.checkVia === 'frame') inKeyFrame += 1;
    if (figures.frameWaitMs !== undefined) frameWait.push(Number(figures.frameWaitMs));
  }
  const spread = (values, digits = 1) => `${median(values).toFixed(digits)} ms (90 % within ${quantile(values, 0.9).toFixed(digits)} ms)`;
  figures.push({ what: `${label}: check + convert + dump + draw in the worker, median of 100 edits`, figure: spread(worker, 2), target: '' });
  figures.push({ what: `${label}: key event to the frame that shows the new diagnostics, median`, figure: spread(diagnosed), target: '33 ms' });
  figures.push({ what: `${label}: edits whose diagnostics were shown in the key's own frame`, figure: `${inKeyFrame} of 100`, target: '' });
  if (frameWait.length) figures.push({ what: `${label}: the key's frame waiting for the check's answer, median`, figure: spread(frameWait, 2), target: '' });
  figures.push({ what: `${label}: key event to the frame that shows the new result in every panel, median`, figure: spread(onScreen), target: '33 ms' });
  figures.push({ what: `${label}: key event to the frame that shows the key in the editor, median`, figure: spread(echo), target: '16 ms' });
  figures.push({ what: `${label}: the page's share, showing the check's answer (diagnostics, marks, problems), median`, figure: spread(applyingCheck), target: '' });
  figures.push({ what: `${label}: the page's share, showing the rest (records, drawing, report, status), median`, figure: spread(applying), target: '' });
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

test('edits of the sample', async ({ page }) => {
  await openPage(page);
  await timeEdits(page, '46.0 84.0 64.0', 9, 'sample (3 gears)');
});

test('edits of a 6-gear model', async ({ page }) => {
  await openPage(page);
  await loadFile(page, sixGearBytes);
  await timeEdits(page, '44.0 64.0 84.0 54.0 74.0 94.0', 9, '6 gears');
});

// A cold start: a new browser context, so nothing is cached and no service
// worker answers; at the CPU's own speed and slowed down four times.
for (const slowdown of [1, 4]) {
  test(`a cold start at ${slowdown}x CPU`, async ({ page }) => {
    const sizes = new Map();
    page.on('response', async (response) => {
      if (response.url().startsWith('http') && response.ok()) {
        sizes.set(new URL(response.url()).pathname, (await response.body()).length);
      }
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    await page.goto('/');
    await waitForResult(page, 0);
    const firstResult = Number(await page.locator('body').getAttribute('data-first-result-ms'));
    figures.push({ what: `opening to the first result on screen, cold, ${slowdown}x CPU (loopback)`, figure: `${firstResult.toFixed(0)} ms`, target: slowdown === 1 ? '400 ms' : '' });
    if (slowdown === 1) {
      // Every file, the chunks the page loads after its first result too.
      await expect.poll(() => sizes.has('/tovconv.wasm')).toBe(true);
      await page.waitForLoadState('networkidle');
      const total = [...sizes.values()].reduce((a, b) => a + b, 0);
      figures.push({ what: `total transfer (${[...sizes.keys()].sort().join(', ')})`, figure: `${total} bytes`, target: '' });
    }
  });
}

test('a 10 MB file of comments', async ({ page }) => {
  await openPage(page);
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
  const computed = Number(await page.locator('#status').getAttribute('data-compute-ms'));

  await page.evaluate(() => (window.longestTask = 0));
  await placeCursor(page, '46.0 84.0 64.0', 0);
  const echoes = [];
  let seen = await generation(page);
  for (const key of ['1', '2', '3', '4', '5']) {
    await page.evaluate(() => delete document.getElementById('status').dataset.echoMs);
    await page.keyboard.press(key);
    await page.waitForFunction(() => document.getElementById('status').dataset.echoMs);
    echoes.push(Number(await page.locator('#status').getAttribute('data-echo-ms')));
  }
  for (let i = 0; i < 5; ++i) await page.keyboard.press('Backspace');
  seen = await waitForResult(page, seen, 60000);
  const typingTask = await page.evaluate(() => window.longestTask);
  figures.push({ what: '10 MB of comments: drop on the editor to the first result on screen', figure: `${loaded.ms.toFixed(0)} ms`, target: '' });
  figures.push({ what: '10 MB of comments: longest task of the page while it opened', figure: `${loaded.longestTask.toFixed(0)} ms`, target: '' });
  figures.push({ what: '10 MB of comments: check + convert + dump + draw in the worker', figure: `${computed.toFixed(1)} ms`, target: '' });
  figures.push({ what: '10 MB of comments: key event to the frame that shows the key, slowest of 5', figure: `${Math.max(...echoes).toFixed(1)} ms`, target: '16 ms' });
  figures.push({ what: '10 MB of comments: longest task of the page while typing', figure: `${typingTask.toFixed(0)} ms`, target: '' });
});
