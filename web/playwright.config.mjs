// Browser tests of the workbench against the built site (TOVCONV_SITE_DIR,
// by default ../build/web/site), served on 127.0.0.1 by serve.py, a static
// file server whose page is cross-origin isolated. Chromium is the system's:
// no browser is downloaded.
import { defineConfig } from '@playwright/test';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const siteDir = path.resolve(here, process.env.TOVCONV_SITE_DIR ?? '../build/web/site');
// One port per site folder, the same in every test process, so that test
// runs of different checkouts do not meet on one port.
const port =
  Number(process.env.TOVCONV_WEB_PORT) ||
  20000 + (createHash('sha256').update(siteDir).digest().readUInt16BE(0) % 20000);

const chromiumArgs = [
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
];
if (process.getuid?.() === 0) chromiumArgs.push('--no-sandbox');

export default defineConfig({
  testDir: 'tests',
  // The tests; `npm run bench` runs the benchmark instead.
  testMatch: process.env.TOVCONV_WEB_BENCH ? '*.bench.mjs' : '*.test.mjs',
  outputDir: path.resolve(siteDir, '../test-results'),
  timeout: 60000,
  // One browser at a time: the machine is shared, and the benchmark
  // measures alone.
  workers: 1,
  reporter: [['list']],
  use: {
    baseURL: `http://127.0.0.1:${port}/`,
    browserName: 'chromium',
    viewport: { width: 1600, height: 900 },
    acceptDownloads: true,
    launchOptions: { executablePath: process.env.TOVCONV_CHROMIUM ?? '/usr/bin/chromium', args: chromiumArgs },
  },
  webServer: {
    command: `/usr/bin/python3 "${path.join(here, 'serve.py')}" "${siteDir}" --port ${port} --bind 127.0.0.1`,
    url: `http://127.0.0.1:${port}/index.html`,
    reuseExistingServer: false,
    stdout: 'ignore',
    stderr: 'ignore',
  },
});
