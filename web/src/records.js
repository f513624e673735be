// The records panel: the content of the record listing, built from the
// dump's JSON. A row per name; gear g stands in column 2g-1 and pair p,
// between its two gears, in column 2p. Every value is an element that knows
// its key (see provenance.js), so a selection can be shown on both sides.

import { valueKey } from './provenance.js';

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

const utf8 = new TextDecoder('utf-8', { fatal: true });

// A text field of the dump holds one character per byte. It is shown in the
// editor's encoding where its bytes are valid there, control bytes as \xNN
// as the listing shows them.
function formatText(text, encoding) {
  let shown = text;
  if (encoding === 'utf-8' && /[\x80-\xff]/.test(text)) {
    try {
      shown = utf8.decode(Uint8Array.from(text, (c) => c.charCodeAt(0)));
    } catch {
      // not UTF-8 (a character cut at the field's end): byte by byte
    }
  }
  const escaped = shown.replace(/[\x00-\x1f\x7f-\x9f]/g, (c) => `\\x${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`);
  return `"${escaped}"`;
}

// A number as the module wrote it (`texts` of the record, see worker.js).
function formatValue(value, encoding, text) {
  if (typeof value === 'string') return formatText(value, encoding);
  return text ?? String(value);
}

function textOf(record, name, position) {
  const texts = record.texts?.[name];
  return Array.isArray(texts) ? texts[position] : texts;
}

// The key of entry `position` (from 0, or -1 for a scalar) of a field: by
// the name and indices the module gives it (`names`, see worker.js), else
// (a module without them, the unused bytes of the gear codes) by the
// field's own name and position.
function keyOf(record, fieldName, position) {
  const named = record.names?.[fieldName]?.[Math.max(position, 0)];
  if (named) return valueKey(record.record, named.name, named.index);
  return valueKey(record.record, fieldName, position >= 0 ? [position + 1] : []);
}

function headerRow(table, gears, row, column) {
  for (let g = 1; g <= (column === 'pair' ? gears - 1 : gears); ++g) {
    const cell = element('span', 'column-head', column === 'pair' ? `pair ${g}-${g + 1}` : `gear ${g}`);
    cell.style.gridColumn = String(1 + (column === 'pair' ? 2 * g : 2 * g - 1));
    cell.style.gridRow = String(row);
    table.append(cell);
  }
}

function s5cOf(dump, pair) {
  const record = dump.records.find((r) => r.record === 5);
  const s5c = record?.fields?.S5C;
  return Array.isArray(s5c) && s5c.length >= pair ? formatValue(s5c[pair - 1], 'utf-8', textOf(record, 'S5C', pair - 1)) : '?';
}

// An angle in degrees as the module wrote it (`degreeTexts`, see worker.js).
function degreesOf(record, name, position) {
  const angle = (record.degreeTexts ?? {})[name];
  return Array.isArray(angle) ? angle[position] : angle;
}

// What decides the panel's elements: records, names, list lengths, angles.
// Only the texts of `textsOf` differ between two dumps of one layout.
function layoutOf(dump, encoding) {
  return JSON.stringify([
    dump.file,
    dump.gears,
    encoding,
    dump.records.map((r) => [
      r.record,
      r.title,
      r.pair,
      r.written,
      Boolean(r.nonzero_fill),
      Object.entries(r.fields ?? {}).map(([name, v]) => [name, Array.isArray(v) ? v.length : -1]),
      Object.entries(r.degrees ?? {}).map(([name, v]) => [name, Array.isArray(v) ? v.length : -1]),
    ]),
  ]);
}

// The changing texts of the panel in the order the panel shows them: for
// each record the reason it was not written, or each value (and its angle in
// degrees), then the note of a fill that is not zero.
function textsOf(dump, encoding) {
  const texts = [];
  for (const record of dump.records) {
    if (!record.written) {
      texts.push(`not written: S5C(${record.pair}) = ${s5cOf(dump, record.pair)} is not above 2`);
      continue;
    }
    for (const [name, value] of Object.entries(record.fields ?? {})) {
      (Array.isArray(value) ? value : [value]).forEach((entry, position) => {
        texts.push(formatValue(entry, encoding, textOf(record, name, position)));
        const inDegrees = degreesOf(record, name, position);
        if (inDegrees !== undefined) texts.push(` (${inDegrees} degrees)`);
      });
    }
    if (record.nonzero_fill) texts.push(`${record.nonzero_fill} bytes after the data are not zero`);
  }
  return texts;
}

