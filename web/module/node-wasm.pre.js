// Inside the factory, before the loader looks for the wasm: see node-wasm.extern.js.
if (tovconvNodeWasm && !Module['wasmBinary']) Module['wasmBinary'] = tovconvNodeWasm;
