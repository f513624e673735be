// The worker owns the WebAssembly module and a copy of the editor's text, so
// that neither a long check nor encoding and saving a large text holds up
// typing. The page sends the text once ('set') and then each edit ('edit');
// a 'run' is answered about the text as it stands by a 'check' and then a
// 'result': the conversion, the records by name and the teeth, with the time
// each took. After a run the text is saved for the page's tab.

import { ChangeSet, Text } from '@codemirror/state';
import sample from '../../examples/TOV.SQN';
import { sharedAnswer, writeAnswer } from './shared-answer.js';
import { database, saveTab } from './store.js';
import { encodeText } from './text.js';

let modulePromise = null;

// The page compiles the module's WebAssembly while this worker starts and
// hands it over ('wasm'; null when it could not, and the module's own
// JavaScript fetches it then).
let handWasm = null;
const handedWasm = new Promise((resolve) => (handWasm = resolve));

function loadModule() {
  modulePromise ??= Promise.all([import(new URL('./tovconv.mjs', import.meta.url).href), handedWasm]).then(([m, wasm]) => {
    if (!wasm) return m.default();
    return new Promise((resolve, reject) => {
      const instantiateWasm = (imports, receive) => {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm), reject);
        return {};
      };
      m.default({ instantiateWasm }).then(resolve, reject);
    });
  });
  modulePromise.catch(() => (modulePromise = null));
  return modulePromise;
}
// Fetching and compiling the module starts with the worker, not at the
// page's first question; so does opening the database, which the page's
// own opening then finds done (in a new browser profile the first opening
// of the page's took 70 to 80 ms, while the module was compiled).
loadModule().then(warmUp, () => {});
database().catch(() => {});

// The first call of each of the module's functions is many times slower
// than the next (its code is compiled then). Until the page's first run
// comes, they are called on the shipped sample (the text a first visit
// shows), one at a time, so that a run that comes waits for one call at most.
let runAsked = false;
function warmUp(tov) {
  const bytes = new TextEncoder().encode(sample);
  let records = null;
  const calls = [
    () => typeof tov.checkJson === 'function' && tov.checkJson(bytes),
    () => (records = new Uint8Array(tov.convert(bytes).records)),
    () => forThePanel(tov, tov.dumpJson(records), records),
    () => tov.svg(records),
  ];
  const next = () => {
    if (runAsked || calls.length === 0 || attempt(calls.shift()).error !== undefined) return;
    setTimeout(next, 0);
  };
  next();
}

