// The workbench page: the editor on the left; the records, the teeth and the
// conversion's report beside it; all of it computed by the converter in a
// worker after every edit. The worker keeps its own copy of the text (it is
// sent each edit) and saves it for this tab.

import { ChangeSet, Text } from '@codemirror/state';
import sample from '../../examples/TOV.SQN';
import { showDrawing } from './drawing.js';
import { createEditor } from './editor.js';
import { isNarrow, setupLayout } from './layout.js';
import { describeValue, placeOf, shortPlaceOf, valueKey } from './provenance.js';
import { renderRecords } from './records.js';
import { newSharedAnswer, readAnswer } from './shared-answer.js';
import { readShareFragment, shareFragment } from './share.js';
import { allTexts, database, forget, getText, keepReplaced, saveTab } from './store.js';
import { charOffsetOfByte, decodeBytes, encodeText } from './text.js';

const tabKey = 'tovconv-workbench/tab';
const hungKey = 'tovconv-workbench/hung'; // the fingerprint of the text a run hung on
const settingsKey = 'tovconv-workbench/settings';
// A run that takes longer than this is taken for a hung converter; after
// `slowRunMs` the page says that it is still waiting and offers to stop.
const workerTimeoutMs = 30000;
const slowRunMs = 1500;
// How long the key's frame waits for the check's answer in shared memory
// before it leaves the answer to the worker's message (a frame later); it
// does not wait when the last check took longer than `slowCheckMs` (a large
// text), as the answer would not come in time.
const frameWaitMs = 3;
const slowCheckMs = 10;

const $ = (id) => document.getElementById(id);

// Everything the last result said, for the panels, the downloads and the
// links between the editor and the records.
const state = {
  encoding: 'utf-8',
  features: { check: false, sqn: false, template: false },
  result: null,
  resultDoc: null, // the text the result is about
  spansByKey: new Map(), // value key -> span of the editor
  cellsByKey: new Map(), // value key -> elements of the records panel
  valuesByKey: new Map(),
  extents: new Map(), // "record|NAME" -> the extent of its list in the dump
  selected: null, // {keys} of the selected value
  hungText: null, // the text on which the converter hung, not run again
  svgText: null, // the drawing shown
  generation: 0,
  firstResultAt: null,
  loadedDoc: null, // the text as a load left it: not edited while it is the editor's
  keyAt: null, // when the last key went down, for the timings
  lastCheckMs: 0, // the worker's time for the last check
};

// ---- this tab ----------------------------------------------------------------

// One saved text per tab: the tab's id lives in its session storage (kept
// across reloads, new for a new tab). A tab duplicated by the browser
// inherits the id; the first tab to claim it keeps it, the other takes a
// new one.
function newTabId() {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}
let tabId = sessionStorage.getItem(tabKey);
const tabIsNew = !tabId;
if (!tabId) {
  tabId = newTabId();
  sessionStorage.setItem(tabKey, tabId);
}
const tabsChannel = 'BroadcastChannel' in window ? new BroadcastChannel('tovconv-workbench/tabs') : null;
if (tabsChannel) {
  tabsChannel.onmessage = ({ data }) => {
    if (data.type === 'claim' && data.tab === tabId) tabsChannel.postMessage({ type: 'taken', tab: tabId, nonce: data.nonce });
    if (data.type === 'taken' && data.nonce === claimNonce && data.tab === tabId) {
      tabId = newTabId();
      sessionStorage.setItem(tabKey, tabId);
      worker?.postMessage({ type: 'set-tab', tab: tabId });
    }
  };
}
const claimNonce = Math.random();
tabsChannel?.postMessage({ type: 'claim', tab: tabId, nonce: claimNonce });

// ---- notices ---------------------------------------------------------------------

/// Shows a notice under the status line, replacing one of the same `kind`:
/// a text, buttons [{label, run}] and optional details. Returns its element.
function notify(kind, text, { buttons = [], details = '', failed = false } = {}) {
  dismiss(kind);
  const notice = document.createElement('div');
  notice.className = `notice${failed ? ' failed' : ''}`;
  notice.dataset.kind = kind;
  notice.append(Object.assign(document.createElement('span'), { className: 'notice-text', textContent: text }));
  for (const { label, run } of [...buttons, { label: 'Dismiss', run: () => dismiss(kind) }]) {
    const button = Object.assign(document.createElement('button'), { textContent: label });
    button.onclick = run;
    notice.append(button);
  }
  if (details) {
    const more = document.createElement('details');
    more.append(Object.assign(document.createElement('summary'), { textContent: 'details' }), details);
    notice.append(more);
  }
  $('notices').append(notice);
  return notice;
}
function dismiss(kind) {
  for (const notice of $('notices').querySelectorAll(`[data-kind="${kind}"]`)) notice.remove();
}

// ---- the worker ------------------------------------------------------------------

let worker = null;
let nextId = 1;
let inFlight = null; // {id, doc, encoding, timer, slowTimer}
let runWanted = false;
let changesSinceSent = null;
let sharedCheck = null; // the memory the worker writes the check's answer into
const answers = new Map(); // id -> resolve, for one-off questions

function startWorker(existing) {
  stopRun();
  worker = existing ?? new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  // The WebAssembly that index.html compiled (it hands it to the first
  // worker itself).
  if (!existing) {
    const started = worker;
    (window.tovconvWasm ?? Promise.resolve(null)).then((module) => started.postMessage({ type: 'wasm', module }));
  }
  sharedCheck = newSharedAnswer();
  if (sharedCheck) worker.postMessage({ type: 'share', buffer: sharedCheck.buffer });
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    converterFailed('The converter stopped working', event.message ?? 'the worker failed');
  };
  if (editor) sendText();
  worker.postMessage({ type: 'hello', id: nextId++ });
}

// The worker's copy of the text, from scratch.
function sendText(doc = editor.view.state.doc) {
  worker?.postMessage({ type: 'set', text: doc.toString(), encoding: state.encoding, tab: tabId, label: labelOf(doc) });
}

function stopRun() {
  lastSentDoc = null;
  dismiss('slow');
  clearTimeout(inFlight?.timer);
  clearTimeout(inFlight?.slowTimer);
  inFlight = null;
  $('status').classList.remove('stale');
  for (const resolve of answers.values()) resolve({ error: 'the converter was restarted' });
  answers.clear();
}

