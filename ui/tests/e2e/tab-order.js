// Walks Tab over the page a session shows: the focus must visit every visible, enabled control
// in document order, each with a visible focus ring. Answers { order, visited } as lines that
// name each control, for a test to compare.
"use strict";
const { Key } = require("selenium-webdriver");
const { target } = require("./harness");

// In the page: the controls Tab should reach, in document order, and a recorder of the focus.
function setUp(fromTop) {
  const tabbable = 'a[href], button, input, select, textarea, [tabindex], summary';
  const shown = (el) => {
    if (el.closest("[hidden], [inert]")) return false;
    const style = getComputedStyle(el);
    if (style.visibility === "hidden" || el.getClientRects().length === 0) return false;
    for (let p = el; p; p = p.parentElement) if (getComputedStyle(p).display === "none") return false;
    return true;
  };
  const radios = new Set();
  const order = [...document.querySelectorAll(tabbable)].filter((el) => {
    if (el.disabled || el.tabIndex < 0 || (el.tagName === "INPUT" && el.type === "hidden") || !shown(el)) return false;
    if (el.tagName === "INPUT" && el.type === "radio" && el.name) {
      // One stop per group of radio buttons: the checked one, or the first.
      const group = [...document.querySelectorAll(`input[type=radio][name="${CSS.escape(el.name)}"]`)];
      const stop = group.find((r) => r.checked) || group[0];
      if (radios.has(el.name) || stop !== el) return false;
      radios.add(el.name);
    }
    return true;
  });
  const name = (el) => {
    const bits = [el.tagName.toLowerCase()];
    for (const a of ["id", "data-fk", "data-key", "data-role", "data-action", "aria-label"]) if (el.getAttribute(a)) bits.push(`${a}=${el.getAttribute(a)}`);
    if (bits.length === 1) bits.push(JSON.stringify((el.textContent || "").trim().slice(0, 30)));
    return bits.join(" ");
  };
  const ring = (el) => {
    const s = getComputedStyle(el);
    return (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0) || s.boxShadow !== "none";
  };
  // Chromium goes on from where the focus last was, even once it is blurred: its walk starts
  // from a mark at the top of the page that Tab cannot reach again.
  if (fromTop) {
    const mark = document.createElement("span");
    mark.tabIndex = -1;
    mark.id = "__tabStart";
    document.body.prepend(mark);
    mark.focus();
  }
  window.__tabWalk = [];
  window.__tabListener = (e) => window.__tabWalk.push(name(e.target) + (ring(e.target) ? "" : " (no focus ring)"));
  document.addEventListener("focusin", window.__tabListener);
  if (!fromTop && document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
  return order.map(name);
}

async function walkTabs(session) {
  const order = await session.executeScript(`return (${setUp})(arguments[0])`, target === "chromium");
  let actions = session.actions();
  for (let i = 0; i < order.length; i++) actions = actions.sendKeys(Key.TAB);
  await actions.perform();
  const visited = await session.executeScript(
    "document.removeEventListener('focusin', window.__tabListener); const m = document.getElementById('__tabStart'); if (m) m.remove(); return window.__tabWalk;");
  return { order, visited };
}

module.exports = { walkTabs };
