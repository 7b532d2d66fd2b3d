// A control focused from the keyboard is scrolled fully into sight: not left outside its
// scrolling box, nor under a header, a bar or a tray that stays put (sticky or fixed) above it.
// A click focuses in place: what the pointer reached is already in sight.

const MARGIN = 8;

// The nearest ancestor that scrolls vertically, else the document's scroller.
function scrollerOf(el) {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const oy = getComputedStyle(p).overflowY;
    if ((oy === "auto" || oy === "scroll") && p.scrollHeight > p.clientHeight) return p;
  }
  return document.scrollingElement || document.documentElement;
}

// The element that stays put over `el` at the point (x, y), or null: one outside `el` that is
// sticky or fixed, or inside such a one.
function coverAt(el, x, y) {
  const hit = document.elementFromPoint(x, y);
  if (!hit || el.contains(hit) || hit.contains(el)) return null;
  for (let p = hit; p && p !== document.body; p = p.parentElement) {
    const pos = getComputedStyle(p).position;
    if (pos === "sticky" || pos === "fixed") return p.contains(el) ? null : p;
  }
  return null;
}

/** Scrolls `el` so that all of it shows: inside its scroller and clear of what stays put. */
export function bringIntoSight(el) {
  let box = el.getBoundingClientRect();
  if (!box.width && !box.height) return;
  const scroller = scrollerOf(el);
  const whole = scroller === document.scrollingElement || scroller === document.documentElement;
  const view = whole ? { top: 0, bottom: window.innerHeight } : scroller.getBoundingClientRect();
  const top = Math.max(view.top, 0), bottom = Math.min(view.bottom, window.innerHeight);
  if (box.top < top) scroller.scrollTop -= top - box.top + MARGIN;
  else if (box.bottom > bottom) scroller.scrollTop += Math.min(box.bottom - bottom + MARGIN, box.top - top);
  // Then clear of a bar, a header or a tray over its top or bottom edge.
  for (let i = 0; i < 4; i++) {
    box = el.getBoundingClientRect();
    const x = box.left + Math.min(box.width / 2, 12);
    const cover = coverAt(el, x, box.top + 2) || coverAt(el, x, box.bottom - 2);
    if (!cover) return;
    // A header (in the upper half of the view) pushes the control down, a tray or bar up.
    const c = cover.getBoundingClientRect();
    if (c.top + c.bottom < top + bottom) scroller.scrollTop -= c.bottom - box.top + MARGIN;
    else scroller.scrollTop += box.bottom - c.top + MARGIN;
  }
}

let installed = false;
/** Keeps every control focused from the keyboard in sight, on this page. */
export function keepFocusInSight() {
  if (installed) return;
  installed = true;
  let keyboard = false;
  document.addEventListener("keydown", () => { keyboard = true; }, true);
  document.addEventListener("pointerdown", () => { keyboard = false; }, true);
  document.addEventListener("focusin", (e) => {
    if (!keyboard || !(e.target instanceof Element) || e.target === document.body) return;
    // After the web view's own scrolling to the focused control, which follows this event.
    const el = e.target;
    requestAnimationFrame(() => { if (document.activeElement === el) bringIntoSight(el); });
  });
}
