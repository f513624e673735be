// The workbench page: the editor on the left; the records, the teeth and the
// conversion's report on the right; all of it computed by the converter in
// a worker after every edit.

import { ChangeSet } from '@codemirror/state';
import sample from '../../examples/TOV.SQN';
import { createEditor } from './editor.js';
import { describeValue, placeOf, valueKey } from './provenance.js';
import { renderRecords } from './records.js';
import { charOffsetOfByte, decodeBytes, encodeText } from './text.js';

const storageKey = 'tovconv-workbench/text';
const encodingKey = 'tovconv-workbench/encoding';
// A run that takes longer than this is taken for a hung converter.
const workerTimeoutMs = 30000;

const $ = (id) => document.getElementById(id);

// Everything the last result said, for the panels, the downloads and the
// links between the editor and the records.
const state = {
  encoding: localStorage.getItem(encodingKey) === 'latin1' ? 'latin1' : 'utf-8',
  features: { check: false, sqn: false, template: false },
  result: null,
  spansByKey: new Map(), // value key -> span of the editor
  cellsByKey: new Map(), // value key -> elements of the records panel
  entriesOf: new Map(), // "record|name" -> entries of that list
  selected: null, // {keys} of the selected value
  hungDoc: null, // the text on which the converter hung, not run again
  svgUrl: null,
  svgText: null, // the drawing shown
  generation: 0,
  firstResultAt: null,
};

// ---- the worker ------------------------------------------------------------

let worker = null;
let nextId = 1;
let inFlight = null; // {id, doc, encoding, timer}
let runWanted = false;
let changesSinceSent = null;
let debounce = null;
const answers = new Map(); // id -> resolve, for one-off questions

function startWorker() {
  worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    showFailure(`the converter's worker failed: ${event.message ?? 'unknown error'}`);
  };
  const id = nextId++;
  worker.postMessage({ type: 'hello', id });
}

function restartWorker(reason) {
  worker.terminate();
  if (inFlight) {
    clearTimeout(inFlight.timer);
    state.hungDoc = inFlight.doc;
  }
  inFlight = null;
  delete $('status').dataset.busy;
  for (const resolve of answers.values()) resolve({ error: reason });
  answers.clear();
  showFailure(reason);
  startWorker();
}

function ask(message) {
  const id = nextId++;
  return new Promise((resolve) => {
    answers.set(id, resolve);
    worker.postMessage({ ...message, id });
  });
}

function onWorkerMessage(message) {
  if (message.type === 'ready') {
    state.features = message.features;
    $('template-box').hidden = !message.features.template;
    $('download-sqn').hidden = !message.features.sqn;
    if (editor.view.state.doc !== state.hungDoc) requestRun();
  } else if (message.type === 'failed') {
    if (inFlight && message.id === inFlight.id) {
      clearTimeout(inFlight.timer);
      inFlight = null;
      delete $('status').dataset.busy;
    }
    showFailure(message.error);
  } else if (message.type === 'answer') {
    answers.get(message.id)?.(message);
    answers.delete(message.id);
  } else if (message.type === 'result' && inFlight && message.id === inFlight.id) {
    clearTimeout(inFlight.timer);
    const sent = inFlight;
    inFlight = null;
    delete $('status').dataset.busy;
    applyResult(message, sent, changesSinceSent);
    if (runWanted) sendRun();
  }
}

// Waits a little after the last keystroke; longer for a long text, whose
// encoding and copying cost time on this thread.
function debounceMs(length) {
  return 25 + Math.min(500, length / 20000);
}

function requestRun() {
  clearTimeout(debounce);
  debounce = setTimeout(sendRun, debounceMs(editor.view.state.doc.length));
}

