// Page benchmark of the host bridge itself, in the window's web view and, beside it, in headless
// Chromium through `corvane serve` (loopback HTTP, server-sent events): the round trip of one
// short invoke measured in the page (cancel_solve of a panel with nothing running: the bridge and
// the dispatcher, no engine), as median and 99th percentile over ROUND_TRIPS calls one after
// another (in blocks of ten: a page's clock may count whole milliseconds), and the events per second that reach a page's listener (test_emit: COUNT events from
// one native thread, timed from the invoke to the last event handed over), median of RUNS.
//   node bench/bridge.bench.js          (under a display: run.sh bench does this; it runs the
//                                        Chromium pass itself, in a process of its own)
"use strict";
const { spawnSync } = require("node:child_process");
const { onWindow, median } = require("./page-bench");
const { runIn, target } = require("../e2e/harness");

const ROUND_TRIPS = Number(process.env.CORVANE_BRIDGE_BENCH_CALLS || 2000);
const COUNT = Number(process.env.CORVANE_BRIDGE_BENCH_EVENTS || 20000);
const RUNS = Number(process.env.CORVANE_PAGE_BENCH_RUNS || 5);

// A page's clock may count whole milliseconds only: each figure is a block of BLOCK calls one
// after another, divided by BLOCK.
const BLOCK = 10;
function roundTrips(n, block) {
  const host = window.corvaneHost;
  const times = [];
  let chain = Promise.resolve();
  for (let i = 0; i < n / block; i++) {
    chain = chain.then(() => {
      const t0 = performance.now();
      let calls = Promise.resolve();
      for (let j = 0; j < block; j++) calls = calls.then(() => host.invoke("cancel_solve", { panel: "stats" }));
      return calls.then(() => times.push((performance.now() - t0) / block));
    });
  }
  return chain.then(() => {
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], p99: times[Math.floor(times.length * 0.99)] };
  });
}

function eventRate(count) {
  return new Promise((resolve, reject) => {
    let seen = 0, replied = false, t0 = 0;
    const finish = () => {
      if (seen < count || !replied) return;
      stop();
      resolve({ perSecond: count / ((performance.now() - t0) / 1000), seen });
    };
    const stop = window.corvaneHost.listen("bench-probe", () => { seen++; finish(); });
    t0 = performance.now();
    window.corvaneHost.invoke("test_emit", { event: "bench-probe", payload: { n: 1 }, count }).then(
      () => { replied = true; finish(); }, reject);
  });
}

onWindow(async (session) => {
  // A first pass warms the connection and the page.
  await runIn(session, roundTrips, 50, BLOCK);
  const trips = [];
  for (let i = 0; i < RUNS; i++) trips.push(await runIn(session, roundTrips, ROUND_TRIPS, BLOCK));
  const rates = [];
  for (let i = 0; i < RUNS; i++) rates.push(await runIn(session, eventRate, COUNT));
  const name = target === "chromium" ? "chromium through corvane serve" : "the window's web view";
  console.log(`bridge, ${name}: invoke round trip median ${median(trips, "median").toFixed(3)} ms, ` +
    `p99 ${median(trips, "p99").toFixed(3)} ms (${ROUND_TRIPS} calls in blocks of ${BLOCK}, median of ${RUNS}); ` +
    `${Math.round(median(rates, "perSecond"))} events/s (${COUNT} events, median of ${RUNS})`);
  if (target !== "chromium") {
    const again = spawnSync(process.execPath, [__filename], { env: { ...process.env, CORVANE_E2E_TARGET: "chromium" }, stdio: "inherit" });
    if (again.status !== 0) process.exitCode = 1;
  }
});
