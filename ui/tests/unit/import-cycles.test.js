// The page sources import one another without cycles: a module never reaches itself through
// its imports, directly or by way of others. A cycle makes the order in which modules load
// decide what a module sees of another while it loads, and ties tabs that should stand alone.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const src = path.join(__dirname, "../../src");

// The relative modules a source imports: static imports (with or without names), re-exports
// and dynamic imports of a literal path. Comments are left out first, so a path named in one
// is no import.
function importsOf(text) {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:\\])\/\/.*$/gm, "$1");
  const out = [];
  const forms = [
    /\bimport\s+(?:[\w$*{}\s,]+?\s+from\s+)?["']([^"']+)["']/g,
    /\bexport\s+(?:\*|\{[^}]*\})(?:\s+as\s+[\w$]+)?\s+from\s+["']([^"']+)["']/g,
    /\bimport\s*\(\s*["']([^"']+)["']\s*\)/g,
  ];
  for (const re of forms) for (const m of code.matchAll(re)) if (m[1].startsWith(".")) out.push(m[1]);
  return out;
}

// The import graph of the sources under `root`: each module (path relative to root) with the
// modules it imports that exist under root. A relative import of a file that is not there is
// reported, as the bundler would.
function importGraph(root, readFile, files) {
  const graph = new Map();
  const missing = [];
  for (const file of files) {
    const deps = [];
    for (const spec of importsOf(readFile(file))) {
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), spec));
      if (files.includes(target)) deps.push(target);
      else missing.push(file + " imports " + spec);
    }
    graph.set(file, [...new Set(deps)]);
  }
  return { graph, missing };
}

// Every cycle as one path that closes on itself (a → b → a), one per strongly connected
// component of more than one module, or of one module importing itself (Tarjan's algorithm).
function cyclesOf(graph) {
  let index = 0;
  const stack = [], onStack = new Set(), idx = new Map(), low = new Map(), groups = [];
  const visit = (v) => {
    idx.set(v, index); low.set(v, index); index++;
    stack.push(v); onStack.add(v);
    for (const w of graph.get(v) || []) {
      if (!idx.has(w)) { visit(w); low.set(v, Math.min(low.get(v), low.get(w))); }
      else if (onStack.has(w)) low.set(v, Math.min(low.get(v), idx.get(w)));
    }
    if (low.get(v) === idx.get(v)) {
      const group = [];
      let w;
      do { w = stack.pop(); onStack.delete(w); group.push(w); } while (w !== v);
      if (group.length > 1 || (graph.get(v) || []).includes(v)) groups.push(group.sort());
    }
  };
  for (const v of [...graph.keys()].sort()) if (!idx.has(v)) visit(v);
  // One closed path through each group, for the message: from its first module, a shortest way back.
  return groups.map((group) => {
    const inGroup = new Set(group), start = group[0];
    const before = new Map([[start, null]]);
    const queue = [start];
    let end = null;
    while (queue.length && end === null) {
      const v = queue.shift();
      for (const w of graph.get(v) || []) {
        if (!inGroup.has(w)) continue;
        if (w === start) { end = v; break; }
        if (!before.has(w)) { before.set(w, v); queue.push(w); }
      }
    }
    const way = [];
    for (let v = end; v !== null; v = before.get(v)) way.unshift(v);
    return { modules: group, path: [...way, start].join(" → ") };
  });
}

function sourcesUnder(root) {
  return fs.readdirSync(root, { recursive: true })
    .map((f) => f.split(path.sep).join("/"))
    .filter((f) => /\.(m?js)$/.test(f))
    .sort();
}

