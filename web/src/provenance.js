// Naming values: one key for a value of a record, whether it is met in the
// check's provenance ({record, name, index}) or in a record of the dump (by
// the name the module gives each value of its fields), and the words that
// describe it.

/// The key of a value: record, name and indices from 1.
export function valueKey(record, name, index) {
  return `${record}|${name}|${index.join(',')}`;
}

/// "gear 2", "pair 1 (gears 1 and 2)" or "" for a value of the check, given
/// the extent of its list as the dump gives it ("single", "per gear" or
/// "per pair").
export function placeOf(value, extent) {
  const index = value.index ?? [];
  if (index.length === 0) return '';
  if (index.length === 1) {
    const i = index[0];
    if (extent === 'per gear') return `gear ${i}`;
    if (extent === 'per pair') return `pair ${i} (gears ${i} and ${i + 1})`;
    return `entry ${i}`;
  }
  const pair = Math.min(...index);
  return `(${index.join(',')}) of pair ${pair} (gears ${pair} and ${pair + 1})`;
}

/// The place of placeOf in short, for a hint in the text: "g2", "p1",
/// "(3,2)" or "".
export function shortPlaceOf(value, extent) {
  const index = value.index ?? [];
  if (index.length === 0) return '';
  if (index.length > 1) return `(${index.join(',')})`;
  if (extent === 'per gear') return `g${index[0]}`;
  if (extent === 'per pair') return `p${index[0]}`;
  return `${index[0]}`;
}

/// Where a value came from, as lines of text for a tooltip or the
/// selection bar.
export function describeValue(value, place) {
  const lines = [`${value.name}${place ? ' · ' + place : ''}`];
  const where = [`section ${value.section}`];
  if (value.record != null) where.push(`record ${value.record}`);
  if (value.offset != null) where.push(`byte ${value.offset} of TOV.INT (${value.size} bytes, ${value.type})`);
  else where.push('not recorded in TOV.INT');
  lines.push(where.join(' · '));
  if (value.line) {
    const columns = value.end_column > value.column ? `columns ${value.column}-${value.end_column}` : `column ${value.column}`;
    const origin = value.origin === 'repeat' ? 'a repeat' : 'the value';
    lines.push(`${origin} "${value.text}" at line ${value.line}, ${columns}`);
  } else if (value.origin === 'null') {
    lines.push('a null value: keeps what it held before');
  } else if (value.origin === 'unchanged') {
    lines.push('passed over after a slash: keeps what it held before');
  }
  return lines;
}
