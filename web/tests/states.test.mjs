// What the page keeps and what it says: the saved text of each tab, texts
// that a load replaced, large texts, a share link, offline use, a record
// file opened as such, a converter that fails to load, traps or hangs, and
// the truth about a failed run in every panel.
import { test, expect } from '@playwright/test';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { siteDir } from '../playwright.config.mjs';
import {
  downloadFrom,
  editorLine,
  features,
  generation,
  loadFile,
  nativeConvert,
  nativeDumpBinary,
  nativeRun,
  openPage,
  placeCursor,
  sampleBytes,
  waitForResult,
} from './helpers.mjs';

const sampleText = sampleBytes.toString('latin1');
const tipLine = '46.0 84.0 64.0';

async function typeAtStart(page, text) {
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Control+Home');
  await page.keyboard.insertText(text);
}

test('two tabs keep a text each across reloads', async ({ context }) => {
  const a = await context.newPage();
  await openPage(a);
  await typeAtStart(a, 'TAB A WAS HERE\n');
  await waitForResult(a, 1);
  const b = await context.newPage();
  await openPage(b);
  // A new tab starts from the newest saved text, and then goes its own way.
  await expect(editorLine(b, 'TAB A WAS HERE')).toHaveCount(1);
  await typeAtStart(b, 'TAB B WAS HERE\n');
  await waitForResult(b, 1);
  await a.reload();
  await waitForResult(a, 0);
  await expect(editorLine(a, 'TAB A WAS HERE')).toHaveCount(1);
  await expect(editorLine(a, 'TAB B WAS HERE')).toHaveCount(0);
  await b.reload();
  await waitForResult(b, 0);
  await expect(editorLine(b, 'TAB B WAS HERE')).toHaveCount(1);
});

test('a load that replaces an edited text keeps it in the history', async ({ page }) => {
  const errors = await openPage(page);
  await typeAtStart(page, 'FIRST EDIT\n');
  let seen = await waitForResult(page, 1);
  await page.locator('#load-sample').click();
  seen = await waitForResult(page, seen);
  await expect(page.locator('.notice[data-kind="replaced"]')).toContainText('kept in the history');
  await expect(editorLine(page, 'FIRST EDIT')).toHaveCount(0);
  // A second edited text replaced by a file: two texts to go back to.
  await typeAtStart(page, 'SECOND EDIT\n');
  seen = await waitForResult(page, seen);
  await loadFile(page, Buffer.from(sampleText.replace('SAMPLE-TRAIN', 'FROM-A-FILE')));
  await page.locator('#show-history').click();
  const items = page.locator('#history-list li');
  await expect(items).toHaveCount(2);
  await expect(items.nth(0)).toContainText('SECOND EDIT');
  await expect(items.nth(1)).toContainText('FIRST EDIT');
  seen = await generation(page);
  await items.nth(1).getByRole('button', { name: 'Open' }).click();
  await waitForResult(page, seen);
  await expect(editorLine(page, 'FIRST EDIT')).toHaveCount(1);
  // A text as it was loaded (the restored one, still in the history) is
  // replaced without a notice.
  seen = await generation(page);
  await page.locator('#load-sample').click();
  await waitForResult(page, seen);
  await expect(editorLine(page, 'FIRST EDIT')).toHaveCount(0);
  await expect(page.locator('.notice[data-kind="replaced"]')).toHaveCount(0);
  expect(errors).toEqual([]);
});

test('a text of 6 MB is kept across a reload', async ({ page }) => {
  await openPage(page);
  const comment = '  a comment line that no read takes\n';
  const big = sampleText.replace('[rec=1]', `${comment.repeat(Math.ceil((6 << 20) / comment.length))}[rec=1]`);
  await loadFile(page, Buffer.from(big.replace('SAMPLE-TRAIN', 'BIG-TRAIN')));
  await page.waitForFunction(() => !document.querySelector('.notice[data-kind="storage"]'));
  // Saved by the worker once the run is sent: wait until it is in storage.
  await expect
    .poll(() =>
      page.evaluate(
        () =>
          new Promise((resolve) => {
            const open = indexedDB.open('tovconv-workbench');
            open.onsuccess = () => {
              const get = open.result.transaction('texts').objectStore('texts').getAll();
              get.onsuccess = () => resolve(Math.max(0, ...get.result.map((t) => t.bytes.length)));
            };
          }),
      ),
    )
    .toBeGreaterThan(6 << 20);
  await page.reload();
  await waitForResult(page, 0, 60000);
  // Its title lies past the lines shown: compare the whole text.
  expect((await downloadFrom(page, 'download-text')).bytes.equals(Buffer.from(big.replace('SAMPLE-TRAIN', 'BIG-TRAIN')))).toBe(true);
});

