// The Candidates tab: the rollout's lines as they stream, ranked by EV, with their detail.
import { h } from "../../common/h.js";
import { clamp, grouped, signed } from "../../common/numbers.js";
import { applyCandidate, moveLabel, rankedLines, runRollout, stopRollout } from "../board/board.js";
import { policyLabel } from "../core/constants.js";
import { TAB_VIEWS } from "../core/hooks.js";
import { rollout, table } from "../core/records.js";
import { render } from "../core/render.js";
import { candidateActions } from "../saved/positions.js";

function pct1(v) { return v.toFixed(1) + "%"; }
// A stored solution from the book: its lines as stored, best first, with the plan they were
// solved with and "Solve anyway", which runs the rollout.
function renderBook(run) {
  const view = run.book;
  const rows = view.lines.map(function (l, i) {
    return h("div", { class: "cand", "data-idx": String(i), "data-role": "book-line" },
      h("div", { class: "mono" }, String(l.rank)),
      h("div", { class: "move" }, h("span", { class: "move-label" }, moveLabel(run.candidates[i])),
        i === 0 ? h("span", { class: "tag best" }, "BEST EV") : null),
      h("div", { class: "mono ev " + (l.ev >= 0 ? "ev-pos" : "ev-neg") }, signed(l.ev, 2) + " ±" + Number(l.ci95).toFixed(2)),
      h("div", { class: "mono" }, pct1(l.foulPct)),
      h("div", { class: "mono" }, pct1(l.fantasylandPct)),
      h("div", { class: "mono" }, Number(l.avgRoyalties).toFixed(2)),
      h("div", { class: "mono" }, signed(-l.evLoss, 2)),
      h("div", { class: "mono" }, String(l.samples)),
      h("div", null, h("button", { "data-action": "apply" }, "Apply →")));
  });
  const onRows = function (e) {
    const tr = e.target.closest(".cand");
    if (tr && e.target.closest('[data-action="apply"]')) applyCandidate(Number(tr.getAttribute("data-idx")));
  };
  return h("div", { class: "cand-view", "data-role": "book" },
    h("div", { class: "cand-head" },
      h("span", { class: "badge complete", "data-role": "badge" }, view.source),
      h("span", { class: "summary mono", "data-role": "summary" }, view.plan),
      h("button", { "data-action": "solve-anyway", onclick: function () { runRollout({ solveAnyway: true }); } }, view.action)),
    h("div", { class: "cands" },
      h("div", { class: "cands-head" }, ["#", "Move", "EV", "Foul%", "FL%", "Royalties", "vs best", "Samples", ""].map(function (t) { return h("div", null, t); })),
      h("div", { class: "cands-body", onclick: onRows }, rows)));
}

