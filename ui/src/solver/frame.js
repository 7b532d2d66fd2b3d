// The frame: the render cycle, number fields and selects, the header and the format menu.
import { h } from "../common/h.js";
import { renderPicker } from "./board-view.js";
import { MODE_INFO, MODE_KEYS } from "./constants.js";
import { openDrawerFixups, renderDrawer } from "./drawer.js";
import { AFTER_RENDER, FRAME_HOOKS, TAB_VIEWS, metrics } from "./hooks.js";
import { board, frame, table } from "./state.js";
import { applyMode } from "./table.js";

let renderScheduled = false;
let renderRequest = 0;
export const drafts = {};
// A render builds the screen anew, and a press is a click only if its control is still there
// when the button comes up: a frame drawn between the two (a streaming solve draws every
// frame, leaving a field draws too) would lose the click. So a render waits while the primary
// button is down on the screen, and runs right after the release, once the click is handled;
// a drag (sliders, cards) is not a click and draws as it goes.
const press = { held: false, waiting: false, timer: 0 };
function pressEnded() {
  if (!press.held) return;
  press.held = false;
  clearTimeout(press.timer);
  if (!press.waiting) return;
  press.waiting = false;
  // After the click this release belongs to.
  setTimeout(function () { if (renderScheduled) renderNow(); }, 0);
}
function pressBegan(e) {
  const t = e.target;
  if (e.button !== 0 || !t || !t.closest || !t.closest("#app") || t.closest('input[type="range"]')) return;
  press.held = true;
  clearTimeout(press.timer);
  // A release the window never sees (the button let go outside it) holds nothing for long.
  press.timer = setTimeout(pressEnded, 1000);
}
document.addEventListener("pointerdown", pressBegan, true);
document.addEventListener("pointerup", pressEnded, true);
document.addEventListener("pointercancel", pressEnded, true);
document.addEventListener("dragstart", pressEnded, true);
// Renders coalesce to one per frame: events arrive in batches.
export function render() {
  if (renderScheduled) return;
  renderScheduled = true;
  const mine = ++renderRequest;
  const fire = function () {
    if (!renderScheduled || mine !== renderRequest) return;
    if (press.held) { press.waiting = true; return; }
    renderNow();
  };
  requestAnimationFrame(fire);
  // A covered or hidden window draws no frames: it still renders, a few times a second.
  setTimeout(fire, 250);
}
export function renderNow() {
  renderScheduled = false;
  const t0 = performance.now();
  const app = document.getElementById("app");
  const active = document.activeElement;
  const fk = active && active.getAttribute ? active.getAttribute("data-fk") : null;
  let sel = null;
  if (fk) { try { sel = [active.selectionStart, active.selectionEnd]; } catch (e) { sel = null; } }
  const bodyWrap = app.querySelector(".body-wrap"), drawer = app.querySelector(".drawer");
  const scroll = [bodyWrap ? bodyWrap.scrollTop : 0, drawer ? drawer.scrollTop : 0];
  const nodes = [renderHeader(), h("div", { class: "body-wrap" }, renderTab())];
  if (frame.settingsOpen) nodes.push(renderDrawer());
  if (board.picker) nodes.push(renderPicker());
  // A field being typed into (or a slider being dragged) stays the same element: the new
  // tree takes the old one in place of its copy, so focus, caret and selection never move.
  let kept = null;
  if (fk && active.tagName === "INPUT") {
    const sel2 = '[data-fk="' + CSS.escape(fk) + '"]';
    for (let i = 0; i < nodes.length && !kept; i++) {
      const copy = nodes[i].matches(sel2) ? nodes[i] : nodes[i].querySelector(sel2);
      if (copy && copy.tagName === "INPUT" && copy.type === active.type) {
        if (!(fk in drafts) && copy.value !== active.value) active.value = copy.value;
        active.disabled = copy.disabled;
        copy.replaceWith(active);
        kept = active;
      }
    }
  }
  app.replaceChildren.apply(app, nodes);
  // Scroll positions are set only when there is one to keep: setting one lays the page out.
  const nb = app.querySelector(".body-wrap"), nd = app.querySelector(".drawer");
  if (nb && scroll[0]) nb.scrollTop = scroll[0];
  if (nd && scroll[1]) nd.scrollTop = scroll[1];
  if (fk && kept && document.activeElement !== kept) {
    kept.focus();
    if (sel && sel[0] !== null && sel[0] !== undefined) { try { kept.setSelectionRange(sel[0], sel[1]); } catch (e) { /* not a text field */ } }
  } else if (fk && !kept) {
    const again = app.querySelector('[data-fk="' + CSS.escape(fk) + '"]');
    if (again) {
      again.focus();
      if (sel && sel[0] !== null && sel[0] !== undefined) { try { again.setSelectionRange(sel[0], sel[1]); } catch (e) { /* not a text field */ } }
    }
  }
  metrics.renders++;
  metrics.longestRender = Math.max(metrics.longestRender, performance.now() - t0);
  AFTER_RENDER.forEach(function (f) { f(); });
}
function renderTab() {
  const view = TAB_VIEWS[frame.tab];
  return view ? view() : null;
}

