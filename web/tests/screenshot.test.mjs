// The picture of the README: the sample with a decimal comma in a tip
// diameter, a value selected, written to <site>/../workbench.png.
import { test, expect } from '@playwright/test';
import path from 'node:path';
import { siteDir } from '../playwright.config.mjs';
import { features, generation, openPage, placeCursor, waitForResult } from './helpers.mjs';

test('the workbench with a warning and a selected value', async ({ page }) => {
  await openPage(page);
  test.skip(!(await features(page)).check, 'the module has no check: no warning to show');
  const before = await generation(page);
  await placeCursor(page, '46.0 84.0 64.0', 7);
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.type(',');
  await waitForResult(page, before);
  await expect(page.locator('#problem-list .problem.warning').first()).toContainText('84,0 is read as two values');
  await page.locator('#records .record[data-record="6"] .value[data-keys~="6|ROOTDIA|1"]').click();
  await expect(page.locator('.cm-selected-value')).toHaveText('64.0');
  await page.screenshot({ path: path.resolve(siteDir, '..', 'workbench.png') });
});
