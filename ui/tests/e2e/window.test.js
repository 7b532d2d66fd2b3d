// The window in the real web view: start page, navigation bar, host bridge, content policy.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const net = require("node:net");
const fs = require("node:fs");
const path = require("node:path");
const { By } = require("selenium-webdriver");
const { oneWindow, inPage, waitForUrl, sleep } = require("./harness");

const CSP = "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'";
let h;
let session;
oneWindow(before, after, (w) => ({ h, session } = w));

async function open(page) {
  await session.get(`corvane://app/${page}`);
  return waitForUrl(session, page);
}

test("the window opens on the start page, which forwards to the trainer without a bar", async () => {
  // The first page of a fresh web process: give a loaded machine time.
  const url = await waitForUrl(session, "/trainer.html", 20000);
  assert.equal(url, "corvane://app/trainer.html");
  // The window showed only once this first screen had loaded: no empty window while the web
  // view started and the start page forwarded.
  const shown = await session.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const s = window.corvaneTest.shown;
    const limit = performance.now() + 20000;
    const read = () => (s.atStart === "visible" || s.changes.some((c) => c.state === "visible") || performance.now() > limit
      ? done(s) : setTimeout(read, 50));
    read();`);
  assert.equal(shown.atStart, "hidden", JSON.stringify(shown));
  const visible = shown.changes.find((c) => c.state === "visible");
  assert.ok(visible && shown.loadedAt !== null && visible.at >= shown.loadedAt, JSON.stringify(shown));
  const state = await session.executeScript(`return {
    title: document.title,
    bars: document.querySelectorAll("#ofcAppBar").length,
    firstIsBar: document.body.firstElementChild.id === "ofcAppBar",
    history: history.length,
    width: window.innerWidth,
    height: window.innerHeight,
  }`);
  // The start page replaced itself, so Back cannot loop through it.
  assert.equal(state.history, 1);
  assert.equal(state.bars, 1);
  assert.ok(state.firstIsBar);
  assert.deepEqual([state.width, state.height], [1280, 840]);
  const rect = await session.manage().window().getRect();
  assert.deepEqual([rect.width, rect.height], [1280, 840]);
  assert.equal(await session.getTitle(), state.title);
  // It lands on the solver screen with its worked example.
  const screen = await session.executeScript(`return {
    title: document.title,
    sub: document.querySelector(".logo-sub") && document.querySelector(".logo-sub").textContent,
    kind: document.querySelector(".table-kind") && document.querySelector(".table-kind").textContent,
    street: document.querySelector(".street-label") && document.querySelector(".street-label").textContent,
    tray: [...document.querySelectorAll('[data-zone="tray"] .card')].map((c) => c.title),
  }`);
  assert.deepEqual(screen, {
    title: "Quorvel Multiway — OFC EV Solver",
    sub: "Three-player Ultimate + Progressive + Jokers — EV Solver",
    kind: "3-WAY · UPJ",
    street: "Street 3 of 4",
    tray: ["2♦", "5♦", "Q♠"],
  });
});

test("the bar script reads the page name from the address: none on the start page", async () => {
  // The address is changed in place, then the real bar script is loaded for it.
  const cases = [
    ["/index.html", null],
    ["/", null],
    ["/INDEX.HTML", null],
    ["/sub/TRAINER.HTML", "Trainer"],
    ["/taiwanese.html", "Taiwanese"],
    ["/other.html", ""],
  ];
  for (const [address, current] of cases) {
    await open("probe.html");
    const r = await inPage(
      session,
      (where) =>
        new Promise((resolve, reject) => {
          history.replaceState(null, "", where);
          const s = document.createElement("script");
          s.src = "/appbar.js";
          s.onerror = reject;
          s.onload = () => {
            const bar = document.getElementById("ofcAppBar");
            resolve({
              bar: bar ? [...bar.querySelectorAll("a.on")].map((a) => a.textContent).join() : null,
              css: document.querySelectorAll('link[rel="stylesheet"][href="appbar.css"]').length,
            });
          };
          document.head.appendChild(s);
        }),
      address
    );
    assert.deepEqual(r, { ok: true, value: { bar: current, css: 1 } }, address);
  }
});

test("the bar marks the current page, whatever the letter case of its name", async () => {
  const cases = [
    ["trainer.html", "Trainer"],
    ["library.html", "Library"],
    ["TAIWANESE.HTML", "Taiwanese"],
  ];
  for (const [page, current] of cases) {
    await open(page);
    const bar = await session.executeScript(`
      const bar = document.getElementById("ofcAppBar");
      return {
        links: [...bar.querySelectorAll("nav a")].map((a) => [a.textContent, a.getAttribute("href")]),
        on: [...bar.querySelectorAll("a.on")].map((a) => a.textContent),
        brand: bar.querySelector(".brand").textContent,
        markHidden: bar.querySelector(".mark").getAttribute("aria-hidden"),
        css: document.querySelectorAll('link[href="appbar.css"]').length,
      }`);
    assert.deepEqual(bar.links, [["Trainer", "trainer.html"], ["Library", "library.html"], ["Taiwanese", "taiwanese.html"], ["Review", "review.html"]], page);
    assert.deepEqual(bar.on, [current], page);
    assert.equal(bar.brand, "Corvane", page);
    assert.equal(bar.markHidden, "true", page);
    assert.equal(bar.css, 1, page);
  }
});

test("the bar's style sheet applies and pushes the page's own sticky header below it", async () => {
  // A screen under an upper-case name, then a test-only page whose sticky header is a direct
  // child of the body.
  await open("TAIWANESE.HTML");
  const style = await session.executeScript(`
    const bar = getComputedStyle(document.getElementById("ofcAppBar"));
    const on = getComputedStyle(document.querySelector("#ofcAppBar a.on"));
    const off = getComputedStyle(document.querySelector("#ofcAppBar a:not(.on)"));
    return {
      position: bar.position, height: bar.height, background: bar.backgroundColor, z: bar.zIndex,
      on: on.backgroundColor, off: off.color,
    }`);
  await open("header.html");
  style.headerTop = await session.executeScript(`return getComputedStyle(document.querySelector("body > header")).top`);
  assert.deepEqual(style, {
    position: "sticky",
    height: "40px",
    background: "rgb(13, 13, 19)",
    z: "60",
    on: "rgba(165, 107, 255, 0.18)",
    off: "rgb(157, 157, 170)",
    headerTop: "40px",
  });
});

test("a bar script loaded after the page has finished loading inserts the bar at once", async () => {
  await open("late-bar.html");
  const until = Date.now() + 3000;
  let state;
  while (Date.now() < until) {
    state = await session.executeScript(`return {
      loaded: window.barLoaded === true,
      first: document.body.firstElementChild.id,
      on: document.querySelectorAll("#ofcAppBar a.on").length,
      css: document.querySelectorAll('link[href="appbar.css"]').length,
    }`);
    if (state.loaded) break;
    await sleep(25);
  }
  assert.deepEqual(state, { loaded: true, first: "ofcAppBar", on: 0, css: 1 });
});

test("clicking a bar link moves to that screen", async () => {
  await open("trainer.html");
  await session.findElement(By.linkText("Library")).click();
  await waitForUrl(session, "/library.html");
  const on = await session.findElement(By.css("#ofcAppBar a.on")).getText();
  assert.equal(on, "Library");
});

test("invoke resolves with the reply and rejects with the error record or the bridge's text", async () => {
  await open("probe.html");
  const call = (command, args) =>
    inPage(session, (c, a) => window.corvaneHost.invoke(c, a === null ? undefined : a), command, args);
  const cases = [
    ["cancel_solve", { panel: "trainer" }, { ok: true, value: null }],
    ["cancel_solve", { panel: "generation" }, { ok: true, value: null }],
    ["cancel_solve", { panel: "Trainer" }, { ok: false, error: { code: "invalid_input", message: "Unknown solver panel." } }],
    ["cancel_solve", { panel: "bogus" }, { ok: false, error: { code: "invalid_input", message: "Unknown solver panel." } }],
    ["library_api", { request: { url: "/api/nope" } }, { ok: false, error: { code: "invalid_input", message: "That library action is not available." } }],
    ["library_api", { request: { url: "/api/solution/7" } }, { ok: false, error: { code: "invalid_input", message: "Solution not found." } }],
  ];
  for (const [command, args, expected] of cases) {
    assert.deepEqual(await call(command, args), expected, `${command} ${JSON.stringify(args)}`);
  }
  // The library answers from the data folder: a first summary creates the default library.
  const summary = await call("library_api", { request: { url: "/api/summary" } });
  assert.equal(summary.ok, true, JSON.stringify(summary));
  assert.equal(summary.value.databaseName, "Library.sqlite");
  assert.deepEqual(summary.value.counts, { after: 0, blind: 0 });
  // The bridge's own rejections are plain strings that name the command (and the argument).
  const plain = [
    ["no_such_command", {}, ["no_such_command"]],
    ["solve_trainer_line", { body: {} }, ["solve_trainer_line"]],
    ["cancel_solve", null, ["cancel_solve", "panel"]],
    ["cancel_solve", { panel: 7 }, ["cancel_solve", "panel"]],
  ];
  for (const [command, args, words] of plain) {
    const r = await call(command, args);
    assert.equal(r.ok, false, command);
    assert.equal(typeof r.error, "string", `${command}: ${JSON.stringify(r.error)}`);
    for (const w of words) assert.ok(r.error.includes(w), `${JSON.stringify(r.error)} names ${w}`);
  }
});

test("the bridge is in place before the page's own scripts and cannot be replaced", async () => {
  await open("probe.html");
  const r = await session.executeScript(`
    const before = window.corvaneHost;
    try { window.corvaneHost = null; } catch (e) {}
    return {
      atStart: window.hostAtStart,
      kept: window.corvaneHost === before,
      frozen: Object.isFrozen(window.corvaneHost),
      api: Object.keys(window.corvaneHost).sort(),
      deliverHidden: Object.keys(window).includes("__corvaneDeliver") === false,
    }`);
  assert.deepEqual(r, { atStart: "object function", kept: true, frozen: true, api: ["invoke", "listen"], deliverHidden: true });
});

test("events from another thread reach listeners in order, before the reply sent after them", async () => {
  await open("probe.html");
  const r = await inPage(session, async () => {
    const got = [];
    const other = [];
    const stop = window.corvaneHost.listen("test-event", (e) => got.push(e));
    window.corvaneHost.listen("other-event", (e) => other.push(e));
    const count = await window.corvaneHost.invoke("test_emit", { event: "test-event", payload: { x: 1.5, s: "ü\"</script>" }, count: 60 });
    const seenAtReply = got.length;
    stop();
    await window.corvaneHost.invoke("test_emit", { event: "test-event", payload: {}, count: 5 });
    await new Promise((r) => setTimeout(r, 100));
    return {
      count,
      seenAtReply,
      total: got.length,
      seq: got.map((e) => e.payload.seq),
      first: got[0],
      other: other.length,
    };
  });
  assert.ok(r.ok, JSON.stringify(r));
  const v = r.value;
  assert.equal(v.count, 60);
  assert.equal(v.seenAtReply, 60);
  assert.equal(v.total, 60, "the removed listener got nothing more");
  assert.deepEqual(v.seq, [...Array(60).keys()]);
  assert.deepEqual(v.first, { event: "test-event", payload: { x: 1.5, s: "ü\"</script>", seq: 0 } });
  assert.equal(v.other, 0);
});

test("pages carry the content security policy and their content types; a missing page is not found", async () => {
  await open("probe.html");
  const r = await inPage(session, async () => {
    const out = {};
    for (const p of ["trainer.html", "appbar.js", "appbar.css", "index.html", "nope.html", "host-bridge.js"]) {
      const res = await fetch(p);
      out[p] = [res.status, res.headers.get("content-type"), res.headers.get("content-security-policy")];
    }
    return out;
  });
  assert.ok(r.ok, JSON.stringify(r));
  assert.deepEqual(r.value, {
    "trainer.html": [200, "text/html; charset=utf-8", CSP],
    "appbar.js": [200, "text/javascript; charset=utf-8", CSP],
    "appbar.css": [200, "text/css; charset=utf-8", CSP],
    "index.html": [200, "text/html; charset=utf-8", CSP],
    "nope.html": [404, "text/plain; charset=utf-8", CSP],
    "host-bridge.js": [404, "text/plain; charset=utf-8", CSP],
  });
});

test("no outside host is reached: requests are refused by the policy, navigation is refused", async () => {
  const connections = [];
  const server = net.createServer((socket) => {
    connections.push(socket.remoteAddress);
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  try {
    await open("probe.html");
    const outside = `http://127.0.0.1:${port}`;
    const r = await inPage(
      session,
      async (base) => {
        const fetched = await fetch(base + "/data").then(() => "loaded", (e) => "refused");
        await new Promise((resolve) => {
          const img = new Image();
          img.onload = img.onerror = resolve;
          img.src = base + "/pixel.png";
        });
        const opened = window.open(base + "/popup");
        await new Promise((r) => setTimeout(r, 200));
        return {
          fetched,
          opened: opened === null ? null : "window",
          directives: window.violations.map((v) => v.directive).sort(),
          dispositions: [...new Set(window.violations.map((v) => v.disposition))],
          inline: window.inlineScriptRan === true,
          inlineStyle: getComputedStyle(document.getElementById("styled")).color,
        };
      },
      outside
    );
    assert.ok(r.ok, JSON.stringify(r));
    assert.deepEqual(r.value, {
      fetched: "refused",
      opened: null,
      directives: ["connect-src", "img-src"],
      dispositions: ["enforce"],
      inline: true,
      inlineStyle: "rgb(1, 2, 3)",
    });
    // A top-level navigation away from the embedded pages is refused too.
    await session.executeScript(`location.href = arguments[0]`, outside + "/away");
    await sleep(300);
    assert.equal(await session.getCurrentUrl(), "corvane://app/probe.html");
    assert.equal((await session.getAllWindowHandles()).length, 1);
    assert.deepEqual(connections, [], "the outside listener was reached");
  } finally {
    server.close();
  }
});

test("the pages' storage lives in the user's data folder", async () => {
  await open("trainer.html");
  await session.executeScript(`localStorage.setItem("probe", "1")`);
  assert.ok(fs.existsSync(path.join(h.home, "data", "Corvane", "webview")));
});