// A number field whose text, while focused, is the user's own until it leaves the field.
export function numField(fk, value, attrs, onValue) {
  const a = Object.assign({ type: "number", "data-fk": fk, value: fk in drafts ? drafts[fk] : String(value) }, attrs);
  a.oninput = function (e) { drafts[fk] = e.target.value; onValue(e.target.value, e); };
  // A render replaces the field: that blur is not the user leaving it.
  a.onblur = function (e) { if (e.target.isConnected && fk in drafts) { delete drafts[fk]; render(); } };
  return h("input", a);
}
export function selectEl(fk, options, value, onChange, disabled) {
  const known = options.some(function (o) { return o[0] === value; });
  const sel = h("select", { "data-fk": fk, disabled: disabled === true, onchange: function (e) {
    const o = options[Number(e.target.value)];
    if (o) onChange(o[0]);
  } },
    options.map(function (o, i) { return h("option", { value: String(i), selected: o[0] === value }, o[1]); }),
    known ? null : h("option", { value: "custom", selected: true }, "custom"));
  return sel;
}

// Header and format menu
function streetText() {
  for (let i = 0; i < FRAME_HOOKS.streetLabel.length; i++) {
    const t = FRAME_HOOKS.streetLabel[i]();
    if (t) return t;
  }
  return board.street === 0 ? "Initial deal" : "Street " + board.street + " of 4";
}
const TAB_NAMES = [["board", "Board Setup"], ["candidates", "Candidates"], ["trainer", "Trainer"], ["stats", "Stats"], ["variance", "Variance"]];
export function setTab(tab) { frame.tab = tab; render(); }
function renderHeader() {
  const info = MODE_INFO[table.mode];
  const three = table.playerCount === 3;
  return h("div", { class: "hdr-bar" },
    h("div", { class: "logo" },
      h("div", { class: "logo-tile" }, "Q"),
      h("div", null,
        h("div", { class: "logo-title" }, "QUORVEL · MULTIWAY"),
        h("div", { class: "logo-sub" }, h("span", null, three ? "Three-player" : "Heads-up"), " ", h("span", { class: "mode-full" }, info.full + " — EV Solver")))),
    h("div", { class: "tabs" }, TAB_NAMES.map(function (t) {
      return h("button", { class: "tab" + (frame.tab === t[0] ? " on" : ""), "data-tab": t[0], onclick: function () { setTab(t[0]); } }, t[1]);
    })),
    h("div", { class: "spacer" }),
    h("button", { class: "mode-btn", "data-role": "mode-button", "data-fk": "mode-button", onclick: function () { frame.modeMenuOpen = !frame.modeMenuOpen; render(); } },
      h("span", { class: "cap" }, "MODE"), h("span", { class: "mode-name" }, info.name), info.jokers ? h("span", { class: "pill" }, "2 JK") : null),
    h("div", { class: "street-block" },
      h("div", { class: "table-kind" }, (three ? "3-WAY · " : "HEADS-UP · ") + info.short),
      h("div", { class: "street-label" }, streetText())),
    h("button", { class: "gear", title: "Rollout settings", "aria-label": "Rollout settings", "data-fk": "gear", onclick: function () { frame.settingsOpen = !frame.settingsOpen; if (frame.settingsOpen) openDrawerFixups(); render(); } }, "⚙"),
    frame.modeMenuOpen ? renderModeMenu() : null);
}
function renderModeMenu() {
  return h("div", { class: "mode-menu", "data-role": "mode-menu" },
    MODE_KEYS.map(function (k) {
      const m = MODE_INFO[k];
      return h("button", { class: "mode-item" + (k === table.mode ? " on" : ""), "data-mode": k, onclick: function () {
        if (k === table.mode) { frame.modeMenuOpen = false; render(); } else applyMode(k);
      } },
        h("div", { class: "t" }, m.full),
        h("div", { class: "d" }, m.deck + "-card deck" + (m.jokers ? " · 2 jokers" : "")),
        h("div", { class: "n" }, m.flNote));
    }),
    h("div", { class: "mode-foot" }, "Switching modes clears the board and loads that mode’s own session and stats."));
}