// The value the arrow key `key` moves to from `cell`: left and right within
// the values in order, up and down to the nearest row that has a value in
// the same column (or the row's first value), Home and End to the ends.
function neighbour(container, cell, key) {
  const all = [...container.querySelectorAll('.value')];
  const at = all.indexOf(cell);
  if (key === 'ArrowRight') return all[at + 1];
  if (key === 'ArrowLeft') return all[at - 1];
  if (key === 'Home') return all[0];
  if (key === 'End') return all[all.length - 1];
  if (key !== 'ArrowDown' && key !== 'ArrowUp') return null;
  const step = key === 'ArrowDown' ? 1 : -1;
  const rowOf = (c) => `${c.closest('.record').dataset.record}:${c.style.gridRow}`;
  const row = rowOf(cell);
  let i = at + step;
  while (all[i] && rowOf(all[i]) === row) i += step;
  if (!all[i]) return null;
  const targetRow = rowOf(all[i]);
  const inRow = [];
  for (let j = i; all[j] && rowOf(all[j]) === targetRow; j += step) inRow.push(all[j]);
  return inRow.find((c) => c.style.gridColumn === cell.style.gridColumn) ?? inRow[step > 0 ? 0 : inRow.length - 1];
}

/// Renders `dump` into `container`, texts in the editor's `encoding`;
/// returns a Map from each key to the value elements under it. `onPick(keys)`
/// is called when a value is clicked. When the layout is that of the last
/// dump shown, only the texts that changed are replaced.
export function renderRecords(container, dump, encoding, onPick) {
  const layout = layoutOf(dump, encoding);
  const texts = textsOf(dump, encoding);
  const shown = container.shownRecords;
  if (shown?.layout === layout) {
    shown.nodes.forEach((node, i) => {
      if (node.textContent !== texts[i]) node.textContent = texts[i];
    });
    return shown.cells;
  }

  const nodes = [];
  const changing = (tag, className) => {
    const node = element(tag, className, texts[nodes.length]);
    nodes.push(node);
    return node;
  };
  const cells = new Map();
  const gears = dump.gears;
  const valueColumns = Math.max(1, 2 * gears - 1);
  const sections = [element('p', 'records-summary', `${dump.file}: ${gears} gears, ${dump.records.length} records`)];

  for (const record of dump.records) {
    const box = element('section', 'record');
    box.dataset.record = record.record;
    box.append(element('h3', null, `record ${record.record} · ${record.title}`));
    sections.push(box);
    if (!record.written) {
      box.classList.add('not-written');
      box.append(changing('p', 'note'));
      continue;
    }
    const table = element('div', 'fields');
    table.style.gridTemplateColumns = `max-content repeat(${valueColumns}, minmax(4.5em, max-content))`;
    const fields = Object.entries(record.fields ?? {});
    const hasList = fields.some(([, v]) => Array.isArray(v) && v.length > 0);
    const extentOf = (name) => record.extents?.[name];
    const hasPairs = fields.some(([name, v]) => extentOf(name) === 'per pair' && v.length > 0);
    let row = 1;
    if (hasList) headerRow(table, gears, row++, 'gear');
    if (hasPairs) headerRow(table, gears, row++, 'pair');

    for (const [name, value] of fields) {
      const label = element('span', 'field-name', name);
      label.style.gridRow = String(row);
      table.append(label);
      const entries = Array.isArray(value) ? value : [value];
      const perPair = extentOf(name) === 'per pair';
      entries.forEach((entry, position) => {
        const cell = element('span', 'value');
        cell.append(changing('span'));
        if (degreesOf(record, name, position) !== undefined) cell.append(changing('span', 'degrees'));
        const keys = [keyOf(record, name, Array.isArray(value) ? position : -1)];
        cell.dataset.keys = keys.join(' ');
        cell.tabIndex = -1;
        if (!Array.isArray(value)) {
          // A scalar may be wide (a text, an angle in degrees): it spans the row.
          cell.style.gridColumn = `2 / span ${valueColumns}`;
          cell.classList.add('scalar');
        } else {
          cell.style.gridColumn = String(1 + (perPair ? 2 * position + 2 : 2 * position + 1));
        }
        cell.style.gridRow = String(row);
        for (const key of keys) {
          if (!cells.has(key)) cells.set(key, []);
          cells.get(key).push(cell);
        }
        table.append(cell);
      });
      ++row;
    }
    const scroller = element('div', 'fields-scroll');
    scroller.append(table);
    box.append(scroller);
    if (record.nonzero_fill) box.append(changing('p', 'note'));
  }
  container.shownRecords = { layout, nodes, cells };
  container.replaceChildren(...sections);
  // The panel is one stop of the Tab key; the arrows move between values.
  const first = container.querySelector('.value');
  if (first) first.tabIndex = 0;
  container.onclick = (event) => {
    const cell = event.target.closest('.value');
    if (cell) onPick(cell.dataset.keys.split(' '), cell);
  };
  container.onkeydown = (event) => {
    const cell = event.target.closest('.value');
    if (!cell) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onPick(cell.dataset.keys.split(' '), cell);
      return;
    }
    const next = neighbour(container, cell, event.key);
    if (next) {
      event.preventDefault();
      cell.tabIndex = -1;
      next.tabIndex = 0;
      next.focus();
    }
  };
  return cells;
}
