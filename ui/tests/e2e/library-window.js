// The library screen's scenarios: each one runs in its own window over a fresh data folder,
// optionally filled by the fixture builder (ofc-library/tests/fixture) before the window starts.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { By } = require("selenium-webdriver");
const { Harness, openWith, inPage, waitForUrl, leftPage, sleep, root } = require("./harness");

// The software renderer's shader cache is written by the web view's helper processes after the
// window has closed; without it a scenario's folders can be removed at once.
process.env.MESA_SHADER_CACHE_DISABLE = "true";

const fixtureBinary = process.env.CORVANE_FIXTURE_BIN || path.join(root, "build/ofc-library/library-fixture");

// Writes library files into `folder` from a fixture description (an array of file entries).
function writeFixture(folder, entries) {
  if (!fs.existsSync(fixtureBinary)) throw new Error(`missing ${fixtureBinary}: build the target library-fixture first`);
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, "..", `fixture-${process.pid}-${Date.now()}.json`);
  fs.writeFileSync(file, JSON.stringify(entries));
  try {
    execFileSync(fixtureBinary, [folder, file], { stdio: ["ignore", "pipe", "pipe"] });
  } finally {
    fs.rmSync(file, { force: true });
  }
}

const RETRY = ["StaleElementReferenceError", "ElementNotInteractableError", "NoSuchElementError", "ElementClickInterceptedError"];

// Opens library.html in a fresh window over a fresh data folder and runs fn(tools); the window
// and its folders are gone afterwards, whatever fn did.
//   fixture   file entries written before the window starts
//   settings  the test hook's settings (8 processors by default)
async function withLibrary({ fixture = null, settings = { cores: 8 }, page = "library.html" } = {}, fn) {
  const h = await Harness.start();
  let session = null;
  try {
    const folder = path.join(h.home, "data", "Corvane");
    if (fixture) writeFixture(folder, fixture);
    session = await h.launch();
    const t = {
      h,
      session,
      folder,
      fixture: (entries) => writeFixture(folder, entries),
      open: async (where = page, hook = settings) => {
        await openWith(session, where, hook);
        if (where.startsWith("library.html")) await t.ready();
      },
      // The page's first summary and list have been drawn.
      ready: () => t.until(() => {
        const name = document.getElementById("dbName");
        const list = document.getElementById("list");
        return name && name.textContent !== "Loading database…" && list && list.childElementCount > 0;
      }, "the library screen's start"),
      run: async (f, ...args) => {
        const r = await inPage(session, f, ...args);
        if (!r.ok) throw new Error(`in the page: ${JSON.stringify(r.error)}`);
        return r.value;
      },
      // Polls f in the page until it answers something truthy, which is the result.
      until: async (f, what = "the page", ms = 20000, ...args) => {
        const end = Date.now() + ms;
        let last;
        while (Date.now() < end) {
          try {
            last = await t.run(f, ...args);
          } catch (e) {
            // The page was left while the check ran: look again at the next one.
            if (!leftPage(e)) throw e;
            last = null;
          }
          if (last) return last;
          await sleep(40);
        }
        throw new Error(`${what} did not happen within ${ms} ms (last: ${JSON.stringify(last)})`);
      },
      // A real click; the screen redraws parts of itself, so a click on a replaced element is tried again.
      click: async (css) => {
        for (let attempt = 0; ; attempt++) {
          try {
            // A real click lands where the element was laid out: wait (a second at most) until
            // its place holds over two frames, so a list still settling cannot move another
            // item under the pointer.
            await session.executeAsyncScript(`
              const done = arguments[arguments.length - 1];
              const place = () => { const el = document.querySelector(arguments[0]); if (!el) return "";
                const r = el.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(","); };
              const until = performance.now() + 1000;
              let last = place();
              const next = () => requestAnimationFrame(() => {
                const now = place();
                if ((now === last && now !== "") || performance.now() > until) done(null);
                else { last = now; next(); }
              });
              next();`, css);
            return await (await session.findElement(By.css(css))).click();
          } catch (e) {
            if (attempt >= 40 || !RETRY.includes(e.name)) throw e;
            await sleep(50);
          }
        }
      },
      // Real typing into a field (its text is replaced).
      type: async (css, text) => {
        const el = await session.findElement(By.css(css));
        await el.clear();
        if (text) await el.sendKeys(text);
      },
      text: (css) => t.run((c) => { const el = document.querySelector(c); return el ? el.textContent : null; }, css),
      texts: (css) => t.run((c) => [...document.querySelectorAll(c)].map((el) => el.textContent), css),
      // The library requests the page made, oldest first: [{url, method, body, reply}].
      requests: (prefix = "") => t.run((p) => window.corvaneTest.calls("library_api")
        .map((e) => ({ url: e.args.request.url, method: e.args.request.method, body: e.args.request.body, reply: e.reply }))
        .filter((r) => r.url.startsWith(p)), prefix),
      // Sets a control's value and tells the page with `event`, as a user's change would.
      set: (css, value, event) => t.run((c, v, ev) => {
        const el = document.querySelector(c);
        el.value = v;
        el.dispatchEvent(new Event(ev, { bubbles: true }));
        return el.value;
      }, css, value, event),
      // Chooses an option of a select by its value; sets a field's text.
      choose: (css, value) => t.set(css, value, "change"),
      setField: (css, value) => t.set(css, value, "input"),
    };
    // A fresh window forwards from the start page first: the hook's settings must land in the
    // session storage of the page it arrives at.
    await waitForUrl(session, "/trainer.html", 15000);
    await t.open();
    return await fn(t);
  } finally {
    if (session) await h.close(session);
    // The web view's helpers may still be writing their caches: a folder left behind is no failure.
    for (let i = 0; i < 5; i++) {
      try {
        await h.stop();
        break;
      } catch (e) {
        await sleep(300);
      }
    }
  }
}

