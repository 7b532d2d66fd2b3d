// Page benchmark of the Stats and Variance tabs: the cost of one variance projection rebuild
// (500 trial paths of 300 checkpoints, the displayed paths and the detail path) and the renders
// against the frames drawn while a 40,000-hand baseline run streams its chunks over 8 workers.
// The run uses the native command when the window has it, else replies of the same shape played
// by the test hook.
//   node bench/stats.bench.js        (under a display: run.sh bench does this)
"use strict";
const { openWith, runIn } = require("../e2e/harness");
const { onWindow, median } = require("./page-bench");

const RUNS = Number(process.env.CORVANE_PAGE_BENCH_RUNS || 3);
const REBUILDS = 15;

async function hasCommand(session) {
  return runIn(session, () => window.corvaneHost.invoke("solve_baseline", { body: { mode: "no-such-format", fl: 0, seed: 1 } })
    .then(() => true, (e) => typeof e === "object" && e !== null && e.code === "invalid_input"));
}

// In the page: rebuild times of the projection at sd 10, edge 0.5 over 100,000 hands.
function rebuilds(count) {
  const O = window.OFC, v = O.state.variance;
  v.data = { n: 6000, mean: 0, variance: 100, sd: 10, min: -60, max: 80, histogram: {} };
  v.edge = 0.5; v.horizon = 100000; v.paths = 20;
  const times = [];
  let checksum = 0;
  for (let i = 0; i < count; i++) {
    v.detailSeed = 73021 + i;
    const t0 = performance.now();
    const p = O.rebuildVarianceProjection();
    times.push(performance.now() - t0);
    checksum += p.paths[0].y[300] + p.detail.y[p.detail.y.length - 1] + p.extent[0][1];
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], worst: times[times.length - 1], checksum };
}

// In the page: a 40,000-hand run on the Stats tab; frames, renders and the longest render.
function streamRun(synthetic) {
  return new Promise((resolve) => {
    const O = window.OFC, t = window.corvaneTest;
    O.setThreadCount(8);
    O.setTab("stats");
    O.renderNow();
    if (synthetic) {
      const boards = 6000;
      const stats = { hands: boards, boards, foul: 1200, foulMid: 300, foulOrder: 800, foulBoth: 100, fl: 700, flTop: 650, flMid: 20, flDouble: 5, stay: 120, stayTop: 80, stayBot: 40,
        roy: 24000, royTop: 6000, royMid: 6000, royBot: 12000, top: [3000, 1200, 900, 480, 300, 120], mid: [1200, 2400, 1200, 600, 300, 180, 120, 0, 0],
        bot: [300, 1500, 1800, 600, 600, 600, 480, 90, 30], scoop: 480, oneFoul: 1800, bothFoul: 240, absNet: 67500 };
      t.answer({ command: "solve_baseline", delay: 120, value: { hands: 2000, stats, variance: { n: boards, sum: 0, sum2: 600000, min: -60, max: 80, histogram: {} } } });
    }
    const m0 = { renders: O.metrics.renders };
    O.metrics.longestRender = 0;
    let frames = 0, running = true;
    const tick = () => { frames++; if (running) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const t0 = performance.now();
    O.runStats(40000);
    const check = () => {
      if (O.state.stats.status !== "complete") { setTimeout(check, 20); return; }
      running = false;
      t.clearRules();
      resolve({ renders: O.metrics.renders - m0.renders, frames, longestRender: O.metrics.longestRender, ms: performance.now() - t0,
        replies: t.calls("solve_baseline").length, boards: O.state.stats.data.boards });
    };
    check();
  });
}

onWindow(async (session) => {
  const synthetic = !(await hasCommand(session));
  const projections = [];
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    await openWith(session, "trainer.html", { cores: 8 });
    projections.push(await runIn(session, rebuilds, REBUILDS));
    runs.push(await runIn(session, streamRun, synthetic));
  }
  const f = (x) => x.toFixed(1);
  console.log(`page bench, variance projection, sd 10, edge 0.5, 100,000 hands, 20 paths, ${REBUILDS} rebuilds x ${RUNS} loads (medians):`);
  console.log(`  rebuild ${f(median(projections, "median"))} ms  slowest ${f(median(projections, "worst"))} ms  checksum ${projections[0].checksum.toFixed(6)}`);
  console.log(`page bench, stats tab, 40,000 hands over 8 workers, ${synthetic ? "synthetic replies" : "native command"}, ${RUNS} runs (medians):`);
  console.log(`  chunk replies ${median(runs, "replies")}  renders ${median(runs, "renders")}  frames ${median(runs, "frames")}  renders per frame ${(median(runs, "renders") / Math.max(1, median(runs, "frames"))).toFixed(2)}`);
  console.log(`  longest render ${f(median(runs, "longestRender"))} ms  run ${f(median(runs, "ms"))} ms  checksum boards ${runs.map((r) => r.boards).join(" ")}`);
});
