// Loads the solver screen's modules, bundled from their entry as the shipped page bundles them,
// into a bare node context with a small stand-in for the document, so the screen can be tested
// without a web view: through its automation handle (window.OFC) as the page tests drive it, and
// through the modules of its rules (`rules`, `session`, ... below), which the handle leaves out.
// Timers are the test's: `clock.tick(ms)` runs what falls due; `Date.now()` is `clock.now`.
"use strict";
const vm = require("node:vm");
const { execFileSync } = require("node:child_process");

const { src } = require("./modules");

// The modules a test reaches besides the handle, by the name loadScreen gives them.
const MODULES = {
  rules: "solver/trainer/rules.js",
  session: "solver/trainer/session.js",
  replay: "solver/trainer/replay.js",
  trainerHands: "solver/trainer/hands.js",
  placement: "solver/trainer/keys.js",
  positionLine: "solver/board/position-dialog.js",
  lines: "solver/board/board.js",
};
// Bundled as the build bundles it, with the format table the build generated: the entry first,
// so every module loads in the page's own order, then the same module instances handed out.
const entry = ['import "./solver/main.js";']
  .concat(Object.entries(MODULES).map(([name, file]) => `import * as ${name} from "./${file}";`))
  .concat([`window.screenModules = { ${Object.keys(MODULES).join(", ")} };`]).join("\n");
const script = execFileSync("esbuild", ["--bundle", "--format=iife", "--charset=utf8", "--log-level=warning", "--sourcefile=screen-entry.js",
  '--banner:js="use strict";', `--define:CORVANE_FORMATS=${JSON.stringify(globalThis.CORVANE_FORMATS)}`], { cwd: src, encoding: "utf8", input: entry });

class FakeNode {}
class FakeElement extends FakeNode {
  constructor(tag) {
    super();
    this.tagName = String(tag).toUpperCase();
    this.children = [];
    this.attributes = {};
    this.style = { cssText: "", setProperty() {} };
    this.className = "";
    this.classList = { add() {}, remove() {} };
    this.listeners = {};
  }
  setAttribute(k, v) { this.attributes[k] = String(v); }
  getAttribute(k) { return k in this.attributes ? this.attributes[k] : null; }
  addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
  appendChild(c) { this.children.push(c); return c; }
  replaceChildren(...c) { this.children = c; }
  querySelector() { return null; }
  querySelectorAll() { return []; }
  matches() { return false; }
  get textContent() { return this.children.map((c) => c.textContent).join(""); }
}
class FakeText extends FakeNode {
  constructor(t) { super(); this.textContent = t; }
}

// A fresh page: `storage` is a Map standing in for local storage (null: none available).
function loadScreen({ storage = new Map(), cores = 4, search = "", protocol = "corvane:", now = 1767225600000 } = {}) {
  const timers = [];
  const clock = {
    now,
    seq: 0,
    tick(ms) {
      const until = clock.now + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at || a.seq - b.seq);
        const next = timers[0];
        if (!next || next.at > until) break;
        timers.shift();
        clock.now = next.at;
        next.fn();
      }
      clock.now = until;
    },
    pending: () => timers.length,
  };
  const setTimeout = (fn, ms) => {
    const t = { fn, at: clock.now + (ms || 0), seq: clock.seq++, id: clock.seq };
    timers.push(t);
    return t.id;
  };
  const clearTimeout = (id) => {
    const i = timers.findIndex((t) => t.id === id);
    if (i >= 0) timers.splice(i, 1);
  };
  const writes = [];
  const localStorage = storage && {
    getItem: (k) => (storage.has(k) ? storage.get(k) : null),
    setItem: (k, v) => { writes.push([k, String(v), clock.now]); storage.set(k, String(v)); },
    removeItem: (k) => storage.delete(k),
  };
  const app = new FakeElement("div");
  const document = {
    createElement: (t) => new FakeElement(t),
    createTextNode: (t) => new FakeText(t),
    getElementById: () => app,
    querySelector: () => null,
    querySelectorAll: () => [],
    addEventListener() {},
    documentElement: new FakeElement("html"),
    activeElement: null,
    visibilityState: "visible",
  };
  const RealDate = Date;
  const FixedDate = function (...a) { return a.length ? new RealDate(...a) : new RealDate(clock.now); };
  FixedDate.now = () => clock.now;
  const window = {
    localStorage,
    addEventListener() {},
    location: { search, protocol, href: "" },
  };
  const context = vm.createContext({
    window,
    document,
    navigator: { hardwareConcurrency: cores },
    location: window.location,
    localStorage,
    Node: FakeNode,
    Element: FakeElement,
    CSS: { escape: (s) => s },
    requestAnimationFrame: () => 0,
    setTimeout,
    clearTimeout,
    performance: { now: () => 0 },
    crypto: { getRandomValues: (a) => { a[0] = 12345; return a; } },
    URLSearchParams,
    Date: FixedDate,
    console,
  });
  if (!storage) Object.defineProperty(window, "localStorage", { get() { throw new Error("no storage"); } });
  vm.runInContext(script, context);
  return Object.assign({ OFC: window.OFC, clock, writes, storage, window }, window.screenModules);
}

module.exports = { loadScreen };
