// The library screen in the real web view: start on an empty folder, browsing a fixture library,
// hostile library texts, display settings. Each test has its own window and data folder.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { withLibrary, pineappleLibrary, sleep } = require("./library-window");

test("an empty folder: the default library is created and shown empty", () =>
  withLibrary({}, async (t) => {
    const r = await t.run(() => ({
      title: document.title,
      name: document.getElementById("dbName").textContent,
      format: document.getElementById("formatLine").textContent,
      line: document.getElementById("summaryLine").textContent,
      list: document.getElementById("list").textContent,
      main: document.querySelector("#main .empty .t").textContent,
      heading: document.querySelector(".logo-title").textContent,
      bar: document.querySelector("#ofcAppBar a.on").textContent,
      placeholder: document.getElementById("search").placeholder,
      types: [...document.querySelectorAll("#handType option")].map((o) => o.value),
    }));
    assert.deepEqual(r, {
      title: "Empty OFC database — OFC Library",
      name: "Library.sqlite",
      format: "Empty OFC database",
      line: "0 blind solutions · count-weighted V3 high-precision refinement",
      list: "No matching solutions.",
      main: "Select a solved opening hand",
      heading: "OFC INITIAL SET LIBRARY",
      bar: "Library",
      placeholder: "Search: As Ks Qh J1 7c",
      types: ["", "joker", "pair", "unpaired", "four-flush", "three-flush", "connected", "high-card heavy", "low-card heavy"],
    });
    assert.ok(fs.existsSync(path.join(t.folder, "Library.sqlite")));
    // The first requests: the summary, the blind list with the page's limit, and the status.
    const urls = (await t.requests()).map((q) => q.url);
    assert.deepEqual(urls.slice(0, 2).sort(), ["/api/solutions?scenario=blind&q=&archetype=&limit=200", "/api/summary"]);
    assert.ok(urls.includes("/api/generate/status"));
  }));

const browsing = () => pineappleLibrary({
  solutions: pineappleLibrary().solutions.concat([
    { id: 4, hero: "Ah Ac Ad 9s 4c", archetype: "trips · high-card heavy", samples: 12000, best_ev: 3.25, seed: 7,
      candidates: [{ top: "4c", mid: "9s Ad", bot: "Ah Ac", ev: 3.25, ci95: 0.3 }] },
  ]),
});