test('a share link opens the same text, and does not replace an edited one without asking', async ({ browser, page }) => {
  await openPage(page);
  const shared = Buffer.from(sampleText.replace('SAMPLE-TRAIN', 'SHARED-\xc4RAIN'), 'latin1');
  await loadFile(page, shared);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.locator('#share').click();
  const link = await page.locator('#share-link').inputValue();
  expect(link).toMatch(/#sqn=[A-Za-z0-9_-]+&latin1$/);

  // A colleague's browser: exactly these bytes.
  const other = await browser.newContext();
  const colleague = await other.newPage();
  await colleague.goto(link);
  await waitForResult(colleague, 0);
  const [download] = await Promise.all([
    colleague.waitForEvent('download'),
    colleague.locator('#downloads > summary').click().then(() => colleague.locator('#download-text').click()),
  ]);
  expect(readFileSync(await download.path()).equals(shared)).toBe(true);
  await expect(colleague).toHaveURL(/\/$/);

  // The colleague edits, then opens the link again: asked first.
  await typeAtStart(colleague, 'MY OWN EDIT\n');
  await waitForResult(colleague, 1);
  await colleague.goto(link);
  await waitForResult(colleague, 0);
  await expect(editorLine(colleague, 'MY OWN EDIT')).toHaveCount(1);
  const before = await generation(colleague);
  await colleague.locator('.notice[data-kind="share"]').getByRole('button', { name: "Open the link's text" }).click();
  await waitForResult(colleague, before);
  await expect(editorLine(colleague, 'MY OWN EDIT')).toHaveCount(0);
  await colleague.locator('#show-history').click();
  await expect(colleague.locator('#history-list li').first()).toContainText('MY OWN EDIT');
  await other.close();
});

test('after a first visit the page works offline', async ({ page, context }) => {
  await openPage(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await waitForResult(page, 0);
  expect(await page.evaluate(() => Boolean(navigator.serviceWorker.controller))).toBe(true);
  await context.setOffline(true);
  try {
    await page.reload();
    await waitForResult(page, 0);
    await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
    await expect(page.locator('#records .record')).toHaveCount(16);
  } finally {
    await context.setOffline(false);
  }
  const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
  expect(manifest.start_url).toBe('./');
});

test('a TOV.INT opens in a view of its own, whose canonical text can be edited', async ({ page }) => {
  const errors = await openPage(page);
  test.skip(!(await features(page)).sqn, 'the module has no sqn');
  const records = nativeConvert(sampleBytes).records;
  await page.locator('#open-file').setInputFiles({ name: 'TOV.INT', mimeType: 'application/octet-stream', buffer: records });
  const dialog = page.locator('#record-file-dialog');
  await expect(dialog).toBeVisible();
  await expect(dialog).toContainText('3 gears, 16 records');
  await expect(page.locator('#record-file-listing')).toContainText('TIPDIA');
  const before = await generation(page);
  await page.locator('#record-file-edit').click();
  await waitForResult(page, before);
  await expect(dialog).toBeHidden();
  await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
  const text = (await downloadFrom(page, 'download-text')).bytes;
  expect(nativeConvert(text).records.equals(records)).toBe(true);
  expect(errors).toEqual([]);
});

test('after a failure every panel says what holds', async ({ page }) => {
  const errors = await openPage(page);
  test.skip(!(await features(page)).check, 'the module has no check');
  // A bad real in section 6 and a warning earlier; the run stops in section 6.
  const before = await generation(page);
  await loadFile(page, Buffer.from(sampleText.replace(tipLine, '46.0 8x4.0 64.0').replace('20.0 40.0 30.0', '20.0 40,0 30.0'), 'latin1'));
  await waitForResult(page, before);
  const problems = page.locator('#problem-list .problem');
  const kinds = await problems.evaluateAll((items) => items.map((i) => [i.classList[1], Number(i.dataset.line || Infinity)]));
  const errorsFirst = [...kinds].sort((x, y) => (x[0] === 'error' ? 0 : 1) - (y[0] === 'error' ? 0 : 1) || x[1] - y[1]);
  expect(kinds).toEqual(errorsFirst);
  expect(kinds[0][0]).toBe('error');
  const counted = kinds.filter(([k]) => k === 'error' || k === 'warning').length;
  await expect(page.locator('#problem-count')).toHaveText(String(counted));
  await expect(page.locator('#problem-list')).not.toContainText('end error');

  // The records are those of the last complete run, and say so.
  await expect(page.locator('#records')).toHaveClass(/stale/);
  await expect(page.locator('#records-stale')).toContainText('did not complete');
  // The value in error is named as such.
  await page.locator('#records .value[data-keys~="6|TIPDIA|2"]').click();
  await expect(page.locator('#selection-info')).toContainText('in error');
  await expect(page.locator('#selection-info')).not.toContainText('not read from the text');
  await expect(page.locator('#conversion')).not.toContainText('tovdump: tovdump:');
  await page.locator('#downloads > summary').click();
  await expect(page.locator('#download-svg')).toBeDisabled();
  await expect(page.locator('#download-svg')).toHaveAttribute('title', /Not available/);
  expect(errors).toEqual([]);
});

// From now on the worker's 'result' answers are held back, each until
// window.heldResult() delivers it; its other messages come as they are sent.
function holdResults(page) {
  return page.evaluate(() => {
    const worker = window.tovconvWorker;
    const deliver = worker.onmessage;
    worker.onmessage = (event) => {
      if (event.data.type === 'result') window.heldResult = () => deliver.call(worker, event);
      else deliver.call(worker, event);
    };
  });
}

test('a result is marked stale as soon as the text changes', async ({ page }) => {
  await openPage(page);
  await placeCursor(page, tipLine, 0);
  // The next result is held back: the page says at once that what it shows
  // is of the text before.
  await holdResults(page);
  await page.keyboard.type('1');
  await expect(page.locator('#records')).toHaveClass(/stale/);
  await expect(page.locator('#records-stale')).toContainText('before the last edit');
  await expect(page.locator('#status')).toHaveClass(/stale/);
  await page.waitForFunction(() => window.heldResult);
  const before = await generation(page);
  await page.evaluate(() => window.heldResult());
  await waitForResult(page, before);
  await expect(page.locator('#records')).not.toHaveClass(/stale/);
});

test("the check's diagnostics are shown before the rest of the run comes", async ({ page }) => {
  const errors = await openPage(page);
  test.skip(!(await features(page)).check, 'the module has no check');
  await placeCursor(page, tipLine, 6);
  await holdResults(page);
  const before = await generation(page);
  await page.keyboard.type('x'); // "46.0 8x4.0 64.0"
  await page.waitForFunction(() => window.heldResult);
  // The error is underlined and listed; the records wait for the rest.
  await expect(page.locator('.cm-lintRange-error')).toHaveText('8x4.0');
  await expect(page.locator('#problem-list .problem.error')).toHaveAttribute('data-line', '31');
  await expect(page.locator('#records')).toHaveClass(/stale/);
  expect(await generation(page)).toBe(before);
  await page.evaluate(() => window.heldResult());
  await waitForResult(page, before);
  await expect(page.locator('#records')).toHaveClass(/stale/);
  await expect(page.locator('#records-stale')).toContainText('did not complete');
  await expect(page.locator('.cm-lintRange-error')).toHaveText('8x4.0');
  expect(errors).toEqual([]);
});

// The labels (first lines) of the texts kept in IndexedDB.
function savedLabels(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const open = indexedDB.open('tovconv-workbench');
        open.onsuccess = () => {
          const get = open.result.transaction('texts').objectStore('texts').getAll();
          get.onsuccess = () => resolve(get.result.map((t) => t.label));
        };
      }),
  );
}