// The library of the browsing scenarios: pineapple, blind and after solutions, one "after"
// solution without a removal row, a drill hand with four graded candidates.
function pineappleLibrary(extra = {}) {
  return {
    metadata: {
      mode: "\"pineapple\"",
      format: "Pineapple OFC · heads-up",
      generator_options: JSON.stringify({ mode: "pineapple", policy: "v5", flValue: 15, stackDepth: 100, maxRefantasy: 0 }),
    },
    solutions: [
      {
        id: 1, hero: "As Kd Qh 7c 2s", archetype: "unpaired · high-card heavy", policy: "v5",
        samples: 12000, seed: 20365532, fl_value: 15, max_refantasy: 0, effective_stack: 100,
        candidates: [
          { top: "2s", mid: "Kd Qh", bot: "As 7c", ev: 1.25, ci95: 0.125, foul_pct: 12.5, fantasyland_pct: 3.5, avg_royalties: 1.75 },
          { top: "As", mid: "Kd Qh", bot: "7c 2s", ev: 1.127, ci95: 0.2, ev_loss: 0.123, loss_ci95: 0.045 },
          { top: "Qh", mid: "As Kd", bot: "7c 2s", ev: 0.5, ci95: 0.3, ev_loss: 0.75, loss_ci95: 0.1 },
        ],
      },
      { id: 2, hero: "Kh Ks 7h 7s 2d", archetype: "pair · two pair", policy: "v5", samples: 12000, best_ev: 2.5, seed: 20470261,
        candidates: [{ top: "2d", mid: "7h 7s", bot: "Kh Ks", ev: 2.5, ci95: 0.1 }] },
      { id: 3, hero: "2c 3c 4d 5h 7s", archetype: "unpaired · low-card heavy · connected", policy: "v5", samples: 12000, best_ev: -1.5, seed: 20574990,
        candidates: [{ top: "2c", mid: "3c 4d", bot: "5h 7s", ev: -1.5, ci95: 0.2 }] },
      {
        id: 10, scenario_type: "after", hero: "As Kd Qh 7c 2s", opponent: "Ac Ad 2h 3h 4h",
        opponent_rows: { top: "Ac", mid: "Ad 2h", bot: "3h 4h" }, archetype: "unpaired · high-card heavy",
        opponent_policy: "v5", opponent_samples: 1234567, opponent_best_ev: 1.23456, opponent_best_ci95: 0.0004,
        best_ev: 1.5, best_ci95: 0.25, seed: 3, samples: 12000, policy: "v5",
        candidates: [{ top: "As", mid: "Kd Qh", bot: "7c 2s", ev: 1.5, ci95: 0.25 }],
        removal: { blind_solution_id: 1, knowledge_gain: 0.75, gain_ci95: 0.125, action_changed: 1, significance_score: 6.0,
          significance_reason: "Knowing the opponent's aces moves the ace to the bottom." },
      },
      {
        id: 11, scenario_type: "after", hero: "Kh Ks 7h 7s 2d", opponent: "Qc Qd Jc Jd Tc",
        archetype: "pair · two pair", best_ev: 0.5, seed: 4, samples: 12000, policy: "v5",
        candidates: [{ top: "2d", mid: "7h 7s", bot: "Kh Ks", ev: 0.5, ci95: 0.1 }],
      },
      {
        id: 12, scenario_type: "after", hero: "2c 3c 4d 5h 7s", opponent: "Ah Kh Qh Jh Th",
        opponent_rows: { top: "Ah", mid: "Kh Qh", bot: "Jh Th" }, archetype: "unpaired · low-card heavy · connected",
        best_ev: -1.0, seed: 5, samples: 12000, policy: "v5",
        candidates: [{ top: "2c", mid: "3c 4d", bot: "5h 7s", ev: -1.0, ci95: 0.2 }],
        removal: { blind_solution_id: 3, knowledge_gain: 0.25, gain_ci95: 0.05, action_changed: 0, significance_score: 2.0,
          significance_reason: "A small shift." },
      },
    ],
    ...extra,
  };
}

module.exports = { withLibrary, writeFixture, pineappleLibrary, sleep };
