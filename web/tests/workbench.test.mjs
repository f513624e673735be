// The workbench as a person uses it: the sample loads, a mistake is
// underlined where it is, a fix shows in the records, values link the text
// and the records, and the downloaded TOV.INT is the native converter's.
import { test, expect } from '@playwright/test';
import {
  downloadFrom,
  editorLine,
  features,
  generation,
  loadFile,
  nativeBinary,
  nativeConvert,
  nativeDumpBinary,
  nativeRun,
  openPage,
  placeCursor,
  sampleBytes,
  sixGearBytes,
  waitForResult,
} from './helpers.mjs';

// The tip diameters of the sample, line 31: "46.0 84.0 64.0".
const tipLine = '46.0 84.0 64.0';
const tipLineNumber = 31;

function recordValue(page, record, name, column) {
  return page
    .locator(`#records .record[data-record="${record}"] .fields`)
    .locator(`.value[data-keys~="${record}|${name}|${column}"]`);
}

test('the sample loads without a console error and fills every panel', async ({ page }) => {
  const errors = await openPage(page);
  await expect(page.locator('#records .record')).toHaveCount(16);
  await expect(recordValue(page, 6, 'TIPDIA', 2)).toHaveText('84');
  // An angle in degrees as the listing writes it.
  await expect(page.locator('#records .record[data-record="6"]')).toContainText('0.34906584 (20 degrees)');
  await expect(page.locator('#records .record[data-record="13"]')).toContainText('not written: S5C(2) = 1 is not above 2');
  await expect(page.locator('#teeth-image svg')).toBeVisible();
  await expect(page.locator('#teeth-image [data-gear="3"]').first()).toBeAttached();
  await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
  await expect(page.locator('#problem-count')).toHaveText('0');
  expect(errors).toEqual([]);
});

test('a mistake is underlined on its line with its message, and the fix shows in the records', async ({ page }) => {
  const errors = await openPage(page);
  let seen = await generation(page);

  // "84.0" becomes "8x4.0": not a real number.
  await placeCursor(page, tipLine, 6);
  await page.keyboard.type('x');
  seen = await waitForResult(page, seen);
  const underline = editorLine(page, '46.0 8x4.0 64.0').locator('.cm-lintRange-error');
  await expect(underline).toHaveCount(1);
  // The check puts it under the value; the conversion's report alone names
  // only the line.
  if ((await features(page)).check) await expect(underline).toHaveText('8x4.0');
  await expect(page.locator('#problem-list .problem.error').first()).toHaveAttribute('data-line', String(tipLineNumber));
  await expect(page.locator('#problem-list')).toContainText('F2103');
  await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '1');
  await expect(page.locator('#conversion')).toContainText('bad real number "8x4.0"');
  await underline.hover();
  await expect(page.locator('.cm-tooltip-lint')).toContainText('8x4.0');

  // Fixed, and changed to 83.0: no problem left, and record 6 says 83. (85.0
  // would collide with the root of gear 1, which the check says.)
  await page.keyboard.press('Backspace');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('3');
  await expect(editorLine(page, '46.0 83.0 64.0')).toHaveCount(1);
  await expect(recordValue(page, 6, 'TIPDIA', 2)).toHaveText('83');
  await expect(page.locator('#problem-count')).toHaveText('0');
  await expect(page.locator('.cm-lintRange-error')).toHaveCount(0);
  await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');

  // The text stays across a reload.
  await page.reload();
  await waitForResult(page, 0);
  await expect(editorLine(page, '46.0 83.0 64.0')).toHaveCount(1);
  await expect(recordValue(page, 6, 'TIPDIA', 2)).toHaveText('83');
  expect(errors).toEqual([]);
});