// Ends a worker that hangs or died; the text it was running is not run
// again until it changes.
function restartWorker(reason) {
  const hung = inFlight?.doc;
  worker.terminate();
  stopRun();
  if (hung) {
    state.hungText = hung.toString();
    // The worker could not save the text it hung on (its save needs the
    // thread it blocked): this thread does, and remembers not to run it
    // after a reload either.
    sessionStorage.setItem(hungKey, fingerprint(state.hungText));
    const bytes = encodeText(state.hungText, state.encoding);
    database()
      .then((db) => saveTab(db, tabId, { bytes, encoding: state.encoding, label: labelOf(hung) }))
      .catch((err) => notify('storage', `This text could not be kept across reloads (${err.message ?? err}).`, { failed: true }));
  }
  showStale(true);
  notify('converter', `${reason}. The converter was restarted; it runs again when the text changes.`, {
    failed: true,
    buttons: [{ label: 'Run anyway', run: runAnyway }],
  });
  showFailureStatus('the converter stopped on this text');
  startWorker();
}

function converterFailed(what, details) {
  worker?.terminate();
  worker = null;
  stopRun();
  showStale(true);
  showFailureStatus(`${what.toLowerCase()}`);
  notify('load-failed', `${what}. Check the connection and retry.`, {
    failed: true,
    details,
    buttons: [{ label: 'Retry', run: () => { dismiss('load-failed'); startWorker(); } }],
  });
}

function ask(message, transfer = []) {
  const id = nextId++;
  return new Promise((resolve) => {
    if (!worker) return resolve({ error: 'the converter is not running' });
    answers.set(id, resolve);
    worker.postMessage({ ...message, id }, transfer);
  });
}

function onWorkerMessage(message) {
  if (message.type === 'ready') {
    dismiss('load-failed');
    state.features = message.features;
    $('template-box').hidden = !message.features.template;
    $('download-sqn').hidden = !message.features.sqn;
    $('compare-box').hidden = !message.features.diff;
    requestRun();
  } else if (message.type === 'failed') {
    // The worker fails only to load the module.
    converterFailed('The converter (tovconv.wasm) could not be loaded', message.error);
  } else if (message.type === 'answer') {
    answers.get(message.id)?.(message);
    answers.delete(message.id);
  } else if (message.type === 'check' && inFlight && message.id === inFlight.id && !inFlight.check) {
    inFlight.check = message.check;
    // The first run's check is shown with its result, which follows at
    // once: shown apart, it cost the first result a frame of its own.
    if (state.result) applyCheck(inFlight, changesSinceSent);
  } else if (message.type === 'result' && inFlight && message.id === inFlight.id && inFlight.checkFrame) {
    // The check's answer is shown but its frame not yet made: the rest of
    // the run waits for that frame instead of holding it up.
    const sent = inFlight;
    sent.checkFrame.then(() => {
      sent.checkFrame = null;
      if (inFlight === sent) onWorkerMessage(message);
    });
  } else if (message.type === 'result' && inFlight && message.id === inFlight.id) {
    const sent = inFlight;
    clearTimeout(sent.timer);
    clearTimeout(sent.slowTimer);
    inFlight = null;
    dismiss('slow');
    applyResult({ ...message, check: parsedCheck(sent.check) }, sent, changesSinceSent);
    if (runWanted) sendRun();
  } else if (message.type === 'saved') {
    dismiss('storage');
  } else if (message.type === 'save-failed') {
    const size = message.bytes >= 1 << 20 ? `${(message.bytes / (1 << 20)).toFixed(1)} MB` : `${message.bytes} bytes`;
    notify('storage', `This text (${size}) could not be kept across reloads (${message.error}). Download it to keep it.`, {
      failed: true,
      buttons: [{ label: 'Download this TOV.SQN', run: downloadText }],
    });
  } else if (message.type === 'out-of-step') {
    sendText();
  }
}

// Runs the text unless it is the one last sent to this worker, or the one
// on which the converter hung.
let lastSentDoc = null;
function requestRun() {
  if (!editor || !worker) return;
  if (editor.view.state.doc === lastSentDoc) return;
  if (state.hungText !== null && editor.view.state.doc.length === state.hungText.length && editor.view.state.doc.toString() === state.hungText) return;
  if (state.hungText !== null) {
    sessionStorage.removeItem(hungKey);
    dismiss('converter');
  }
  state.hungText = null;
  sendRun();
}

function sendRun(doc = editor.view.state.doc) {
  if (inFlight) {
    runWanted = true;
    return;
  }
  runWanted = false;
  if (doc === lastSentDoc) return;
  lastSentDoc = doc;
  const id = nextId++;
  const timer = setTimeout(() => restartWorker(`The converter did not answer within ${workerTimeoutMs / 1000} s`), workerTimeoutMs);
  const slowTimer = setTimeout(() => {
    notify('slow', 'The converter is still working on this text…', {
      buttons: [{ label: 'Stop it', run: () => restartWorker('The run was stopped') }],
    });
  }, slowRunMs);
  inFlight = { id, doc, encoding: state.encoding, timer, slowTimer, keyAt: state.keyAt };
  state.keyAt = null;
  changesSinceSent = ChangeSet.empty(doc.length);
  $('status').classList.add('stale');
  worker.postMessage({ type: 'run', id });
  if (inFlight.keyAt != null && sharedCheck) {
    const sent = inFlight;
    requestAnimationFrame(() => takeCheckInFrame(sent, sharedCheck));
  }
}

// In the key's frame: the check's answer from shared memory, shown in this
// very frame when the worker has it or has it within `frameWaitMs`.
function takeCheckInFrame(sent, shared) {
  if (inFlight !== sent || sent.check) return;
  const started = performance.now();
  const text = readAnswer(shared, sent.id, started + (state.lastCheckMs > slowCheckMs ? 0 : frameWaitMs));
  // For the timings: how long the frame waited for the answer.
  $('status').dataset.frameWaitMs = String(performance.now() - started);
  if (text === null) return;
  sent.check = { text };
  sent.inFrame = true;
  applyCheck(sent, changesSinceSent);
}

function runAnyway() {
  state.hungText = null;
  sessionStorage.removeItem(hungKey);
  dismiss('converter');
  requestRun();
}

// A short fingerprint of a text (its length and an FNV-1a hash).
function fingerprint(text) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; ++i) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return `${text.length}:${(hash >>> 0).toString(16)}`;
}

// ---- from the check's lines and columns to editor positions ---------------------

// Line `number` of `doc`. The check names many values on one line in a row,
// so the last line looked up is kept.
let lastLine = { doc: null, number: 0, line: null };
function docLine(doc, number) {
  if (lastLine.doc !== doc || lastLine.number !== number) lastLine = { doc, number, line: doc.line(number) };
  return lastLine.line;
}

