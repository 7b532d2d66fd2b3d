// The Taiwanese screen: the header and its tabs, the render loop and the start.
import { h } from "../common/h.js";
import { cardText } from "../common/cards.js";
import { grouped } from "../common/numbers.js";
import { listen } from "../common/bridge.js";
import { mulberry32, shuffleInPlace } from "../common/random.js";
import { randomDeal, setSetting } from "./entry.js";
import { installHelp, typing } from "../common/keyboard.js";
import { keepFocusInSight } from "../common/focus-view.js";
import { keepScreen, restoreScreen } from "./keep.js";
import { methodPage } from "./method-tab.js";
import { fixed3, pct1, pct2, processedText, resultsPage, signed3 } from "./results-tab.js";
import { onProgress, running, runSolve, solve, stopRunning, stopSolve } from "./run.js";
import { settingsPanel } from "./settings.js";
import { barWidth, solverPage, statusText } from "./solver-tab.js";
import {
  DEFAULT_THREADS, MAX_THREADS, applyDisplay, defaultThreads, hand, maxThreads, metrics, screen, settings, view,
} from "./state.js";

function subtitle() {
  return settings.jokerCount ? "Custom two-joker variant \u00b7 two-board 1 / 2 / 4 solver"
    : "Standard rules \u00b7 two-board 1 / 2 / 4 solver";
}
function pillText() {
  return settings.playerCount + "-WAY \u00b7 " + (settings.jokerCount ? "2 JK \u00b7 " : "") + grouped(settings.samples) + " SAMPLES";
}

const TABS = [["solver", "Set Solver"], ["results", "Candidates"], ["method", "Rules & Method"]];

function header() {
  return h("header", { class: "hdr" },
    h("div", { class: "logo" },
      h("div", { class: "logo-tile", "aria-hidden": "true" }, "T"),
      h("div", null, h("div", { class: "logo-name" }, "SENDRIKA"), h("div", { class: "logo-sub" }, subtitle()))),
    h("nav", { class: "tabs" }, TABS.map(([key, label]) =>
      h("button", { class: "tab" + (view.tab === key ? " on" : ""), "data-tab": key, "data-key": "tab-" + key,
        "aria-pressed": view.tab === key ? "true" : "false",
        on: { click: () => { view.tab = key; renderNow(); } } }, label))),
    h("span", { class: "pill", "data-role": "pill" }, pillText()),
    h("button", { class: "gear" + (view.settingsOpen ? " on" : ""), title: "Solver settings", "aria-label": "Solver settings",
      "aria-expanded": view.settingsOpen ? "true" : "false", "data-key": "gear",
      on: { click: () => { view.settingsOpen = !view.settingsOpen; renderNow(); } } }, "\u2699"));
}

// ---- the render loop -------------------------------------------------------------------------
// What the user does and the end of a solve are drawn at once (renderNow), so the next click
// always lands on the new screen and the table follows its reply. Progress, which comes by the
// thousand per second, is drawn at most once per animation frame, in place.
let frame = 0;
function scheduleProgress() {
  if (!frame) frame = requestAnimationFrame(() => { frame = 0; renderProgress(); });
}

function renderProgress() {
  const t0 = performance.now();
  const app = document.getElementById("app");
  const bar = app.querySelector('[data-role="bar"]');
  if (bar) bar.style.width = barWidth();
  const status = app.querySelector('[data-role="status"]');
  if (status) status.textContent = statusText();
  const processed = app.querySelector('[data-role="processed"]');
  if (processed) processed.textContent = processedText();
  metrics.renders += 1;
  metrics.progressRenders += 1;
  metrics.busyMs += performance.now() - t0;
}