test('the drawing zooms by its buttons, the keyboard and the wheel, and a click on a gear selects its teeth', async ({ page }) => {
  const errors = await openPage(page);
  const drawing = page.locator('#teeth-image svg');
  const width = async () => (await drawing.boundingBox()).width;
  const fitted = await width();
  expect(fitted).toBeGreaterThan(0);
  // A scroll bar may take a little of the width once zoomed.
  const near = async (zoom) => {
    await expect(page.locator('#teeth-image')).toHaveAttribute('data-zoom', String(zoom));
    expect(Math.abs((await width()) / fitted - zoom)).toBeLessThan(0.06);
  };

  await page.getByRole('button', { name: 'zoom in' }).click();
  await near(1.25);
  await page.getByRole('button', { name: 'zoom out' }).focus();
  await page.keyboard.press('Enter');
  await near(1);
  await page.locator('#teeth-view').focus();
  await page.keyboard.press('+');
  await near(1.25);
  await page.keyboard.press('0');
  await near(1);

  const view = await page.locator('#teeth-view').boundingBox();
  await page.mouse.move(view.x + view.width / 2, view.y + 40);
  await page.mouse.wheel(0, -200);
  await expect.poll(width).toBeGreaterThan(fitted * 1.2);
  await page.getByRole('button', { name: 'fit the drawing to the panel' }).click();
  await near(1);

  if ((await features(page)).check) {
    await page.locator('#tooth-view-2 text').first().click();
    await expect(page.locator('.cm-selected-value')).toHaveText('40.0');
    await expect(editorLine(page, '20.0 40.0 30.0').locator('.cm-selected-value')).toHaveCount(1);
    await expect(recordValue(page, 3, 'TEETH', 2)).toHaveClass(/selected/);
    await expect(page.locator('#selection-info')).toContainText('TEETH · gear 2');
  }
  expect(errors).toEqual([]);
});

// The drawing is changed in place after an edit, line by line where it can
// be: it must be element for element the drawing of the text as it now is,
// after a few changed lines, after a caption's text changed, and after the
// gear count changed the drawing's outline.
test('the drawing changed in place is the drawing of the new text', async ({ page }) => {
  const errors = await openPage(page);
  const shownAndFresh = (text) =>
    page.evaluate(async (text) => {
      const tov = await (await import('./tovconv.mjs')).default();
      const template = document.createElement('template');
      template.innerHTML = tov.svg(tov.convert(new TextEncoder().encode(text)).records);
      const fresh = template.content.querySelector('svg');
      fresh.removeAttribute('width');
      fresh.removeAttribute('height');
      fresh.style.cssText = 'display: block; width: 100%; height: auto;';
      return { shown: document.getElementById('teeth-image').shadowRoot.querySelector('svg').outerHTML, fresh: fresh.outerHTML };
    }, text);
  let text = sampleBytes.toString('latin1');
  let seen = await generation(page);
  // [line, column, the character typed over the next one or put in]
  const edits = [
    [tipLine, 9, '7', false], // a tip diameter: teeth outlines, circles, labels
    ['20.0 40.0 30.0', 6, '2', true], // a tooth count: more teeth drawn
  ];
  for (const [line, column, key, over] of edits) {
    await placeCursor(page, line, column);
    if (over) await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press(key);
    text = text.replace(line, line.slice(0, column) + key + line.slice(column + (over ? 1 : 0)));
    seen = await waitForResult(page, seen);
    const { shown, fresh } = await shownAndFresh(text);
    expect(shown.length).toBeGreaterThan(10000);
    expect(shown).toBe(fresh);
  }
  await loadFile(page, sixGearBytes);
  const { shown, fresh } = await shownAndFresh(sixGearBytes.toString('latin1'));
  expect(shown).toBe(fresh);
  expect(errors).toEqual([]);
});