function sendRun() {
  if (inFlight) {
    runWanted = true;
    return;
  }
  runWanted = false;
  const doc = editor.view.state.doc;
  const bytes = encodeText(doc.toString(), state.encoding);
  const id = nextId++;
  const timer = setTimeout(
    () => restartWorker(`the converter did not answer within ${workerTimeoutMs / 1000} s; it was restarted`),
    workerTimeoutMs,
  );
  inFlight = { id, doc, encoding: state.encoding, timer, editedAt: state.editedAt };
  changesSinceSent = ChangeSet.empty(doc.length);
  $('status').dataset.busy = 'true';
  worker.postMessage({ type: 'run', id, bytes }, [bytes.buffer]);
}

// ---- from the check's lines and columns to editor positions --------------

function positionIn(doc, encoding, line, byteColumn) {
  if (!line || line > doc.lines) return doc.length;
  const text = doc.line(line);
  return text.from + charOffsetOfByte(text.text, Math.max(0, byteColumn - 1), encoding);
}

// [from, to) of columns column..end_column of a line; the whole line when
// there is no column.
function rangeIn(doc, encoding, { line, column, end_column: endColumn }) {
  if (!line || line > doc.lines) return { from: doc.length, to: doc.length };
  if (!column) {
    const whole = doc.line(line);
    return { from: whole.from, to: whole.to };
  }
  return { from: positionIn(doc, encoding, line, column), to: positionIn(doc, encoding, line, (endColumn || column) + 1) };
}

// The conversion's report names the input line ("TOV.SQN line 42") or the
// end of the file; without the check it is the one diagnostic there is.
function diagnosticsFromReport(report) {
  const text = report.trim();
  if (!text) return [];
  const line = /TOV\.SQN line (\d+)/.exec(text);
  const code = /error ([A-Z]\d{4})/.exec(text);
  return [
    {
      severity: 'error',
      code: code ? code[1] : '',
      line: line ? Number(line[1]) : 0,
      column: 0,
      message: text.split('\n').slice(-1)[0].replace(/^- /, ''),
      hint: text,
    },
  ];
}

// ---- applying a result -----------------------------------------------------

function applyResult(result, { doc, encoding, editedAt }, changes) {
  const started = performance.now();
  const mapRange = ({ from, to }) => ({ from: changes.mapPos(from, 1), to: Math.max(changes.mapPos(from, 1), changes.mapPos(to, -1)) });
  state.result = result;
  state.generation += 1;
  const check = result.check?.value ?? null;
  const conversion = result.conversion;

  // Diagnostics: the check's, or the conversion's report.
  let diagnostics;
  if (check) diagnostics = [...(check.diagnostics ?? [])];
  else if (result.check?.error) diagnostics = [{ severity: 'error', code: '', line: 0, message: `the check failed: ${result.check.error}` }];
  else diagnostics = conversion.exitStatus ? diagnosticsFromReport(conversion.report ?? '') : [];
  if (conversion.error) diagnostics.push({ severity: 'error', code: '', line: 0, message: `the conversion failed: ${conversion.error}` });
  const placed = diagnostics.map((d) => ({
    ...d,
    ...mapRange(rangeIn(doc, encoding, d)),
    notes: (d.notes ?? []).map((n) => ({ ...n, ...mapRange(rangeIn(doc, encoding, n)) })),
  }));
  editor.setDiagnostics(
    placed.map((d) => ({
      from: d.from,
      to: d.to,
      severity: d.severity === 'note' ? 'info' : d.severity === 'warning' ? 'warning' : 'error',
      source: d.code || undefined,
      message: [d.message, d.hint && d.hint !== d.message ? d.hint : '', ...d.notes.map((n) => n.message)]
        .filter(Boolean)
        .join('\n'),
    })),
  );
  renderProblems(placed);

  // Where every value came from.
  const bySpan = new Map();
  state.spansByKey = new Map();
  state.valuesByKey = new Map();
  for (const value of check?.values ?? []) {
    const key = valueKey(value.record, value.name, value.index ?? []);
    state.valuesByKey.set(key, value);
    if (!value.line) continue;
    const range = mapRange(rangeIn(doc, encoding, value));
    const spanKey = `${range.from}:${range.to}`;
    if (!bySpan.has(spanKey)) bySpan.set(spanKey, { ...range, values: [], keys: [] });
    const span = bySpan.get(spanKey);
    span.values.push(value);
    span.keys.push(key);
  }
  const spans = [...bySpan.values()].sort((a, b) => a.from - b.from || a.to - b.to);
  for (const span of spans) for (const key of span.keys) state.spansByKey.set(key, span);
  editor.setSpans(spans);

  // Records and teeth.
  const dump = result.dump?.value ?? null;
  state.entriesOf = new Map();
  if (dump) {
    for (const record of dump.records) {
      for (const [name, value] of Object.entries(record.fields ?? {})) {
        state.entriesOf.set(`${record.record}|${name}`, Array.isArray(value) ? value.length : 1);
      }
    }
    state.cellsByKey = renderRecords($('records'), dump, encoding, pickCell);
    $('records').classList.remove('stale');
  } else {
    $('records').classList.add('stale');
  }
  showTeeth(result.svg);
  showConversion(result);
  showStatus(result, check, diagnostics);
  reselect();
  // For the performance tests: the main thread's share, and the time from
  // the edit to this result on screen.
  const now = performance.now();
  $('status').dataset.applyMs = String(now - started);
  if (editedAt !== undefined) $('status').dataset.latencyMs = String(now - editedAt);
  if (state.firstResultAt === null) {
    state.firstResultAt = performance.now();
    document.body.dataset.firstResultMs = state.firstResultAt.toFixed(1);
  }
}