test("browsing a library: title, search under relabelled suits, hand types, detail, after order", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: browsing() }] }, async (t) => {
    assert.equal(await t.run(() => document.title), "Pineapple OFC · heads-up — OFC Library");
    assert.equal(await t.text("#formatLine"), "Pineapple OFC · heads-up");
    assert.equal(await t.text("#summaryLine"), "4 blind solutions · count-weighted V5 high-precision refinement");
    // Blind items by archetype: "pair · two pair", "trips…", "unpaired · high…", "unpaired · low…".
    assert.deepEqual(await t.run(() => [...document.querySelectorAll("#list .item")].map((b) => b.dataset.id)), ["2", "4", "1", "3"]);
    assert.deepEqual(await t.texts("#list .item .ev"), ["2.500 EV", "3.250 EV", "1.250 EV", "-1.500 EV"]);

    // The same hand with spades and hearts swapped, typed with blanks around it.
    await t.type("#search", "  Ah Kd Qs 7c 2h ");
    await t.until(() => document.querySelectorAll("#list .item").length === 1, "the search result");
    assert.equal(await t.run(() => document.querySelector("#list .item").dataset.id), "1");
    const searches = (await t.requests("/api/solutions")).map((q) => q.url);
    assert.equal(searches[searches.length - 1], "/api/solutions?scenario=blind&q=Ah%20Kd%20Qs%207c%202h&archetype=&limit=200");

    // A burst of keystrokes sends one request, a pause after the last one.
    const burst = await t.run(async () => {
      const search = document.getElementById("search");
      const before = window.corvaneTest.calls("library_api").length;
      let last = 0;
      for (const text of ["p", "pa", "pai", "pair", ""]) {
        search.value = text;
        search.dispatchEvent(new Event("input"));
        last = performance.now();
      }
      await new Promise((r) => setTimeout(r, 500));
      const sent = window.corvaneTest.calls("library_api").slice(before).filter((e) => e.args.request.url.startsWith("/api/solutions"));
      return { count: sent.length, url: sent[0].args.request.url, waited: sent[0].at - last };
    });
    assert.equal(burst.count, 1);
    assert.equal(burst.url, "/api/solutions?scenario=blind&q=&archetype=&limit=200");
    assert.ok(burst.waited >= 175, `sent ${burst.waited} ms after the last keystroke`);
    await t.until(() => document.querySelectorAll("#list .item").length === 4, "the full list again");

    // Hand type "pair" keeps the archetypes holding "pair" (the service's text match).
    await t.choose("#handType", "pair");
    await t.until(() => document.querySelectorAll("#list .item").length === 3, "the pair filter");
    assert.deepEqual(await t.run(() => [...document.querySelectorAll("#list .item")].map((b) => b.dataset.id)), ["2", "1", "3"]);
    await t.choose("#handType", "high-card heavy");
    await t.until(() => document.querySelectorAll("#list .item").length === 2, "the high-card filter");
    const typed = (await t.requests("/api/solutions")).pop().url;
    assert.equal(typed, "/api/solutions?scenario=blind&q=&archetype=high-card%20heavy&limit=200");
    await t.choose("#handType", "");
    await t.until(() => document.querySelectorAll("#list .item").length === 4, "all hand types");

    // The detail of a blind solution.
    await t.click('#list .item[data-id="1"]');
    await t.until(() => document.querySelector("#main [data-part=recommended]"), "the detail");
    const detail = await t.run(() => ({
      on: [...document.querySelectorAll("#list .item.on")].map((b) => b.dataset.id),
      eyebrow: document.querySelector("#main .eyebrow").textContent,
      heading: document.querySelector("#main h2").textContent,
      badges: [...document.querySelectorAll("#main [data-part=heading] .badge")].map((b) => b.textContent),
      figures: [...document.querySelectorAll("#main [data-part=recommended] .figure")].map((f) => f.textContent),
      bestRows: [...document.querySelectorAll("#main [data-part=recommended] .row")].map((r) => [...r.querySelectorAll(".card")].map((c) => c.title).join(" ")),
      alternatives: [...document.querySelectorAll("#main [data-part=alternatives] .alt")].map((a) => [...a.children].slice(0, 3).map((c) => c.textContent).join(" | ")),
      method: document.querySelector("#main [data-part=method]").textContent,
      actions: [...document.querySelectorAll("#main .actions button")].map((b) => b.textContent),
    }));
    assert.deepEqual(detail.on, ["1"]);
    assert.equal(detail.eyebrow, "Setting blind");
    assert.equal(detail.heading, "A♠ K♦ Q♥ 7♣ 2♠");
    assert.deepEqual(detail.badges, ["unpaired · high-card heavy", "V5 policy", "12,000 final samples", "seed 20365532"]);
    assert.deepEqual(detail.figures, ["1.250EV / hand", "±0.12595% interval", "12.5%Foul", "3.5%Fantasyland", "1.75Royalties"]);
    assert.deepEqual(detail.bestRows, ["2♠", "K♦ Q♥", "A♠ 7♣"]);
    assert.deepEqual(detail.alternatives, ["#1 | best set | 1.250 ±0.125 EV", "#2 | loses 0.123 ±0.045 | 1.127 ±0.200 EV", "#3 | loses 0.750 ±0.100 | 0.500 ±0.300 EV"]);
    assert.equal(detail.method,
      "Pineapple OFC EVs are heads-up points per hand at a 100-point effective stack, Fantasyland value 15, and unlimited re-Fantasylands. " +
      "Every legal initial set receives count-weighted, foul-viability-aware screening; finalists and rollout opponents use the selected V5 policy " +
      "with common random numbers, and EV-loss intervals are paired. After-opponent records independently V5-solve the opponent opening and " +
      "require a positive paired 95% lower bound.");
    assert.deepEqual(detail.actions, ["Play through full hand", "Practice this hand"]);

    // The After tab: by significance, the solution without a removal row last.
    await t.click('#tabs [data-tab="after"]');
    await t.until(() => document.querySelectorAll("#list .item").length === 3, "the after list");
    const after = await t.run(() => ({
      ids: [...document.querySelectorAll("#list .item")].map((b) => b.dataset.id),
      gains: [...document.querySelectorAll("#list .item .gain")].map((g) => g.textContent),
      line: document.getElementById("summaryLine").textContent,
      main: document.querySelector("#main .empty .t").textContent,
      tab: document.querySelector("#tabs .tab.on").textContent,
    }));
    assert.deepEqual(after, {
      ids: ["10", "12", "11"],
      gains: ["knowledge +0.750 ±0.125", "knowledge +0.250 ±0.050", "knowledge +0.000 ±0.000"],
      line: "3 significant removal cases · count-weighted V5 high-precision refinement",
      main: "Select a solution from this section.",
      tab: "After opponent",
    });
    await t.click('#list .item[data-id="11"]');
    await t.until(() => document.querySelector("#main [data-part=opponent]"), "the after detail");
    assert.equal(await t.text("#main [data-part=opponent] .reason"), "This after-opponent line did not store a removal effect.");
    await t.click('#list .item[data-id="10"]');
    await t.until(() => document.querySelector('#list .item.on[data-id="10"]') && document.querySelector("#main [data-part=opponent] .reason").textContent.startsWith("Opponent"), "the first after detail");
    const opp = await t.run(() => ({
      eyebrow: document.querySelector("#main .eyebrow").textContent,
      title: document.querySelector("#main [data-part=opponent] .panel-title").textContent,
      rows: [...document.querySelectorAll("#main [data-part=opponent] .row")].map((r) => [...r.querySelectorAll(".card")].map((c) => c.title).join(" ")),
      reason: document.querySelector("#main [data-part=opponent] .reason").textContent,
      badges: [...document.querySelectorAll("#main [data-part=heading] .badge")].map((b) => b.textContent),
    }));
    assert.deepEqual(opp, {
      eyebrow: "Setting after opponent",
      title: "Known opponent initial set",
      // Each row as a player reads it, the higher card first.
      rows: ["A♣", "A♦ 2♥", "4♥ 3♥"],
      reason: "Opponent opening independently solved blind with V5 (1,234,567 samples, EV 1.235 ±0.000). Knowing the opponent's aces moves the ace to the bottom.",
      badges: ["unpaired · high-card heavy", "V5 policy", "12,000 final samples", "seed 3", "significant removal"],
    });

    // The links into the solver screen carry the id and the library's format.
    await t.click('#main [data-act="play"]');
    await t.until(() => location.pathname.endsWith("/trainer.html") && location.search === "?solution=10", "the trainer link");
    await t.open();
    await t.click("#btnRandom");
    await t.until(() => location.pathname.endsWith("/trainer.html") && location.search === "?random=1&mode=pineapple", "the random hand link");
  }));