function positionIn(doc, encoding, line, byteColumn) {
  if (!line || line > doc.lines) return doc.length;
  const text = docLine(doc, line);
  return text.from + charOffsetOfByte(text.text, Math.max(0, byteColumn - 1), encoding);
}

// [from, to) of columns column..end_column of a line; the whole line when
// there is no column.
function rangeIn(doc, encoding, { line, column, end_column: endColumn }) {
  if (!line || line > doc.lines) return { from: doc.length, to: doc.length };
  if (!column) {
    const whole = docLine(doc, line);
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

const severityRank = { error: 0, warning: 1, note: 2 };

// ---- applying a result -------------------------------------------------------------

// The check's answer as the worker sends it ({text}, {error} or null), with
// the object its text describes.
function parsedCheck(check) {
  if (!check?.text || 'value' in check) return check ?? null;
  try {
    return { text: check.text, value: JSON.parse(check.text) };
  } catch (err) {
    return { error: `its JSON could not be read (${err.message})` };
  }
}

// Positions of the sent text mapped through the edits made since it was sent.
function rangeMapper(changes) {
  return ({ from, to }) => ({ from: changes.mapPos(from, 1), to: Math.max(changes.mapPos(from, 1), changes.mapPos(to, -1)) });
}

// The diagnostics of a run, placed in the editor: the check's, or the
// conversion's report when there is no check.
function placeDiagnostics(check, conversion, { doc, encoding }, changes) {
  const mapRange = rangeMapper(changes);
  let diagnostics;
  if (check?.value) diagnostics = [...(check.value.diagnostics ?? [])];
  else if (check?.error) diagnostics = [{ severity: 'error', code: '', line: 0, message: `the check failed: ${check.error}` }];
  else diagnostics = conversion?.exitStatus ? diagnosticsFromReport(conversion.report ?? '') : [];
  if (conversion?.error) diagnostics.push({ severity: 'error', code: '', line: 0, message: `the conversion failed: ${conversion.error}` });
  const placed = diagnostics.map((d) => ({
    ...d,
    ...mapRange(rangeIn(doc, encoding, d)),
    notes: (d.notes ?? []).map((n) => ({ ...n, ...mapRange(rangeIn(doc, encoding, n)) })),
  }));
  for (const d of placed) d.fix = fixChanges(d, doc, encoding, changes);
  return placed;
}

// The spans of text each value was read from, with the keys and hints of
// their values.
function placeValues(values, { doc, encoding }, changes) {
  const mapRange = rangeMapper(changes);
  const bySpan = new Map();
  const valuesByKey = new Map();
  for (const value of values) {
    const key = valueKey(value.record, value.name, value.index ?? []);
    valuesByKey.set(key, value);
    if (!value.line) continue;
    const range = mapRange(rangeIn(doc, encoding, value));
    const spanKey = `${range.from}:${range.to}`;
    if (!bySpan.has(spanKey)) bySpan.set(spanKey, { ...range, values: [], keys: [] });
    const span = bySpan.get(spanKey);
    span.values.push(value);
    span.keys.push(key);
  }
  const spans = [...bySpan.values()].sort((a, b) => a.from - b.from || a.to - b.to);
  const spansByKey = new Map();
  for (const span of spans) {
    for (const key of span.keys) spansByKey.set(key, span);
    span.hint = hintOf(span.values);
  }
  return { spans, spansByKey, valuesByKey };
}

// The diagnostics, the marks of the values and the selected value in the
// editor (one update of it), and the problem list.
function showChecked(placed, values) {
  const selected = values && state.selected ? findSelected(state.selected.keys, values).span : undefined;
  editor.show({
    selected: selected && { from: selected.from, to: selected.to },
    diagnostics: placed.map((d) => ({
      from: d.from,
      to: d.to,
      severity: d.severity === 'note' ? 'info' : d.severity === 'warning' ? 'warning' : 'error',
      source: d.code || undefined,
      message: [d.message, d.hint && d.hint !== d.message ? d.hint : '', ...d.notes.map((n) => n.message)]
        .filter(Boolean)
        .join('\n'),
      actions: d.fix ? [{ name: `Fix: ${d.fix.title}`, apply: () => applyFixes([d]) }] : undefined,
    })),
    spans: values?.spans,
  });
  state.diagnostics = placed;
  state.fixDoc = editor.view.state.doc;
  if (values) {
    state.spansByKey = values.spansByKey;
    state.valuesByKey = values.valuesByKey;
  }
  renderProblems(placed);
}

// The check's answer, ahead of the rest of the run: the diagnostics and the
// values' marks are shown in the frame after it comes.
function applyCheck(sent, changes) {
  const started = performance.now();
  sent.check = parsedCheck(sent.check);
  const check = sent.check?.value;
  if (!check) return;
  if (sent.inFrame) {
    // The key's frame shows the diagnostics alone; the values' marks (which
    // the editor has mapped through the edit) follow after the frame.
    showChecked(placeDiagnostics(sent.check, null, sent, changes), null);
    afterThisFrame(() => {
      if (inFlight === sent && !sent.checkShown) showValues(sent, check);
    });
  } else {
    showValues(sent, check);
  }
  // For the timings, as for a whole result below.
  const status = $('status');
  const now = performance.now();
  status.dataset.checkApplyMs = String(now - started);
  status.dataset.checkVia = sent.inFrame ? 'frame' : 'message';
  const { keyAt } = sent;
  if (keyAt == null) return;
  // Taken in the key's frame, the diagnostics are painted with it: the
  // time is that of the end of this work in the frame.
  if (sent.inFrame) {
    status.dataset.checkLatencyMs = String(now - keyAt);
    return;
  }
  requestAnimationFrame(() => (status.dataset.checkLatencyMs = String(performance.now() - keyAt)));
  // After a key the browser held the page's tasks until the key's frame was
  // made, so the rest of the run is here already and would hold up the
  // frame with the diagnostics; otherwise (a load, the first run) it is
  // shown as it comes.
  sent.checkFrame = afterNextFrame();
}

function showValues(sent, check) {
  showChecked(placeDiagnostics(sent.check, null, sent, changesSinceSent), placeValues(check.values ?? [], sent, changesSinceSent));
  sent.checkShown = true;
  sent.extentsOfHints = state.extents;
  reselect();
}

// Resolves once the next frame has been made (a task posted from the
// frame's callback runs after it), or after `limitMs` when no frame comes
// (a hidden page makes none).
function afterNextFrame(limitMs = 100) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, limitMs);
    requestAnimationFrame(() =>
      afterThisFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}

// Called from a frame's callback: runs `fn` in a task after that frame has
// been made.
function afterThisFrame(fn) {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    fn();
  };
  channel.port2.postMessage(null);
}

