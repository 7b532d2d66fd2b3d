// The Candidates tab's work that leaves the screen: a finished run saved as a position in the
// active library, a saved position opened again (its position on the Board Setup, its stored
// candidates in the table, nothing solved), and the table exported as CSV or JSON.
import { invoke } from "../../common/bridge.js";
import { candidatesCsv, candidatesJson, exportFileName } from "../../common/export.js";
import { h } from "../../common/h.js";
import { moveLabel, rankedLines, rolloutInput, runRollout } from "../board/board.js";
import { MODE_INFO, SAMPLE_OPTIONS } from "../core/constants.js";
import { board, emptyBoard, frame, rollout, table } from "../core/records.js";
import { render } from "../core/render.js";
import { applyMode, setPlayerCount } from "../frame/table-changes.js";
import { keepScreen, runFromResult, runRequest, runResult } from "./kept-screen.js";

// The label typed for the next save, and what the last save or export said.
export const saving = { label: "", busy: false, note: "", error: false };

function library(url, method, body) {
  return invoke("library_api", { request: { url: url, method: method || "GET", body: body } });
}
function say(note, error) {
  saving.note = note;
  saving.error = !!error;
  render();
}
const finished = function (run) { return run.status === "complete" && !run.stoppedEarly && run.candidates && run.candidates.length > 0; };

export function savePosition() {
  const run = rollout.run;
  if (!finished(run) || saving.busy || run.savedId) return Promise.resolve();
  const request = runRequest(run);
  if (!request) return Promise.resolve();
  saving.busy = true;
  render();
  return library("/api/positions/save", "POST", { label: saving.label.trim(), request: request, result: runResult(run) }).then(function (r) {
    saving.busy = false;
    if (rollout.run === run) run.savedId = r && r.id;
    saving.label = "";
    keepScreen();
    say("Saved as position " + (r && r.id) + " in the library.");
  }, function (e) {
    saving.busy = false;
    say("Not saved: " + (e && e.message ? e.message : "the library did not answer."), true);
  });
}

// ---- opening a saved position ----------------------------------------------------------------
function padded(list, size) {
  const out = (Array.isArray(list) ? list : []).slice(0, size);
  while (out.length < size) out.push(null);
  return out;
}
function boardFrom(rows) {
  const r = rows || {};
  return { top: padded(r.top, 3), mid: padded(r.mid, 5), bot: padded(r.bot, 5) };
}

// Puts a saved position on the screen: its format, table and cards from the request, its result
// in the candidates table. Answers whether it could.
export function applyPosition(p) {
  const req = p && p.request;
  if (!req || typeof req !== "object" || !MODE_INFO[req.mode]) return false;
  const tray = Array.isArray(req.tray) ? req.tray.slice() : [];
  const opponents = Array.isArray(req.opponents) ? req.opponents : [];
  const flCounts = Array.isArray(req.opponentFlCounts) ? req.opponentFlCounts : [];
  if (req.mode !== table.mode) applyMode(req.mode);
  setPlayerCount(Math.max(opponents.length, flCounts.length) >= 2 ? 3 : 2);
  if (typeof req.fl === "number") { table.fl = req.fl; table.flAuto = false; }
  if (typeof req.policy === "string") table.policy = req.policy;
  if (SAMPLE_OPTIONS.indexOf(req.samples) >= 0) table.samples = req.samples;
  if (Number.isInteger(req.seed)) table.seed = req.seed;
  if (typeof req.crn === "boolean") table.crn = req.crn;
  // Pruning shows in the request only where the native pruned driver ran (Fast or Accurate with
  // common random numbers); elsewhere the screen's switch stays as it is.
  if ((table.policy === "v4" || table.policy === "v5") && table.crn) table.pruning = req.pruning === true;
  table.flMultipliers = req.flMultipliers && typeof req.flMultipliers === "object" ? req.flMultipliers : null;
  if (Array.isArray(req.stacks) && req.stacks.length) {
    table.seatStacks = [0, 1, 2].map(function (i) { return typeof req.stacks[i] === "number" ? req.stacks[i] : req.stacks[0]; });
    table.stackDepth = table.seatStacks[0];
  }
  board.street = Number.isInteger(req.street) ? Math.max(0, Math.min(4, req.street)) : 0;
  board.hero = boardFrom(req.hero);
  board.opp = opponents[0] ? boardFrom(opponents[0]) : emptyBoard();
  board.opp2 = opponents[1] ? boardFrom(opponents[1]) : emptyBoard();
  const od = Array.isArray(req.opponentDiscards) ? req.opponentDiscards : [];
  board.heroDiscards = padded(req.discards, 4);
  board.oppDiscards = padded(od[0], 4);
  board.opp2Discards = padded(od[1], 4);
  board.tray = padded(tray, 5);
  board.opponentFLCounts = [0, 1].map(function (i) { return Number.isInteger(flCounts[i]) && flCounts[i] > 0 ? flCounts[i] : 0; });
  board.picker = null;
  const run = runFromResult(tray, table.policy, table.crn, p.result, { fromSaved: true, savedId: p.id, label: p.label || "" });
  if (!run) return false;
  run.input = Object.assign(rolloutInput(), { v4Pruning: table.pruning });
  rollout.run = run;
  rollout.expanded = null;
  frame.tab = "candidates";
  keepScreen();
  return true;
}

