// The pages' one store: local storage when it works, else memory for this page view. A write
// local storage refuses (storage full, storage turned off after the page opened) is kept in
// memory, so it still reads back while the page is open; everything local storage holds is read
// from it, including what another page view wrote there. Failures never surface: writes answer
// whether the value reached local storage (true in memory-only mode).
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
  // Memory holds a key only while local storage refused its last write.
  function getSync(key) {
    if (memory.has(key)) return memory.get(key);
    try {
      return local ? local.getItem(key) : null;
    } catch (e) {
      return null;
    }
  }
  function setSync(key, value) {
    if (local) {
      try {
        local.setItem(key, String(value));
        memory.delete(key);
        return true;
      } catch (e) {
        // kept in memory below
      }
    }
    memory.set(key, String(value));
    return !local;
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
