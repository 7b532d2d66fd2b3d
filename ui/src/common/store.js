// The pages' one store: local storage when it works, else memory for this page view. Every
// value is also kept in memory, so a write the browser refuses (storage full, storage turned
// off after the page opened) reads back while the page is open. Failures never surface:
// writes answer whether the value reached local storage (true in memory-only mode).
const PROBE = "__ofc_probe__";

export function makeStore(openLocal) {
  let local = null;
  try {
    const ls = openLocal();
    ls.setItem(PROBE, "1");
    ls.removeItem(PROBE);
    local = ls;
  } catch (e) {
    local = null;
  }
  const memory = new Map();
  const kind = local ? "browser" : "memory";
  // What this page wrote last comes first: it is newer than anything local storage holds.
  function getSync(key) {
    if (memory.has(key)) return memory.get(key);
    try {
      return local ? local.getItem(key) : null;
    } catch (e) {
      return null;
    }
  }
  function setSync(key, value) {
    memory.set(key, String(value));
    if (!local) return true;
    try {
      local.setItem(key, String(value));
      return true;
    } catch (e) {
      return false;
    }
  }
  function delSync(key) {
    memory.delete(key);
    if (!local) return true;
    try {
      local.removeItem(key);
      return true;
    } catch (e) {
      return false;
    }
  }
  return {
    kind,
    persistent: kind !== "memory",
    getSync,
    setSync,
    delSync,
    // The same, answered on a later turn, for code written against an asynchronous store.
    get: (key) => Promise.resolve().then(() => getSync(key)),
    set: (key, value) => Promise.resolve().then(() => setSync(key, value)),
    del: (key) => Promise.resolve().then(() => delSync(key)),
  };
}

let shared = null;
// The page's store, opened on first use.
export function pageStore() {
  if (!shared) shared = makeStore(() => window.localStorage);
  return shared;
}
