// The texts the workbench keeps, in IndexedDB (no size limit but the
// browser's quota): one saved text per tab, so that two tabs never overwrite
// each other, and a short history of texts that a load replaced. The page
// reads; the worker writes, so that saving a large text costs the page
// nothing. A record is {id, kind: 'tab' | 'replaced', bytes, encoding,
// savedAt, label}.

const databaseName = 'tovconv-workbench';
const storeName = 'texts';
/// Replaced texts kept, and tabs whose texts are kept.
export const historyLength = 12;
const tabsKept = 12;

let opened = null;

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

export function database() {
  opened ??= new Promise((resolve, reject) => {
    const req = indexedDB.open(databaseName, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(storeName, { keyPath: 'id' });
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  opened.catch(() => (opened = null));
  return opened;
}

async function transaction(mode, body) {
  const db = await database();
  const tx = db.transaction(storeName, mode);
  const result = body(tx.objectStore(storeName));
  await new Promise((resolve, reject) => {
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error('the save was aborted'));
  });
  return result;
}

export async function allTexts() {
  return transaction('readonly', (store) => request(store.getAll()));
}

export async function getText(id) {
  return transaction('readonly', (store) => request(store.get(id)));
}

/// Saves the text of tab `tab` in the opened `db`: the write is issued
/// before this returns (so that a run started next cannot hold it up); the
/// promise settles when it is done. The texts of the oldest tabs beyond
/// the ones kept then go.
export function saveTab(db, tab, { bytes, encoding, label }) {
  const tx = db.transaction(storeName, 'readwrite');
  tx.objectStore(storeName).put({ id: `tab:${tab}`, kind: 'tab', bytes, encoding, label, savedAt: Date.now() });
  const done = new Promise((resolve, reject) => {
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error('the save was aborted'));
  });
  return done.then(async () => {
    const stale = (await allTexts())
      .filter((t) => t.kind === 'tab')
      .sort((a, b) => b.savedAt - a.savedAt)
      .slice(tabsKept);
    if (stale.length) await transaction('readwrite', (store) => stale.forEach((t) => store.delete(t.id)));
  });
}

/// Keeps a text that a load replaced; the oldest beyond the history's
/// length go.
export async function keepReplaced({ bytes, encoding, label }) {
  const all = await allTexts();
  const old = all
    .filter((t) => t.kind === 'replaced')
    .sort((a, b) => b.savedAt - a.savedAt)
    .slice(historyLength - 1);
  const savedAt = Date.now();
  await transaction('readwrite', (store) => {
    store.put({ id: `replaced:${savedAt}:${Math.random().toString(36).slice(2)}`, kind: 'replaced', bytes, encoding, label, savedAt });
    for (const t of old) store.delete(t.id);
  });
}

export async function forget(id) {
  await transaction('readwrite', (store) => store.delete(id));
}
