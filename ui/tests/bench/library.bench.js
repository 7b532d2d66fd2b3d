// Page benchmark of the library screen over a library of 400 generated solutions:
//   - a 200-item list asked for, replied by the library service and drawn (to the next frame
//     after the items on screen are laid out; the list draws a screenful at a time), split into
//     the reply and the drawing; target under 100 ms
//   - the rest of those 200 items drawn as the sidebar is scrolled to the end
//   - typing into the search field: the requests sent while keys come in with short gaps, and
//     after pauses between words (one request per pause)
//   node bench/library.bench.js        (under a display: run.sh bench does this)
"use strict";
const path = require("node:path");
const { Harness, openWith, inPage, waitFor } = require("../e2e/harness");
const { writeFixture } = require("../e2e/library-window");

async function runIn(session, fn, ...args) {
  const r = await inPage(session, fn, ...args);
  if (!r.ok) throw new Error(`in the page: ${JSON.stringify(r.error)}`);
  return r.value;
}

const RUNS = Number(process.env.CORVANE_PAGE_BENCH_RUNS || 30);

const median = (xs) => { const s = xs.slice().sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const p90 = (xs) => { const s = xs.slice().sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * 0.9))]; };

// In the page: one list load (a hand-type change), timed to the reply, to the list built and laid
// out, and to the next frame.
function loadOnce() {
  return new Promise((resolve) => {
    const T = window.corvaneTest;
    const list = document.getElementById("list");
    const select = document.getElementById("handType");
    const before = T.calls("library_api").length;
    const watch = new MutationObserver(() => {
      const entry = T.calls("library_api").slice(before).find((e) => e.args.request.url.startsWith("/api/solutions") && e.reply);
      if (!entry) return;
      watch.disconnect();
      const built = performance.now();
      void list.offsetHeight;
      const laid = performance.now();
      requestAnimationFrame(() => {
        const shown = performance.now();
        let sum = window.LibraryScreen.S.solutions.length;
        for (const b of list.querySelectorAll(".item")) sum += Number(b.dataset.id);
        resolve({ total: shown - t0, reply: entry.endedAt - t0, draw: laid - entry.endedAt, frame: shown - laid, checksum: sum });
      });
    });
    watch.observe(list, { childList: true });
    const t0 = performance.now();
    select.value = select.value === "" ? "pair" : "";
    select.dispatchEvent(new Event("change"));
  });
}

// In the page: scrolls the sidebar to the end until all 200 items are drawn; answers the time.
function scrollThrough() {
  return new Promise((resolve) => {
    const side = document.getElementById("sidebar");
    const list = document.getElementById("list");
    const t0 = performance.now();
    const step = () => {
      side.scrollTop = side.scrollHeight;
      if (list.querySelectorAll(".item").length === 200) {
        requestAnimationFrame(() => { const t1 = performance.now(); side.scrollTop = 0; resolve(t1 - t0); });
        return;
      }
      requestAnimationFrame(step);
    };
    step();
  });
}

// In the page: types `words` into the search field, `gap` ms between keys and `pause` ms after
// each word; answers the list requests sent.
function typeWords(words, gap, pause) {
  return new Promise((resolve) => {
    const T = window.corvaneTest;
    const search = document.getElementById("search");
    search.value = "";
    const before = T.calls("library_api").length;
    const keys = [];
    words.forEach((w) => { for (const ch of w) keys.push([ch, gap]); keys.push([" ", pause]); });
    let i = 0;
    const next = () => {
      if (i === keys.length) {
        setTimeout(() => resolve(T.calls("library_api").slice(before).filter((e) => e.args.request.url.startsWith("/api/solutions")).length), 400);
        return;
      }
      const [ch, wait] = keys[i++];
      search.value += ch;
      search.dispatchEvent(new Event("input"));
      setTimeout(next, wait);
    };
    next();
  });
}

async function main() {
  const h = await Harness.start();
  let session = null;
  try {
    writeFixture(path.join(h.home, "data", "Corvane"), [
      { name: "Library.sqlite", library: {} },
      { name: "Big.sqlite", generated: { blind: 400, candidates: 8, seed: 7 } },
    ]);
    session = await h.launch();
    await waitFor(session, () => location.pathname.endsWith("/trainer.html") && document.readyState === "complete", { ms: 15000, what: "the start page's forward" });
    await runIn(session, () => window.corvaneHost.invoke("library_api", { request: { url: "/api/databases/load", method: "POST", body: { name: "Big" } } }));
    await openWith(session, "library.html", { cores: 8 });
    await waitFor(session, () => window.LibraryScreen.S.solutions.length === 200, { what: "the first list" });

    const totals = [], replies = [], draws = [], frames = [], scrolls = [];
    let checksum = 0;
    for (let i = 0; i < RUNS + 3; i++) {
      const r = await runIn(session, loadOnce);
      if (i < 3) continue; // warm-up
      totals.push(r.total);
      replies.push(r.reply);
      draws.push(r.draw);
      frames.push(r.frame);
      checksum += r.checksum;
      if (i % 3 === 0) scrolls.push(await runIn(session, scrollThrough));
    }
    const fmt = (x) => x.toFixed(1);
    console.log(`library list, 200 items of 400 (all, then "pair"), ${RUNS} runs: median ${fmt(median(totals))} ms (p90 ${fmt(p90(totals))}; ` +
      `reply ${fmt(median(replies))}, list built and laid out ${fmt(median(draws))}, next frame ${fmt(median(frames))}); target under 100 ms; checksum ${checksum}`);
    console.log(`library list scrolled to its end, the other 160 items drawn: median ${fmt(median(scrolls))} ms over ${scrolls.length} runs`);

    const quick = await runIn(session, typeWords, ["As", "Kd", "Qh", "7c", "2s"], 40, 40);
    const paused = await runIn(session, typeWords, ["As", "Kd", "Qh"], 40, 400);
    console.log(`library search typing: 14 keys 40 ms apart sent ${quick} request(s) (expected 1); ` +
      `three words with 400 ms pauses sent ${paused} (expected 3)`);
  } finally {
    if (session) await h.close(session);
    await h.stop().catch(() => {});
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
