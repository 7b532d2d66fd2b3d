// Replaying hands: a stored hand re-dealt from its seed, the drill through the stored mistake
// hands, the open hand replayed or skipped.
import { errorOf } from "../../common/bridge.js";
import { setOpponentFantasyland } from "../board/board.js";
import { board, frame, table } from "../core/records.js";
import { render } from "../core/render.js";
import { cancelTrainerGrades, trainerCloseHand, trainerLoadRandomLibrarySolution, trainerNewFLHand, trainerNewHand } from "./hands.js";
import { practice } from "./rules.js";
import { hasVerdict, session, sessionRecordFor, sessionSave } from "./session.js";

export function sessionReplay(rec) {
  if (!rec) return;
  const root = rec.replayOf || rec.id;
  if (rec.mode === "fl") { trainerNewFLHand(rec.seed, { flCount: rec.flCount || 14, replayOf: root }); return; }
  for (let i = 0; i < table.playerCount - 1; i++) {
    const n = (rec.opponentFLCounts && rec.opponentFLCounts[i]) || 0;
    if (board.opponentFLCounts[i] !== n) setOpponentFantasyland(i, n);
  }
  try {
    trainerNewHand(rec.seed, rec.library, root);
  } catch (e) {
    practice.hand.loadError = errorOf(e).message;
    render();
  }
}
export function sessionDrillMistakes() {
  const list = session.hands.filter(function (r) { return hasVerdict(r, ["mistake"]); });
  if (!list.length) return;
  session.queue = list.slice(1).map(function (r) { return r.id; });
  sessionReplay(list[0]);
}
export function sessionDrillNext() {
  const s = session;
  while (s.queue.length) {
    const rec = sessionRecordFor(s.queue.shift());
    if (rec) { sessionReplay(rec); return; }
  }
  s.queue = [];
  render();
}
export function trainerReplayCurrent() {
  const t = practice.hand;
  if (!t.active) return;
  const root = t.replayOf || t.recordId || (t.library ? "library-" + t.library.solutionId : null);
  if (t.mode === "fl") trainerNewFLHand(t.seed, { flCount: t.flCount, replayOf: root });
  else trainerNewHand(t.seed, t.library, root);
}
export function trainerSkipCurrent() {
  const t = practice.hand;
  if (!t.active || t.done) return;
  frame.settingsOpen = false;
  cancelTrainerGrades();
  practice.flGradeHandler = null;
  // The skipped hand is not stored.
  if (t.recordId) {
    session.hands = session.hands.filter(function (r) { return r.id !== t.recordId; });
    t.recordId = null;
    sessionSave();
  }
  if (session.queue.length) { sessionDrillNext(); return; }
  if (t.library) {
    const lib = t.library;
    trainerCloseHand();
    trainerLoadRandomLibrarySolution(lib.scenarioType, lib.solutionId).catch(function () {});
    render();
    return;
  }
  if (t.mode === "fl") trainerNewFLHand(undefined, { flCount: t.flCount });
  else trainerNewHand();
}