function applyResult(result, sent, changes) {
  const started = performance.now();
  const { doc, encoding, keyAt } = sent;
  state.result = result;
  state.resultDoc = doc;
  state.lastCheckMs = result.timings.check;
  state.generation += 1;
  const check = result.check?.value ?? null;
  const conversion = result.conversion;

  const dump = result.dump?.value ?? null;
  if (dump) {
    const extents = new Map();
    for (const record of dump.records) {
      for (const [name, extent] of Object.entries(record.extents ?? {})) extents.set(`${record.record}|${name}`, extent);
    }
    if (!sameEntries(extents, state.extents)) state.extents = extents;
  }
  // Shown with the check already, unless the conversion failed to run (a
  // diagnostic of its own) or the hints were named without this dump.
  const placed = sent.checkShown && !conversion.error ? state.diagnostics : placeDiagnostics(result.check, conversion, sent, changes);
  const values = !sent.checkShown || sent.extentsOfHints !== state.extents ? placeValues(check?.values ?? [], sent, changes) : null;
  if (!sent.checkShown || conversion.error || values) showChecked(placed, values);

  // Records and teeth.
  if (dump) {
    state.cellsByKey = renderRecords($('records'), dump, encoding, pickCell);
    state.recordsAreStale = false;
  } else {
    state.recordsAreStale = true;
  }
  showTeeth(result.svg);
  showConversion(result);
  showStatus(result, check, placed);
  showStale(false);
  updateDownloads();
  reselect();
  // For the timings (bench/WEB.md): the main thread's share, and the time
  // from the key to the frame that shows this result.
  const now = performance.now();
  const status = $('status');
  status.dataset.applyMs = String(now - started);
  const generation = state.generation;
  requestAnimationFrame(() => {
    if (keyAt != null) status.dataset.latencyMs = String(performance.now() - keyAt);
    status.dataset.shownGeneration = String(generation);
  });
  if (state.firstResultAt === null) {
    state.firstResultAt = now;
    document.body.dataset.firstResultMs = now.toFixed(1);
    // The rest of the editor after the frame with the first result.
    afterNextFrame().then(completeEditor);
    setTimeout(registerServiceWorker, 0);
  }
}

function sameEntries(a, b) {
  if (a.size !== b.size) return false;
  for (const [key, value] of a) if (b.get(key) !== value) return false;
  return true;
}

// After an edit the status line says at once that a check is on its way;
// the records and the drawing are greyed only when the answer takes longer
// than a glance, so that they do not flicker at every key.
const staleAfterMs = 120;
let staleTimer = null;
function markStaleSoon() {
  $('status').classList.add('stale');
  if (staleTimer === null) staleTimer = setTimeout(() => showStale(true), staleAfterMs);
}

// Marks what no longer belongs to the text: the records and the drawing of
// an older text, or of the last complete run after a failure.
function showStale(textChanged) {
  clearTimeout(staleTimer);
  staleTimer = null;
  const records = $('records');
  const stale = state.recordsAreStale || textChanged;
  records.classList.toggle('stale', Boolean(stale));
  let note = $('records-stale');
  if (stale && state.result) {
    if (!note) {
      note = Object.assign(document.createElement('p'), { id: 'records-stale', className: 'stale-note' });
      records.before(note);
    }
    note.textContent = textChanged
      ? 'These records are of the text before the last edit.'
      : 'The conversion did not complete: these records are of the last text that did, shown in grey.';
  } else {
    note?.remove();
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
    showDrawing(image, svg.value);
    image.classList.remove('stale');
    note.textContent = '';
  } else {
    image.classList.add('stale');
    note.textContent = svg?.error
      ? `No drawing: ${svg.error}`
      : state.svgText
        ? 'No drawing: the conversion did not complete. The last drawing is shown in grey.'
        : 'No drawing: the conversion did not complete.';
  }
}

// Zoom of the drawing: 1 fits it to the panel's width. The point under the
// wheel or the pinch stays where it is.
const zoomLimits = { min: 1, max: 16 };
let teethZoom = 1;

function zoomTeeth(factor, at) {
  const view = $('teeth-view');
  const image = $('teeth-image');
  const next = Math.round(Math.min(zoomLimits.max, Math.max(zoomLimits.min, teethZoom * factor)) * 1000) / 1000;
  const box = view.getBoundingClientRect();
  const x = at ? at.x - box.left : view.clientWidth / 2;
  const y = at ? at.y - box.top : view.clientHeight / 2;
  const ratio = next / teethZoom;
  const left = (view.scrollLeft + x) * ratio - x;
  const top = (view.scrollTop + y) * ratio - y;
  teethZoom = next;
  image.style.width = `${next * 100}%`;
  image.dataset.zoom = String(next);
  view.scrollLeft = left;
  view.scrollTop = top;
}

function selectGear(gear) {
  const keys = [...state.valuesByKey.values()]
    .filter((value) => value.name === 'TEETH' && (value.index ?? []).join(',') === String(gear))
    .map((value) => valueKey(value.record, value.name, value.index));
  if (keys.length) select(keys, { scrollEditor: true, scrollCells: true });
}

