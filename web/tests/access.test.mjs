// The workbench by keyboard alone, under axe-core's WCAG 2.2 AA rules in
// every state, and on a phone.
import { test, expect } from '@playwright/test';
import { createRequire } from 'node:module';
import { features, generation, loadFile, openPage, placeCursor, sampleBytes, waitForResult } from './helpers.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// The serious and critical findings of axe-core on the page as it is.
async function axeFindings(page) {
  await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
    });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 5) }));
  });
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

const sampleText = sampleBytes.toString('latin1');
const states = [
  { name: 'the sample', prepare: async () => {} },
  {
    name: 'an error and a warning',
    prepare: async (page) => {
      await loadFile(page, Buffer.from(sampleText.replace('46.0 84.0 64.0', '46.0 8x4.0 64,0'), 'latin1'));
    },
  },
  {
    name: 'a failed conversion after a good one',
    prepare: async (page) => {
      await loadFile(page, Buffer.from(sampleText.replace(/\[rec=9\][^]*$/, ''), 'latin1'));
    },
  },
  {
    name: 'a selected value',
    prepare: async (page) => {
      await page.locator('#records .value[data-keys~="6|TIPDIA|2"]').click();
    },
  },
  {
    name: 'the lint panel',
    prepare: async (page) => {
      await loadFile(page, Buffer.from(sampleText.replace('46.0 84.0 64.0', '46.0 8x4.0 64.0'), 'latin1'));
      await page.locator('.cm-content').focus();
      await page.keyboard.press('Control+Shift+KeyM');
      await expect(page.locator('.cm-panel-lint')).toBeVisible();
    },
  },
  {
    name: 'the dark theme',
    prepare: async (page) => {
      await page.emulateMedia({ colorScheme: 'dark' });
      await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    },
  },
  { name: 'a phone', viewport: { width: 390, height: 844 }, prepare: async () => {} },
];
for (const { name, prepare, viewport } of states) {
  test(`axe finds nothing serious: ${name}`, async ({ page }) => {
    if (viewport) await page.setViewportSize(viewport);
    await openPage(page);
    await prepare(page);
    expect(await axeFindings(page)).toEqual([]);
  });
}

// Tab reaches every control, in order, with a visible focus; Enter and the
// arrows operate them.
test('every control is reached and operated by keyboard alone', async ({ page }) => {
  const errors = await openPage(page);
  await loadFile(page, Buffer.from(sampleText.replace('46.0 84.0 64.0', '46.0 8x4.0 64,0'), 'latin1'));
  // The skip link is first and goes to the text.
  await page.keyboard.press('Tab');
  await expect(page.locator('.skip-link')).toBeFocused();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Tab');
  await expect(page.locator('.cm-content')).toBeFocused();
  const reached = [];
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const element = document.activeElement;
      // The editor shows its focus around the whole editor.
      const style = getComputedStyle(element.closest('.cm-editor, .file-button') ?? element);
      return {
        id: element.id || element.className || element.tagName,
        outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0,
      };
    });
    reached.push(focused);
  }
  const ids = reached.map((r) => r.id);
  for (const id of ['open-file', 'load-sample', 'show-history', 'share', 'show-settings', 'cm-content', 'problem-go']) {
    expect(ids.some((i) => i.includes(id)), `${id} in ${ids.join(', ')}`).toBe(true);
  }
  expect(ids.some((i) => String(i).startsWith('value'))).toBe(true);
  expect(reached.filter((r) => !r.outline && r.id !== 'BODY').map((r) => r.id)).toEqual([]);


  // Open… is the browser's own file input (reached above), which Enter and
  // Space operate.
  await expect(page.locator('#open-file')).toHaveAttribute('type', 'file');

  // A problem goes to its place in the text.
  await page.locator('#problem-list .problem.error > .problem-go').first().focus();
  await page.keyboard.press('Enter');
  await expect(page.locator('.cm-content')).toBeFocused();
  await expect(page.locator('.cm-activeLine')).toContainText('8x4.0');

  // The records are one stop: the arrows move between values, Enter selects.
  const first = page.locator('#records .value[tabindex="0"]');
  await first.focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  const focusedKeys = await page.evaluate(() => document.activeElement.dataset.keys);
  expect(focusedKeys).toBeTruthy();
  await page.keyboard.press('Enter');
  await expect(page.locator('#records .value.selected').first()).toBeVisible();

  // The download menu opens with Enter and closes with Escape; a dialog
  // closes with Escape.
  await page.locator('#downloads > summary').focus();
  await page.keyboard.press('Enter');
  await expect(page.locator('#download-int')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('#download-int')).toBeHidden();
  await page.locator('#show-settings').focus();
  await page.keyboard.press('Enter');
  await expect(page.locator('#settings-dialog')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('#settings-dialog')).toBeHidden();

  // Escape closes the lint panel of the editor.
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Control+Shift+KeyM');
  await expect(page.locator('.cm-panel-lint')).toBeVisible();
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Escape');
  await expect(page.locator('.cm-panel-lint')).toHaveCount(0);

  // A splitter moves with the arrows, and the width is kept.
  const splitter = page.locator('.splitter[data-after="source"]');
  const before = Number(await splitter.getAttribute('aria-valuenow'));
  await splitter.focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  const after = Number(await splitter.getAttribute('aria-valuenow'));
  expect(after).toBeGreaterThan(before);
  await page.reload();
  await waitForResult(page, 0);
  expect(Number(await page.locator('.splitter[data-after="source"]').getAttribute('aria-valuenow'))).toBe(after);
  expect(errors).toEqual([]);
});

test('on a phone nothing is wider than the screen, and a tapped value keeps the text in view', async ({ page }) => {
  await page.setViewportSize({ width: 390, height: 844 });
  const errors = await openPage(page);
  const overflow = () =>
    page.evaluate(() => ({
      page: document.documentElement.scrollWidth - window.innerWidth,
      wide: [...document.querySelectorAll('body *')]
        .filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > window.innerWidth + 1 && !e.closest('.cm-scroller, .fields-scroll'))
        .map((e) => e.id || e.className || e.tagName)
        .slice(0, 5),
    }));
  expect(await overflow()).toEqual({ page: 0, wide: [] });

  // The editor comes first; the panels are tabs below it.
  const editorBox = await page.locator('#editor').boundingBox();
  const tabsBox = await page.locator('.tabs').boundingBox();
  expect(editorBox.y).toBeLessThan(tabsBox.y);
  await page.getByRole('tab', { name: 'Records' }).click();
  await expect(page.locator('#output')).toBeVisible();
  await expect(page.locator('#drawing')).toBeHidden();
  expect(await overflow()).toEqual({ page: 0, wide: [] });

  if ((await features(page)).check) {
    // A tap on a value selects it in the records; the page does not move.
    await placeCursor(page, '46.0 84.0 64.0', 6);
    await expect(page.locator('#records .value.selected')).toHaveCount(1);
    expect(await page.evaluate(() => [window.scrollY, document.documentElement.scrollTop, document.body.scrollTop])).toEqual([0, 0, 0]);
    const box = await page.locator('.cm-selected-value').boundingBox();
    const shown = await page.locator('#editor').boundingBox();
    expect(box.y).toBeGreaterThanOrEqual(shown.y);
    expect(box.y + box.height).toBeLessThanOrEqual(shown.y + shown.height);
  }
  const before = await generation(page);
  await page.getByRole('tab', { name: 'Teeth' }).click();
  await expect(page.locator('#teeth-image')).toBeVisible();
  expect(await generation(page)).toBe(before);
  expect(errors).toEqual([]);
});