test("the import reader finds every form of import and nothing in comments or strings", () => {
  const cases = [
    ['import { a, b } from "./a.js";', ["./a.js"]],
    ["import * as M from './m.js'; import D from \"../d.js\";", ["./m.js", "../d.js"]],
    ['import "./side.js";\nimport {\n  x,\n  y,\n} from "./multi.js";', ["./side.js", "./multi.js"]],
    ['export { a } from "./re.js"; export * from "./all.js"; export * as ns from "./ns.js";', ["./re.js", "./all.js", "./ns.js"]],
    ['const m = import("./late.js");', ["./late.js"]],
    ['// import { a } from "./commented.js";\n/* import "./block.js"; */ const url = "http://x/y.js";', []],
    ['import { h } from "../common/h.js"; import x from "package";', ["../common/h.js"]],
  ];
  for (const [text, expected] of cases) assert.deepEqual(importsOf(text), expected, text);
});

test("the check finds a cycle of any length, a module importing itself, and no cycle where there is none", () => {
  const check = (modules) => {
    const files = Object.keys(modules).sort();
    const { graph } = importGraph("", (f) => modules[f], files);
    return cyclesOf(graph).map((c) => c.path);
  };
  assert.deepEqual(check({ "a.js": 'import "./b.js";', "b.js": 'import "./a.js";' }), ["a.js → b.js → a.js"]);
  assert.deepEqual(check({
    "x/a.js": 'import { b } from "../y/b.js";', "y/b.js": 'import { c } from "./c.js";', "y/c.js": 'export { a } from "../x/a.js";',
    "z.js": 'import "./x/a.js";',
  }), ["x/a.js → y/b.js → y/c.js → x/a.js"]);
  assert.deepEqual(check({ "s.js": 'import { s } from "./s.js";' }), ["s.js → s.js"]);
  // A diamond is no cycle.
  assert.deepEqual(check({ "top.js": 'import "./l.js"; import "./r.js";', "l.js": 'import "./leaf.js";', "r.js": 'import "./leaf.js";', "leaf.js": "" }), []);
  // Two separate cycles are both named.
  assert.equal(check({ "a.js": 'import "./b.js";', "b.js": 'import "./a.js";', "c.js": 'import "./d.js";', "d.js": 'import "./c.js";' }).length, 2);
});

test("no module under ui/src imports another in a cycle, and every relative import is there", () => {
  const files = sourcesUnder(src);
  assert.ok(files.includes("solver/main.js") && files.includes("common/h.js"), "the sources are where they are expected");
  const { graph, missing } = importGraph(src, (f) => fs.readFileSync(path.join(src, f), "utf8"), files);
  assert.deepEqual(missing, [], "imports of files that are not there");
  // The check reads real imports: the solver's entry reaches modules in several folders.
  assert.ok(graph.get("solver/main.js").length > 5, "solver/main.js imports its tabs");
  const cycles = cyclesOf(graph);
  assert.deepEqual(cycles.map((c) => c.path), [], "import cycles:\n" + cycles.map((c) => "  " + c.path + "  (" + c.modules.length + " modules: " + c.modules.join(", ") + ")").join("\n"));
});

// The solver screen's layers (ui/src/README.md): its leaves in core/ import nothing of the screen
// outside core/, and a view (view.js, *-view.js, parts.js) is imported only by another view or by
// the entry, never by the logic it shows.
test("the solver screen's leaves and views are imported the way its layers allow", () => {
  const files = sourcesUnder(src);
  const { graph } = importGraph(src, (f) => fs.readFileSync(path.join(src, f), "utf8"), files);
  const isView = (f) => /\/(view|[\w-]+-view|parts)\.js$/.test(f);
  const wrong = [];
  for (const [file, deps] of graph) {
    if (!file.startsWith("solver/")) continue;
    for (const dep of deps) {
      if (file.startsWith("solver/core/") && dep.startsWith("solver/") && !dep.startsWith("solver/core/")) wrong.push(file + " (a leaf) imports " + dep);
      if (isView(dep) && !isView(file) && file !== "solver/main.js") wrong.push(file + " imports the view " + dep);
    }
  }
  assert.ok(files.some((f) => f.startsWith("solver/core/")) && files.some(isView), "the layers are where they are expected");
  assert.deepEqual(wrong, []);
});