function showTeeth(svg) {
  const image = $('teeth-image');
  const note = $('teeth-note');
  if (svg?.value === state.svgText) {
    image.classList.remove('stale');
    note.textContent = '';
  } else if (svg?.value) {
    state.svgText = svg.value;
    if (state.svgUrl) URL.revokeObjectURL(state.svgUrl);
    state.svgUrl = URL.createObjectURL(new Blob([svg.value], { type: 'image/svg+xml' }));
    image.src = state.svgUrl;
    image.classList.remove('stale');
    note.textContent = '';
  } else {
    image.classList.add('stale');
    note.textContent = svg?.error
      ? `No drawing: ${svg.error}`
      : 'No drawing: the conversion did not complete. The last drawing is shown dimmed.';
  }
}

function showConversion(result) {
  const { conversion, dump, records } = result;
  const box = $('conversion');
  const lines = [];
  if (conversion.error) {
    lines.push(`The conversion could not run: ${conversion.error}`);
  } else {
    lines.push(
      conversion.exitStatus === 0
        ? `tovconv: exit status 0, TOV.INT of ${records.length} bytes`
        : `tovconv: exit status ${conversion.exitStatus}, ${records.length} bytes of TOV.INT written before the failure`,
    );
    if (conversion.report) lines.push(conversion.report.replace(/^\n/, ''));
  }
  if (dump?.error) lines.push(`tovdump: ${dump.error}`);
  box.textContent = lines.join('\n');
  box.classList.toggle('failed', Boolean(conversion.error || conversion.exitStatus));
}

function showStatus(result, check, diagnostics) {
  const status = $('status');
  const { conversion, timings } = result;
  const parts = [];
  // The check counts past the diagnostics it keeps.
  const count = (severity) => diagnostics.filter((d) => d.severity === severity).length;
  const errors = check ? Math.max(check.errors, count('error')) : count('error');
  const warnings = check ? check.warnings : count('warning');
  if (check) parts.push(`${check.gears} gears`);
  parts.push(`${errors} error${errors === 1 ? '' : 's'}`, `${warnings} warning${warnings === 1 ? '' : 's'}`);
  parts.push(conversion.error ? 'conversion failed to run' : `conversion: exit status ${conversion.exitStatus}`);
  parts.push(`${state.features.check ? 'check + ' : ''}convert + dump + draw in ${timings.total.toFixed(2)} ms`);
  if (state.encoding === 'latin1') parts.push('read as Latin-1 (not UTF-8)');
  if (state.storageNote) parts.push(state.storageNote);
  status.textContent = parts.join(' · ');
  status.className = errors || conversion.exitStatus || conversion.error ? 'failed' : warnings ? 'warned' : 'ok';
  status.dataset.generation = String(state.generation);
  status.dataset.computeMs = String(timings.total);
  status.dataset.exitStatus = String(conversion.exitStatus ?? '');
}

