// The solver screen: Board Setup, Candidates, Trainer, Stats and Variance over one frame. Each
// tab's module registers its view and its handlers when it loads (so the tabs come first, in
// their order: the Board Setup's keyboard handlers run before the Trainer's); this one starts
// the screen.
import "./board/view.js";
import "./candidates/view.js";
import "./trainer/view.js";
import { keepFocusInSight } from "../common/focus-view.js";
import "./stats/view.js";
import "./variance/view.js";
import "./variance/charts.js";
import { listen } from "../common/bridge.js";
import { clearBoard, moveLabel, runRollout, setOpponentFantasyland, setStreet, stopRollout, validate, writeSlot } from "./board/board.js";
import { cardEl, cardTxt, mk } from "./core/cards.js";
import { MODE_INFO, THREADS_KEY } from "./core/constants.js";
import { AFTER_RENDER, RESET_HOOKS, metrics } from "./core/hooks.js";
import { Store, board, frame, loadWorkedExample, rollout, table } from "./core/records.js";
import { render, renderNow } from "./core/render.js";
import { applyDisplay, loadDisplay, setDisplay } from "./frame/display.js";
import { setTab } from "./frame/frame.js";
import { applyMode, setPlayerCount, setThreadCount } from "./frame/table-changes.js";
import { baselineSettingsSnapshot, chainValueUI, recommendedFLFor, sameBaselineSettings, tableSettings } from "./frame/table-settings.js";
import { keepScreen, restoreScreen } from "./saved/kept-screen.js";
import { applyPosition, positionFromUrl } from "./saved/positions.js";
import { studyFromUrl } from "./saved/study-position.js";
import { rebuildVarianceProjection, records, runStats } from "./stats/baseline.js";
import { flv } from "./stats/fl-value.js";
import { outsInput } from "./stats/outs.js";
import { loadFlExact, loadTrainerOpponents, trainerBootstrapFromUrl, trainerCloseHand, trainerConfirm, trainerLoadRandomLibrarySolution, trainerNewFLHand, trainerNewHand } from "./trainer/hands.js";
import { trainerReplayCurrent, trainerSkipCurrent } from "./trainer/replay.js";
import { oppInitialSeed, practice, trainerAssign } from "./trainer/rules.js";
import { session, sessionLoad, sessionStats } from "./trainer/session.js";
import { MainE } from "./work/accumulators.js";
import { ensureWorkerCount, handleWorkerMsg, initialThreadCount, pool, rolloutWorkers, threadLimits } from "./work/pool.js";
import { cancelSolve, mergeRaw, onSolverProgress, stopSolve, submitSolve, summarizeRaw, workerJobsRunning } from "./work/queue.js";

// A click anywhere else disarms the clear button and closes the format menu.
document.addEventListener("click", function (e) {
  let changed = false;
  const t = e.target instanceof Element ? e.target : null;
  if (board.confirmClear && !(t && t.closest('[data-role="clear"]'))) { board.confirmClear = false; changed = true; }
  if (frame.modeMenuOpen && !(t && t.closest('[data-role="mode-menu"], [data-role="mode-button"]'))) { frame.modeMenuOpen = false; changed = true; }
  if (changed) render();
}, true);

// The screen comes back as it was left (its position, settings and last finished run); the
// first visit opens on the worked example.
const restored = restoreScreen();
MainE.setMode(MODE_INFO[table.mode]);
if (!restored) loadWorkedExample();
window.addEventListener("pagehide", keepScreen);
// What is drawn is also kept a second after it changes, at most once a second (renders come by
// the frame while a tab streams), so a crash loses no more than that.
let keepTimer = 0;
AFTER_RENDER.push(function () {
  if (keepTimer || rollout.run.status === "streaming") return;
  keepTimer = setTimeout(function () { keepTimer = 0; keepScreen(); }, 1000);
});
// Read at once: the pool starts with the stored count.
ensureWorkerCount(initialThreadCount(Store.getSync(THREADS_KEY), navigator.hardwareConcurrency));
loadFlExact();
loadTrainerOpponents();
listen("solver-progress", onSolverProgress);
applyDisplay();
keepFocusInSight();
sessionLoad();
loadDisplay();

