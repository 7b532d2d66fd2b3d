// Loads page modules from ui/src straight into node for unit tests: a document stand-in as the
// global `document` (and `Node`), and the generated format table as `CORVANE_FORMATS`, which
// the build hands the bundler. The table comes from the build folder (CORVANE_BUILD_DIR, default
// build/), so the tests read exactly what the pages are built with.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { FakeNode, fakeDocument } = require("./fake-dom");

const root = path.resolve(__dirname, "../../..");
const src = path.join(root, "ui/src");

function formatTable() {
  const build = process.env.CORVANE_BUILD_DIR || path.join(root, "build");
  const file = path.join(build, "app/generated/formats.json");
  if (!fs.existsSync(file)) throw new Error(`missing ${file}: build the project first`);
  return JSON.parse(fs.readFileSync(file, "utf8"));
}

if (!globalThis.document) globalThis.document = fakeDocument();
if (!globalThis.Node) globalThis.Node = FakeNode;
if (!globalThis.CORVANE_FORMATS) globalThis.CORVANE_FORMATS = formatTable();

// The module at `name` under ui/src ("common/h.js").
function load(name) {
  return require(path.join(src, name));
}

module.exports = { load, src, root };