function wireTeeth() {
  const view = $('teeth-view');
  $('zoom-in').onclick = () => zoomTeeth(1.25);
  $('zoom-out').onclick = () => zoomTeeth(1 / 1.25);
  $('zoom-fit').onclick = () => zoomTeeth(1 / teethZoom);
  view.addEventListener('keydown', (event) => {
    const factor = { '+': 1.25, '=': 1.25, '-': 1 / 1.25, 0: 1 / teethZoom }[event.key];
    if (factor && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      zoomTeeth(factor);
    }
  });
  // A plain wheel, and ctrl+wheel (a trackpad's pinch).
  view.addEventListener(
    'wheel',
    (event) => {
      event.preventDefault();
      const step = event.ctrlKey ? 0.01 : 0.002;
      zoomTeeth(Math.exp(-event.deltaY * step), { x: event.clientX, y: event.clientY });
    },
    { passive: false },
  );
  // Touch: two pointers pinch, one drags the drawing.
  const pointers = new Map();
  let spread = 0;
  const distance = () => {
    const [a, b] = [...pointers.values()];
    return Math.hypot(a.x - b.x, a.y - b.y);
  };
  view.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse') return;
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (pointers.size === 2) spread = distance();
  });
  view.addEventListener('pointermove', (event) => {
    const last = pointers.get(event.pointerId);
    if (!last) return;
    const now = { x: event.clientX, y: event.clientY };
    pointers.set(event.pointerId, now);
    if (pointers.size === 2 && spread > 0) {
      const [a, b] = [...pointers.values()];
      const next = distance();
      zoomTeeth(next / spread, { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
      spread = next;
    } else if (pointers.size === 1) {
      view.scrollLeft -= now.x - last.x;
      view.scrollTop -= now.y - last.y;
    }
  });
  const lift = (event) => {
    pointers.delete(event.pointerId);
    spread = 0;
  };
  view.addEventListener('pointerup', lift);
  view.addEventListener('pointercancel', lift);
  // The shadow root retargets the click: its composed path holds the gear.
  $('teeth-image').addEventListener('click', (event) => {
    const group = event.composedPath().find((node) => node instanceof Element && node.hasAttribute('data-gear'));
    if (group) selectGear(Number(group.getAttribute('data-gear')));
  });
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
  // The module's refusals carry the program's name already.
  if (dump?.error) lines.push(dump.error);
  box.textContent = lines.join('\n');
  box.classList.toggle('failed', Boolean(conversion.error || conversion.exitStatus));
}

// The status line is a live region: it changes only when what it says does,
// not with the timing beside it.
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
  if (state.encoding === 'latin1') parts.push('read as Latin-1 (not UTF-8)');
  const text = parts.join(' · ');
  if (status.textContent !== text) status.textContent = text;
  status.className = errors || conversion.exitStatus || conversion.error ? 'failed' : warnings ? 'warned' : 'ok';
  $('timing').textContent = `${state.features.check ? 'check + ' : ''}convert + dump + draw in ${timings.total.toFixed(1)} ms`;
  status.dataset.generation = String(state.generation);
  status.dataset.computeMs = String(timings.total);
  status.dataset.exitStatus = String(conversion.exitStatus ?? '');
}

function showFailureStatus(message) {
  const status = $('status');
  status.textContent = message;
  status.className = 'failed';
}

// ---- the check's certain fixes ---------------------------------------------------

// The edits of a diagnostic's first fix as editor changes, mapped through
// the edits made since the text was sent. An edit's text is bytes, one
// character each; in a UTF-8 text they are decoded as UTF-8.
function fixChanges(d, doc, encoding, changes) {
  const fix = d.fixes?.[0];
  if (!fix || !fix.edits?.length) return null;
  const text = (bytes) =>
    encoding === 'latin1' || !/[^\x00-\x7f]/.test(bytes)
      ? bytes
      : new TextDecoder().decode(Uint8Array.from(bytes, (c) => c.charCodeAt(0)));
  const edits = fix.edits.map((e) => ({
    from: changes.mapPos(positionIn(doc, encoding, e.line, e.column), 1),
    to: changes.mapPos(positionIn(doc, encoding, e.line, e.end_column + 1), -1),
    insert: text(e.text),
  }));
  if (edits.some((e) => e.to < e.from)) return null;
  return { title: fix.title, edits };
}

// Applies the fixes of `diagnostics` in one edit, each whole or not at all:
// one that overlaps another is left for the next check to offer again. A
// text edited since the fixes were placed takes none (its check follows).
function applyFixes(diagnostics) {
  if (editor.view.state.doc !== state.fixDoc) return;
  const taken = [];
  const overlaps = (a, b) => a.from < b.to && b.from < a.to || (a.from === a.to && b.from === b.to && a.from === b.from);
  for (const d of diagnostics) {
    if (!d.fix || d.fix.edits.some((e) => taken.some((t) => overlaps(e, t)))) continue;
    taken.push(...d.fix.edits);
  }
  if (taken.length === 0) return;
  taken.sort((a, b) => a.from - b.from);
  editor.view.dispatch({ changes: taken, userEvent: 'input.fix' });
  editor.view.focus();
}

// Errors first, then warnings, then notes; each by line, the file's own
// (no line) last. Lines are shown where the text now has them: an answer
// may come after further edits.
function renderProblems(placed) {
  const list = $('problem-list');
  const doc = editor.view.state.doc;
  const lineOf = (d) => (d.line ? doc.lineAt(d.from).number : 0);
  const where = (d) => (d.line ? `line ${lineOf(d)}:${d.column || 1}` : 'file');
  const sorted = [...placed].sort(
    (a, b) => (severityRank[a.severity] ?? 3) - (severityRank[b.severity] ?? 3) || (lineOf(a) || Infinity) - (lineOf(b) || Infinity) || a.from - b.from,
  );
  const items = sorted.map((d) => {
    const item = document.createElement('li');
    item.className = `problem ${d.severity}`;
    const go = document.createElement('button');
    go.className = 'problem-go';
    go.textContent = `${where(d)} ${d.severity}: ${d.message}${d.code ? ` [${d.code}]` : ''}`;
    go.onclick = () => editor.moveTo(d.from);
    item.append(go);
    if (d.fix) {
      const fix = document.createElement('button');
      fix.className = 'problem-fix';
      fix.textContent = `Fix: ${d.fix.title}`;
      fix.onclick = () => applyFixes([d]);
      item.append(fix);
    }
    if (d.hint && d.hint !== d.message) {
      const hint = document.createElement('div');
      hint.className = 'hint';
      hint.textContent = d.hint;
      item.append(hint);
    }
    for (const note of d.notes) {
      const related = document.createElement('button');
      related.className = 'related';
      related.textContent = `${where(note)} note: ${note.message}`;
      related.onclick = () => editor.moveTo(note.from);
      item.append(related);
    }
    item.dataset.line = String(lineOf(d) || '');
    return item;
  });
  list.replaceChildren(...items);
  const fixable = placed.filter((d) => d.fix);
  const all = $('fix-all');
  all.hidden = fixable.length === 0;
  all.textContent = `Fix all (${fixable.length})`;
  all.onclick = () => applyFixes(fixable);
  // The badge counts what needs attention: errors and warnings.
  $('problem-count').textContent = String(placed.filter((d) => d.severity === 'error' || d.severity === 'warning').length);
}

// ---- selection on both sides -------------------------------------------------------

// The extent of a value's list from the dump; without the dump (a failed
// conversion) the last dump's, which names the same lists.
function extentOf(value) {
  return state.extents.get(`${value.record}|${value.name}`) ?? '';
}

function placeOfValue(value) {
  return placeOf(value, extentOf(value));
}

