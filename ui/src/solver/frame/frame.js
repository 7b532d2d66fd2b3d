// The frame: the header with its tabs and the format menu, the open tab's view, the settings
// drawer and what the tabs lay over the screen, in the order each render paints them.
import { h } from "../../common/h.js";
import { MODE_INFO, MODE_KEYS } from "../core/constants.js";
import { FRAME_HOOKS, TAB_VIEWS } from "../core/hooks.js";
import { board, frame, table } from "../core/records.js";
import { focusAfterRender, paintWith, render } from "../core/render.js";
import { openDrawerFixups, renderDrawer } from "./settings-drawer.js";
import { applyMode } from "./table-changes.js";

function renderTab() {
  const view = TAB_VIEWS[frame.tab];
  return view ? view() : null;
}
paintWith(function () {
  const nodes = [renderHeader(), h("div", { class: "body-wrap" }, renderTab())];
  if (frame.settingsOpen) nodes.push(renderDrawer());
  FRAME_HOOKS.overlays.forEach(function (f) { const n = f(); if (n) nodes.push(n); });
  return nodes;
});

// Header and format menu
function streetText() {
  for (let i = 0; i < FRAME_HOOKS.streetLabel.length; i++) {
    const t = FRAME_HOOKS.streetLabel[i]();
    if (t) return t;
  }
  return board.street === 0 ? "Initial deal" : "Street " + board.street + " of 4";
}
const TAB_NAMES = [["board", "Board Setup"], ["candidates", "Candidates"], ["trainer", "Trainer"], ["stats", "Stats"], ["variance", "Variance"]];
export function setTab(tab) { frame.tab = tab; render(); }
function renderHeader() {
  const info = MODE_INFO[table.mode];
  const three = table.playerCount === 3;
  return h("div", { class: "hdr-bar" },
    h("div", { class: "logo" },
      h("div", { class: "logo-tile" }, "Q"),
      h("div", null,
        h("div", { class: "logo-title" }, "QUORVEL · MULTIWAY"),
        h("div", { class: "logo-sub" }, h("span", null, three ? "Three-player" : "Heads-up"), " ", h("span", { class: "mode-full" }, info.full + " — EV Solver")))),
    h("div", { class: "tabs" }, TAB_NAMES.map(function (t) {
      return h("button", { class: "tab" + (frame.tab === t[0] ? " on" : ""), "data-tab": t[0], onclick: function () { setTab(t[0]); } }, t[1]);
    })),
    h("div", { class: "spacer" }),
    h("button", { class: "mode-btn", "data-role": "mode-button", "data-fk": "mode-button", "aria-expanded": frame.modeMenuOpen ? "true" : "false", onclick: function () { frame.modeMenuOpen = !frame.modeMenuOpen; render(); } },
      h("span", { class: "cap" }, "MODE"), h("span", { class: "mode-name" }, info.name), info.jokers ? h("span", { class: "pill" }, "2 JK") : null),
    h("div", { class: "street-block" },
      h("div", { class: "table-kind" }, (three ? "3-WAY · " : "HEADS-UP · ") + info.short),
      h("div", { class: "street-label" }, streetText())),
    h("button", { class: "gear", title: "Rollout settings", "aria-label": "Rollout settings", "data-fk": "gear", onclick: function () { frame.settingsOpen = !frame.settingsOpen; if (frame.settingsOpen) openDrawerFixups(); render(); } }, "⚙"),
    frame.modeMenuOpen ? renderModeMenu() : null);
}
function renderModeMenu() {
  return h("div", { class: "mode-menu", "data-role": "mode-menu" },
    MODE_KEYS.map(function (k) {
      const m = MODE_INFO[k];
      // A choice closes the menu and gives the focus back to its button.
      return h("button", { class: "mode-item" + (k === table.mode ? " on" : ""), "data-mode": k, "data-fk": "mode-" + k,
        "aria-pressed": k === table.mode ? "true" : "false", onclick: function () {
          focusAfterRender("mode-button");
          if (k === table.mode) { frame.modeMenuOpen = false; render(); } else applyMode(k);
        } },
        h("div", { class: "t" }, m.full),
        h("div", { class: "d" }, m.deck + "-card deck" + (m.jokers ? " · 2 jokers" : "")),
        h("div", { class: "n" }, m.flNote));
    }),
    h("div", { class: "mode-foot" }, "Switching modes clears the board and loads that mode’s own session and stats."));
}