test("a newer list request wins over an older reply that arrives later", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", library: browsing() }] }, async (t) => {
    const r = await t.run(async () => {
      const T = window.corvaneTest;
      T.answer({ command: "library_api", match: { request: { url: "/api/solutions?scenario=blind&q=slow&archetype=&limit=200" } }, hold: true });
      const search = document.getElementById("search");
      search.value = "slow";
      search.dispatchEvent(new Event("input"));
      await new Promise((res) => setTimeout(res, 400));
      search.value = "";
      document.querySelector('#tabs [data-tab="after"]').click();
      await new Promise((res) => setTimeout(res, 300));
      const afterIds = [...document.querySelectorAll("#list .item")].map((b) => b.dataset.id);
      const held = T.pending()[0];
      T.release(held.id, { value: [{ id: 99, heroCards: [0, 1, 2, 3, 4], archetype: "stale", bestEv: 0 }] });
      await new Promise((res) => setTimeout(res, 100));
      return { afterIds, later: [...document.querySelectorAll("#list .item")].map((b) => b.dataset.id) };
    });
    assert.deepEqual(r.afterIds, ["10", "12", "11"]);
    assert.deepEqual(r.later, ["10", "12", "11"]);
  }));

test("a long list is drawn a screenful at a time as the sidebar scrolls", () =>
  withLibrary({ fixture: [{ name: "Library.sqlite", generated: { blind: 130, candidates: 2, seed: 3 } }] }, async (t) => {
    const count = () => t.run(() => document.querySelectorAll("#list .item").length);
    assert.equal(await count(), 40);
    await t.until(() => {
      const side = document.getElementById("sidebar");
      side.scrollTop = side.scrollHeight;
      return document.querySelectorAll("#list .item").length === 130;
    }, "the whole list");
    assert.equal(await t.run(() => document.querySelectorAll("#list .list-end").length), 0);
    // The highlight reaches items drawn after the selection.
    const last = await t.run(() => window.LibraryScreen.S.solutions[129].id);
    // From the top: a list drawn afresh under a sidebar left at its end would go on drawing at once.
    await t.run(() => {
      document.getElementById("sidebar").scrollTop = 0;
      document.getElementById("search").dispatchEvent(new Event("input"));
    });
    await t.until(() => document.querySelectorAll("#list .item").length === 40, "the list drawn afresh");
    await t.run((id) => window.LibraryScreen.openSolution(id), last);
    await t.until(() => {
      const side = document.getElementById("sidebar");
      side.scrollTop = side.scrollHeight;
      return document.querySelector("#list .item:last-child.on");
    }, "the highlighted last item");
  }));

