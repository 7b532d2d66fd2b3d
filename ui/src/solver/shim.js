// Helpers shared by the solver screen's modules: numbers, cards, storage and the bridge.
import { RANKS, SUIT_COLOURS, SUIT_KEYS, SUIT_SYMBOLS } from "./constants.js";

export function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }
export function isNum(v) { return typeof v === "number" && isFinite(v); }
export function finiteOr(v, d) { var n = Number(v); return v !== null && v !== "" && isFinite(n) ? n : d; }
export function intPart(v) { var n = finiteOr(v, 0); return n < 0 ? Math.ceil(n) : Math.floor(n); }
export function fmtInt(n) { return Math.round(n).toLocaleString(); }
export function fmtSigned(v, digits) { return (v >= 0 ? "+" : "-") + Math.abs(v).toFixed(digits); }
export function inf0(n) { return n === 0 ? "∞" : String(n); }
// Thousands grouped with commas whatever the locale.
export function groupDigits(s) { return s.replace(/\B(?=(\d{3})+(?!\d))/g, ","); }
export function sameJSON(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

// Page counters start at a random non-zero 32-bit base per load, so work still running from an
// earlier load of the page never passes for this load's.
export function counterBase() {
  var v = 0;
  try {
    var a = new Uint32Array(1);
    crypto.getRandomValues(a);
    v = a[0];
  } catch (e) {
    v = Math.floor(Math.random() * 4294967295);
  }
  return v || 1;
}

// The element builder: text children become text nodes, never markup.
export function h(tag, attrs) {
  var el = document.createElement(tag);
  if (attrs) {
    for (var k in attrs) {
      var v = attrs[k];
      if (v === undefined || v === null) continue;
      if (k === "style") el.style.cssText = v;
      else if (k === "class") el.className = v;
      else if (k === "disabled") { if (v === true) el.disabled = true; }
      else if (k.slice(0, 2) === "on" && typeof v === "function") el.addEventListener(k.slice(2).toLowerCase(), v);
      else if (k === "value") el.value = v;
      else if (k === "checked" || k === "selected") el[k] = !!v;
      else el.setAttribute(k, v === true ? "" : String(v));
    }
  }
  for (var i = 2; i < arguments.length; i++) appendChildren(el, arguments[i]);
  return el;
}
function appendChildren(el, c) {
  if (c === null || c === undefined || c === false) return;
  if (Array.isArray(c)) { for (var i = 0; i < c.length; i++) appendChildren(el, c[i]); return; }
  el.appendChild(c instanceof Node ? c : document.createTextNode(String(c)));
}

// Cards
function isJoker(c) { return c >= 52; }
function suitKey(c) { return isJoker(c) ? "j" : SUIT_KEYS[Math.floor(c / 13)]; }
function rankChar(c) { if (isJoker(c)) return "JK"; var r = RANKS[c % 13]; return r === "T" ? "10" : r; }
function suitSymbol(c) { return isJoker(c) ? "★" : SUIT_SYMBOLS[Math.floor(c / 13)]; }
export function cardTxt(c) { return isJoker(c) ? "Jk" + (c - 51) : rankChar(c) + suitSymbol(c); }
export function mk(text) { return SUIT_KEYS.indexOf(text[1]) * 13 + RANKS.indexOf(text[0]); }
export function cardEl(c, opts) {
  opts = opts || {};
  var s = suitKey(c);
  return h("div", { class: "card" + (opts.small ? " small" : ""), "data-card-suit": s, style: "background:" + SUIT_COLOURS[s], title: cardTxt(c) },
    h("span", { class: "rank" }, isJoker(c) ? "JK" : rankChar(c)),
    h("span", { class: "suit" }, isJoker(c) ? "★" + (c - 51) : suitSymbol(c)));
}

// Storage
// Local storage when it works, else memory for this page view. Failures never surface.
export var Store = (function () {
  var local = null;
  try {
    var ls = window.localStorage;
    ls.setItem("__ofc_probe__", "1");
    ls.removeItem("__ofc_probe__");
    local = ls;
  } catch (e) {
    local = null;
  }
  var memory = new Map();
  var kind = local ? "browser" : "memory";
  function getSync(key) {
    try {
      if (local) return local.getItem(key);
      return memory.has(key) ? memory.get(key) : null;
    } catch (e) {
      return null;
    }
  }
  function setSync(key, value) {
    try {
      if (local) local.setItem(key, String(value));
      else memory.set(key, String(value));
      return true;
    } catch (e) {
      return false;
    }
  }
  function delSync(key) {
    try {
      if (local) local.removeItem(key);
      else memory.delete(key);
      return true;
    } catch (e) {
      return false;
    }
  }
  return {
    kind: kind,
    persistent: kind !== "memory",
    get: function (key) { return Promise.resolve().then(function () { return getSync(key); }); },
    set: function (key, value) { return Promise.resolve().then(function () { return setSync(key, value); }); },
    del: function (key) { return Promise.resolve().then(function () { return delSync(key); }); },
    getSync: getSync,
    setSync: setSync,
  };
})();

// Bridge adapter
// The one place that reaches the shell. The host object is looked up at every call, so a page
// never keeps a stale one.
function hostBridge() { return window.corvaneHost || null; }
// Errors come as a record {code, message} or as the bridge's own text.
export function errorOf(e) {
  if (e && typeof e === "object" && typeof e.message === "string") return { code: typeof e.code === "string" ? e.code : "error", message: e.message };
  if (typeof e === "string") return { code: "bridge", message: e };
  return { code: "bridge", message: "The host bridge failed." };
}
export function invoke(command, args) {
  var host = hostBridge();
  if (!host || typeof host.invoke !== "function") return Promise.reject({ code: "bridge", message: "The host bridge is not available." });
  try {
    return Promise.resolve(host.invoke(command, args)).catch(function (e) { throw errorOf(e); });
  } catch (e) {
    return Promise.reject(errorOf(e));
  }
}
export function listen(event, handler) {
  var host = hostBridge();
  if (!host || typeof host.listen !== "function") return function () {};
  return host.listen(event, handler);
}


export function mulberry32(seed) {
  var a = seed >>> 0;
  return function () {
    a = (a + 0x6d2b79f5) >>> 0;
    var t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
export function shuffleInPlace(items, next) {
  for (var i = items.length - 1; i > 0; i--) {
    var j = Math.floor(next() * (i + 1));
    var t = items[i];
    items[i] = items[j];
    items[j] = t;
  }
  return items;
}
