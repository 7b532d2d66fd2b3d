// An accessibility audit of the page a session shows: axe-core, run in the real web view.
// A finding of "serious" or "critical" impact fails the audit unless it is written down in
// KNOWN below with its reason.
"use strict";
const fs = require("node:fs");

const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Findings left on purpose: rule id → why. Keep each reason short and true.
const KNOWN = {};

// Runs axe on the whole document and answers the findings that are not left on purpose, each
// as { id, impact, help, nodes: [css selectors] }.
async function audit(session, { known = KNOWN } = {}) {
  const loaded = await session.executeScript(`if (!window.axe) { ${AXE}\n } return typeof window.axe.run;`);
  if (loaded !== "function") throw new Error("axe-core did not load in the page");
  const result = await session.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.axe.run(document, { resultTypes: ["violations"] })
      .then((r) => done({ ok: true, violations: r.violations.map((v) => ({
        id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => n.target.join(" ")).slice(0, 8) })) }))
      .catch((e) => done({ ok: false, error: String(e) }));`);
  if (!result.ok) throw new Error(`axe-core failed: ${result.error}`);
  return result.violations.filter((v) => (v.impact === "serious" || v.impact === "critical") && !(v.id in known));
}

// The findings as lines a failing test prints.
function describe(findings) {
  return findings.map((f) => `${f.impact} ${f.id}: ${f.help}\n    ${f.nodes.join("\n    ")}`).join("\n");
}

module.exports = { audit, describe, KNOWN };
