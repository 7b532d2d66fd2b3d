// The library screen: list and detail (browse.js), dialogs, the generation box, the Fantasyland
// tab, and the practice drill, which its own script (practice-trainer.js) adds through
// window.LibraryScreen.
import { h, fill } from "../common/h.js";
import { readDisplay } from "../common/display.js";
import { pageStore } from "../common/store.js";
import { api } from "./api.js";
import {
  drawHeader, drawList, drawMain, listUrl, loadList, methodParts, openSolution, searchSoon, setTab, showMainMessage, showSolution,
  showStart, summaryLine, trainerLink,
} from "./browse.js";
import { applyDisplay, openDisplay, openLoadDatabase, openNewDatabase } from "./dialogs.js";
import { generation, openGenerate } from "./generation.js";
import { keepScreen, keptScreen, restoreLibrary } from "./keep.js";
import { invoke } from "../common/bridge.js";
import { exportFileName, solutionsCsv } from "../common/export.js";
import { $, DISPLAY_DEFAULTS, DISPLAY_KEY, HAND_TYPES, S, screen, seq, summaryMode } from "./state.js";
import { enc, errorText } from "./text.js";
import { installLibraryKeys } from "./keys.js";

// The solutions list as shown (section, search, hand type) into a CSV file.
function exportSolutions() {
  const name = (S.summary && typeof S.summary.databaseName === "string" ? S.summary.databaseName.replace(/\.sqlite$/, "") : "library") + "-" + S.scenario;
  return invoke("export_file", { fileName: exportFileName("solutions", name, "csv"), content: solutionsCsv(S.solutions) }).then(
    (r) => { if (r && r.saved) $("summaryLine").textContent = "Exported " + r.fileName + "."; },
    (e) => { $("summaryLine").textContent = "Not exported: " + errorText(e); });
}

// The kept tab and solution, once the library they belong to is open; a library that is gone
// is said in the main area instead.
function restoreView(kept, note) {
  if (note) {
    showMainMessage("Library not found", "", note);
    return;
  }
  if (kept.tab !== "blind") setTab(kept.tab);
  if (kept.selected !== null && (kept.tab === "blind" || kept.tab === "after")) openSolution(kept.selected);
}

// What the drill's script and the page tests use.
Object.assign(screen, { S, showSolution, drawMain, methodParts, trainerLink, openSolution, generation });
Object.defineProperty(window, "LibraryScreen", { value: screen, enumerable: false, configurable: false, writable: false });

function start() {
  fill($("handType"), h("option", { value: "" }, "All hand types"), HAND_TYPES.map((t) => h("option", { value: t }, t)));
  applyDisplay();
  S.display = readDisplay(pageStore().getSync(DISPLAY_KEY), DISPLAY_DEFAULTS);
  applyDisplay();

  $("search").addEventListener("input", searchSoon);
  $("handType").addEventListener("change", () => loadList());
  for (const b of $("tabs").querySelectorAll(".tab")) b.addEventListener("click", () => setTab(b.dataset.tab));
  $("btnNew").addEventListener("click", openNewDatabase);
  $("btnLoad").addEventListener("click", openLoadDatabase);
  $("btnGenerate").addEventListener("click", openGenerate);
  $("btnDisplay").addEventListener("click", openDisplay);
  $("btnPractice").addEventListener("click", () => { if (screen.practice) screen.practice.start(); });
  $("btnRandom").addEventListener("click", () => { location.href = "trainer.html?random=1&mode=" + enc(summaryMode() || "upj27"); });

  $("btnExport").addEventListener("click", exportSolutions);
  installLibraryKeys();

  showStart();
  $("summaryLine").textContent = summaryLine();
  const kept = keptScreen();
  let note = "";
  const mine = ++seq.list;
  // The summary and the list of the library that is open; when that is not the library the
  // screen had last (a new start of the program opens the default one), that one is loaded and
  // both are read again.
  Promise.all([api("/api/summary"), api(listUrl())])
    .then(([summary, items]) => restoreLibrary(summary, kept && kept.library).then((r) => {
      note = r.note;
      return r.changed ? Promise.all([api("/api/summary"), api(listUrl())]) : [summary, items];
    }))
    .then(
      ([summary, items]) => {
        S.summary = summary;
        drawHeader();
        if (mine === seq.list) {
          S.solutions = Array.isArray(items) ? items : [];
          drawList();
        }
        if (kept) restoreView(kept, note);
      },
      (e) => {
        showMainMessage("Library unavailable", errorText(e));
      }
    );
  generation.start();
  window.addEventListener("pagehide", keepScreen);
}
document.addEventListener("DOMContentLoaded", start);
