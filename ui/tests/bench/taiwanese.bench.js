// Page benchmark of the Taiwanese screen during its default solve (Ah Kd Qs Jc 7h 7d 2c, three
// players, two jokers, 5,000 samples, balanced opponents, seed 73021) on the native command.
// Prints, as medians over the runs: the progress events per second that reach the page through
// the shell's gate, the renders per second (progress renders per drawn frame: at most one), the
// page's own main-thread time per second of solving, and the time from the native reply to the
// laid-out table (the page's own part; target under 100 ms), to the frame that draws it (which
// waits for the display's next frame: a virtual display may draw only a few times a second) and
// to all 105 rows drawn. A second pass keeps the Set Solver tab in view, so every progress
// render moves the bar; a third solves 50,000 samples for steadier rates.
//   node bench/taiwanese.bench.js        (under a display: run.sh bench does this)
"use strict";
const { Harness, openWith, inPage } = require("../e2e/harness");

const RUNS = Number(process.env.CORVANE_PAGE_BENCH_RUNS || 5);
const HERO = [25, 50, 10, 35, 18, 44, 26];

async function runIn(session, fn, ...args) {
  const r = await inPage(session, fn, ...args);
  if (!r.ok) throw new Error(`in the page: ${JSON.stringify(r.error)}`);
  return r.value;
}

function setUp(hero, samples) {
  const T = window.Sendrika;
  T.state.hero = hero.slice();
  T.state.samples = samples;
  T.state.tab = "solver";
  T.renderNow();
}

// In the page: one solve from the run button's action to the drawn table, with its figures.
function measure(stayOnSolver) {
  return new Promise((resolve) => {
    const T = window.Sendrika, t = window.corvaneTest;
    const m0 = Object.assign({}, T.metrics);
    let frames = 0, counting = true;
    const tick = () => { if (counting) { frames++; requestAnimationFrame(tick); } };
    requestAnimationFrame(tick);
    const calls = t.calls("solve_taiwanese").length;
    const app = document.getElementById("app");
    let firstAt = null, allAt = null, laidOutAt = null;
    // A frame after the one that laid the rows out: by then they are on screen.
    const drawn = (set) => requestAnimationFrame(() => requestAnimationFrame(() => set(performance.now())));
    const rows = () => app.querySelectorAll("table.cands tbody tr").length;
    const seen = new MutationObserver(() => {
      if (firstAt === null && rows() > 0) {
        // The page's own part: the table built and laid out, before the display draws it.
        app.querySelector("table.cands").getBoundingClientRect();
        laidOutAt = performance.now();
        firstAt = 0;
        drawn((x) => (firstAt = x));
      }
      if (allAt === null && rows() === 105) { allAt = 0; drawn((x) => (allAt = x)); }
    });
    seen.observe(app, { childList: true, subtree: true });
    const started = performance.now();
    T.run();
    if (stayOnSolver) { T.state.tab = "solver"; T.renderNow(); }
    const finish = () => {
      const call = t.calls("solve_taiwanese")[calls];
      const done = call && call.reply && (stayOnSolver ? T.state.run.status === "complete" : allAt > 0 && firstAt > 0);
      if (!done) { setTimeout(finish, 5); return; }
      counting = false;
      seen.disconnect();
      const seconds = (call.endedAt - started) / 1000;
      const reply = call.reply.value || [];
      // Frames and progress renders while the solve ran (up to its reply).
      resolve({
        ok: call.reply.ok,
        seconds,
        events: (T.metrics.accepted - m0.accepted) / seconds,
        renders: (T.metrics.progressRenders - m0.progressRenders) / seconds,
        perFrame: (T.metrics.progressRenders - m0.progressRenders) / Math.max(1, frames),
        busy: (T.metrics.busyMs - m0.busyMs) / seconds,
        replyToLayout: stayOnSolver ? null : laidOutAt - call.endedAt,
        replyToTable: stayOnSolver ? null : firstAt - call.endedAt,
        replyToAll: stayOnSolver ? null : allAt - call.endedAt,
        checksum: reply.reduce((a, r) => a + r.ev, 0),
      });
    };
    finish();
  });
}

async function pass(session, samples, stayOnSolver, runs) {
  const results = [];
  for (let i = 0; i < runs; i++) {
    await runIn(session, setUp, HERO, samples);
    const r = await runIn(session, measure, stayOnSolver);
    if (!r.ok) throw new Error("the solve failed");
    results.push(r);
  }
  const median = (k) => {
    const v = results.map((r) => r[k]).sort((a, b) => a - b);
    return v[Math.floor(v.length / 2)];
  };
  return { results, median };
}

async function main() {
  const h = await Harness.start();
  let session;
  try {
    session = await h.launch();
    // A fresh window is still forwarding from its start page.
    for (let i = 0; ; i++) {
      try {
        await openWith(session, "taiwanese.html", { cores: 8 });
        break;
      } catch (e) {
        if (i >= 20) throw e;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    const threads = await runIn(session, () => window.Sendrika.state.threads);
    // How often this display draws when the page is idle: the drawn-frame figures wait for it.
    const idleFrame = await runIn(session, () => new Promise((resolve) => {
      const at = [];
      const tick = (t) => (at.push(t), at.length < 21 ? requestAnimationFrame(tick) : resolve(at));
      requestAnimationFrame(tick);
    }).then((at) => at.slice(1).map((t, i) => t - at[i]).sort((a, b) => a - b)[10]));
    const f = (x, d = 1) => x.toFixed(d);
    const report = (title, p, table) => {
      const m = p.median;
      console.log(`${title} (medians of ${p.results.length}):`);
      console.log(`    solve ${f(m("seconds") * 1000)} ms  events ${f(m("events"), 0)}/s  progress renders ${f(m("renders"), 0)}/s (${f(m("perFrame"), 2)} per frame)  page main thread ${f(m("busy"))} ms/s`);
      if (table) {
        console.log(`    reply to laid-out table ${f(m("replyToLayout"))} ms (target under 100 ms), to its drawn frame ${f(m("replyToTable"))} ms, to all 105 rows drawn ${f(m("replyToAll"))} ms`);
      }
      console.log(`    checksum ${p.results.map((r) => r.checksum.toFixed(6)).join(" ")}`);
    };
    console.log(`page bench, Taiwanese screen, native command, ${threads} threads asked, idle frame interval ${f(idleFrame)} ms:`);
    report("  default solve, Candidates tab", await pass(session, 5000, false, RUNS), true);
    report("  default solve, Set Solver tab in view", await pass(session, 5000, true, RUNS), false);
    report("  50,000 samples, Set Solver tab in view", await pass(session, 50000, true, Math.min(RUNS, 3)), false);
  } finally {
    if (session) await h.close(session);
    await h.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
