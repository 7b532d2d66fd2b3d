// The library screen as it was left: the open tab, the solution on show and the active library,
// kept in local storage. The library comes back through the load route; a library whose file is
// gone is said so, and the default library stays open.
import { keptState } from "../common/kept.js";
import { pageStore } from "../common/store.js";
import { api } from "./api.js";
import { S } from "./state.js";

export const KEPT_KEY = "corvane:kept:library";
const kept = keptState(pageStore(), KEPT_KEY, 1);
const TABS = ["blind", "after", "fantasyland", "positions"];

function bareName(file) { return typeof file === "string" ? file.replace(/\.sqlite$/, "") : null; }

function accept(d) {
  if (!d || typeof d !== "object") return null;
  return {
    tab: TABS.indexOf(d.tab) >= 0 ? d.tab : "blind",
    selected: Number.isInteger(d.selected) ? d.selected : null,
    library: typeof d.library === "string" && d.library !== "" ? d.library : null,
  };
}

export function keepScreen() {
  return kept.write({
    tab: S.scenario,
    selected: S.selected && Number.isInteger(S.selected.id) && !S.practice ? S.selected.id : null,
    library: S.summary ? bareName(S.summary.databaseName) : null,
  });
}

export function keptScreen() { return kept.read(accept); }

// Makes the kept library active again when another one is: resolves with a note for the user
// when it could not ("" when nothing needed saying), and whether the library changed.
export function restoreLibrary(summary, want) {
  const now = bareName(summary && summary.databaseName);
  if (!want || want === now) return Promise.resolve({ changed: false, note: "" });
  return api("/api/databases/load", "POST", { name: want }).then(
    () => ({ changed: true, note: "" }),
    () => ({ changed: false, note: "The library " + want + " is gone; " + (now || "the default library") + " is open." }));
}
