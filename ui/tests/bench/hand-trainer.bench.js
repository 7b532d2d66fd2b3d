// Page benchmark of the Trainer tab against the native commands: the time from Confirm to the
// decision's verdict (800-sample rough grade, three-way upj27, 4 worker threads) for each of the
// five decisions, and the Fantasyland drill's grade (4000 calibration hands) for each drill size,
// from Submit to the grade card. Prints medians over the runs and a checksum of the verdicts.
//   node bench/hand-trainer.bench.js        (under a display: run.sh bench does this)
"use strict";
const { Harness, openWith, runIn } = require("../e2e/harness");
const { installFakeNative } = require("../e2e/trainer-stand-in");

const RUNS = Number(process.env.CORVANE_PAGE_BENCH_RUNS || 3);
const median = (l) => { const s = l.slice().sort((a, b) => a - b); return s.length ? s[Math.floor(s.length / 2)] : NaN; };

async function answers(session, command) {
  return runIn(session, (c) => window.corvaneHost.invoke(c, {
    body: { kind: "analyze", mode: "no-such-format", policy: "v4", cards: [], unseen: [], unseenStart: 0, streetsLeft: 0, fl: 0, seed: 0, rows: { top: [], mid: [], bot: [] } },
  }).then(() => true, (e) => typeof e === "object" && e !== null && e.code === "invalid_input"), command);
}

// In the page: plays one seeded hand, resolving with the Confirm-to-verdict time of each decision.
function playTimed(seed) {
  const O = window.OFC;
  const opening = ["top", "mid", "mid", "bot", "bot"];
  const streets = [["top", "mid", ""], ["mid", "", "bot"], ["", "bot", "mid"], ["top", "bot", ""]];
  O.trainerNewHand(seed);
  const t = O.state.trainer;
  const times = [];
  const verdicts = [];
  const wait = (ok) => new Promise((res, rej) => {
    const at = performance.now();
    const tick = () => {
      if (t.loadError) return rej(new Error(t.loadError));
      if (ok()) return res();
      if (performance.now() - at > 600000) return rej(new Error("timed out"));
      setTimeout(tick, 5);
    };
    tick();
  });
  let chain = Promise.resolve();
  for (let s = 0; s <= 4; s++) {
    chain = chain.then(() => {
      const rows = s === 0 ? opening : streets[s - 1];
      t.dealt.slice().forEach((c, i) => { if (rows[i]) O.trainerAssign(t, [c], rows[i]); });
      const at = performance.now();
      O.trainerConfirm();
      const entry = t.history[t.history.length - 1];
      return wait(() => entry.grade.status === "done").then(() => {
        times.push(performance.now() - at);
        verdicts.push(entry.grade.verdict || "?");
        return wait(() => (s === 4 ? t.done : t.street === s + 1 && !t.busy));
      });
    });
  }
  return chain.then(() => ({ times, verdicts }));
}

// In the page: one drill of `n` cards set in deal order, resolving with the Submit-to-grade time.
function drillTimed(n, seed) {
  const O = window.OFC;
  O.trainerNewFLHand(seed, { flCount: n });
  const t = O.state.trainer;
  t.dealt.slice(0, 13).forEach((c, i) => O.trainerAssign(t, [c], i < 3 ? "top" : i < 8 ? "mid" : "bot"));
  const at = performance.now();
  O.trainerConfirm();
  return new Promise((res, rej) => {
    const tick = () => {
      if (t.loadError) return rej(new Error(t.loadError));
      if (t.flGrade && t.flGrade.status === "done") return res({ ms: performance.now() - at, loss: t.flGrade.loss || 0, failed: !!t.flGrade.failed });
      setTimeout(tick, 5);
    };
    tick();
  });
}

(async () => {
  const h = await Harness.start();
  let session;
  try {
    session = await h.launch();
    await openWith(session, "trainer.html", { cores: 4 });
    const act = await answers(session, "trainer_act");
    const grade = await answers(session, "grade_fantasyland");
    if (!act) console.log("hand-trainer bench: this build does not answer trainer_act yet: the opponents are stand-ins, the grades are native");
    {
      const perStreet = [[], [], [], [], []];
      let checksum = 0;
      const seen = {};
      for (let r = 0; r < RUNS; r++) {
        await openWith(session, "trainer.html", { cores: 4 });
        await runIn(session, () => { window.OFC.setThreadCount(4); });
        if (!act) await runIn(session, installFakeNative, { only: ["trainer_act"] });
        const out = await runIn(session, playTimed, 20260729 + r);
        out.times.forEach((ms, i) => perStreet[i].push(ms));
        out.verdicts.forEach((v) => { checksum = (checksum * 31 + v.charCodeAt(0)) >>> 0; seen[v] = (seen[v] || 0) + 1; });
      }
      console.log(`hand-trainer bench: confirm to verdict, 3-way upj27, 800 samples, 4 threads, medians of ${RUNS}: ` +
        perStreet.map((l, i) => `${i === 0 ? "initial" : "street " + i} ${median(l).toFixed(0)} ms`).join(", ") + `; verdicts ${JSON.stringify(seen)}; checksum ${checksum}`);
    }
    if (!grade) console.log("hand-trainer bench: skipped the drill (this build does not answer grade_fantasyland yet)");
    else {
      const parts = [];
      let checksum = 0;
      for (const n of [14, 15, 16, 17]) {
        const l = [];
        for (let r = 0; r < RUNS; r++) {
          await openWith(session, "trainer.html", { cores: 4 });
          const out = await runIn(session, drillTimed, n, 7 + r);
          l.push(out.ms);
          checksum = (checksum * 31 + Math.round(out.loss * 1000) + (out.failed ? 1 : 0)) >>> 0;
        }
        parts.push(`${n} cards ${median(l).toFixed(0)} ms`);
      }
      console.log(`hand-trainer bench: drill grade, upj27 3-way, 4000 calibration hands, medians of ${RUNS}: ${parts.join(", ")}; checksum ${checksum}`);
    }
  } finally {
    if (session) await h.close(session);
    await h.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