const HOSTILE = {
  archetype: '<img src=x onerror="window.__xss=1">',
  reason: "<script>window.__xss=2</script>",
  format: "<b>bold</b>",
  file: "<i>x.sqlite",
};

test("texts from a library file and the folder stay text: list, detail, title, load dialog", () =>
  withLibrary({
    settings: { cores: 8, htmlSinks: true },
    fixture: [
      {
        name: "Library.sqlite",
        library: {
          metadata: { mode: "\"pineapple\"", format: HOSTILE.format, generator_options: JSON.stringify({ policy: "<u>v5</u>" }) },
          solutions: [
            { id: 1, hero: "As Kd Qh 7c 2s", archetype: HOSTILE.archetype, policy: "<em>p</em>", samples: 100, seed: 1,
              candidates: [{ top: "2s", mid: "Kd Qh", bot: "As 7c", ev: 1 }] },
            { id: 2, scenario_type: "after", hero: "As Kd Qh 7c 2s", opponent: "Ac Ad 2h 3h 4h", opponent_rows: { top: "Ac", mid: "Ad 2h", bot: "3h 4h" },
              archetype: HOSTILE.archetype, opponent_policy: "<s>v5</s>", samples: 100, seed: 2,
              removal: { knowledge_gain: 1, gain_ci95: 0.1, significance_score: 1, significance_reason: HOSTILE.reason } },
          ],
        },
      },
      { name: HOSTILE.file, library: { metadata: { mode: "\"upj27\"" } } },
    ],
  }, async (t) => {
    assert.equal(await t.run(() => document.title), "<b>bold</b> — OFC Library");
    assert.equal(await t.text("#formatLine"), HOSTILE.format);
    assert.equal(await t.text("#summaryLine"), "1 blind solutions · count-weighted <U>V5</U> high-precision refinement");
    assert.equal(await t.text("#list .item .arch"), HOSTILE.archetype);
    await t.click('#list .item[data-id="1"]');
    await t.until(() => document.querySelector("#main [data-part=heading]"), "the detail");
    assert.deepEqual((await t.texts("#main [data-part=heading] .badge")).slice(0, 2), [HOSTILE.archetype, "<EM>P</EM> policy"]);
    await t.click('#tabs [data-tab="after"]');
    await t.until(() => document.querySelector('#list .item[data-id="2"]'), "the after list");
    await t.click('#list .item[data-id="2"]');
    await t.until(() => document.querySelector("#main [data-part=opponent]"), "the after detail");
    assert.equal(await t.text("#main [data-part=opponent] .reason"),
      "Opponent opening independently solved blind with <S>V5</S> (0 samples, EV 0.000 ±0.000). " + HOSTILE.reason);
    await t.click("#btnLoad");
    await t.until(() => document.querySelector("#modal select"), "the load dialog");
    assert.deepEqual(await t.texts("#modal option"), [
      "<i>x.sqlite — Ultimate + Progressive + Jokers — 0 blind / 0 after",
      "Library.sqlite — Pineapple OFC — 1 blind / 1 after (current)",
    ]);
    const r = await t.run(() => ({
      xss: typeof window.__xss,
      injected: [...document.querySelectorAll("#formatLine *, #dbName *, #sidebar *, #main *, #modal *")]
        .filter((e) => ["IMG", "B", "I", "U", "EM", "S", "SCRIPT"].includes(e.tagName)).length,
      sinks: window.corvaneTest.htmlSinks,
    }));
    assert.deepEqual(r, { xss: "undefined", injected: 0, sinks: [] });
  }));