// The automation handle, window.OFC: what the page tests and benchmarks (ui/tests/e2e and
// ui/tests/bench, which run in the real window) need to set the screen up and read it back, and
// no more. The screen's pure rules (seeds, decks, grades, the session list, typed placements,
// the position line) are tested through their own modules in node (ui/tests/unit), not here.
// The names are the handle's own: a module renamed or moved changes only this table.
//
//   reading and drawing    state (below), metrics (renders, events, the longest render),
//                          render(), renderNow(), hooks.reset (the format and table-size hooks)
//   cards and rules        mk("As") and cardTxt(code) (card codes and texts), cardEl(code) (a card's
//                          face), MainE (the generator, the shuffle, the accumulators, the format's
//                          rules in use), Store (the page's store)
//   frame and table        setTab, applyMode, setPlayerCount, setDisplay, setThreadCount;
//                          tableSettings, chainValueUI, recommendedFLFor, baselineSettingsSnapshot,
//                          sameBaselineSettings (what a run is sent and measured under)
//   workers and queue      threadLimits, initialThreadCount, pool, rolloutWorkers; submitSolve,
//                          cancelSolve, stopSolve, workerJobsRunning, handleWorkerMsg, mergeRaw,
//                          summarizeRaw
//   Board Setup            loadWorkedExample, writeSlot, setStreet, setOpponentFantasyland,
//                          clearBoard, validate, moveLabel, runRollout, stopRollout
//   kept and saved work    keepScreen (keep now), applyPosition (open a saved position)
//   Stats and Variance     runStats(hands), rebuildVarianceProjection()
//   Trainer                trainerNewHand, trainerNewFLHand, trainerAssign, trainerConfirm,
//                          trainerSkipCurrent, trainerReplayCurrent, trainerCloseHand,
//                          trainerLoadRandomLibrarySolution, oppInitialSeed; sessionStats(hands)
//                          (the session panel's figures)
//
// `state` reads and writes each record where it lives: the frame's, the table's and the Board
// Setup's fields by their own names (state.tab, state.mode, state.street, ...), and each tab's
// record under the tab's name: run and expanded (the Board Setup's rollout), trainer,
// trainerExpanded and flExact (the trainer's hand), session, stats, variance and baselineHands,
// flv (the Fantasyland value), outs.
const TAB_RECORDS = {
  run: { get: function () { return rollout.run; } },
  expanded: { get: function () { return rollout.expanded; }, set: function (v) { rollout.expanded = v; } },
  trainer: { get: function () { return practice.hand; } },
  trainerExpanded: { get: function () { return practice.expanded; }, set: function (v) { practice.expanded = v; } },
  flExact: { get: function () { return practice.flExact; }, set: function (v) { practice.flExact = v; } },
  session: { get: function () { return session; } },
  stats: { get: function () { return records.stats; } },
  variance: { get: function () { return records.variance; } },
  baselineHands: { get: function () { return records.baselineHands; }, set: function (v) { records.baselineHands = v; } },
  flv: { get: function () { return flv.rec; } },
  outs: { get: function () { return outsInput; } },
};
function recordOf(key) {
  const slices = [frame, table, board];
  for (let i = 0; i < slices.length; i++) if (Object.prototype.hasOwnProperty.call(slices[i], key)) return slices[i];
  return null;
}
const stateView = new Proxy({}, {
  get: function (_, key) {
    if (TAB_RECORDS[key]) return TAB_RECORDS[key].get();
    const r = recordOf(key);
    return r ? r[key] : undefined;
  },
  set: function (_, key, value) {
    if (TAB_RECORDS[key] && TAB_RECORDS[key].set) { TAB_RECORDS[key].set(value); return true; }
    const r = recordOf(key);
    if (!r) return false;
    r[key] = value;
    return true;
  },
});

window.OFC = {
  state: stateView, metrics: metrics, render: render, renderNow: renderNow, hooks: { reset: RESET_HOOKS },
  mk: mk, cardTxt: cardTxt, cardEl: cardEl, MainE: MainE, Store: Store,
  setTab: setTab, applyMode: applyMode, setPlayerCount: setPlayerCount, setDisplay: setDisplay, setThreadCount: setThreadCount,
  tableSettings: tableSettings, chainValueUI: chainValueUI, recommendedFLFor: recommendedFLFor,
  baselineSettingsSnapshot: baselineSettingsSnapshot, sameBaselineSettings: sameBaselineSettings,
  threadLimits: threadLimits, initialThreadCount: initialThreadCount, pool: pool, rolloutWorkers: rolloutWorkers,
  submitSolve: submitSolve, cancelSolve: cancelSolve, stopSolve: stopSolve, workerJobsRunning: workerJobsRunning,
  handleWorkerMsg: handleWorkerMsg, mergeRaw: mergeRaw, summarizeRaw: summarizeRaw,
  loadWorkedExample: loadWorkedExample, writeSlot: writeSlot, setStreet: setStreet, setOpponentFantasyland: setOpponentFantasyland,
  clearBoard: clearBoard, validate: validate, moveLabel: moveLabel, runRollout: runRollout, stopRollout: stopRollout,
  keepScreen: keepScreen, applyPosition: applyPosition,
  runStats: runStats, rebuildVarianceProjection: rebuildVarianceProjection,
  trainerNewHand: trainerNewHand, trainerNewFLHand: trainerNewFLHand, trainerAssign: trainerAssign, trainerConfirm: trainerConfirm,
  trainerSkipCurrent: trainerSkipCurrent, trainerReplayCurrent: trainerReplayCurrent, trainerCloseHand: trainerCloseHand,
  trainerLoadRandomLibrarySolution: trainerLoadRandomLibrarySolution, oppInitialSeed: oppInitialSeed, sessionStats: sessionStats,
};
renderNow();
trainerBootstrapFromUrl();
positionFromUrl();
studyFromUrl();
