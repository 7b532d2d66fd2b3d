// An accessibility audit of the page a session shows: axe-core, run in the real web view.
// A finding of "serious" or "critical" impact fails the audit unless it is written down in
// KNOWN below with its reason.
"use strict";
const fs = require("node:fs");

const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Findings left on purpose: rule id → why. Keep each reason short and true.
const KNOWN = {};
// Findings left on purpose in one place only: [rule id, the elements (a selector they are
// inside), why]. A finding's other nodes still count.
const KNOWN_WHERE = [
  ["color-contrast", ".cand.dim", "pruned and dead candidate rows are dimmed (opacity 0.45 over #ececf1 on the panel), as the screen's rules say"],
];

// Runs axe on the whole document and answers the findings that are not left on purpose, each
// as { id, impact, help, nodes: [css selectors] }.
async function audit(session, { known = KNOWN, where = KNOWN_WHERE } = {}) {
  const loaded = await session.executeScript(`if (!window.axe) { ${AXE}\n } return typeof window.axe.run;`);
  if (loaded !== "function") throw new Error("axe-core did not load in the page");
  const result = await session.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const where = arguments[0];
    const leftHere = (id, target) => where.some(([rule, css]) => {
      if (rule !== id || target.length !== 1) return false;
      const el = document.querySelector(target[0]);
      return Boolean(el && el.closest(css));
    });
    window.axe.run(document, { resultTypes: ["violations"] })
      .then((r) => done({ ok: true, violations: r.violations.map((v) => ({
        id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.filter((n) => !leftHere(v.id, n.target)).map((n) => n.target.join(" ")) }))
        .filter((v) => v.nodes.length).map((v) => Object.assign(v, { nodes: v.nodes.slice(0, 8) })) }))
      .catch((e) => done({ ok: false, error: String(e) }));`, where);
  if (!result.ok) throw new Error(`axe-core failed: ${result.error}`);
  return result.violations.filter((v) => (v.impact === "serious" || v.impact === "critical") && !(v.id in known));
}

// The findings as lines a failing test prints.
function describe(findings) {
  return findings.map((f) => `${f.impact} ${f.id}: ${f.help}\n    ${f.nodes.join("\n    ")}`).join("\n");
}

module.exports = { audit, describe, KNOWN, KNOWN_WHERE };