function renderCandidates() {
  const run = rollout.run;
  if (run.book) return renderBook(run);
  const cands = run.candidates || [];
  const stopBtn = function () {
    return h("button", { "data-action": "stop", disabled: run.stopping, onclick: stopRollout }, run.stopping ? "Stopping…" : "Stop");
  };
  const streaming = run.status === "streaming";
  const head = function (summary) {
    return h("div", { class: "cand-head" },
      h("span", { class: "badge " + (streaming ? "streaming" : run.stoppedEarly ? "stopped" : "complete"), "data-role": "badge" }, streaming ? "Streaming" : run.stoppedEarly ? "Stopped" : "Complete"),
      h("span", { class: "summary mono", "data-role": "summary" }, summary),
      streaming ? h("div", { class: "progress" }, h("div", { style: "width:" + Math.min(100, 100 * run.done / Math.max(1, run.total)).toFixed(1) + "%" })) : null,
      streaming ? stopBtn() : null);
  };
  const sampled = grouped(Math.min(run.done, run.total)) + " / " + grouped(run.total) + " samples · ";
  const threads = run.workerCount + " thread" + (run.workerCount === 1 ? "" : "s");
  if (streaming && !cands.length) {
    // A request that runs shows its progress from its first event, before its lines are known.
    if (run.done > 0 && !run.stopping) return h("div", { class: "cand-view" }, head(sampled + threads));
    return h("div", { class: "empty" }, h("div", { class: "t" }, run.stopping ? "Stopping rollout…" : "Rollout queued — waiting for the shared workers…"), stopBtn());
  }
  if (run.status === "idle" || !cands.length) {
    return h("div", { class: "empty" }, h("div", { class: "t" }, "No rollout yet."), h("div", null, "Set up the board, then hit Run Rollout."),
      run.error ? h("div", { class: "err", "data-role": "error" }, run.error) : null);
  }
  const stats = run.stats || [];
  const listed = rankedLines(cands, stats, run.prunedSet);
  const three = table.playerCount === 3;
  const pruned = run.prunedSet ? run.prunedSet.size : 0;
  const policyTag = { v4: "FAST", v5: "ACCURATE", v3: "PRECISE" }[run.policy] || String(run.policy).toUpperCase();
  let summary = streaming
    ? sampled + cands.length + " candidates · " + threads
    : grouped(run.done) + " samples · " + cands.length + " candidates · " + policyLabel(run.policy) + " · CRN " + (run.crn ? "on" : "off");
  if (pruned) summary += " · " + pruned + " pruned";
  const dash = "—";
  const rows = [];
  listed.forEach(function (i, rank) {
    const c = cands[i], s = stats[i];
    const isPruned = run.prunedSet && run.prunedSet.has(i);
    const partial = !!s.partial;
    const bars = h("div", { class: "winbars" }, [s.winT, s.winM, s.winB].map(function (v) { return h("div", null, h("i", { style: "height:" + clamp(v, 0, 100).toFixed(0) + "%" })); }));
    rows.push(h("div", { class: "cand" + (isPruned || c.dead ? " dim" : ""), "data-idx": String(i), "data-fk": "cand-" + i,
      tabindex: "0", role: "group", "aria-label": "Line " + (rank + 1) + ", " + moveLabel(c) + (rollout.expanded === i ? ", detail open" : "") },
      h("div", { class: "mono" }, String(rank + 1)),
      h("div", { class: "move" }, h("span", { class: "move-label" }, moveLabel(c)),
        rank === 0 && !streaming && !isPruned ? h("span", { class: "tag best" }, "BEST EV") : null,
        c.dead ? h("span", { class: "tag dead" }, "AUTO-FOUL") : isPruned ? h("span", { class: "tag pruned" }, policyTag + " @ " + s.n) : null),
      h("div", { class: "mono ev " + (s.ev >= 0 ? "ev-pos" : "ev-neg") }, signed(s.ev, 2) + (streaming ? " ±" + s.ci.toFixed(2) : "")),
      h("div", { class: "mono" }, partial ? dash : pct1(s.foulPct)),
      h("div", { class: "mono" }, partial ? dash : pct1(s.flPct)),
      h("div", { class: "mono" }, partial ? dash : s.avgRoy.toFixed(2)),
      h("div", null, partial ? dash : bars),
      h("div", { class: "mono" }, String(s.n)),
      h("div", null, h("button", { "data-action": "apply" }, "Apply →"))));
    if (rollout.expanded === i) {
      const kv = function (k, v) { return h("div", null, h("div", { class: "k" }, k), h("div", { class: "mono" }, partial ? dash : v)); };
      const sum = three ? " (sum)" : "";
      rows.push(h("div", { class: "detail" }, h("div", { class: "detail-grid" },
        kv("Row points" + sum, signed(s.rowPts, 2)), kv("Royalty net" + sum, signed(s.royNet, 2)), kv("FL net" + sum, signed(s.flNet, 2)),
        h("div", null, h("div", { class: "k" }, "EV 95% CI"), h("div", { class: "mono" }, "±" + s.ci.toFixed(2))),
        kv("You foul", pct1(s.foulPct)), kv(three ? "Opponent foul avg" : "Opp fouls", pct1(s.oppFoulPct)),
        kv(three ? "Row wins vs opponents" : "Row wins T/M/B", Math.round(s.winT) + " / " + Math.round(s.winM) + " / " + Math.round(s.winB) + "%"),
        kv("Avg royalties", s.avgRoy.toFixed(2)))));
    }
  });
  // One listener for every row: a click toggles the row's detail, "Apply →" applies its line.
  const onRows = function (e) {
    const tr = e.target.closest(".cand");
    if (!tr) return;
    const i = Number(tr.getAttribute("data-idx"));
    if (e.target.closest('[data-action="apply"]')) { applyCandidate(i); return; }
    rollout.expanded = rollout.expanded === i ? null : i;
    render();
  };
  // The rows from the keyboard: each is in the Tab order, ↑ and ↓ walk them, Enter or Space
  // opens and closes the detail (on "Apply →" they press the button).
  const onRowKeys = function (e) {
    const tr = e.target.closest(".cand");
    if (!tr || e.target !== tr || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      const i = Number(tr.getAttribute("data-idx"));
      rollout.expanded = rollout.expanded === i ? null : i;
      render();
      return;
    }
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    const all = [...tr.parentNode.querySelectorAll(".cand")];
    const next = all[all.indexOf(tr) + (e.key === "ArrowDown" ? 1 : -1)];
    if (next) { e.preventDefault(); next.focus(); }
  };
  return h("div", { class: "cand-view" }, head(summary), candidateActions(),
    h("div", { class: "cands" },
      h("div", { class: "cands-head" }, ["#", "Move", three ? "EV vs field" : "EV", "Foul%", "FL%", "Royalties", "Row Wins T/M/B", "Samples", ""].map(function (t) { return h("div", null, t); })),
      h("div", { class: "cands-body", onclick: onRows, onkeydown: onRowKeys }, rows)));
}

TAB_VIEWS.candidates = renderCandidates;
