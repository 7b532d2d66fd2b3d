// Loads chosen sections of an embedded page's inline script, so node tests can call the page's
// pure functions without a web view. A section runs from its header line "// ===== <title> ====="
// to the next header. The sections run in one function of this realm (a separate context would
// make every global lookup slow and every array foreign); its top-level names are returned.
"use strict";
const fs = require("node:fs");
const path = require("node:path");

const UI = path.resolve(__dirname, "../..");

function pageScript(page) {
  const html = fs.readFileSync(path.join(UI, page), "utf8");
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  if (!scripts.length) throw new Error(`${page} has no inline script`);
  return scripts[scripts.length - 1][1];
}

// The sections whose titles start with one of `titles`, in page order.
function loadSections(page, titles) {
  const lines = pageScript(page).split("\n");
  const picked = [];
  const found = new Set();
  let on = false;
  for (const line of lines) {
    const m = /^\/\/ ===== (.+?) =+\s*$/.exec(line);
    if (m) {
      const t = titles.find((x) => m[1].startsWith(x));
      on = !!t;
      if (t) found.add(t);
    }
    if (on) picked.push(line);
  }
  for (const t of titles) if (!found.has(t)) throw new Error(`${page} has no section "${t}"`);
  const code = picked.join("\n");
  const names = [...code.matchAll(/^(?:var|function)\s+([A-Za-z_$][\w$]*)/gm)].map((m) => m[1]);
  return new Function(`"use strict";\n${code}\nreturn { ${[...new Set(names)].join(", ")} };`)();
}

module.exports = { loadSections, pageScript };
