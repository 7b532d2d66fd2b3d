// Takes the README's screenshots from the real window (the test build, driven through
// WebKitWebDriver): the solver screen's Board Setup, its candidates after a rollout, the hand
// trainer, the variance model, the library screen over the fixture library, a Taiwanese solve
// and the review screen over a few weeks of study. Run through tools/screenshots.sh, which gives
// it a virtual display; names after the folder take only those pictures.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { createRequire } = require("node:module");
// The page tests' own packages and harness.
const tests = createRequire(path.join(__dirname, "../ui/tests/e2e/harness.js"));
const { By } = tests("selenium-webdriver");
const { Harness, openWith, inPage, waitFor, sleep, root } = tests("./harness");

const out = process.argv[2] || path.join(root, "docs/images");
const only = new Set(process.argv.slice(3));
const want = (...names) => only.size === 0 || names.some((n) => only.has(n));
const fixtureBinary = path.join(root, "build/ofc-library/library-fixture");
const settings = { cores: 8, clock: 1767225600000 };
const DAY = 86400000;

async function frames(session) {
  await session.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[arguments.length - 1]))");
}

async function click(session, css) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await (await session.findElement(By.css(css))).click();
    } catch (e) {
      if (attempt >= 40) throw e;
      await sleep(100);
    }
  }
}

async function shoot(session, name) {
  await frames(session);
  await sleep(300);
  const file = path.join(out, `${name}.png`);
  fs.writeFileSync(file, Buffer.from(await session.takeScreenshot(), "base64"));
  console.log(`wrote ${path.relative(root, file)}`);
}

async function run(session, fn, ...args) {
  const r = await inPage(session, fn, ...args);
  if (!r.ok) throw new Error(`in the page: ${JSON.stringify(r.error)}`);
  return r.value;
}

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const h = await Harness.start();
  let session = null;
  try {
    // The library screen shows the fixture library the runner goldens read.
    const folder = path.join(h.home, "data", "Corvane");
    fs.mkdirSync(folder, { recursive: true });
    execFileSync(fixtureBinary, [folder, path.join(root, "testdata/library_api/fixture.json")]);
    session = await h.launch();

    if (want("solver-board", "solver-candidates", "trainer", "variance")) await solverPictures(session);
    if (want("library")) await libraryPicture(session);
    if (want("taiwanese")) await taiwanesePicture(session);
    if (want("review")) await reviewPicture(session);
  } finally {
    if (session) await h.close(session);
    await h.stop();
  }
}

async function solverPictures(session) {
    await openWith(session, "trainer.html", settings);
    await shoot(session, "solver-board");

    await run(session, () => {
      window.OFC.setThreadCount(4);
      window.OFC.setTab("board");
    });
    await frames(session);
    await click(session, '[data-action="run"]');
    await waitFor(session, () => window.OFC.state.run.status === "complete", { what: "the rollout", ms: 180000, every: 200 });
    await run(session, () => window.OFC.setTab("candidates"));
    await shoot(session, "solver-candidates");

    // A seeded hand with its first decision made and graded.
    await run(session, () => window.OFC.trainerNewHand(20260729));
    await run(session, () => window.OFC.setTab("trainer"));
    await frames(session);
    await run(session, () => {
      const O = window.OFC, t = O.state.trainer;
      const rows = ["mid", "bot", "top", "mid", "bot"];
      t.dealt.slice().forEach((c, i) => O.trainerAssign(t, [c], rows[i]));
      O.trainerConfirm();
    });
    await waitFor(session, () => {
      const t = window.OFC.state.trainer;
      return t.street === 1 && !t.busy && t.history.length > 0 && t.history[0].grade.status === "done";
    }, { what: "the first decision's grade", ms: 180000, every: 200 });
    await run(session, () => {
      const d = document.querySelector(".t-decisions");
      if (d) d.scrollIntoView({ block: "center" });
    });
    await shoot(session, "trainer");

    await run(session, () => window.OFC.setTab("variance"));
    await frames(session);
    const estimate = await session.findElements(By.xpath('//button[normalize-space()="2,000"]'));
    if (estimate.length) {
      await estimate[0].click();
      await waitFor(session, () => window.OFC.state.variance.status === "complete" || window.OFC.state.variance.status === "done",
        { what: "the variance estimate", ms: 180000, every: 200 }).catch(() => {});
    }
    await shoot(session, "variance");
}