function features(tov) {
  return {
    check: typeof tov.check === 'function',
    sqn: typeof tov.sqn === 'function',
    template: typeof tov.template === 'function',
    diff: typeof tov.diff === 'function',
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

// Each record of a dump gets `texts`: every number of its fields as the
// listing writes it, `degreeTexts`: every angle in degrees as the listing
// writes it, and `names`: the check's name and indices of every value of its
// fields, all from the module (the page formats no number and derives no
// name itself).
function forThePanel(tov, dump, records) {
  if (!dump || 'error' in dump) return dump;
  if (typeof tov.realText === 'function') {
    const texts = (values, format) => {
      const text = (value) => (typeof value === 'number' ? format(value) : undefined);
      const out = {};
      for (const [name, value] of Object.entries(values ?? {})) out[name] = Array.isArray(value) ? value.map(text) : text(value);
      return out;
    };
    for (const record of dump.records) {
      record.texts = texts(record.fields, tov.realText);
      record.degreeTexts = texts(record.degrees, tov.degreesText);
    }
  }
  const names = typeof tov.valueNames === 'function' ? tov.valueNames(records) : null;
  if (Array.isArray(names)) dump.records.forEach((record, i) => (record.names = names[i]?.fields));
  return dump;
}

// A run answers twice: the check at once (`check`: its JSON text, which the
// page parses), so that the diagnostics are shown while the conversion, the
// dump and the drawing are still computed; then the rest (`result`). The
// check's text goes into the memory shared with the page too, when there is
// one.
let shared = null;
function run(tov, bytes, id) {
  const t0 = performance.now();
  const check = typeof tov.checkJson === 'function' ? attempt(() => tov.checkJson(bytes)) : null;
  const t1 = performance.now();
  if (shared && check?.error === undefined && typeof check?.value === 'string') writeAnswer(shared, id, check.value);
  self.postMessage({ type: 'check', id, check: check && (check.error === undefined ? { text: check.value } : check) });
  const converted = attempt(() => tov.convert(bytes));
  const t2 = performance.now();
  // The module may hand out a view of its own memory: copy before transfer.
  const records = converted.value ? new Uint8Array(converted.value.records) : new Uint8Array(0);
  const dump = converted.value ? attempt(() => forThePanel(tov, tov.dumpJson(records), records)) : null;
  const t3 = performance.now();
  const svg = dump?.value ? attempt(() => tov.svg(records)) : null;
  const t4 = performance.now();
  const result = {
    conversion: converted.value
      ? { exitStatus: converted.value.exitStatus, report: converted.value.report }
      : { error: converted.error },
    records,
    dump,
    svg,
    timings: { check: t1 - t0, convert: t2 - t1, dump: t3 - t2, svg: t4 - t3, total: t4 - t0 },
  };
  self.postMessage({ type: 'result', id, bytes: bytes.length, ...result }, [records.buffer]);
}

// ---- the text, and saving it -------------------------------------------------

let doc = Text.empty;
let encoding = 'utf-8';
let tab = null; // the page's tab, whose text is saved; null: not saved
let label = '';
let saving = null; // a save on its way
let saveWanted = null;
let db = null;

// One save at a time; of the texts that wait, only the newest is written.
function save(bytes) {
  if (!tab || !db) return;
  saveWanted = { tab, bytes, encoding, label };
  if (saving) return;
  const next = saveWanted;
  saveWanted = null;
  saving = saveTab(db, next.tab, next)
    .then(() => self.postMessage({ type: 'saved', bytes: next.bytes.length }))
    .catch((err) => self.postMessage({ type: 'save-failed', error: String(err?.message ?? err), bytes: next.bytes.length }))
    .finally(() => {
      saving = null;
      if (saveWanted) save(saveWanted.bytes);
    });
}

self.onmessage = async (event) => {
  const message = event.data;
  // The text's messages come in order and need no module.
  if (message.type === 'set') {
    doc = Text.of(message.text.split('\n'));
    encoding = message.encoding;
    tab = message.tab ?? tab;
    label = message.label ?? '';
    if (tab && !db) {
      database().then(
        (opened) => (db = opened),
        (err) => self.postMessage({ type: 'save-failed', error: String(err?.message ?? err), bytes: 0 }),
      );
    }
    return;
  }
  if (message.type === 'wasm') {
    handWasm(message.module);
    return;
  }
  if (message.type === 'share') {
    shared = sharedAnswer(message.buffer);
    return;
  }
  if (message.type === 'set-tab') {
    tab = message.tab;
    return;
  }
  if (message.type === 'edit') {
    try {
      doc = ChangeSet.fromJSON(message.changes).apply(doc);
    } catch (err) {
      self.postMessage({ type: 'out-of-step', error: String(err) });
    }
    return;
  }
  if (message.type === 'bytes') {
    const bytes = encodeText(doc.toString(), encoding);
    self.postMessage({ type: 'answer', id: message.id, value: bytes }, [bytes.buffer]);
    return;
  }
  let tov;
  try {
    tov = await loadModule();
  } catch (err) {
    self.postMessage({ type: 'failed', id: message.id, error: String(err?.message ?? err) });
    return;
  }
  if (message.type === 'hello') {
    self.postMessage({ type: 'ready', id: message.id, features: features(tov) });
  } else if (message.type === 'run') {
    runAsked = true;
    const bytes = encodeText(doc.toString(), encoding);
    // Saved before the run: a text on which the converter hangs is not lost.
    save(bytes);
    run(tov, bytes, message.id);
  } else if (message.type === 'template') {
    self.postMessage({ type: 'answer', id: message.id, ...attempt(() => tov.template(message.gears)) });
  } else if (message.type === 'sqn') {
    self.postMessage({ type: 'answer', id: message.id, ...attempt(() => tov.sqn(message.records)) });
  } else if (message.type === 'compare') {
    // This text's records against another TOV.INT, or against what another
    // TOV.SQN converts to.
    const other = message.isRecords ? { value: { records: message.other } } : attempt(() => tov.convert(message.other));
    const answer = other.error
      ? other
      : attempt(() => tov.diff(message.records, new Uint8Array(other.value.records)));
    if (!message.isRecords && other.value) answer.otherExitStatus = other.value.exitStatus;
    self.postMessage({ type: 'answer', id: message.id, ...answer });
  } else if (message.type === 'record-file') {
    // A file opened in the page that may be a TOV.INT: its views.
    const dump = attempt(() => tov.dumpJson(message.bytes));
    const answer = { type: 'answer', id: message.id, dump };
    if (dump.value) {
      answer.listing = attempt(() => tov.listing(message.bytes));
      answer.svg = attempt(() => tov.svg(message.bytes));
      answer.sqn = features(tov).sqn ? attempt(() => tov.sqn(message.bytes)) : null;
    }
    self.postMessage(answer);
  }
};
