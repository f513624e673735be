// The worker owns the WebAssembly module, so a long check never holds up
// typing. Each 'run' message carries the TOV.SQN bytes of one state of the
// editor and is answered by one 'result': the check, the conversion, the
// records by name and the teeth, with the time each took.

let modulePromise = null;

function loadModule() {
  modulePromise ??= import(new URL('./tovconv.mjs', import.meta.url).href).then((m) => m.default());
  return modulePromise;
}

function features(tov) {
  return {
    check: typeof tov.check === 'function',
    sqn: typeof tov.sqn === 'function',
    template: typeof tov.template === 'function',
  };
}

// Calls one function of the module; an exception, or an {error} answer,
// becomes {error} so that a result always has the same shape.
function attempt(fn) {
  try {
    const value = fn();
    return value && typeof value === 'object' && 'error' in value ? { error: String(value.error) } : { value };
  } catch (err) {
    // A trap leaves the module's memory in an unknown state: load it afresh
    // for the next input.
    if (err instanceof WebAssembly.RuntimeError) modulePromise = null;
    return { error: err instanceof Error ? err.message : String(err) };
  }
}

function run(tov, bytes) {
  const t0 = performance.now();
  const check = features(tov).check ? attempt(() => tov.check(bytes)) : null;
  const t1 = performance.now();
  const converted = attempt(() => tov.convert(bytes));
  const t2 = performance.now();
  // The module may hand out a view of its own memory: copy before transfer.
  const records = converted.value ? new Uint8Array(converted.value.records) : new Uint8Array(0);
  const dump = converted.value ? attempt(() => tov.dumpJson(records)) : null;
  const t3 = performance.now();
  const svg = dump?.value ? attempt(() => tov.svg(records)) : null;
  const t4 = performance.now();
  return {
    result: {
      check,
      conversion: converted.value
        ? { exitStatus: converted.value.exitStatus, report: converted.value.report }
        : { error: converted.error },
      records,
      dump,
      svg,
      timings: { check: t1 - t0, convert: t2 - t1, dump: t3 - t2, svg: t4 - t3, total: t4 - t0 },
    },
    transfer: [records.buffer],
  };
}

self.onmessage = async (event) => {
  const message = event.data;
  let tov;
  try {
    tov = await loadModule();
  } catch (err) {
    modulePromise = null;
    self.postMessage({ type: 'failed', id: message.id, error: `the converter did not load: ${err}` });
    return;
  }
  if (message.type === 'hello') {
    self.postMessage({ type: 'ready', id: message.id, features: features(tov) });
  } else if (message.type === 'run') {
    const { result, transfer } = run(tov, message.bytes);
    self.postMessage({ type: 'result', id: message.id, ...result }, transfer);
  } else if (message.type === 'template') {
    self.postMessage({ type: 'answer', id: message.id, ...attempt(() => tov.template(message.gears)) });
  } else if (message.type === 'sqn') {
    self.postMessage({ type: 'answer', id: message.id, ...attempt(() => tov.sqn(message.records)) });
  }
};
