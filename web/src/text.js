// TOV.SQN is bytes; the editor holds a string. A file that is valid UTF-8
// is shown as UTF-8, anything else as Latin-1 (one character per byte), so
// that any file, binary bytes included, goes back to the converter exactly
// as it was read. Columns of the check count bytes from 1.

const utf8Decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const utf8Encoder = new TextEncoder();

/// Decodes file bytes: {text, encoding: 'utf-8' | 'latin1'}; as Latin-1
/// when told so, or when they are not UTF-8.
export function decodeBytes(bytes, encoding) {
  try {
    if (encoding === 'latin1') throw new Error('Latin-1');
    return { text: utf8Decoder.decode(bytes), encoding: 'utf-8' };
  } catch {
    let text = '';
    const chunk = 0x8000;
    for (let i = 0; i < bytes.length; i += chunk) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
    }
    return { text, encoding: 'latin1' };
  }
}

/// The bytes of the editor text. In Latin-1 mode a character above U+00FF
/// (typed after the file was opened) is written as UTF-8.
export function encodeText(text, encoding) {
  if (encoding !== 'latin1') return utf8Encoder.encode(text);
  const out = new Uint8Array(text.length * 3);
  let n = 0;
  for (let i = 0; i < text.length; ++i) {
    const code = text.charCodeAt(i);
    if (code <= 0xff) {
      out[n++] = code;
    } else {
      const end = code >= 0xd800 && code <= 0xdbff ? i + 2 : i + 1;
      n += utf8Encoder.encodeInto(text.slice(i, end), out.subarray(n)).written;
      i = end - 1;
    }
  }
  return out.slice(0, n);
}

function byteLength(codePoint, encoding) {
  if (encoding === 'latin1' && codePoint <= 0xff) return 1;
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  return codePoint < 0x10000 ? 3 : 4;
}

/// The string offset within `lineText` where byte `byteOffset` (from 0) of
/// the line starts; the line's length when it lies beyond the end.
export function charOffsetOfByte(lineText, byteOffset, encoding) {
  if (!/[^\x00-\x7f]/.test(lineText)) return Math.min(byteOffset, lineText.length);
  let bytes = 0;
  let i = 0;
  while (i < lineText.length && bytes < byteOffset) {
    const codePoint = lineText.codePointAt(i);
    bytes += byteLength(codePoint, encoding);
    i += codePoint > 0xffff ? 2 : 1;
  }
  return i;
}
