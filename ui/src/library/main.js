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
import { $, DISPLAY_DEFAULTS, DISPLAY_KEY, HAND_TYPES, S, screen, seq, summaryMode } from "./state.js";
import { enc, errorText } from "./text.js";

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

  showStart();
  $("summaryLine").textContent = summaryLine();
  const mine = ++seq.list;
  Promise.all([api("/api/summary"), api(listUrl())]).then(
    ([summary, items]) => {
      S.summary = summary;
      drawHeader();
      if (mine === seq.list) {
        S.solutions = Array.isArray(items) ? items : [];
        drawList();
      }
    },
    (e) => {
      showMainMessage("Library unavailable", errorText(e));
    }
  );
  generation.start();
}
document.addEventListener("DOMContentLoaded", start);
