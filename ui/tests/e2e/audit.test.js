// The accessibility audit of each screen in its main states: no serious or critical finding.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { oneWindow, openWith, waitFor } = require("./harness");
const { audit, describe } = require("./audit");

let session;
oneWindow(before, after, (w) => ({ session } = w));

async function clean(what) {
  const findings = await audit(session);
  assert.equal(findings.length, 0, `${what}:\n${describe(findings)}`);
}

for (const [page, ready] of [
  ["trainer.html", () => document.querySelector("[data-role=tray]")],
  ["taiwanese.html", () => document.querySelector("button")],
  ["library.html", () => document.getElementById("dbName") && document.getElementById("dbName").textContent !== "Loading database…"],
]) {
  test(`${page}: the empty screen`, async () => {
    await openWith(session, page, { cores: 8 });
    await waitFor(session, ready, { what: page });
    await clean(page);
  });
}
