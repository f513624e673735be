// Bundles the workbench page into the site folder (TOVCONV_SITE_DIR, by
// default ../build/web/site): index.html, the page's bundle and its chunks,
// the worker's bundle and the style sheet. The WebAssembly module
// (tovconv.mjs, tovconv.wasm) is built into the same folder by CMake; the
// bundles load it at run time.
//
// The page is split: app.js and the chunks it imports are what the first
// result needs, and index.html preloads them; what the page imports later
// (import()) is a chunk of its own. The service worker keeps every file.
import { build } from 'esbuild';
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const siteDir = path.resolve(here, process.env.TOVCONV_SITE_DIR ?? '../build/web/site');
const options = {
  outdir: siteDir,
  bundle: true,
  format: 'esm',
  minify: true,
  target: 'es2022',
  // The shipped sample is bundled as text: examples/TOV.SQN.
  loader: { '.SQN': 'text' },
  logLevel: 'warning',
};

await mkdir(siteDir, { recursive: true });
// The chunks of an earlier build would stay among the site's files.
for (const file of await readdir(siteDir)) if (file.startsWith('chunk-')) await rm(path.join(siteDir, file));
const page = await build({
  ...options,
  entryPoints: { app: path.join(here, 'src/main.js') },
  splitting: true,
  chunkNames: 'chunk-[hash]',
  metafile: true,
});
// The worker is a bundle of its own: a chunk shared with the page would be
// one more file to fetch before it can start.
await build({ ...options, entryPoints: { worker: path.join(here, 'src/worker.js') } });

const outputs = page.metafile.outputs;
const name = (output) => path.basename(output);
const app = Object.keys(outputs).find((output) => name(output) === 'app.js');
const preloaded = outputs[app].imports.filter((i) => i.kind === 'import-statement').map((i) => name(i.path));
const chunks = Object.keys(outputs).map(name).filter((file) => file.startsWith('chunk-'));

const html = await readFile(path.join(here, 'src/index.html'), 'utf8');
const preload = '<link rel="modulepreload" href="app.js">';
if (!html.includes(preload)) throw new Error(`index.html lacks ${preload}`);
await writeFile(
  path.join(siteDir, 'index.html'),
  html.replace(preload, [preload, ...preloaded.map((file) => `<link rel="modulepreload" href="${file}">`)].join('\n')),
);
const sw = await readFile(path.join(here, 'src/sw.js'), 'utf8');
const scripts = "const scriptFiles = ['app.js', 'worker.js'];";
if (!sw.includes(scripts)) throw new Error(`sw.js lacks ${scripts}`);
await writeFile(path.join(siteDir, 'sw.js'), sw.replace(scripts, `const scriptFiles = ${JSON.stringify(['app.js', 'worker.js', ...chunks]).replaceAll('"', "'")};`));
for (const file of ['style.css', 'icon.svg', 'manifest.webmanifest']) {
  await copyFile(path.join(here, 'src', file), path.join(siteDir, file));
}
console.log(`workbench page built into ${siteDir}`);
