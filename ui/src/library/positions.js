// The Saved positions tab: the positions the solver screen saved in the active library, each
// opened on the solver screen without solving, exported as JSON, or deleted (in two clicks).
import { h, fill } from "../common/h.js";
import { invoke } from "../common/bridge.js";
import { exportFileName, positionJson } from "../common/export.js";
import { api } from "./api.js";
import { libraryName, seq } from "./state.js";
import { enc, errorText, formatOf } from "./text.js";

export const positions = (function () {
  let root = null;
  let items = null;
  let error = "";
  let note = "";
  let armed = null; // the id whose "Delete" asks for confirmation

  function title(p) { return p.label ? p.label : "Position " + p.id; }

  function exportPosition(id) {
    return api("/api/positions/" + enc(id)).then((p) =>
      invoke("export_file", { fileName: exportFileName("position", p.label || String(p.id), "json"), content: positionJson(p) }))
      .then((r) => { if (r && r.saved) note = "Exported " + r.fileName + "."; draw(); },
        (e) => { note = "Not exported: " + errorText(e); draw(); });
  }
  function remove(id) {
    if (armed !== id) { armed = id; draw(); return Promise.resolve(); }
    armed = null;
    return api("/api/positions/" + enc(id) + "/delete", "POST").then(() => { note = "Deleted."; return load(); },
      (e) => { note = "Not deleted: " + errorText(e); draw(); });
  }

  function item(p) {
    const f = formatOf(p.mode);
    return h("div", { class: "fl-item pos-item", "data-position": String(p.id) },
      h("div", { class: "t" }, title(p)),
      h("div", { class: "c" }, (f ? f.label : String(p.mode)) + " · saved " + String(p.createdAt) + " UTC"),
      h("div", { class: "fl-buttons" },
        h("button", { type: "button", "data-action": "open-position", onclick: () => { location.href = "trainer.html?position=" + enc(p.id); } }, "Open"),
        h("button", { type: "button", "data-action": "export-position", onclick: () => exportPosition(p.id) }, "Export JSON"),
        h("button", { type: "button", class: armed === p.id ? "danger" : "", "data-action": "delete-position", onclick: () => remove(p.id) },
          armed === p.id ? "Confirm delete" : "Delete")));
  }

  function draw() {
    if (!root) return;
    const body = error ? h("div", { class: "err" }, error)
      : items === null ? h("div", { class: "empty-list" }, "Loading saved positions…")
      : items.length === 0 ? h("div", { class: "empty-list" }, "No saved positions in " + libraryName() + ". Save one from the solver's Candidates tab.")
      : items.map(item);
    fill(root, h("div", { class: "positions", "data-role": "positions" },
      h("div", { class: "fl-list-head" }, h("strong", null, "Saved positions"),
        h("span", { class: "fl-status", "data-role": "positions-note" }, note)),
      body));
  }

  function load() {
    const mine = ++seq.positions;
    return api("/api/positions").then((list) => {
      if (mine !== seq.positions) return;
      items = Array.isArray(list) ? list : [];
      error = "";
      draw();
    }, (e) => {
      if (mine !== seq.positions) return;
      items = [];
      error = errorText(e);
      draw();
    });
  }

  function show(main) {
    root = main;
    items = null;
    error = "";
    note = "";
    armed = null;
    draw();
    return load();
  }
  return { show, load };
})();
