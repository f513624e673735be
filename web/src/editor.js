// The editor: CodeMirror 6 with the check's findings on top. Lines end at a
// line feed only, as the converter counts them (a carriage return stays in
// the text). The values the check saw read are marked, marker lines stand
// out, and one selected value is highlighted. What the first result does not
// need (the keys, the history, the search, the tooltips, the active line) is
// in editor-keys.js, loaded apart and added by `complete()`.

import { lintGutter, linter, setDiagnostics } from '@codemirror/lint';
import { Compartment, EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType, drawSelection, highlightSpecialChars, lineNumbers } from '@codemirror/view';

const setSpans = StateEffect.define();
const setSelected = StateEffect.define();
const setHintsShown = StateEffect.define();

const readMark = Decoration.mark({ class: 'cm-read-value' });
const selectedMark = Decoration.mark({ class: 'cm-selected-value' });
const markerLine = Decoration.line({ class: 'cm-marker-line' });

// The name a value fills, after it in the text ("TIPDIA g2"), when the
// hints are shown.
class HintWidget extends WidgetType {
  constructor(text) {
    super();
    this.text = text;
  }
  eq(other) {
    return other.text === this.text;
  }
  toDOM() {
    const hint = document.createElement('span');
    hint.className = 'cm-value-hint';
    hint.setAttribute('aria-hidden', 'true');
    hint.textContent = this.text;
    return hint;
  }
}

function buildSpanDecorations(spans, hints) {
  const ranges = [];
  for (const s of spans) {
    if (s.to <= s.from) continue;
    ranges.push(readMark.range(s.from, s.to));
    if (hints && s.hint) ranges.push(Decoration.widget({ widget: new HintWidget(s.hint), side: 1 }).range(s.to));
  }
  return Decoration.set(ranges, true);
}

// Whether spans `b` mark the same text as `a`: then the marks drawn for `a`
// stand for `b` too, and the editor has nothing to redraw.
function sameMarks(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i].from !== b[i].from || a[i].to !== b[i].to) return false;
  return true;
}

