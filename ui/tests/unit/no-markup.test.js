// The pages build their content from text: no page script hands anything to the browser's markup
// parsers. Library files, folder names and messages come from outside the program, and the
// pages' content policy allows inline handlers, so markup written from them would run with the
// host bridge in reach. (The library screen's end-to-end tests also watch these sinks at run time.)
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const ui = path.join(__dirname, "../..");
const SINKS = /\b(innerHTML|outerHTML|insertAdjacentHTML|createContextualFragment|parseFromString|srcdoc)\b|\bdocument\s*\.\s*write(ln)?\b/g;

// The script text of a page file: a script file whole; for a page, its inline scripts and the
// code of its inline handler attributes.
function scriptsOf(name, text) {
  if (name.endsWith(".js")) return [text];
  const out = [];
  for (const m of text.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) if (!/\bsrc\s*=/.test(m[1])) out.push(m[2]);
  for (const m of text.matchAll(/\son[a-z]+\s*=\s*("[^"]*"|'[^']*')/gi)) out.push(m[1]);
  return out;
}
function findSinks(name, text) {
  const found = [];
  for (const script of scriptsOf(name, text)) for (const m of script.matchAll(SINKS)) found.push(m[0]);
  return found;
}

test("the check finds every markup sink in scripts and inline handlers, and nothing else", () => {
  const cases = [
    ["a.js", "el.innerHTML = name;", ["innerHTML"]],
    ["a.js", "el.outerHTML=x; el.insertAdjacentHTML('beforeend', x)", ["outerHTML", "insertAdjacentHTML"]],
    ["a.js", "document.write(x); document .writeln(y)", ["document.write", "document .writeln"]],
    ["a.js", "range.createContextualFragment(x); new DOMParser().parseFromString(x, 'text/html'); frame.srcdoc = x", ["createContextualFragment", "parseFromString", "srcdoc"]],
    ["a.js", "el.textContent = name; el.setAttribute('title', name); el.innerText = x", []],
    ["p.html", "<script>el.innerHTML = x</script><script src='a.js'>innerHTML</script>", ["innerHTML"]],
    ["p.html", "<button onclick=\"this.outerHTML = 'x'\">x</button><p>innerHTML in the page's text</p>", ["outerHTML"]],
  ];
  for (const [name, text, expected] of cases) assert.deepEqual(findSinks(name, text), expected, text);
});

// Every page source: the files under ui/ and, recursively, under ui/src/ (paths relative to ui/).
function pageSources() {
  const out = fs.readdirSync(ui).filter((n) => /\.(html|js)$/.test(n));
  for (const entry of fs.readdirSync(path.join(ui, "src"), { recursive: true })) {
    if (/\.(html|js)$/.test(entry)) out.push(path.join("src", entry));
  }
  return out.sort();
}

test("no page script writes markup", () => {
  const pages = pageSources();
  // Each page, in the one form or the other: still one file, or its sources.
  for (const forms of [["host-bridge.js"], ["src/appbar/appbar.js"], ["src/index/page.html"], ["src/common/h.js"],
    ["src/taiwanese/main.js"], ["library.html", "src/library/main.js"], ["practice-trainer.js", "src/library/practice-trainer.js"],
    ["trainer.html", "src/solver/main.js"]]) {
    assert.ok(forms.some((f) => pages.includes(f)), forms.join(" or "));
  }
  for (const page of pages) assert.deepEqual(findSinks(page, fs.readFileSync(path.join(ui, page), "utf8")), [], page);
});
