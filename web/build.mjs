// Bundles the workbench page into the site folder (TOVCONV_SITE_DIR, by
// default ../build/web/site): index.html, the page and worker bundles and the
// style sheet. The WebAssembly module (tovconv.mjs, tovconv.wasm) is built
// into the same folder by CMake; the bundles load it at run time.
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const siteDir = path.resolve(here, process.env.TOVCONV_SITE_DIR ?? '../build/web/site');

await mkdir(siteDir, { recursive: true });
await build({
  entryPoints: { app: path.join(here, 'src/main.js'), worker: path.join(here, 'src/worker.js') },
  outdir: siteDir,
  bundle: true,
  format: 'esm',
  minify: true,
  target: 'es2022',
  // The shipped sample is bundled as text: examples/TOV.SQN.
  loader: { '.SQN': 'text' },
  logLevel: 'warning',
});
for (const file of ['index.html', 'style.css', 'sw.js', 'icon.svg', 'manifest.webmanifest']) {
  await copyFile(path.join(here, 'src', file), path.join(siteDir, file));
}
console.log(`workbench page built into ${siteDir}`);