// The spans of text the check read, each with the values it filled, sorted
// by position; they follow the edits until the next result replaces them.
const spanField = StateField.define({
  create: () => ({ spans: [], hints: false, decorations: Decoration.none }),
  update(value, tr) {
    let next = value;
    for (const effect of tr.effects) {
      if (effect.is(setSpans)) {
        // With the hints shown a widget may stand where a fresh set would not
        // put it (text typed at a span's end): those are built afresh.
        const kept = !next.hints && sameMarks(next.spans, effect.value);
        next = { ...next, spans: effect.value, decorations: kept ? next.decorations : buildSpanDecorations(effect.value, next.hints) };
      }
      if (effect.is(setHintsShown)) next = { ...next, hints: effect.value, decorations: buildSpanDecorations(next.spans, effect.value) };
    }
    if (next !== value || !tr.docChanged) return next;
    const spans = value.spans.map((s) => ({ ...s, from: tr.changes.mapPos(s.from, 1), to: tr.changes.mapPos(s.to, -1) }));
    return { ...value, spans, decorations: value.decorations.map(tr.changes) };
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
});

const selectedField = StateField.define({
  create: () => Decoration.none,
  update(value, tr) {
    for (const effect of tr.effects) {
      if (effect.is(setSelected)) {
        const range = effect.value;
        return range && range.to > range.from ? Decoration.set([selectedMark.range(range.from, range.to)]) : Decoration.none;
      }
    }
    return tr.docChanged ? value.map(tr.changes) : value;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// Whether the highlight `marks` covers just `range` (none for null).
function sameRange(marks, range) {
  const shown = marks.iter();
  if (!range || range.to <= range.from) return shown.value === null;
  return shown.value !== null && shown.from === range.from && shown.to === range.to;
}

const markerLines = ViewPlugin.fromClass(
  class {
    constructor(view) {
      this.decorations = this.build(view);
    }
    update(update) {
      if (update.docChanged || update.viewportChanged) this.decorations = this.build(update.view);
    }
    build(view) {
      const lines = [];
      for (const { from, to } of view.visibleRanges) {
        for (let pos = from; pos <= to; ) {
          const line = view.state.doc.lineAt(pos);
          if (line.text.startsWith('[rec=')) lines.push(markerLine.range(line.from));
          pos = line.to + 1;
        }
      }
      return Decoration.set(lines);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/// The span that covers `pos`, or null.
export function spanAt(state, pos) {
  const { spans } = state.field(spanField);
  let low = 0;
  let high = spans.length - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (spans[mid].to < pos) low = mid + 1;
    else if (spans[mid].from > pos) high = mid - 1;
    else return spans[mid];
  }
  return null;
}

// The tooltip of the read value at `pos`, if any.
function hoverAt(view, pos, describe) {
  const span = spanAt(view.state, pos);
  if (!span) return null;
  return { pos: span.from, end: span.to, above: true, create: () => ({ dom: describe(span) }) };
}

/// Creates the editor in `parent`, with the settings {wrap, hints, dark}.
///   onDocChange(update): after every change of the text
///   onCursorValue(span): the cursor moved onto a read value (or off: null)
///   describe(span): a DOM node telling where the span's values came from
export function createEditor({ parent, doc, settings, onDocChange, onCursorValue, describe, label }) {
  const wrapping = new Compartment();
  const theme = new Compartment();
  const rest = new Compartment();
  const viewSettings = ({ wrap, dark }) => ({ wrap: wrap ? EditorView.lineWrapping : [], theme: EditorView.theme({}, { dark }) });
  const initial = viewSettings(settings);
  const extensions = [
    EditorState.lineSeparator.of('\n'),
    EditorView.contentAttributes.of({ 'aria-label': label, tabindex: '0' }),
    wrapping.of(initial.wrap),
    theme.of(initial.theme),
    lineNumbers(),
    highlightSpecialChars(),
    drawSelection(),
    lintGutter(),
    rest.of([]),
    spanField.init(() => ({ spans: [], hints: settings.hints, decorations: Decoration.none })),
    selectedField,
    markerLines,
    EditorView.updateListener.of((update) => {
      if (update.docChanged) onDocChange(update);
      if (update.selectionSet && !update.docChanged && update.transactions.some((tr) => tr.isUserEvent('select'))) {
        onCursorValue(spanAt(update.state, update.state.selection.main.head));
      }
    }),
    // The diagnostics' state from the start: the first result's would
    // otherwise add it, and remake the editor's whole configuration.
    linter(null),
  ];
  const view = new EditorView({ parent, state: EditorState.create({ doc, extensions }) });
  let completing = null;

  return {
    view,
    /// Replaces the whole text (one undoable change).
    setText(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, selection: { anchor: 0 }, scrollIntoView: true });
    },
    /// Loads and adds the rest of the editor (once; resolves when it is in,
    /// rejects when it could not be loaded, and may be tried again then).
    complete() {
      completing ??= import('./editor-keys.js').then(
        ({ editorKeys }) => view.dispatch({ effects: rest.reconfigure(editorKeys({ hover: (pos) => hoverAt(view, pos, describe) })) }),
        (err) => {
          completing = null;
          throw err;
        },
      );
      return completing;
    },
    /// Settings of the view: {wrap, hints, dark}.
    configure(next) {
      const shown = viewSettings(next);
      view.dispatch({ effects: [wrapping.reconfigure(shown.wrap), theme.reconfigure(shown.theme), setHintsShown.of(next.hints)] });
    },
    /// The diagnostics, and the spans of the read values and the highlight
    /// (a range or null) when given, in one update of the view.
    show({ diagnostics, spans, selected }) {
      const effects = [];
      if (spans) effects.push(setSpans.of(spans));
      if (selected !== undefined && !sameRange(view.state.field(selectedField), selected)) effects.push(setSelected.of(selected));
      view.dispatch(setDiagnostics(view.state, diagnostics), { effects });
    },
    /// Highlights from..to (or nothing, for null) and optionally shows it.
    /// The view is not updated for the highlight it has already.
    select(range, { scroll = false } = {}) {
      if (!scroll && sameRange(view.state.field(selectedField), range)) return;
      const effects = [setSelected.of(range)];
      if (range && scroll) effects.push(EditorView.scrollIntoView(range.from, { y: 'center' }));
      view.dispatch({ effects });
    },
    moveTo(pos) {
      view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
      view.focus();
    },
  };
}
