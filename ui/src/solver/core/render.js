// The render cycle: a render builds the screen anew from its records, at most once a frame,
// and keeps the field being typed into, its caret and the scroll positions. What the screen is
// made of comes from the frame (`paintWith`); every module that changes a record calls
// `render()`.
import { AFTER_RENDER, metrics } from "./hooks.js";
import { frame } from "./records.js";

// A focused control is found again in the new drawing by its own keys and those of the rows it
// sits in ('[data-idx="3"] [data-action="apply"]'), so Enter or Space on a button leaves the
// focus on that button (or on what the press opened), never at the start of the page.
const FOCUS_KEYS = ["data-fk", "data-tab", "data-street", "data-mode", "data-action", "data-act", "data-idx", "data-role"];
function focusPath(el, app) {
  const parts = [];
  for (let n = el; n && n !== app && parts.length < 3; n = n.parentElement) {
    for (const a of FOCUS_KEYS) {
      const v = n.getAttribute(a);
      if (v !== null) { parts.unshift("[" + a + '="' + CSS.escape(v) + '"]'); break; }
    }
  }
  return parts.length ? parts.join(" ") : null;
}
// A control to take the focus after the next render (what a press opened), by its data-fk.
let focusNext = null;
export function focusAfterRender(fk) { focusNext = fk; }
let shownTab = null;

// The screen's top-level nodes, in order, built anew by each render.
const painter = { nodes: null };
export function paintWith(nodes) { painter.nodes = nodes; }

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
  // A tab opened anew starts at its top; the tab on show keeps its place.
  const sameTab = shownTab === null || shownTab === frame.tab;
  shownTab = frame.tab;
  const scroll = [bodyWrap && sameTab ? bodyWrap.scrollTop : 0, drawer ? drawer.scrollTop : 0];
  const inApp = !!(active && active !== app && app.contains(active));
  const path = inApp && !fk ? focusPath(active, app) : null;
  const nodes = painter.nodes ? painter.nodes() : [];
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
  if (nb && (scroll[0] || !sameTab)) nb.scrollTop = scroll[0];
  if (nd && scroll[1]) nd.scrollTop = scroll[1];
  if (!sameTab && document.scrollingElement) document.scrollingElement.scrollTop = 0;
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
  if (focusNext) {
    const next = app.querySelector('[data-fk="' + CSS.escape(focusNext) + '"]');
    focusNext = null;
    if (next) next.focus();
  } else if (inApp && !fk && document.activeElement !== active) {
    // The same control again; else the tab on show, so the keyboard goes on from the top of
    // what it opened.
    const again = path ? app.querySelector(path) : null;
    const target = again && !again.disabled ? again : app.querySelector(".tab.on");
    if (target) target.focus();
  }
  metrics.renders++;
  metrics.longestRender = Math.max(metrics.longestRender, performance.now() - t0);
  AFTER_RENDER.forEach(function (f) { f(); });
}