test('a value links the records and the text, both ways, with its provenance', async ({ page }) => {
  await openPage(page);
  test.skip(!(await features(page)).check, 'the module has no check: no provenance to link');

  // From the records to the text.
  await recordValue(page, 6, 'TIPDIA', 2).click();
  await expect(page.locator('.cm-selected-value')).toHaveText('84.0');
  await expect(editorLine(page, tipLine).locator('.cm-selected-value')).toHaveCount(1);
  await expect(recordValue(page, 6, 'TIPDIA', 2)).toHaveClass(/selected/);
  await expect(page.locator('#selection-info')).toContainText('TIPDIA · gear 2');
  await expect(page.locator('#selection-info')).toContainText('byte 1532 of TOV.INT');

  // From the text to the records: the repeat "3*0.0" of line 29 fills S6B of
  // every gear.
  await placeCursor(page, '3*0.0', 2);
  for (const gear of [1, 2, 3]) await expect(recordValue(page, 6, 'S6B', gear)).toHaveClass(/selected/);
  await expect(recordValue(page, 6, 'TIPDIA', 2)).not.toHaveClass(/selected/);
  await expect(page.locator('.cm-selected-value')).toHaveText('3*0.0');

  // Hovering a value tells where it goes.
  await editorLine(page, tipLine).getByText('84.0').hover();
  await expect(page.locator('.cm-tooltip-hover')).toContainText('TIPDIA · gear 2');
  await expect(page.locator('.cm-tooltip-hover')).toContainText('section 6 · record 6 · byte 1532');
});

// Every value of the records panel finds its provenance in the check: the
// two name their values alike, grouped fields and pair records included.
for (const { name, bytes } of [
  { name: 'the sample', bytes: sampleBytes },
  { name: 'six gears', bytes: sixGearBytes },
]) {
  test(`every record value of ${name} links to the check's provenance`, async ({ page }) => {
    await openPage(page);
    test.skip(!(await features(page)).check, 'the module has no check: no provenance to link');
    await loadFile(page, bytes);
    const provenance = await page.evaluate(async (text) => {
      const tov = await (await import('./tovconv.mjs')).default();
      return tov.check(new TextEncoder().encode(text)).values.map((v) => `${v.record}|${v.name}|${v.index.join(',')}`);
    }, bytes.toString('latin1'));
    const known = new Set(provenance);
    const cells = await page.locator('#records .value').evaluateAll((nodes) => nodes.map((n) => n.dataset.keys.split(' ')));
    expect(cells.length).toBeGreaterThan(100);
    const unlinked = cells.filter((keys) => !keys.some((k) => known.has(k))).map((keys) => keys[0]);
    expect(unlinked).toEqual([]);
  });
}

test('a file dropped on the editor replaces the text', async ({ page }) => {
  const errors = await openPage(page);
  const before = await generation(page);
  await page.evaluate((text) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], 'TOV.SQN'));
    document.querySelector('.cm-content').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, sixGearBytes.toString('latin1'));
  await waitForResult(page, before);
  await expect(page.locator('#records .record')).toHaveCount(19);
  await expect(editorLine(page, 'SIX-GEARS')).toHaveCount(1);
  await expect(editorLine(page, 'SAMPLE-TRAIN')).toHaveCount(0);
  expect(errors).toEqual([]);
});

test('an answer that comes after further edits lands on the text it is about', async ({ page }) => {
  const errors = await openPage(page);
  const { check } = await features(page);
  // A mistake behind 10 MB of comments, so that the run takes a while; a
  // line added at the top meanwhile moves the mistake down by one line and
  // further on than its column.
  const comment = '  a comment line that no read takes\n';
  const big = sampleBytes
    .toString('latin1')
    .replace(tipLine, '46.0 8x4.0 64.0')
    .replace('[rec=1]', `${comment.repeat(Math.ceil((10 << 20) / comment.length))}[rec=1]`);
  const before = await generation(page);
  await page.locator('#open-file').setInputFiles({ name: 'TOV.SQN', mimeType: 'text/plain', buffer: Buffer.from(big, 'latin1') });
  await page.waitForFunction((g) => {
    const status = document.getElementById('status');
    return status.classList.contains('stale') && Number(status.dataset.generation) === g;
  }, before);
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Control+Home');
  await page.keyboard.insertText('a line longer than the column of the mistake\n');
  // The answer to the text without the new line, read at once, before the
  // run of the text with it (half a second's wait and another run) answers.
  await waitForResult(page, before, 60000);
  const first = await page.evaluate(() => ({
    generation: Number(document.getElementById('status').dataset.generation),
    line: document.querySelector('#problem-list .problem.error')?.dataset.line,
  }));
  const commentLines = Math.ceil((10 << 20) / comment.length);
  expect(first).toEqual({ generation: before + 1, line: String(tipLineNumber + commentLines + 1) });
  await page.locator('#problem-list .problem.error').first().click();
  await expect(page.locator('.cm-lintRange-error')).toHaveText(check ? '8x4.0' : '46.0 8x4.0 64.0');
  expect(errors).toEqual([]);
});