function showFailure(message) {
  const status = $('status');
  status.textContent = message;
  status.className = 'failed';
}

// Lines are shown where the text now has them: an answer may come after
// further edits.
function renderProblems(placed) {
  const list = $('problem-list');
  const doc = editor.view.state.doc;
  const lineOf = (d) => (d.line ? doc.lineAt(d.from).number : 0);
  const items = placed.map((d) => {
    const item = document.createElement('li');
    item.className = `problem ${d.severity}`;
    const where = d.line ? `${lineOf(d)}:${d.column || 1}` : 'end';
    item.textContent = `${where} ${d.severity}: ${d.message}${d.code ? ` [${d.code}]` : ''}`;
    if (d.hint && d.hint !== d.message) {
      const hint = document.createElement('div');
      hint.className = 'hint';
      hint.textContent = d.hint;
      item.append(hint);
    }
    for (const note of d.notes) {
      const related = document.createElement('div');
      related.className = 'related';
      related.textContent = `${note.line ? `${lineOf(note)}:${note.column || 1}` : 'end'} note: ${note.message}`;
      related.onclick = (event) => {
        event.stopPropagation();
        editor.moveTo(note.from);
      };
      item.append(related);
    }
    item.dataset.line = String(lineOf(d) || '');
    item.onclick = () => editor.moveTo(d.from);
    return item;
  });
  list.replaceChildren(...items);
  $('problem-count').textContent = String(placed.length);
}

// ---- selection on both sides ----------------------------------------------

function describe(values) {
  const box = document.createElement('div');
  box.className = 'provenance';
  const line = (parent, text, className) =>
    parent.append(Object.assign(document.createElement('div'), { textContent: text, className: className ?? '' }));
  const placeOfValue = (value) => {
    const entries = state.entriesOf.get(`${value.record}|${value.name}`) ?? countOf(value);
    return placeOf(value, entries, state.result?.check?.value?.gears ?? 0);
  };
  if (values.length <= 3) {
    for (const value of values) {
      const entry = document.createElement('div');
      for (const text of describeValue(value, placeOfValue(value))) line(entry, text);
      box.append(entry);
    }
    return box;
  }
  // A long repeat: one line per value it fills.
  const [first] = values;
  const entry = document.createElement('div');
  line(entry, `the repeat "${first.text}" at line ${first.line} fills ${values.length} values of section ${first.section}:`);
  for (const value of values) {
    const where = value.offset != null ? `record ${value.record}, byte ${value.offset}` : 'not recorded';
    line(entry, `${value.name}${placeOfValue(value) ? ' · ' + placeOfValue(value) : ''} · ${where}`, 'filled');
  }
  box.append(entry);
  return box;
}

// Without the dump (a failed conversion) the length of a list is the count
// of its values in the check.
function countOf(value) {
  const values = state.result?.check?.value?.values ?? [];
  return values.filter((v) => v.record === value.record && v.name === value.name).length;
}