test("display settings apply at once, persist, and unreadable stored values fall back", () =>
  withLibrary({}, async (t) => {
    const state = () => t.run(() => ({
      style: document.documentElement.getAttribute("data-card-style"),
      scale: document.documentElement.style.getPropertyValue("--card-scale"),
      zoom: getComputedStyle(document.getElementById("app")).zoom,
    }));
    assert.deepEqual(await state(), { style: "solver", scale: "1", zoom: "1" });
    await t.click("#btnDisplay");
    await t.until(() => document.querySelector("#modal select[name=cardStyle]"), "the display dialog");
    assert.deepEqual(await t.texts("#modal select[name=cardStyle] option"), ["Solver compact", "Four-colour large rank", "Light four-colour", "Flat watermark"]);
    assert.deepEqual(await t.run(() => [...document.querySelectorAll("#modal .preview .card")].map((c) => c.title)), ["A♠", "K♥", "Q♣", "J♦"]);
    await t.choose("#modal select[name=cardStyle]", "four-face");
    await t.choose("#modal select[name=cardScale]", "1.4");
    await t.choose("#modal select[name=fontScale]", "1.3");
    await t.choose("#modal select[name=uiScale]", "1.25");
    assert.deepEqual(await state(), { style: "four-face", scale: "1.4", zoom: "1.5" });
    await t.choose("#modal select[name=fontScale]", "0.85");
    await t.choose("#modal select[name=uiScale]", "0.8");
    assert.equal((await state()).zoom, "0.7");
    await t.choose("#modal select[name=fontScale]", "1.15");
    await t.choose("#modal select[name=uiScale]", "1.1");
    // The dialog is zoomed, which the driver's element positions do not follow: a click in the page.
    await t.run(() => document.querySelector("#modal .modal-foot button").click());
    assert.equal(await t.run(() => document.getElementById("modal")), null);

    await t.open();
    const kept = await state();
    assert.equal(kept.style, "four-face");
    assert.equal(kept.scale, "1.4");
    assert.ok(Math.abs(Number(kept.zoom) - 1.265) < 1e-6, kept.zoom);
    assert.deepEqual(JSON.parse(await t.run(() => localStorage.getItem("ofc:display-settings:library:v1"))),
      { cardScale: 1.4, fontScale: 1.15, uiScale: 1.1, cardStyle: "four-face" });

    await t.run(() => localStorage.setItem("ofc:display-settings:library:v1", JSON.stringify({ cardStyle: "neon", cardScale: "abc", fontScale: 1.3, uiScale: 1.25 })));
    await t.open();
    assert.deepEqual(await state(), { style: "solver", scale: "1", zoom: "1.5" });
    await t.run(() => localStorage.setItem("ofc:display-settings:library:v1", "{not json"));
    await t.open();
    assert.deepEqual(await state(), { style: "solver", scale: "1", zoom: "1" });

    // Without local storage the settings still apply, for this page view.
    await t.open("library.html", { cores: 8, storage: "unavailable" });
    await t.click("#btnDisplay");
    await t.until(() => document.querySelector("#modal select[name=cardStyle]"), "the display dialog");
    await t.choose("#modal select[name=cardStyle]", "light-pip");
    assert.equal((await state()).style, "light-pip");
    assert.equal(await t.run(() => document.querySelector("#main .err")), null);
    await sleep(10);
  }));