// ---- a converter that fails ---------------------------------------------------------

const moduleFile = readFileSync(path.join(siteDir, 'tovconv.mjs'));

// Serves a tovconv.mjs whose functions behave as `wrap` (the source of a
// function from the real module to a replacement) says; /called counts the
// calls that `wrap` reports.
async function serveModule(page, wrap) {
  const calls = { check: 0 };
  await page.route('**/tovconv-real.mjs', (route) => route.fulfill({ body: moduleFile, contentType: 'text/javascript' }));
  await page.route('**/called', (route) => {
    calls.check += 1;
    route.fulfill({ body: 'ok' });
  });
  await page.route('**/tovconv.mjs', (route) =>
    route.fulfill({
      contentType: 'text/javascript',
      body: `import real from './tovconv-real.mjs';
export default async function () {
  const tov = await real();
  const wrapped = Object.create(tov);
  (${wrap})(tov, wrapped);
  return wrapped;
}`,
    }),
  );
  return calls;
}

test.describe('a converter that fails', () => {
  test.use({ serviceWorkers: 'block' });

  test('the page stays responsive while the worker is busy, and the late answer lands where it belongs', async ({ page }) => {
    // The check waits for /busy, each request held back until released.
    const gates = [];
    let holding = false;
    await page.route('**/busy', async (route) => {
      if (holding) await new Promise((resolve) => gates.push(resolve));
      route.fulfill({ body: 'ok' });
    });
    const releaseOne = async () => {
      await expect.poll(() => gates.length).toBeGreaterThan(0);
      gates.shift()();
    };
    await serveModule(
      page,
      `(tov, wrapped) => {
        wrapped.checkJson = (bytes) => {
          const request = new XMLHttpRequest();
          request.open('GET', 'busy', false);
          request.send();
          return tov.checkJson(bytes);
        };
      }`,
    );
    await page.goto('/');
    let seen = await waitForResult(page, 0);
    holding = true;
    await placeCursor(page, tipLine, 6);
    await page.keyboard.type('x'); // "46.0 8x4.0 64.0": an error, checked while the worker is held
    await expect(page.locator('#status')).toHaveClass(/stale/);
    // Typing goes on: a line above moves the error down by one.
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('TYPED WHILE BUSY\n');
    await expect(editorLine(page, 'TYPED WHILE BUSY')).toHaveCount(1);
    expect(await generation(page)).toBe(seen);
    await releaseOne();
    await waitForResult(page, seen);
    // The answer about the text before the new line, read at once (before
    // the next run answers), is shown on the line where the error now stands.
    expect(
      await page.evaluate(() => ({
        generation: Number(document.getElementById('status').dataset.generation),
        line: document.querySelector('#problem-list .problem.error')?.dataset.line,
        underlined: document.querySelector('.cm-lintRange-error')?.textContent,
      })),
    ).toEqual({ generation: seen + 1, line: '32', underlined: '8x4.0' });
    holding = false;
    await releaseOne();
    await waitForResult(page, seen + 1);
  });

  // Served cross-origin isolated (as by serve.py), the page shares memory
  // with its worker and takes the check's answer in the key's own frame;
  // served without the headers it works as well, by messages. Either way a
  // check that hangs leaves the page taking keys, and it can be stopped.
  for (const isolated of [true, false]) {
    test(`${isolated ? 'an ' : 'a non-'}isolated page shows the check's answer, and stays responsive while the check hangs`, async ({ page }) => {
      if (!isolated) {
        await page.route('**/*', async (route) => {
          const response = await route.fetch();
          const headers = { ...response.headers() };
          delete headers['cross-origin-opener-policy'];
          delete headers['cross-origin-embedder-policy'];
          await route.fulfill({ response, headers });
        });
      }
      await serveModule(
        page,
        `(tov, wrapped) => {
          wrapped.checkJson = (bytes) => {
            if (new TextDecoder().decode(bytes).includes('HANG')) for (;;);
            return tov.checkJson(bytes);
          };
        }`,
      );
      const errors = [];
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.goto('/');
      let seen = await waitForResult(page, 0);
      expect(await page.evaluate(() => crossOriginIsolated)).toBe(isolated);
      // The worker's answer may miss the key's frame on a busy machine: a
      // few tries, each an error typed and taken back.
      await placeCursor(page, tipLine, 6);
      const ways = [];
      for (let i = 0; i < 10 && !ways.includes('frame'); ++i) {
        await page.keyboard.type('x'); // "46.0 8x4.0 64.0"
        seen = await waitForResult(page, seen);
        await expect(page.locator('.cm-lintRange-error')).toHaveText('8x4.0');
        await expect(page.locator('#problem-list .problem.error')).toHaveAttribute('data-line', '31');
        ways.push(await page.locator('#status').getAttribute('data-check-via'));
        await page.keyboard.press('Backspace');
        seen = await waitForResult(page, seen);
        await expect(page.locator('.cm-lintRange-error')).toHaveCount(0);
      }
      if (isolated) expect(ways).toContain('frame');
      else expect(new Set(ways)).toEqual(new Set(['message']));
      // A key that starts a check that never ends: the frame gives up
      // waiting, and the editor goes on taking keys.
      await page.keyboard.press('Control+Home');
      await page.keyboard.type('HANG\n');
      const slow = page.locator('.notice[data-kind="slow"]');
      await expect(slow).toContainText('still working');
      await page.keyboard.type('STILL TYPING ');
      await expect(editorLine(page, 'STILL TYPING')).toHaveCount(1);
      await slow.getByRole('button', { name: 'Stop it' }).click();
      await expect(page.locator('.notice[data-kind="converter"]')).toContainText('restarted');
      // The next text runs on the new worker.
      await page.keyboard.press('Control+Home');
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Delete');
      await waitForResult(page, seen);
      await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
      expect(errors).toEqual([]);
    });
  }

  test('a module that does not load is said so, with a retry that works', async ({ page }) => {
    let refuse = true;
    await page.route('**/tovconv.wasm', (route) => (refuse ? route.fulfill({ status: 404, body: 'not here' }) : route.continue()));
    await page.goto('/');
    const notice = page.locator('.notice[data-kind="load-failed"]');
    await expect(notice).toContainText('could not be loaded');
    await expect(page.locator('#status')).toHaveClass(/failed/);
    refuse = false;
    await notice.getByRole('button', { name: 'Retry' }).click();
    await waitForResult(page, 0);
    await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
    await expect(notice).toHaveCount(0);
  });

  test('a trap in the module is a failed result, and the next edit runs again', async ({ page }) => {
    await serveModule(
      page,
      `(tov, wrapped) => {
        wrapped.convert = (bytes) => {
          if (new TextDecoder().decode(bytes).includes('TRAP')) throw new WebAssembly.RuntimeError('unreachable');
          return tov.convert(bytes);
        };
      }`,
    );
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto('/');
    let seen = await waitForResult(page, 0);
    await typeAtStart(page, 'TRAP\n');
    seen = await waitForResult(page, seen);
    await expect(page.locator('#conversion')).toContainText('could not run: unreachable');
    await expect(page.locator('#status')).toHaveClass(/failed/);
    await page.keyboard.press('Control+z');
    seen = await waitForResult(page, seen);
    await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
    expect(errors).toEqual([]);
  });

  test('a hanging run can be stopped, and the same text is not run again', async ({ page }) => {
    const calls = await serveModule(
      page,
      `(tov, wrapped) => {
        wrapped.checkJson = (bytes) => {
          // Each check of the hanging text is counted before it hangs.
          if (new TextDecoder().decode(bytes).includes('HANG')) {
            const request = new XMLHttpRequest();
            request.open('GET', 'called', false);
            request.send();
            for (;;);
          }
          return tov.checkJson(bytes);
        };
      }`,
    );
    await page.goto('/');
    await waitForResult(page, 0);
    await typeAtStart(page, 'HANG\n');
    // At once: what is shown is of the text before.
    await expect(page.locator('#records')).toHaveClass(/stale/);
    const slow = page.locator('.notice[data-kind="slow"]');
    await expect(slow).toContainText('still working');
    const callsBefore = calls.check;
    expect(callsBefore).toBe(1);
    await slow.getByRole('button', { name: 'Stop it' }).click();
    const stopped = page.locator('.notice[data-kind="converter"]');
    await expect(stopped).toContainText('restarted');
    await expect(page.locator('#status')).toHaveClass(/failed/);
    // The new worker is ready, and is not handed the hanging text.
    await expect.poll(() => page.evaluate(() => document.getElementById('template-box').hidden)).toBe(false);
    await page.waitForTimeout(1000);
    expect(calls.check).toBe(callsBefore);
    // The text it hung on is kept (by the page: the worker that would save
    // it is stuck), and after a reload not run again.
    await expect.poll(() => savedLabels(page)).toContain('HANG');
    await page.reload();
    await expect(page.locator('.notice[data-kind="converter"]')).toContainText('hung on this text');
    await expect(editorLine(page, 'HANG')).toHaveCount(1);
    await page.waitForTimeout(1000);
    expect(calls.check).toBe(callsBefore);
    // An edit runs again.
    await page.locator('.cm-content').focus();
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Delete');
    await waitForResult(page, 0);
    await expect(page.locator('#status')).toHaveAttribute('data-exit-status', '0');
    expect(calls.check).toBe(callsBefore);
    await expect(page.locator('.notice[data-kind="converter"]')).toHaveCount(0);
  });
});