function select(keys, { scrollEditor = false, scrollCells = false } = {}) {
  for (const cell of document.querySelectorAll('#records .value.selected')) cell.classList.remove('selected');
  const key = keys.find((k) => state.spansByKey.has(k) || state.valuesByKey?.has(k));
  const span = key ? state.spansByKey.get(key) : null;
  const cellKeys = span ? span.keys : keys;
  const cells = cellKeys.flatMap((k) => state.cellsByKey.get(k) ?? []);
  for (const cell of cells) cell.classList.add('selected');
  if (scrollCells && cells.length) cells[0].scrollIntoView({ block: 'nearest' });
  editor.select(span ? { from: span.from, to: span.to } : null, { scroll: scrollEditor });
  state.selected = { keys };
  const info = $('selection-info');
  if (span) info.replaceChildren(describe(span.values));
  else if (key) info.replaceChildren(describe([state.valuesByKey.get(key)]));
  else if (keys.length) info.textContent = 'This value was not read from the text: the conversion computed it or left it at zero.';
  else info.textContent = '';
}

function pickCell(keys) {
  select(keys, { scrollEditor: true });
}

function reselect() {
  if (state.selected) select(state.selected.keys);
}

// ---- loading text ---------------------------------------------------------

function loadText(text, encoding) {
  state.encoding = encoding;
  editor.setText(text);
}

async function loadFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const { text, encoding } = decodeBytes(bytes);
  loadText(text, encoding);
}

// The text is kept in local storage shortly after an edit, and at once
// when the page goes away.
let saveTimer = null;
function saveNow() {
  clearTimeout(saveTimer);
  saveTimer = null;
  try {
    localStorage.setItem(storageKey, editor.view.state.doc.toString());
    localStorage.setItem(encodingKey, state.encoding);
    state.storageNote = '';
  } catch {
    localStorage.removeItem(storageKey);
    state.storageNote = 'too large to keep across reloads';
  }
}
function saveLater() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveNow, 400);
}
window.addEventListener('pagehide', () => {
  if (saveTimer !== null) saveNow();
});

// ---- downloads ------------------------------------------------------------

function download(name, content, type) {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = Object.assign(document.createElement('a'), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function wireDownloads() {
  $('download-int').onclick = () => {
    if (state.result) download('TOV.INT', state.result.records, 'application/octet-stream');
  };
  $('download-check').onclick = () => {
    const check = state.result?.check?.value;
    if (check) download('check.json', JSON.stringify(check, null, 1) + '\n', 'application/json');
  };
  $('download-svg').onclick = () => {
    const svg = state.result?.svg?.value;
    if (svg) download('teeth.svg', svg, 'image/svg+xml');
  };
  $('download-sqn').onclick = async () => {
    if (!state.result) return;
    const answer = await ask({ type: 'sqn', records: state.result.records.slice() });
    if (answer.error) showFailure(`No canonical TOV.SQN: ${answer.error}`);
    else download('TOV.SQN', answer.value, 'text/plain');
  };
  $('download-text').onclick = () =>
    download('TOV.SQN', encodeText(editor.view.state.doc.toString(), state.encoding), 'text/plain');
}

// ---- start ----------------------------------------------------------------

const editor = createEditor({
  parent: $('editor'),
  doc: localStorage.getItem(storageKey) ?? sample,
  onDocChange(update) {
    state.editedAt = performance.now();
    if (inFlight) changesSinceSent = changesSinceSent.compose(update.changes);
    requestRun();
    saveLater();
  },
  onCursorValue(span) {
    if (span) select(span.keys, { scrollCells: true });
  },
  describe: (span) => describe(span.values),
});

$('open-file').onchange = (event) => {
  const file = event.target.files?.[0];
  if (file) loadFile(file);
  event.target.value = '';
};
$('load-sample').onclick = () => loadText(sample, 'utf-8');
$('load-template').onclick = async () => {
  const answer = await ask({ type: 'template', gears: Number($('template-gears').value) });
  if (answer.error) showFailure(`No template: ${answer.error}`);
  else loadText(answer.value, 'utf-8');
};
// A file dropped anywhere, the editor included, replaces the text (caught
// before the editor would insert it, and before the browser opens it).
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener(
  'drop',
  (event) => {
    const file = event.dataTransfer?.files?.[0];
    if (!file) return;
    event.preventDefault();
    event.stopPropagation();
    loadFile(file);
  },
  true,
);
wireDownloads();
startWorker();
