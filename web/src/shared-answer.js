// The check's answer in memory that the page shares with its worker (a
// cross-origin isolated page only). After a key the browser runs none of the
// page's tasks until the key's frame has been made, so a message from the
// worker lands a frame later; the key's frame itself reads this memory.
//
// Layout: two Int32 (the run's id, then the length of the answer in bytes)
// and the bytes of the check's JSON text. The id is stored last, so that a
// reader that sees it sees the whole answer. The page sends the next run
// only after this one's result, so nothing is written while it reads.

const headerBytes = 8;
const answerBytes = 4 << 20; // a larger answer comes by message only

/// A new shared memory for the answers, or null where the page may not
/// share memory (not cross-origin isolated).
export function newSharedAnswer() {
  if (typeof SharedArrayBuffer !== 'function' || !globalThis.crossOriginIsolated) return null;
  return sharedAnswer(new SharedArrayBuffer(headerBytes + answerBytes));
}

/// The views of a shared memory made by newSharedAnswer (on the other side).
export function sharedAnswer(buffer) {
  return { buffer, header: new Int32Array(buffer, 0, 2), bytes: new Uint8Array(buffer, headerBytes) };
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/// Writes `text` as the answer of run `id`; false when it does not fit.
export function writeAnswer(shared, id, text) {
  Atomics.store(shared.header, 0, 0);
  // The encoder writes into no view of shared memory either.
  const bytes = encoder.encode(text);
  if (bytes.length > shared.bytes.length) return false;
  shared.bytes.set(bytes);
  Atomics.store(shared.header, 1, bytes.length);
  Atomics.store(shared.header, 0, id);
  return true;
}

/// The answer of run `id`, waited for until performance.now() reaches
/// `until` at most (the page's thread may not block: it polls), or null.
export function readAnswer(shared, id, until) {
  while (Atomics.load(shared.header, 0) !== id) {
    if (performance.now() >= until) return null;
  }
  // The decoder takes no view of shared memory: a copy.
  return decoder.decode(shared.bytes.slice(0, Atomics.load(shared.header, 1)));
}