// Hands and finished rows as a player reads them (a set first, then high to low), and the two
// jokers as one card: typed with either, a stored hand is found; a candidate that only swaps
// them is not listed as an alternative.
test("cards as a player reads them; J1 and J2 one card to the search and the alternatives", () =>
  withLibrary({
    fixture: [{ name: "Library.sqlite", library: {
      metadata: { mode: "upj27", format: "Joker Progressive Pineapple 2-7 OFC · heads-up" },
      solutions: [
        { id: 1, hero: "Kc 7s 6h Kd Ks", archetype: "trips", policy: "v5", samples: 5000, seed: 1,
          candidates: [{ top: "6h", mid: "7s Kd", bot: "Kc Ks", ev: 1, ci95: 0.1 }] },
        { id: 2, hero: "J2 As J1 Kd 7c", archetype: "joker", policy: "v5", samples: 5000, seed: 2,
          candidates: [
            { top: "J1", mid: "7c Kd", bot: "As J2", ev: 2, ci95: 0.1 },
            { top: "J2", mid: "Kd 7c", bot: "J1 As", ev: 2, ci95: 0.1, ev_loss: 0, loss_ci95: 0 },
            { top: "7c", mid: "J1 Kd", bot: "As J2", ev: 1.5, ci95: 0.1, ev_loss: 0.5, loss_ci95: 0.1 },
          ] },
        { id: 3, hero: "Qh 9d 5c 3s J1", archetype: "joker", policy: "v5", samples: 5000, seed: 3,
          candidates: [{ top: "J1", mid: "Qh 9d", bot: "5c 3s", ev: 0.5, ci95: 0.1 }] },
      ],
    } }],
  }, async (t) => {
    const handOf = (id) => t.run((i) => [...document.querySelectorAll(`#list .item[data-id="${i}"] .card`)].map((c) => c.title).join(" "), id);
    await t.until(() => document.querySelectorAll("#list .item").length === 3, "the list");
    assert.equal(await handOf(1), "K♠ K♣ K♦ 7♠ 6♥");
    assert.equal(await handOf(2), "A♠ K♦ 7♣ JK1 JK2");
    await t.click('#list .item[data-id="1"]');
    await t.until(() => !!document.querySelector("#main [data-part=recommended] .row"), "the detail");
    assert.equal(await t.text("#main h2"), "K♠ K♣ K♦ 7♠ 6♥");
    assert.deepEqual(await t.run(() => [...document.querySelectorAll("#main [data-part=recommended] .row")].map((r) => [...r.querySelectorAll(".card")].map((c) => c.title).join(" "))),
      ["6♥", "K♦ 7♠", "K♠ K♣"]);

    // The alternatives of a hand with both jokers: the swapped copy of the best set is the best set.
    await t.click('#list .item[data-id="2"]');
    await t.until(() => document.querySelector("#main h2") && document.querySelector("#main h2").textContent.startsWith("A♠"), "the joker hand");
    const alternatives = await t.run(() => [...document.querySelectorAll("#main [data-part=alternatives] .alt")].map((a) => [...a.children].slice(0, 2).map((c) => c.textContent).join(" | ")));
    assert.deepEqual(alternatives, ["#1 | best set", "#3 | loses 0.500 ±0.100"]);

    // A hand stored with J1 is found when typed with J2.
    await t.run(() => document.getElementById("search").focus());
    await t.session.actions().sendKeys("5c Qh J2 3s 9d").perform();
    await t.until(() => document.querySelectorAll("#list .item").length === 1 && document.querySelector("#list .item").dataset.id === "3", "the hand typed with the other joker");
  }));