// Columns count bytes: a title with a letter of two bytes in UTF-8 (one in
// Latin-1) still links each text field to its own characters.
const titleCases = [
  { encoding: 'utf-8', title: 'ZAHNRÄDER-1' },
  { encoding: 'latin1', title: 'ZAHNRÄDER-12' },
];
for (const { encoding, title } of titleCases) {
  test(`text fields link to their characters in a ${encoding} file`, async ({ page }) => {
    await openPage(page);
    test.skip(!(await features(page)).check, 'the module has no check: no provenance to link');
    await loadFile(page, Buffer.from(sampleBytes.toString('latin1').replace('SAMPLE-TRAIN', title), encoding));
    await expect(recordValue(page, 1, 'TITLE1', '')).toHaveText(`"${title}"`);
    await recordValue(page, 1, 'TITLE1', '').click();
    await expect(page.locator('.cm-selected-value')).toHaveText(title);
    await recordValue(page, 1, 'TITLE2', '').click();
    await expect(page.locator('.cm-selected-value')).toHaveText(' Three-gear spur train, module 2, 20 degrees');
  });
}

// Every download against its native counterpart, byte for byte, for inputs
// that convert, that fail, and whose bytes are awkward: titles in Latin-1, a
// NUL, a byte order mark, CR LF line ends, binary bytes.
const binaryBytes = Buffer.concat([sampleBytes.subarray(0, 300), Buffer.from([0, 1, 2, 0xff, 0xfe, 0x80, 10, 13, 0x9b, 0xc3])]);
const sampleText = sampleBytes.toString('latin1');
const downloadCases = [
  { name: 'the sample', bytes: sampleBytes },
  { name: 'six gears', bytes: sixGearBytes },
  { name: 'a bad real', bytes: Buffer.from(sampleText.replace(tipLine, '46.0 8x4.0 64.0'), 'latin1') },
  { name: 'Latin-1 titles', bytes: Buffer.from(sampleText.replace('SAMPLE-TRAIN', 'ZAHNR\xc4DER-\xd61'), 'latin1') },
  { name: 'a NUL in a title', bytes: Buffer.from(sampleText.replace('SAMPLE-TRAIN', 'SAMPLE\0TRAIN'), 'latin1') },
  { name: 'a byte order mark and CR LF', bytes: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(sampleText.replace(/\n/g, '\r\n'), 'latin1')]) },
  { name: 'binary bytes', bytes: binaryBytes },
];
for (const { name, bytes } of downloadCases) {
  test(`every download for ${name} is what the native programs write`, async ({ page }) => {
    const errors = await openPage(page);
    await loadFile(page, bytes);
    const native = nativeConvert(bytes);
    await expect(page.locator('#status')).toHaveAttribute('data-exit-status', String(native.exitStatus));

    const records = await downloadFrom(page, 'download-int');
    expect(records.name).toBe('TOV.INT');
    expect(records.bytes.equals(native.records), 'TOV.INT').toBe(true);
    const text = await downloadFrom(page, 'download-text');
    expect(text.bytes.equals(bytes), 'this TOV.SQN').toBe(true);
    const available = await features(page);
    if (available.check) {
      const check = await downloadFrom(page, 'download-check');
      const nativeCheck = nativeRun(nativeBinary, ['--check', '--json'], { 'TOV.SQN': bytes });
      expect(check.bytes.equals(nativeCheck.stdout), 'check JSON').toBe(true);
    }
    const dump = (args, outputs = []) => nativeRun(nativeDumpBinary, args, { 'TOV.INT': native.records }, outputs);
    const svg = dump(['--svg', 'teeth.svg'], ['teeth.svg']);
    const sqn = dump(['--sqn']);
    if (svg.exitStatus === 0) {
      const web = await downloadFrom(page, 'download-svg');
      expect(web.name).toBe('teeth.svg');
      expect(web.bytes.equals(svg.files['teeth.svg']), 'teeth SVG').toBe(true);
    } else {
      // Nothing to draw: the button says why instead of doing nothing.
      await expect(page.locator('#download-svg')).toBeDisabled();
    }
    if (available.sqn && sqn.exitStatus === 0) {
      const web = await downloadFrom(page, 'download-sqn');
      expect(web.bytes.equals(sqn.stdout), 'canonical TOV.SQN').toBe(true);
      expect(nativeConvert(web.bytes).records.equals(native.records)).toBe(true);
    } else if (available.sqn) {
      await expect(page.locator('#download-sqn')).toBeDisabled();
    }
    if (native.exitStatus !== 0) {
      await expect(page.locator('#conversion')).toContainText(`exit status ${native.exitStatus}`);
      for (const line of native.report.trim().split('\n')) await expect(page.locator('#conversion')).toContainText(line.trim());
      await expect(page.locator('#conversion')).not.toContainText('tovdump: tovdump:');
    }
    expect(errors).toEqual([]);
  });
}

