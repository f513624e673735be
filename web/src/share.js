// A share link holds the text's bytes in the URL's fragment, compressed
// (deflate) and in base64url: "#sqn=<bytes>" ("&latin1" when the text is
// shown one character per byte). The fragment never reaches a server.

async function through(bytes, stream) {
  const response = new Response(new Blob([bytes]).stream().pipeThrough(stream));
  return new Uint8Array(await response.arrayBuffer());
}

function toBase64Url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

/// The fragment for `bytes` in `encoding`.
export async function shareFragment(bytes, encoding) {
  const packed = await through(bytes, new CompressionStream('deflate-raw'));
  return `#sqn=${toBase64Url(packed)}${encoding === 'latin1' ? '&latin1' : ''}`;
}

/// {bytes, encoding} of a fragment made by shareFragment, null for any
/// other fragment; throws for a damaged one.
export async function readShareFragment(hash) {
  const match = /^#sqn=([A-Za-z0-9_-]*)(&latin1)?$/.exec(hash);
  if (!match) return null;
  const bytes = await through(fromBase64Url(match[1]), new DecompressionStream('deflate-raw'));
  return { bytes, encoding: match[2] ? 'latin1' : 'utf-8' };
}
