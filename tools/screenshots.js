// Takes the README's screenshots from the real window (the test build, driven through
// WebKitWebDriver): the solver screen's Board Setup, its candidates after a rollout, the hand
// trainer, the variance model, the library screen over the fixture library and a Taiwanese
// solve. Run through tools/screenshots.sh, which gives it a virtual display.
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
const fixtureBinary = path.join(root, "build/ofc-library/library-fixture");
const settings = { cores: 8, clock: 1767225600000 };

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

    await openWith(session, "taiwanese.html", settings);
    await click(session, '[data-role="run"]');
    await waitFor(session, () => window.Sendrika.state.run.status !== "running" && window.Sendrika.state.run.status !== "idle",
      { what: "the Taiwanese solve", ms: 120000, every: 200 });
    await shoot(session, "taiwanese");
  } finally {
    if (session) await h.close(session);
    await h.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
