// A screen's state kept across navigation and restarts: one record per key in the page's store
// (local storage), written as {"version": V, "data": ...}. A record that is missing, of another
// version or unreadable, or whose data the screen does not accept, reads as none without a word;
// a write that the storage refuses (full, turned off) costs only the restore, never the screen.
//
//   const kept = keptState(pageStore(), "corvane:solver:kept", 1);
//   const data = kept.read((d) => (isShapeOk(d) ? d : null));   // null when nothing usable
//   kept.write(data);                                            // true when it reached storage
export function keptState(store, key, version) {
  function read(accept = (data) => data) {
    try {
      const text = store.getSync(key);
      if (typeof text !== "string") return null;
      const record = JSON.parse(text);
      if (!record || typeof record !== "object" || record.version !== version || !("data" in record)) return null;
      const data = accept(record.data);
      return data === undefined ? null : data;
    } catch (e) {
      return null;
    }
  }
  function write(data) {
    try {
      return store.setSync(key, JSON.stringify({ version, data })) === true;
    } catch (e) {
      return false;
    }
  }
  function clear() {
    try {
      store.delSync(key);
    } catch (e) {
      // nothing kept is nothing lost
    }
  }
  return { key, version, read, write, clear };
}