// The hint shown after a value in the text: its name and place.
function hintOf(values) {
  const [first] = values;
  if (!first) return '';
  const one = (v) => [v.name, shortPlaceOf(v, extentOf(v))].filter(Boolean).join(' ');
  if (values.length === 1) return one(first);
  if (values.length === 2) return `${one(first)}, ${one(values[1])}`;
  return `${one(first)} … ${one(values[values.length - 1])} (${values.length})`;
}

function describe(values) {
  const box = document.createElement('div');
  box.className = 'provenance';
  const line = (parent, text, className) =>
    parent.append(Object.assign(document.createElement('div'), { textContent: text, className: className ?? '' }));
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

// What to say of a value of the records that the check did not see read.
function unreadValueText(key) {
  const [, name, indexText] = key.split('|');
  const index = indexText ? indexText.split(',').map(Number) : [];
  const inError = (state.diagnostics ?? []).find(
    (d) => d.severity === 'error' && d.name === name && JSON.stringify(d.index ?? []) === JSON.stringify(index),
  );
  if (inError) {
    return `${name}: this value is in error${inError.line ? ` at line ${inError.line}` : ''}: ${inError.message}`;
  }
  if (state.recordsAreStale) {
    return 'This value is of the last text that converted; the current text stopped before it was read.';
  }
  return 'This value was not read from the text: the conversion computed it or left it at zero.';
}

// Scrolls only the records panel (never the page) to show `cell`.
function showCell(cell) {
  const panel = $('output');
  const top = cell.getBoundingClientRect().top - panel.getBoundingClientRect().top;
  const sticky = $('selection-info').offsetHeight;
  if (top < sticky || top > panel.clientHeight - cell.offsetHeight) panel.scrollTop += top - sticky - panel.clientHeight / 3;
  const scroller = cell.closest('.fields-scroll');
  if (scroller) {
    const left = cell.getBoundingClientRect().left - scroller.getBoundingClientRect().left;
    if (left < 0 || left > scroller.clientWidth - cell.offsetWidth) scroller.scrollLeft += left - scroller.clientWidth / 2;
  }
}

// The first of `keys` that the check names, and the span of text it was
// read from (or null).
function findSelected(keys, { spansByKey, valuesByKey } = state) {
  const key = keys.find((k) => spansByKey.has(k) || valuesByKey.has(k));
  return { key, span: key ? spansByKey.get(key) ?? null : null };
}

function select(keys, { scrollEditor = false, scrollCells = false } = {}) {
  for (const cell of document.querySelectorAll('#records .value.selected')) cell.classList.remove('selected');
  const { key, span } = findSelected(keys);
  const cellKeys = span ? span.keys : keys;
  const cells = cellKeys.flatMap((k) => state.cellsByKey.get(k) ?? []);
  for (const cell of cells) cell.classList.add('selected');
  if (scrollCells && cells.length) showCell(cells[0]);
  editor.select(span ? { from: span.from, to: span.to } : null, { scroll: scrollEditor });
  state.selected = { keys };
  const info = $('selection-info');
  if (span) info.replaceChildren(describe(span.values));
  else if (key) info.replaceChildren(describe([state.valuesByKey.get(key)]));
  else if (keys.length) info.textContent = unreadValueText(keys[0]);
  else info.textContent = '';
}

function pickCell(keys) {
  select(keys, { scrollEditor: true });
}

function reselect() {
  if (state.selected) select(state.selected.keys);
}

// ---- loading text -----------------------------------------------------------------

function labelOf(doc) {
  // The first line that is neither empty nor a marker: usually the title.
  for (let i = 1; i <= Math.min(doc.lines, 20); ++i) {
    const text = doc.line(i).text.trim();
    if (text && !text.startsWith('[')) return text.slice(0, 60);
  }
  return '(empty)';
}

function isEdited() {
  const doc = editor.view.state.doc;
  return doc !== state.loadedDoc && doc.length > 0 && doc.toString() !== sample;
}

/// Replaces the text. An edited text is kept in the history first, and the
/// notice says how to get it back.
async function loadText(text, encoding, what) {
  if (isEdited()) {
    const old = { bytes: (await ask({ type: 'bytes' })).value, encoding: state.encoding, label: labelOf(editor.view.state.doc) };
    try {
      await keepReplaced(old);
      notify('replaced', `${what} replaced your edited text; it is kept in the history.`, {
        buttons: [{ label: 'Restore it', run: () => restore(old) }, { label: 'History…', run: showHistory }],
      });
    } catch (err) {
      notify('replaced', `${what} replaced your edited text, which could not be kept (${err}); Undo (Ctrl+Z) brings it back.`, { failed: true });
    }
  }
  state.encoding = encoding;
  // The worker is sent the new text once, not also as an edit.
  state.replacing = true;
  try {
    editor.setText(text);
  } finally {
    state.replacing = false;
  }
  state.loadedDoc = editor.view.state.doc;
  sendText();
  requestRun();
}

function restore({ bytes, encoding }) {
  dismiss('replaced');
  const text = encoding === 'latin1' ? decodeBytes(bytes, 'latin1').text : decodeBytes(bytes).text;
  loadText(text, encoding, 'The restored text');
}

async function loadFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (await openRecordFile(bytes, file.name)) return;
  const { text, encoding } = decodeBytes(bytes);
  loadText(text, encoding, `The file ${file.name}`);
}

// A record file (TOV.INT) opened by mistake or on purpose: it opens in a
// view of its own when it decodes, never as text.
function looksLikeRecordFile(bytes, name) {
  if (/\.int$/i.test(name)) return true;
  return bytes.length >= 300 && bytes.length % 300 === 0 && bytes.subarray(0, 300).includes(0);
}

async function openRecordFile(bytes, name) {
  if (!looksLikeRecordFile(bytes, name)) return false;
  const answer = await ask({ type: 'record-file', bytes });
  if (answer.error || !answer.dump?.value) return false;
  const dialog = $('record-file-dialog');
  $('record-file-title').textContent = `Record file ${name}`;
  $('record-file-note').textContent = `${answer.dump.value.gears} gears, ${answer.dump.value.records.length} records: tovdump's listing and drawing. Its canonical TOV.SQN can be edited here.`;
  $('record-file-listing').textContent = answer.listing?.value ?? answer.listing?.error ?? '';
  const image = $('record-file-image');
  if (image.src) URL.revokeObjectURL(image.src);
  if (answer.svg?.value) image.src = URL.createObjectURL(new Blob([answer.svg.value], { type: 'image/svg+xml' }));
  image.hidden = !answer.svg?.value;
  const edit = $('record-file-edit');
  edit.disabled = !answer.sqn?.value;
  edit.onclick = () => {
    dialog.close();
    const { text, encoding } = decodeBytes(answer.sqn.value);
    loadText(text, encoding, `The canonical TOV.SQN of ${name}`);
  };
  $('record-file-download').onclick = () => download('TOV.INT.txt', answer.listing?.value ?? '', 'text/plain');
  dialog.showModal();
  return true;
}

