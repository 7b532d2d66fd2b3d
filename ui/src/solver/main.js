// The solver screen: Board Setup, Candidates, Trainer, Stats and Variance over one frame. Each
// tab's module registers its view and its handlers when it loads (so the tabs come first, in
// their order: the Board Setup's keyboard handlers run before the Trainer's); this one starts
// the screen.
import "./board/view.js";
import "./candidates/view.js";
import "./trainer/view.js";
import "./stats/view.js";
import "./variance/view.js";
import "./variance/charts.js";
import { listen } from "../common/bridge.js";
import { clearBoard, moveLabel, rankedLines, runRollout, setOpponentFantasyland, setStreet, stopRollout, validate, writeSlot } from "./board/board.js";
import { applyPositionText, currentPosition } from "./board/position-dialog.js";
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
import { applyPosition, exportCandidates, exportLines, positionFromUrl, savePosition } from "./saved/positions.js";
import { rebuildVarianceProjection, records, runStats } from "./stats/baseline.js";
import { flv } from "./stats/fl-value.js";
import { outsInput } from "./stats/outs.js";
import { drillStay, flReady, trainerBootstrapFromUrl, trainerCloseHand, trainerConfirm, trainerLoadRandomLibrarySolution, trainerNewFLHand, trainerNewHand } from "./trainer/hands.js";
import { readPlacement } from "./trainer/keys.js";
import { sessionDrillMistakes, sessionDrillNext, trainerReplayCurrent, trainerSkipCurrent } from "./trainer/replay.js";
import { classifyLoss, findChosenIdx, fmtLoss, gradeFromJob, gradeSeed, oppFantasylandSeed, oppInitialSeed, oppStreetSeed, practice, sortedDealt, trainerAssign, trainerDealPlan, trainerDeck, trainerDiscardOf, trainerHandSeed, trainerLibrarySource, trainerRoomIn, trainerSelectAll, trainerToggleSelect } from "./trainer/rules.js";
import { drillDecision, session, sessionCommitHand, sessionFiltered, sessionKey, sessionLoad, sessionParse, sessionStats, worstVerdict } from "./trainer/session.js";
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
listen("solver-progress", onSolverProgress);
applyDisplay();
sessionLoad();
loadDisplay();

// The automation handle the page tests drive the screen through. `state` reads and writes
// each record where it lives: the frame's, the table's and the Board Setup's fields, and each
// tab's own record under the tab's name.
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
  state: stateView, render: render, renderNow: renderNow, metrics: metrics, hooks: { reset: RESET_HOOKS },
  MainE: MainE, Store: Store, mk: mk, cardTxt: cardTxt, cardEl: cardEl,
  // The frame, the table and the worker pool.
  applyMode: applyMode, setPlayerCount: setPlayerCount, setTab: setTab, setDisplay: setDisplay, tableSettings: tableSettings,
  chainValueUI: chainValueUI, recommendedFLFor: recommendedFLFor, baselineSettingsSnapshot: baselineSettingsSnapshot,
  sameBaselineSettings: sameBaselineSettings, setThreadCount: setThreadCount, threadLimits: threadLimits, initialThreadCount: initialThreadCount,
  rolloutWorkers: rolloutWorkers, pool: pool,
  // The solve queue and the Board Setup.
  submitSolve: submitSolve, cancelSolve: cancelSolve, stopSolve: stopSolve, workerJobsRunning: workerJobsRunning, handleWorkerMsg: handleWorkerMsg,
  summarizeRaw: summarizeRaw, mergeRaw: mergeRaw,
  runRollout: runRollout, stopRollout: stopRollout, clearBoard: clearBoard, setStreet: setStreet, setOpponentFantasyland: setOpponentFantasyland,
  validate: validate, moveLabel: moveLabel, rankedLines: rankedLines, writeSlot: writeSlot, loadWorkedExample: loadWorkedExample,
  // Kept state, saved positions and export.
  keepScreen: keepScreen, savePosition: savePosition, applyPosition: applyPosition, exportCandidates: exportCandidates, exportLines: exportLines,
  // Stats and Variance.
  runStats: runStats, rebuildVarianceProjection: rebuildVarianceProjection,
  // The trainer, the session history and the Fantasyland drill.
  trainerHandSeed: trainerHandSeed, gradeSeed: gradeSeed, oppInitialSeed: oppInitialSeed, oppStreetSeed: oppStreetSeed, oppFantasylandSeed: oppFantasylandSeed,
  trainerDeck: trainerDeck, trainerDealPlan: trainerDealPlan, trainerAssign: trainerAssign, trainerToggleSelect: trainerToggleSelect,
  trainerSelectAll: trainerSelectAll, trainerRoomIn: trainerRoomIn, sortedDealt: sortedDealt, trainerDiscardOf: trainerDiscardOf,
  classifyLoss: classifyLoss, findChosenIdx: findChosenIdx, gradeFromJob: gradeFromJob, fmtLoss: fmtLoss,
  trainerNewHand: trainerNewHand, trainerConfirm: trainerConfirm, trainerLibrarySource: trainerLibrarySource,
  trainerLoadRandomLibrarySolution: trainerLoadRandomLibrarySolution, trainerReplayCurrent: trainerReplayCurrent, trainerSkipCurrent: trainerSkipCurrent,
  trainerCloseHand: trainerCloseHand, sessionCommitHand: sessionCommitHand, sessionFiltered: sessionFiltered, sessionStats: sessionStats,
  sessionDrillMistakes: sessionDrillMistakes, sessionDrillNext: sessionDrillNext, sessionKey: sessionKey, sessionParse: sessionParse,
  worstVerdict: worstVerdict, drillDecision: drillDecision, trainerNewFLHand: trainerNewFLHand, drillStay: drillStay, flReady: flReady,
  // Typed placements and the position line.
  readPlacement: readPlacement, applyPositionText: applyPositionText, currentPosition: currentPosition,
};
renderNow();
trainerBootstrapFromUrl();
positionFromUrl();