// trainer.html?position=<id>: the saved position, opened without solving.
export function positionFromUrl() {
  let id;
  try { id = new URLSearchParams(location.search).get("position"); } catch (e) { return Promise.resolve(); }
  if (id === null) return Promise.resolve();
  if (!/^\d+$/.test(id)) { say("Saved position not found.", true); return Promise.resolve(); }
  return library("/api/positions/" + id).then(function (p) {
    if (!applyPosition(p)) say("This saved position cannot be shown.", true);
    else say("");
  }, function (e) {
    say(e && e.message ? e.message : "The saved position could not be read.", true);
  });
}

// ---- export ----------------------------------------------------------------------------------
// The table's lines in its order (by EV once every line has statistics), as the export writes them.
export function exportLines(run) {
  const cands = run.candidates || [];
  const stats = run.stats || [];
  const raw = run.raw || [];
  const listed = rankedLines(cands, stats, run.prunedSet);
  return listed.map(function (i, rank) {
    const c = cands[i], s = stats[i], r = raw[i] || {};
    const rows = c.rows || {};
    return {
      rank: rank + 1, move: moveLabel(c), top: rows.top, mid: rows.mid, bot: rows.bot, discard: c.discard,
      ev: s.ev, ci: s.ci, foulPct: s.foulPct, oppFoulPct: s.oppFoulPct, flPct: s.flPct, avgRoy: s.avgRoy,
      rowPts: s.rowPts, royNet: s.royNet, flNet: s.flNet, winT: s.winT, winM: s.winM, winB: s.winB,
      n: s.n, sum: r.sum, sum2: r.sum2,
      best: rank === 0 && run.status === "complete" && !(run.prunedSet && run.prunedSet.has(i)), dead: c.dead === true, pruned: !!(run.prunedSet && run.prunedSet.has(i)),
    };
  });
}

export function exportCandidates(kind) {
  const run = rollout.run;
  if (run.status !== "complete" || !run.candidates || !run.candidates.length) return Promise.resolve();
  const lines = exportLines(run);
  const settings = Object.assign({ format: table.mode, players: table.playerCount }, runRequest(run) || {});
  const content = kind === "json" ? candidatesJson(lines, settings) : candidatesCsv(lines);
  const fileName = exportFileName("candidates", table.mode, kind === "json" ? "json" : "csv");
  return invoke("export_file", { fileName: fileName, content: content }).then(function (r) {
    if (r && r.saved) say("Exported " + r.fileName + ".");
  }, function (e) {
    say("Not exported: " + (e && e.message ? e.message : "the file could not be written."), true);
  });
}

// ---- the actions under the table's head --------------------------------------------------------
export function candidateActions() {
  const run = rollout.run;
  if (run.status !== "complete" || !run.candidates || !run.candidates.length) return null;
  const canSave = finished(run) && !run.savedId && !saving.busy;
  return h("div", { class: "cand-actions", "data-role": "cand-actions" },
    run.fromSaved ? h("span", { class: "tag saved", "data-role": "saved-tag" }, "SAVED POSITION" + (run.label ? " · " + run.label : "")) : null,
    run.fromSaved ? h("button", { "data-action": "solve-again", onclick: function () { saving.note = ""; runRollout(); } }, "Solve again") : null,
    finished(run) && !run.savedId ? h("input", { type: "text", maxlength: "100", placeholder: "Label (optional)", "data-fk": "save-label",
      "data-role": "save-label", value: saving.label, oninput: function (e) { saving.label = e.target.value; } }) : null,
    finished(run) ? h("button", { "data-action": "save-position", disabled: !canSave, onclick: savePosition },
      run.savedId ? "Saved" : saving.busy ? "Saving…" : "Save position") : null,
    h("button", { "data-action": "export-csv", onclick: function () { exportCandidates("csv"); } }, "Export CSV"),
    h("button", { "data-action": "export-json", onclick: function () { exportCandidates("json"); } }, "Export JSON"),
    saving.note ? h("span", { class: "note" + (saving.error ? " err" : ""), "data-role": "save-note" }, saving.note) : null);
}