// ---- compare ---------------------------------------------------------------------

// This text's records against another file's, by name, as tovdump --diff
// lists them: a TOV.INT as it is, a TOV.SQN as it converts.
async function compareWith(file) {
  const dialog = $('compare-dialog');
  const note = $('compare-note');
  const list = $('compare-differences');
  const other = new Uint8Array(await file.arrayBuffer());
  const isRecords = looksLikeRecordFile(other, file.name);
  const answer = state.result
    ? await ask({ type: 'compare', records: state.result.records.slice(), other, isRecords })
    : { error: 'this text has no records yet' };
  list.textContent = '';
  const otherName = isRecords ? file.name : `the records of ${file.name}`;
  if (answer.error) {
    note.textContent = `No comparison: ${answer.error}`;
  } else {
    const partial = [
      state.result.conversion.exitStatus ? "this text's conversion failed; its records are those written before the failure" : '',
      answer.otherExitStatus ? `the conversion of ${file.name} failed (exit status ${answer.otherExitStatus})` : '',
    ].filter(Boolean);
    const sum = answer.value.exitStatus === 0 ? 'hold the same values.' : 'differ (A: this text, B: the other file):';
    note.textContent = `${partial.map((p) => `Note: ${p}. `).join('')}This text's records and ${otherName} ${sum}`;
    list.textContent = answer.value.differences;
  }
  dialog.showModal();
}

// ---- history ---------------------------------------------------------------------

async function showHistory() {
  const list = $('history-list');
  let texts = [];
  try {
    texts = (await allTexts()).filter((t) => t.id !== `tab:${tabId}`).sort((a, b) => b.savedAt - a.savedAt);
  } catch (err) {
    list.replaceChildren(Object.assign(document.createElement('li'), { textContent: `The history could not be read: ${err}` }));
  }
  if (texts.length || !list.children.length) {
    list.replaceChildren(
      ...texts.map((t) => {
        const item = document.createElement('li');
        const when = new Date(t.savedAt).toLocaleString();
        const kind = t.kind === 'tab' ? 'kept by another tab' : 'replaced';
        item.append(`${t.label || '(no title)'} · ${t.bytes.length} bytes · ${kind} ${when} `);
        const open = Object.assign(document.createElement('button'), { textContent: 'Open' });
        open.onclick = () => {
          $('history-dialog').close();
          restore(t);
        };
        const remove = Object.assign(document.createElement('button'), { textContent: 'Forget' });
        remove.onclick = async () => {
          await forget(t.id);
          item.remove();
        };
        item.append(open, ' ', remove);
        return item;
      }),
    );
    if (!texts.length) list.replaceChildren(Object.assign(document.createElement('li'), { textContent: 'No other text is kept.' }));
  }
  $('history-dialog').showModal();
}

// ---- downloads ------------------------------------------------------------------

