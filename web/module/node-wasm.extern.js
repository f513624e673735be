// Placed at the top of tovconv.mjs, outside the factory. Under Node the
// loader is given the wasm bytes read here, since it fetches by URL only in
// a browser; the module name is not a literal, so a bundler for the browser
// leaves the import alone.
const tovconvNodeWasm =
  typeof process == 'object' && typeof process.versions?.node == 'string'
    ? (await import(['node', 'fs'].join(':'))).readFileSync(new URL('tovconv.wasm', import.meta.url))
    : undefined;
