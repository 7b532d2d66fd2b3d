// Page benchmark of the solver screen: a 5000-sample pruned opening (232 lines, heads-up) that
// streams a snapshot of every line per batch. Prints the events and renders the page handled,
// the frames it drew, the longest frame and render, and the time from the native reply to the
// final table on screen. Runs the native command when the window has it, else plays a stream
// of the same shape through the test hook.
//   node bench/trainer.bench.js        (under a display: run.sh bench does this)
"use strict";
const { runIn } = require("../e2e/harness");
const { onWindow, median } = require("./page-bench");

const RUNS = Number(process.env.CORVANE_PAGE_BENCH_RUNS || 3);

// Does the window answer solve_trainer_lines? (an unknown format is its own error)
async function hasCommand(session) {
  return runIn(session, () => window.corvaneHost.invoke("solve_trainer_lines", {
    body: { mode: "no-such-format", tray: [], hero: { top: [], mid: [], bot: [] }, street: 0, fl: 0, seed: 1 },
  }).then(() => true, (e) => typeof e === "object" && e !== null && e.code === "invalid_input"));
}

// In the page: an opening of five cards, heads-up, 4 threads, pruning and common random numbers.
function setUp() {
  const O = window.OFC;
  O.setPlayerCount(2);
  O.setThreadCount(4);
  const st = O.state;
  st.hero = { top: [null, null, null], mid: [null, null, null, null, null], bot: [null, null, null, null, null] };
  st.opp = { top: [null, null, null], mid: [null, null, null, null, null], bot: [null, null, null, null, null] };
  st.heroDiscards = [null, null, null, null];
  st.oppDiscards = [null, null, null, null];
  st.tray = ["Ah", "Kd", "9c", "7s", "2h"].map(O.mk);
  st.street = 0;
  st.samples = 5000;
  st.policy = "v4";
  st.crn = true;
  st.pruning = true;
  O.renderNow();
}

// In the page: starts the run and resolves with its figures once the final table is shown.
// `synthetic` plays the native side: 100 snapshot events of every line, then the reply.
function measure(synthetic) {
  return new Promise((resolve) => {
    const O = window.OFC, t = window.corvaneTest;
    const m0 = { events: O.metrics.events, renders: O.metrics.renders };
    O.metrics.longestRender = 0;
    let frames = 0, longestFrame = 0, last = performance.now(), running = true;
    const tick = (now) => {
      frames++;
      longestFrame = Math.max(longestFrame, now - last);
      last = now;
      if (running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    let shownAt = null;
    const app = document.getElementById("app");
    const seen = new MutationObserver(() => {
      const badge = app.querySelector('[data-role="badge"]');
      if (shownAt === null && badge && badge.textContent === "Complete") shownAt = performance.now();
    });
    seen.observe(app, { childList: true });
    const calls = t.calls("solve_trainer_lines").length;
    if (synthetic) t.answer({ command: "solve_trainer_lines", hold: true, times: 1 });
    O.runRollout();
    const finish = () => {
      const call = t.calls("solve_trainer_lines")[calls];
      if (shownAt === null || !call || !call.reply) { setTimeout(finish, 20); return; }
      running = false;
      seen.disconnect();
      const stats = O.state.run.stats || [];
      resolve({
        events: O.metrics.events - m0.events,
        renders: O.metrics.renders - m0.renders,
        frames,
        longestFrame,
        longestRender: O.metrics.longestRender,
        replyToTable: shownAt - call.endedAt,
        lines: stats.length,
        checksum: stats.reduce((a, s) => a + s.ev, 0),
      });
    };
    if (!synthetic) { finish(); return; }
    // The stream: every line's sums after each batch, then the reply.
    const tray = O.state.run.tray;
    const lines = [];
    const place = (k, rows) => {
      if (k === tray.length) {
        if (rows.top.length <= 3) lines.push({ discard: -1, top: rows.top.slice(), mid: rows.mid.slice(), bot: rows.bot.slice() });
        return;
      }
      for (const r of ["top", "mid", "bot"]) { rows[r].push(tray[k]); place(k + 1, rows); rows[r].pop(); }
    };
    place(0, { top: [], mid: [], bot: [] });
    const job = O.state.run.jobId;
    let batch = 0;
    const send = () => {
      batch++;
      const n = batch * 50;
      t.emit("solver-progress", { panel: "trainer", job, worker: 0, done: n, total: 5000,
        lines: lines.map((l, i) => Object.assign({ n, sum: n * ((i % 17) - 8) / 10, sum2: n * 40 }, l)) });
      if (batch < 100) { setTimeout(send, 10); return; }
      const pending = t.pending().find((p) => p.command === "solve_trainer_lines");
      t.release(pending.id, { value: { samples: 5000, pruned: [], lines: lines.map((l, i) => Object.assign({
        ev: ((i % 17) - 8) / 10, n: 5000, sum: 5000 * ((i % 17) - 8) / 10, sum2: 5000 * 40, foul: 50, oppFoul: 40, flq: 30, roy: 900,
        rowPts: 10, royNet: 5, flNet: 2, winT: 2000, winM: 2100, winB: 2200, dead: false }, l)) } });
      finish();
    };
    setTimeout(send, 10);
  });
}

onWindow(async (session) => {
  const synthetic = !(await hasCommand(session));
  const results = [];
  for (let i = 0; i < RUNS; i++) {
    await runIn(session, setUp);
    results.push(await runIn(session, measure, synthetic));
  }
  const med = (k) => median(results, k);
  const f = (x) => x.toFixed(1);
  console.log(`page bench, solver screen, pruned opening 5000 samples, ${synthetic ? "synthetic stream" : "native command"}, ${RUNS} runs (medians):`);
  console.log(`  events ${med("events")}  renders ${med("renders")}  frames ${med("frames")}  renders per frame ${f(med("renders") / Math.max(1, med("frames")))}`);
  console.log(`  longest frame ${f(med("longestFrame"))} ms  longest render ${f(med("longestRender"))} ms  reply to final table ${f(med("replyToTable"))} ms`);
  console.log(`  lines ${results[0].lines}  checksum ${results.map((r) => r.checksum.toFixed(6)).join(" ")}`);
});