async function libraryPicture(session) {
    await openWith(session, "library.html", settings);
    await waitFor(session, () => {
      const name = document.getElementById("dbName");
      const list = document.getElementById("list");
      return name && name.textContent !== "Loading database…" && list && list.childElementCount > 0;
    }, { what: "the library list" });
    const first = await session.findElements(By.css("#list > *"));
    if (first.length) await first[0].click();
    await sleep(500);
    await shoot(session, "library");
}

async function taiwanesePicture(session) {
    await openWith(session, "taiwanese.html", settings);
    await click(session, '[data-role="run"]');
    await waitFor(session, () => window.Sendrika.state.run.status !== "running" && window.Sendrika.state.run.status !== "idle",
      { what: "the Taiwanese solve", ms: 120000, every: 200 });
    await shoot(session, "taiwanese");
}

// Six weeks of decisions in the study record (as the trainer, the drill and the library's
// practice record them), some cards answered, then the screen on a day with cards due.
async function reviewPicture(session) {
  await openWith(session, "review.html", settings);
  await run(session, (start, day) => {
    const card = (c) => "23456789TJQKA".indexOf(c[0]) + 13 * "shcd".indexOf(c[1]);
    const cards = (t) => (t ? t.split(" ").map(card) : []);
    const api = (url, method, body) => window.corvaneHost.invoke("library_api", { request: { url, method, body } });
    const modes = ["pineapple", "pineapple", "progressive", "upj27", "ultimate"];
    const made = [];
    for (let i = 0; i < 60; i++) {
      const at = start + Math.floor(i * 0.7) * day + (i % 5) * 3600000;
      const mode = modes[i % modes.length];
      // The loss shrinks over the weeks, with a mistake now and then.
      const loss = i % 7 === 3 ? 2.4 - i * 0.02 : i % 4 === 1 ? 0.4 : (i % 3) * 0.05;
      const street = i % 5;
      const best = { top: cards("Qh"), mid: cards("Jc"), bot: [], discard: card("2d"), ev: 0.8, foul: 0.12, flq: 0.3, roy: 1.4 };
      const user = { top: [], mid: cards("Qh"), bot: cards("Jc"), discard: card("2d"), ev: 0.8 - loss,
        foul: i % 3 === 0 ? 0.45 : 0.12, flq: i % 3 === 1 ? 0.05 : 0.3, roy: i % 3 === 2 ? 0.6 : 1.4 };
      made.push(api("/api/study/decisions", "POST", {
        at, now: at, mode, players: 2 + (i % 2), street, source: ["trainer", "practice", "trainer", "drill"][i % 4],
        kind: street === 0 ? "opening" : i % 2 ? "placement" : "discard",
        position: { hero: { top: cards("Ks"), mid: cards("9h 9d"), bot: cards("5c 6c 7c") }, opponents: [], tray: cards("Qh Jc 2d"), dead: [],
          text: "Ks | 9h 9d | 5c 6c 7c / Qh Jc 2d" },
        userLine: user, bestLine: best, lines: [user], loss, lossLo: loss - 0.18, lossHi: loss + 0.18, samples: 800, seed: 100 + i,
        settings: { mode, samples: 800 },
      }));
    }
    return Promise.all(made).then(() => api("/api/study/due?now=" + (start + 50 * day), "GET")).then((due) => {
      // The first cards answered: one right, one wrong.
      const [a, b] = due.cards;
      return Promise.all([
        a && api("/api/study/cards/" + a.id + "/answer", "POST", { now: start + 50 * day, line: { top: cards("Qh"), mid: cards("Jc"), bot: [], discard: card("2d") } }),
        b && api("/api/study/cards/" + b.id + "/answer", "POST", { now: start + 50 * day, line: { top: [], mid: cards("Qh"), bot: cards("Jc"), discard: card("2d") } }),
      ]);
    });
  }, settings.clock - 50 * DAY, DAY);
  await openWith(session, "review.html", settings);
  await waitFor(session, () => window.CorvaneReview && window.CorvaneReview.queue.loaded && window.CorvaneReview.report.data,
    { what: "the review screen" });
  await click(session, '[data-role="tray"] button');
  await shoot(session, "review");
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
