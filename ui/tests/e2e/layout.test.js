// The solver screen's layout at the window sizes a user meets (1024×700, 1280×840, 1600×1000):
// the Board Setup's slots are never left under the tray bar, and the header keeps to one line.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { Key } = require("selenium-webdriver");
const { screenWindow } = require("./harness");

const screen = screenWindow(before, after);
const { run, fresh } = screen;
const SIZES = [[1024, 700], [1280, 840], [1600, 1000]];
const frame = () => run(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

async function atSize(width, height) {
  await screen.session.manage().window().setRect({ width, height });
  await fresh();
  await frame();
}

test("Board Setup: every slot scrolled into sight can be seen and clicked, none under the tray bar", async () => {
  for (const [width, height] of SIZES) {
    await atSize(width, height);
    const r = await run(() => {
      const wrap = document.querySelector(".body-wrap");
      const hidden = [];
      const slots = [...document.querySelectorAll(".board-view .slot")].filter((el) => !el.closest(".tray-bar"));
      // From the top and from the bottom, as a user scrolling either way meets them.
      for (const start of [0, wrap.scrollHeight]) {
        for (const el of start ? slots.slice().reverse() : slots) {
          wrap.scrollTop = start;
          el.scrollIntoView({ block: "nearest" });
          const b = el.getBoundingClientRect();
          const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
          if (!hit || !el.contains(hit)) hidden.push(`${el.dataset.zone}/${el.dataset.row}/${el.dataset.idx} under ${hit ? hit.className : "nothing"}`);
        }
      }
      return { count: slots.length, seats: document.querySelectorAll(".board-view .seat").length, hidden };
    });
    assert.equal(r.seats, 3, `${width}×${height}: hero and both opponents`);
    assert.ok(r.count >= 39, `${width}×${height}: the seats' slots are checked (${r.count})`);
    assert.deepEqual(r.hidden, [], `${width}×${height}`);
  }
});

// Whether the focused control shows whole: each corner reaches it, not a bar over it.
const focusedInSight = () => run(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const b = el.getBoundingClientRect();
  const name = el.getAttribute("data-fk") || el.getAttribute("aria-label") || el.textContent.slice(0, 20);
  for (const [x, y] of [[b.left + 2, b.top + 2], [b.right - 2, b.top + 2], [b.left + 2, b.bottom - 2], [b.right - 2, b.bottom - 2]]) {
    const hit = document.elementFromPoint(x, y);
    if (!hit || !(el.contains(hit) || hit.contains(el))) return `${name} at ${Math.round(y)} under ${hit ? hit.className || hit.id || hit.tagName : "nothing"}`;
  }
  return "";
});

test("Board Setup: a control reached with Tab or Shift+Tab is scrolled whole into sight, clear of the bars", async () => {
  for (const [width, height] of SIZES.slice(0, 2)) {
    await atSize(width, height);
    await run(() => { window.OFC.setPlayerCount(3); window.OFC.renderNow(); });
    const hidden = [];
    // From the tray's field up to the hero's top row, then back down, one key at a time.
    await screen.session.actions().sendKeys("t").perform();
    for (const back of [true, false]) {
      for (let i = 0; i < 70; i++) {
        let a = screen.session.actions();
        a = back ? a.keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT) : a.sendKeys(Key.TAB);
        await a.perform();
        await frame();
        const inBoard = await run(() => !!document.activeElement && !!document.activeElement.closest(".body-wrap"));
        if (!inBoard) break;
        const fault = await focusedInSight();
        if (fault) hidden.push(`${width}×${height} ${back ? "Shift+Tab" : "Tab"}: ${fault}`);
      }
    }
    assert.deepEqual(hidden, [], `${width}×${height}`);
  }
});

test("header: one line at every size, in every format and table size; the format's name goes first, then the title", async () => {
  const seen = {};
  for (const [width, height] of SIZES) {
    await atSize(width, height);
    for (const mode of ["upj27", "ultimate", "pineapple27"]) {
      for (const players of [3, 2]) {
        const r = await run((m, p) => {
          window.OFC.applyMode(m);
          window.OFC.setPlayerCount(p);
          window.OFC.renderNow();
          const bar = document.querySelector(".hdr-bar").getBoundingClientRect();
          const shown = (sel) => { const e = document.querySelector(sel); return !!e && e.getClientRects().length > 0; };
          const out = [];
          for (const el of document.querySelectorAll(".hdr-bar > *:not(.mode-menu), .logo-title, .logo-sub, .tab, .mode-btn > *, .street-block > *")) {
            if (!el.getClientRects().length) continue;
            const b = el.getBoundingClientRect();
            const lines = Math.round(b.height / parseFloat(getComputedStyle(el).lineHeight || "0"));
            // Cut short (an ellipsis or clipped text) or wrapped onto more lines.
            if (el.scrollWidth > el.clientWidth + 1) out.push(`${el.className || el.tagName} is cut`);
            if (b.left < bar.left - 0.5 || b.right > bar.right + 0.5) out.push(`${el.className || el.tagName} leaves the bar`);
            if (el.matches(".logo-title, .logo-sub, .tab, .street-block > *") && lines > 1) out.push(`${el.className} wraps`);
          }
          return { faults: out, title: shown(".logo-title"), full: shown(".mode-full"), cap: shown(".mode-btn .cap"), height: Math.round(bar.height) };
        }, mode, players);
        assert.deepEqual(r.faults, [], `${width}: ${mode}, ${players} players`);
        seen[width] = seen[width] || [];
        seen[width].push(r);
      }
    }
  }
  // What is dropped, by size: nothing at 1600, the format's name at 1280, the title and caption at 1024.
  const all = (w, k) => seen[w].every((r) => r[k]);
  const none = (w, k) => seen[w].every((r) => !r[k]);
  assert.ok(all(1600, "full") && all(1600, "title") && all(1600, "cap"), "1600: all of it");
  assert.ok(none(1280, "full") && all(1280, "title") && all(1280, "cap"), "1280: without the format's name");
  assert.ok(none(1024, "title") && none(1024, "cap"), "1024: the tile, tabs, format, table and gear");
  const heights = new Set(Object.values(seen).flat().map((r) => r.height));
  assert.equal(heights.size, 1, `one header height at every size: ${[...heights]}`);
});