function download(name, content, type) {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = Object.assign(document.createElement('a'), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

async function downloadText() {
  const answer = await ask({ type: 'bytes' });
  if (answer.value) download('TOV.SQN', answer.value, 'text/plain');
}

// A download that cannot act says why, instead of doing nothing.
function updateDownloads() {
  const result = state.result;
  const why = {
    'download-int': result ? '' : 'no conversion yet',
    'download-check': result?.check?.text ? '' : 'the check did not run',
    'download-svg': result?.svg?.value ? '' : 'no drawing: the conversion did not complete',
    'download-sqn': result && !result.conversion.exitStatus && !result.conversion.error ? '' : 'no canonical TOV.SQN: the conversion did not complete',
  };
  for (const [id, reason] of Object.entries(why)) {
    const button = $(id);
    button.disabled = Boolean(reason);
    button.title = reason ? `Not available: ${reason}` : button.dataset.title ?? button.title;
  }
}

function wireDownloads() {
  for (const button of $('downloads').querySelectorAll('button')) button.dataset.title = button.title;
  $('download-int').onclick = () => {
    if (state.result) download('TOV.INT', state.result.records, 'application/octet-stream');
  };
  $('download-check').onclick = () => {
    const text = state.result?.check?.text;
    if (text) download('check.json', text, 'application/json');
  };
  wireTeeth();
  $('download-svg').onclick = () => {
    const svg = state.result?.svg?.value;
    if (svg) download('teeth.svg', svg, 'image/svg+xml');
  };
  $('download-sqn').onclick = async () => {
    if (!state.result) return;
    const answer = await ask({ type: 'sqn', records: state.result.records.slice() });
    if (answer.error) notify('download', `No canonical TOV.SQN: ${answer.error}`, { failed: true });
    else download('TOV.SQN', answer.value, 'text/plain');
  };
  $('download-text').onclick = downloadText;
}

// ---- share link ------------------------------------------------------------------

async function share() {
  const bytes = (await ask({ type: 'bytes' })).value;
  const url = new URL(location.href);
  url.hash = await shareFragment(bytes, state.encoding);
  const link = url.href;
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch {
    // no clipboard: the link is shown to copy by hand
  }
  const notice = notify('share', copied ? 'The link to this text is copied:' : 'The link to this text:');
  const field = Object.assign(document.createElement('input'), { value: link, readOnly: true, id: 'share-link' });
  field.setAttribute('aria-label', 'share link');
  field.size = 40;
  notice.querySelector('.notice-text').after(field);
  field.select();
}

// A link that holds a text opens it; a text of this tab that differs is
// kept, and nothing is replaced without asking.
async function openSharedLink(current) {
  let shared;
  try {
    shared = await readShareFragment(location.hash);
  } catch (err) {
    notify('share', `The link's text could not be read: ${err.message ?? err}`, { failed: true });
    return null;
  }
  if (!shared) return null;
  history.replaceState(null, '', location.pathname + location.search);
  const { text } = shared.encoding === 'latin1' ? decodeBytes(shared.bytes, 'latin1') : decodeBytes(shared.bytes);
  if (current === null || current.text === text || current.text === sample) return { text, encoding: shared.encoding };
  notify('share', 'The link holds a text of its own. Open it instead of this tab\'s text (which is kept in the history)?', {
    buttons: [{ label: 'Open the link\'s text', run: () => { dismiss('share'); loadText(text, shared.encoding, 'The link\'s text'); } }],
  });
  return null;
}

// ---- settings ----------------------------------------------------------------------

const darkQuery = window.matchMedia('(prefers-color-scheme: dark)');
function readSettings() {
  try {
    return { theme: 'system', fontSize: '13', wrap: false, hints: false, ...JSON.parse(localStorage.getItem(settingsKey)) };
  } catch {
    return { theme: 'system', fontSize: '13', wrap: false, hints: false };
  }
}
function isDark(settings) {
  return settings.theme === 'dark' || (settings.theme === 'system' && darkQuery.matches);
}
function applySettings(settings) {
  const dark = isDark(settings);
  document.documentElement.dataset.theme = dark ? 'dark' : 'light';
  document.documentElement.style.setProperty('--editor-font', `${settings.fontSize}px`);
  editor?.configure({ wrap: settings.wrap, hints: settings.hints, dark });
}
function wireSettings() {
  const form = $('settings-form');
  const settings = readSettings();
  form.theme.value = settings.theme;
  form.fontSize.value = settings.fontSize;
  form.wrap.checked = settings.wrap;
  form.hints.checked = settings.hints;
  form.onchange = () => {
    const next = { theme: form.theme.value, fontSize: form.fontSize.value, wrap: form.wrap.checked, hints: form.hints.checked };
    try {
      localStorage.setItem(settingsKey, JSON.stringify(next));
    } catch {
      // kept for this page only
    }
    applySettings(next);
  };
  darkQuery.addEventListener('change', () => applySettings(readSettings()));
  $('show-settings').onclick = () => $('settings-dialog').showModal();
}

// ---- start -----------------------------------------------------------------------

let editor = null;
// The converter first: its worker was started by the page before this
// script, and it fetches the module while the text is read from storage,
// which is asked for before the page is laid out.
startWorker(window.tovconvWorker);
const savedReading = savedText();
applySettings(readSettings());
setupLayout($('panes'));

// This tab's text; a new tab takes the newest saved text of any tab.
async function savedText() {
  try {
    let saved = await getText(`tab:${tabId}`);
    if (!saved && tabIsNew) {
      const tabs = (await allTexts()).filter((t) => t.kind === 'tab').sort((a, b) => b.savedAt - a.savedAt);
      saved = tabs[0];
    }
    if (!saved) return null;
    return { text: decodeBytes(saved.bytes, saved.encoding === 'latin1' ? 'latin1' : undefined).text, encoding: saved.encoding };
  } catch (err) {
    notify('storage', `The saved text could not be read (${err.message ?? err}); the sample is shown.`, { failed: true });
    return null;
  }
}

const saved = await savedReading;
const initial = (await openSharedLink(saved)) ?? saved ?? { text: sample, encoding: 'utf-8' };
state.encoding = initial.encoding;
// The converter hung on this very text before the reload: not again.
if (sessionStorage.getItem(hungKey) === fingerprint(initial.text)) {
  state.hungText = initial.text;
  notify('converter', 'The converter hung on this text before the page was reloaded; it runs again when the text changes.', {
    failed: true,
    buttons: [{ label: 'Run anyway', run: runAnyway }],
  });
}
// The first run goes to the worker before the editor is made (the editor
// takes this very text), so that the worker runs it meanwhile.
const initialDoc = Text.of(initial.text.split('\n'));
sendText(initialDoc);
if (state.hungText === null) sendRun(initialDoc);
const settings = readSettings();
editor = createEditor({
  parent: $('editor'),
  doc: initialDoc,
  settings: { wrap: settings.wrap, hints: settings.hints, dark: isDark(settings) },
  label: 'TOV.SQN text',
  onDocChange(update) {
    if (inFlight) changesSinceSent = changesSinceSent.compose(update.changes);
    if (state.result) markStaleSoon();
    // A replaced text goes to the worker whole, and is run after that.
    if (state.replacing) return;
    worker?.postMessage({ type: 'edit', changes: update.changes.toJSON() });
    const { keyAt } = state;
    if (keyAt != null) requestAnimationFrame(() => ($('status').dataset.echoMs = String(performance.now() - keyAt)));
    requestRun();
  },
  onCursorValue(span) {
    if (span) select(span.keys, { scrollCells: !isNarrow() });
  },
  describe: (span) => describe(span.values),
});
state.loadedDoc = saved && saved.text === initial.text ? null : editor.view.state.doc;
editor.view.contentDOM.addEventListener('keydown', (event) => (state.keyAt = event.timeStamp), true);

$('open-file').onchange = (event) => {
  const file = event.target.files?.[0];
  if (file) loadFile(file);
  event.target.value = '';
};
$('load-sample').onclick = () => loadText(sample, 'utf-8', 'The sample');
$('load-template').onclick = async () => {
  const answer = await ask({ type: 'template', gears: Number($('template-gears').value) });
  if (answer.error) notify('template', `No template: ${answer.error}`, { failed: true });
  else loadText(answer.value, 'utf-8', 'The template');
};
$('show-history').onclick = showHistory;
$('compare-file').onchange = (event) => {
  const file = event.target.files?.[0];
  if (file) compareWith(file);
  event.target.value = '';
};
$('share').onclick = share;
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
// Escape closes the download menu and the notices' details.
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape') return;
  const menu = $('downloads');
  if (menu.open) {
    menu.open = false;
    menu.querySelector('summary').focus();
  }
});
document.addEventListener('click', (event) => {
  const menu = $('downloads');
  if (menu.open && !menu.contains(event.target)) menu.open = false;
  else if (menu.open && event.target.closest('.menu-items button')) menu.open = false;
});
window.addEventListener('hashchange', async () => {
  const shared = await openSharedLink({ text: editor.view.state.doc.toString() });
  if (shared) loadText(shared.text, shared.encoding, 'The link\'s text');
});
wireDownloads();
wireSettings();
updateDownloads();

// The service worker fetches every file of the site again when it is
// installed: not before the first result (or a few seconds).
let serviceWorkerAsked = false;
function registerServiceWorker() {
  if (serviceWorkerAsked || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
  serviceWorkerAsked = true;
  navigator.serviceWorker.register('sw.js').catch(() => {
    // offline use is a convenience
  });
}
// The keys, the history and the search of the editor, loaded after the
// first result; neither they nor the service worker wait for a first result
// that does not come.
function completeEditor() {
  editor.complete().then(
    () => dismiss('editor'),
    (err) =>
      notify('editor', `The editor's keys, history and search could not be loaded (${err.message ?? err}).`, {
        failed: true,
        buttons: [{ label: 'Retry', run: completeEditor }],
      }),
  );
}
setTimeout(completeEditor, 1000);
setTimeout(registerServiceWorker, 3000);