test('a second model compares with this text by name, as tovdump --diff does', async ({ page }) => {
  const errors = await openPage(page);
  test.skip(!(await features(page)).diff, 'the module has no diff');
  const other = Buffer.from(sampleText.replace(tipLine, '46.0 85.0 64.0'), 'latin1');
  const native = nativeRun(nativeDumpBinary, ['--diff', 'A', 'B'], { A: nativeConvert(sampleBytes).records, B: nativeConvert(other).records });
  expect(native.exitStatus).toBe(1);
  for (const [name, bytes] of [
    ['TOV.SQN', other],
    ['TOV.INT', nativeConvert(other).records],
  ]) {
    await page.locator('#compare-file').setInputFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });
    const dialog = page.locator('#compare-dialog');
    await expect(dialog).toContainText('differ');
    expect(await page.locator('#compare-differences').textContent()).toBe(native.stdout.toString('utf8'));
    await page.keyboard.press('Escape');
    await expect(dialog).toBeHidden();
  }
  await page.locator('#compare-file').setInputFiles({ name: 'TOV.SQN', mimeType: 'text/plain', buffer: sampleBytes });
  await expect(page.locator('#compare-dialog')).toContainText('hold the same values');
  expect(errors).toEqual([]);
});

test('settings stay across reloads: theme, font size, wrap and the value names in the text', async ({ page }) => {
  const errors = await openPage(page);
  await page.locator('#show-settings').click();
  const form = page.locator('#settings-form');
  await form.locator('select[name=theme]').selectOption('dark');
  await form.locator('select[name=fontSize]').selectOption('17');
  await form.locator('input[name=wrap]').check();
  await form.locator('input[name=hints]').check();
  await page.keyboard.press('Escape');
  const applied = async () => {
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    await expect(page.locator('.cm-content')).toHaveCSS('font-size', '17px');
    await expect(page.locator('.cm-lineWrapping')).toHaveCount(1);
    if ((await features(page)).check) {
      // The names each value fills, after it: TIPDIA of gear 2 is the 84.0.
      // (The hints are in the line's text, so the line is found by pattern.)
      await expect(editorLine(page, /^46\.0.*84\.0.*64\.0/).locator('.cm-value-hint')).toHaveText(['TIPDIA g1', 'TIPDIA g2', 'TIPDIA g3']);
      await expect(editorLine(page, /^3\*0\.0/).first().locator('.cm-value-hint')).toContainText('(3)');
    }
  };
  await applied();
  await page.reload();
  await waitForResult(page, 0);
  await applied();
  expect(errors).toEqual([]);
});
