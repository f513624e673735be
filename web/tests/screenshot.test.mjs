// The pictures of the README, written to <site>/..: the sample with a
// decimal comma in a tip diameter and a value selected, on a desktop and on
// a phone, in the light and the dark theme.
import { test, expect } from '@playwright/test';
import path from 'node:path';
import { siteDir } from '../playwright.config.mjs';
import { features, generation, openPage, placeCursor, waitForResult } from './helpers.mjs';

const views = [
  { name: 'workbench', viewport: { width: 1440, height: 900 }, colorScheme: 'light' },
  { name: 'workbench-dark', viewport: { width: 1440, height: 900 }, colorScheme: 'dark' },
  { name: 'workbench-phone', viewport: { width: 390, height: 844 }, colorScheme: 'light' },
  { name: 'workbench-phone-dark', viewport: { width: 390, height: 844 }, colorScheme: 'dark' },
];
for (const { name, viewport, colorScheme } of views) {
  test(`the workbench with a warning and a selected value: ${name}`, async ({ page }) => {
    await page.setViewportSize(viewport);
    await page.emulateMedia({ colorScheme });
    await openPage(page);
    test.skip(!(await features(page)).check, 'the module has no check: no warning to show');
    const before = await generation(page);
    await placeCursor(page, '46.0 84.0 64.0', 7);
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.type(',');
    await waitForResult(page, before);
    await expect(page.locator('#problem-list .problem.warning', { hasText: '84,0 is read as two values' })).toHaveCount(1);
    if (viewport.width < 700) {
      // On a phone: the value tapped in the text, its record in the tab below.
      await page.getByRole('tab', { name: 'Records' }).click();
      await placeCursor(page, '46.0 84,0 64.0', 11);
    } else {
      await page.locator('#records .record[data-record="6"] .value[data-keys~="6|ROOTDIA|1"]').click();
    }
    await expect(page.locator('.cm-selected-value')).toHaveText('64.0');
    await page.locator('.cm-content').blur();
    await page.screenshot({ path: path.resolve(siteDir, '..', `${name}.png`) });
  });
}
