// The drawing of the Teeth panel, inline in a shadow root of its own so that
// its style sheet stays its own and a click can name the gear (its gears are
// groups with data-gear). An edit changes a few of its elements, so the
// drawing shown is changed, not replaced: it keeps its style sheet and most
// of its elements, and with them most of their style and layout.
//
// The drawing's text has one element per line, or a few closed on the same
// line, or the tags that open and close a group. Where a new text has the
// same lines but for some with the same tags, only those lines are read and
// written into the drawing shown; otherwise the whole text is read by the
// HTML parser (quicker than the XML one) and only what differs is written.

const clickable = '[data-gear] { cursor: pointer; } [data-gear] .frame { pointer-events: all; }';
const tagPattern = /<(\/?)([A-Za-z][\w:.-]*)[^>]*?(\/?)>/g;

/// Shows the SVG `text` in `host`; returns false when the text holds no
/// drawing.
export function showDrawing(host, text) {
  const root = host.shadowRoot ?? host.attachShadow({ mode: 'open' });
  const lines = text.split('\n');
  if (root.drawing && patchLines(root.drawing, lines)) {
    root.drawing.lines = lines;
    return true;
  }
  const svg = parse(text)?.querySelector('svg');
  if (!svg) return false;
  svg.removeAttribute('width');
  svg.removeAttribute('height');
  svg.style.cssText = 'display: block; width: 100%; height: auto;';
  const shown = root.querySelector('svg');
  if (shown) {
    patch(shown, svg);
  } else {
    const style = document.createElement('style');
    style.textContent = clickable;
    root.replaceChildren(style, svg);
  }
  root.drawing = { lines, elements: elementsOfLines(lines, root.querySelector('svg')) };
  return true;
}

function parse(markup) {
  const template = document.createElement('template');
  template.innerHTML = markup;
  return template.content;
}

// The tags of a line: [{closing, name, selfClosing}].
function tagsOf(line) {
  return [...line.matchAll(tagPattern)].map(([, closing, name, selfClosing]) => ({ closing: Boolean(closing), name, selfClosing: Boolean(selfClosing) }));
}

// Whether every element a line opens is closed on it, and it closes no other.
function closedOnItself(tags) {
  let depth = 0;
  for (const { closing, selfClosing } of tags) {
    if (closing && --depth < 0) return false;
    if (!closing && !selfClosing) ++depth;
  }
  return depth === 0;
}

// For each line, the elements whose tags open on it and, where it holds
// whole elements, those at its top; null when the elements shown do not
// follow the text's tags.
function elementsOfLines(lines, svg) {
  const walker = document.createTreeWalker(svg, NodeFilter.SHOW_ELEMENT);
  let first = true;
  const nextElement = () => (first ? ((first = false), svg) : walker.nextNode());
  const byLine = [];
  for (const line of lines) {
    const tags = tagsOf(line);
    const opened = [];
    const top = [];
    let depth = 0;
    for (const { closing, name, selfClosing } of tags) {
      if (closing) {
        --depth;
        continue;
      }
      const element = nextElement();
      if (!element || element.localName.toLowerCase() !== name.toLowerCase()) return null;
      opened.push(element);
      if (depth === 0) top.push(element);
      if (!selfClosing) ++depth;
    }
    byLine.push({ opened, top: tags.length && closedOnItself(tags) ? top : null });
  }
  return nextElement() ? null : byLine;
}

const onlyTags = (line) => line.replace(tagPattern, '').trim() === '';

// Writes the lines that changed into the drawing shown, when each has the
// tags of the line it replaces: a line of whole elements as they are, a line
// of tags alone (that opens or closes a group) by the attributes of what it
// opens. False when the new text differs otherwise.
function patchLines(drawing, lines) {
  const { lines: old, elements } = drawing;
  if (!elements || old.length !== lines.length) return false;
  const changed = [];
  for (let i = 0; i < lines.length; ++i) {
    if (old[i] === lines[i]) continue;
    const tags = tagsOf(lines[i]);
    const oldTags = tagsOf(old[i]);
    const sameTags = tags.length === oldTags.length && tags.every((t, j) => t.name === oldTags[j].name && t.closing === oldTags[j].closing && t.selfClosing === oldTags[j].selfClosing);
    if (!sameTags || !(elements[i].top || (onlyTags(lines[i]) && onlyTags(old[i])))) return false;
    changed.push(i);
  }
  for (const i of changed) {
    const fresh = parse(`<svg>${lines[i]}</svg>`).firstElementChild;
    const { top, opened } = elements[i];
    if (top) {
      if (fresh.children.length !== top.length) return false;
      top.forEach((element, j) => patch(element, fresh.children[j]));
    } else {
      const freshOpened = fresh.querySelectorAll('*');
      if (freshOpened.length !== opened.length) return false;
      opened.forEach((element, j) => patchAttributes(element, freshOpened[j]));
    }
  }
  return true;
}

function sameKind(a, b) {
  return a.nodeType === b.nodeType && a.nodeName === b.nodeName && a.namespaceURI === b.namespaceURI;
}

function patchAttributes(shown, next) {
  for (const { name, value } of next.attributes) {
    if (shown.getAttribute(name) !== value) shown.setAttribute(name, value);
  }
  if (shown.attributes.length !== next.attributes.length) {
    for (const { name } of [...shown.attributes]) if (!next.hasAttribute(name)) shown.removeAttribute(name);
  }
}

// Makes `shown` hold what `next` holds, touching only what differs.
function patch(shown, next) {
  if (shown.nodeType !== Node.ELEMENT_NODE) {
    if (shown.nodeValue !== next.nodeValue) shown.nodeValue = next.nodeValue;
    return;
  }
  patchAttributes(shown, next);
  let old = shown.firstChild;
  let fresh = next.firstChild;
  while (old && fresh) {
    const oldNext = old.nextSibling;
    const freshNext = fresh.nextSibling;
    if (sameKind(old, fresh)) patch(old, fresh);
    else shown.replaceChild(fresh, old);
    old = oldNext;
    fresh = freshNext;
  }
  while (old) {
    const oldNext = old.nextSibling;
    old.remove();
    old = oldNext;
  }
  while (fresh) {
    const freshNext = fresh.nextSibling;
    shown.append(fresh);
    fresh = freshNext;
  }
}