function renderNow() {
  // A full render shows the progress too.
  if (frame) { cancelAnimationFrame(frame); frame = 0; }
  const t0 = performance.now();
  const app = document.getElementById("app");
  const inApp = document.activeElement && document.activeElement !== app && app.contains(document.activeElement);
  const focused = inApp ? document.activeElement.getAttribute("data-key") : null;
  const page = view.tab === "results" ? resultsPage() : view.tab === "method" ? methodPage() : solverPage();
  if (view.settingsOpen) app.replaceChildren(header(), page, settingsPanel());
  else app.replaceChildren(header(), page);
  // The focused control has the focus again in the new drawing; when it is gone (the tab it was
  // on is no longer shown), the tab on show takes it, so the keyboard goes on from there.
  if (inApp) {
    const again = focused ? app.querySelector('[data-key="' + focused + '"]') : null;
    const tab = app.querySelector('[data-key="tab-' + view.tab + '"]');
    if (again && !again.disabled) again.focus();
    else if (tab) tab.focus();
  }
  metrics.renders += 1;
  metrics.lastRenderMs = performance.now() - t0;
  metrics.busyMs += metrics.lastRenderMs;
  // Every full render follows a change the user made or a solve's end: the screen is kept as
  // drawn, so navigation and a restart bring it back.
  keepScreen();
}

screen.renderNow = renderNow;
screen.scheduleProgress = scheduleProgress;

// The screen's state as one record, for the page tests and the page benchmark: each field reads
// and writes the slice that keeps it.
function stateView() {
  const fields = {
    tab: view, selected: view, settingsOpen: view,
    playerCount: settings, jokerCount: settings, samples: settings, threads: settings, policy: settings, seed: settings, display: settings,
  };
  const out = {};
  for (const [name, slice] of Object.entries(fields)) {
    Object.defineProperty(out, name, { enumerable: true, get: () => slice[name], set: (v) => { slice[name] = v; } });
  }
  Object.defineProperty(out, "hero", { enumerable: true, get: () => hand.cards, set: (v) => { hand.cards = v; } });
  Object.defineProperty(out, "picker", { enumerable: true, get: () => hand.picker, set: (v) => { hand.picker = v; } });
  Object.defineProperty(out, "run", { enumerable: true, get: () => solve.run, set: (v) => { solve.run = v; } });
  return out;
}

// ---- start -----------------------------------------------------------------------------------
listen("solver-progress", onProgress);
keepFocusInSight();
const help = installHelp("Keyboard shortcuts", [
  [["Ctrl", "Enter"], "Solve all 105 sets, or stop the solve while it runs"],
  [["Enter"], "In the card field: place the typed cards (\"Ah Kd 7c 7s 2h 2d 9c\")"],
  [["T"], "Type your seven cards"],
  [["A", "…", "2"], "On an empty card slot: type a card (\"Ah\") to put it there, the focus going on to the next empty slot"],
  [["Esc"], "Close the solver settings"],
  [["?"], "Show these shortcuts"],
]);
document.addEventListener("keydown", (e) => {
  if (help.isOpen()) return;
  if (e.key === "Escape" && view.settingsOpen) {
    view.settingsOpen = false;
    renderNow();
    const gear = document.querySelector('[data-key="gear"]');
    if (gear) gear.focus();
    return;
  }
  if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    if (running()) stopSolve();
    else if (view.tab === "solver") runSolve();
    return;
  }
  if ((e.key === "t" || e.key === "T") && !typing(e) && !e.ctrlKey && !e.altKey && !e.metaKey && view.tab === "solver") {
    const field = document.querySelector('[data-role="hand-type"]');
    if (field) { e.preventDefault(); field.focus(); }
  }
});
// Nobody will read a solve once the page is left: let the native side stop it.
window.addEventListener("pagehide", () => { stopRunning(); });

// The screen comes back as it was left; the first visit deals a new hand. An old scroll
// position means nothing on either.
if ("scrollRestoration" in history) history.scrollRestoration = "manual";
if (!restoreScreen()) randomDeal();
applyDisplay();
renderNow();

// For the page tests and the page benchmark.
window.Sendrika = {
  state: stateView(),
  metrics,
  token: () => solve.token,
  renderNow,
  run: runSolve,
  stop: stopSolve,
  setSetting,
  maxThreads,
  defaultThreads,
  MAX_THREADS,
  DEFAULT_THREADS,
  mulberry32,
  shuffleInPlace,
  cardText,
  format: { signed3, fixed3, pct1, pct2, grouped },
};