test('a template starts a new model that converts', async ({ page }) => {
  const errors = await openPage(page);
  test.skip(!(await features(page)).template, 'the module has no template');
  await expect(page.locator('#template-box')).toBeVisible();
  const before = await generation(page);
  await page.locator('#template-gears').selectOption('6');
  await page.locator('#load-template').click();
  await waitForResult(page, before);
  await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
  await expect(page.locator('#records .record')).toHaveCount(19);
  expect(errors).toEqual([]);
});

// Whatever the file holds, the page answers with diagnostics and stays
// usable.
const badInputs = [
  { name: 'an empty file', bytes: Buffer.alloc(0) },
  { name: 'binary bytes', bytes: Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 151 + 7) % 256)) },
  { name: 'a 1 MB line', bytes: Buffer.concat([Buffer.from('[rec=1]\n'), Buffer.alloc(1 << 20, '7'), Buffer.from('\n')]) },
  { name: 'a marker line only', bytes: Buffer.from('[rec=ab]\n') },
];
for (const { name, bytes } of badInputs) {
  test(`bad input, ${name}, gives diagnostics and a working page`, async ({ page }) => {
    const errors = await openPage(page);
    await loadFile(page, bytes);
    await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '1');
    await expect(page.locator('#problem-list .problem.error').first()).toBeVisible();
    await expect(page.locator('#conversion')).toContainText('exit status 1');
    // Still a working editor: the sample comes back and converts.
    const before = await generation(page);
    await page.locator('#load-sample').click();
    await waitForResult(page, before);
    await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
    await expect(page.locator('#records .record')).toHaveCount(16);
    expect(errors).toEqual([]);
  });
}

test('a certain fix is offered on its diagnostic, and fix all applies every one', async ({ page }) => {
  await openPage(page);
  test.skip(!(await features(page)).check, 'the module has no check');
  const text = sampleBytes
    .toString('latin1')
    .replace('\n0.34906584\n3*0.0', '\n20.0\n3*0.0')
    .replace('\nL\n', '\n  L\n')
    .replace('\n[rec=12]', '\n[Rec=12]');
  await loadFile(page, Buffer.from(text, 'latin1'));
  await expect(page.locator('#problem-list .problem-fix')).toHaveCount(3);
  await expect(page.locator('#fix-all')).toHaveText('Fix all (3)');
  // One fix alone: the marker.
  let before = await generation(page);
  await page.locator('#problem-list .problem-fix', { hasText: 'lower case' }).click();
  await waitForResult(page, before);
  await expect(page.locator('#problem-list .problem-fix')).toHaveCount(2);
  // Then all the rest: the text is the sample again, and no fix is left.
  before = await generation(page);
  await page.locator('#fix-all').click();
  await waitForResult(page, before);
  expect((await downloadFrom(page, 'download-text')).bytes.equals(sampleBytes)).toBe(true);
  await expect(page.locator('#fix-all')).toBeHidden();
});
