// The settings drawer: players, format defaults, Fantasyland value, samples, threads, policy,
// table display and game limits.
import { DISPLAY_OPTIONS } from "../../common/display.js";
import { h } from "../../common/h.js";
import { clamp, grouped } from "../../common/numbers.js";
import { invalidateResults } from "../board/board.js";
import { cardEl, mk } from "../core/cards.js";
import { FL_HELP, MODE_INFO, POLICIES, SAMPLE_OPTIONS, TABLE_RANGES } from "../core/constants.js";
import { numField, selectEl } from "../core/fields.js";
import { FRAME_HOOKS } from "../core/hooks.js";
import { frame, table } from "../core/records.js";
import { render } from "../core/render.js";
import { inf0, intPart } from "../core/util.js";
import { setDisplay } from "./display.js";
import { setPlayerCount, setThreadCount } from "./table-changes.js";
import { recommendedFLFor, syncRecommendedFL } from "./table-settings.js";
import { threadLimits } from "../work/pool.js";
import { workerJobsRunning } from "../work/queue.js";

export function openDrawerFixups() {
  if (!POLICIES.some(function (p) { return p[0] === table.policy; })) table.policy = "v5";
}
function drawerRow(label, value, body, fk) {
  return h("div", { class: "drawer-row", "data-row": fk || label },
    h("div", { class: "row-head" }, h("div", { class: "row-label" }, label), value === null ? null : h("div", { class: "row-value mono" }, value)),
    body);
}
function tableChanged() {
  syncRecommendedFL();
  invalidateResults();
  render();
}
export function renderDrawer() {
  const info = MODE_INFO[table.mode];
  const lim = threadLimits(navigator.hardwareConcurrency);
  const busy = workerJobsRunning();
  const rec = recommendedFLFor(table.mode, table.stackDepth, table.maxRefantasy);
  const threadOptions = [];
  for (let t = 1; t <= lim.max; t++) {
    threadOptions.push([t, String(t) + (t === lim.recommended ? " · recommended" : "") + (t === lim.max ? " · maximum" : "")]);
  }
  const seatLabels = ["Hero", "Opponent 1", "Opponent 2"];
  const seats = table.seatStacks.slice(0, table.playerCount);
  const policyDesc = POLICIES.filter(function (p) { return p[0] === table.policy; })[0];
  const sw = function (label, key) {
    return h("div", { class: "drawer-row switch", "data-row": key },
      h("div", { class: "row-label" }, label),
      h("button", { class: table[key] ? "on" : "", "data-switch": key, onclick: function () { table[key] = !table[key]; render(); } }, table[key] ? "On" : "Off"));
  };
  return h("div", { class: "drawer" },
    h("div", { class: "drawer-head" },
      h("div", { style: "flex:1" }, h("div", { class: "t" }, "Rollout settings"), h("div", { class: "s" }, info.name + (table.playerCount === 3 ? " · 3-way" : " · heads-up"))),
      h("button", { onclick: function () { frame.settingsOpen = false; render(); }, title: "Close" }, "×")),
    drawerRow("Players", null, h("div", { class: "btn-group" },
      [2, 3].map(function (n) { return h("button", { class: table.playerCount === n ? "on" : "", onclick: function () { setPlayerCount(n); } }, n + " players"); }))),
    drawerRow("Format defaults", "FL " + info.rec.fl + " · stack " + inf0(info.rec.stack) + " · re-FL " + inf0(info.rec.reFL),
      h("button", { "data-action": "apply-defaults", onclick: function () {
        table.stackDepth = info.rec.stack; table.seatStacks = [info.rec.stack, info.rec.stack, info.rec.stack];
        table.maxRefantasy = info.rec.reFL; table.fl = info.rec.fl; table.flAuto = true; table.flMultipliers = null;
        invalidateResults(); render();
      } }, "Apply " + info.name + " defaults"), "defaults"),
    drawerRow("Fantasyland value", table.fl + " pts · " + (table.flAuto ? "recommended" : "manual"), [
      h("input", { type: "range", min: "0", max: "30", step: "1", value: String(table.fl), "data-fk": "fl-slider", oninput: function (e) {
        table.fl = Number(e.target.value); table.flAuto = false; invalidateResults(); render();
      } }),
      h("div", { class: "help status" }, table.flAuto ? "Automatically tracks stack and re-Fantasyland cap." : "Manual override · calibrated value " + rec + " pts."),
      h("div", { class: "help" }, FL_HELP[table.mode] + " The quick recommendation is " + rec + " points. With asymmetric or multiway stacks, use the Fantasyland evaluator for the table-state value."),
    ], "fl"),
    drawerRow("Samples per candidate", null, selectEl("samples", SAMPLE_OPTIONS.map(function (n) { return [n, grouped(n)]; }), table.samples, function (v) { table.samples = v; render(); })),
    drawerRow("Worker threads", table.threads + " / " + lim.max, selectEl("threads", threadOptions, table.threads, setThreadCount, busy), "threads"),
    drawerRow("Playout policy", null, [
      selectEl("policy", POLICIES.map(function (p) { return [p[0], p[1]]; }), table.policy, function (v) { table.policy = v; render(); }),
      h("div", { class: "help" }, policyDesc ? policyDesc[2] : ""),
    ], "policy"),
    sw("Common random numbers", "crn"),
    sw("Adaptive pruning", "pruning"),
    h("div", { class: "section-title" }, "Table display"),
    drawerRow("Card style", null, [
      selectEl("cardStyle", DISPLAY_OPTIONS.cardStyle, frame.display.cardStyle, function (v) { setDisplay("cardStyle", v); }),
      h("div", { class: "preview" }, ["As", "Kh", "Qc", "Jd"].map(function (t) { return cardEl(mk(t), { small: true }); })),
    ], "cardStyle"),
    drawerRow("Card size", null, selectEl("cardScale", DISPLAY_OPTIONS.cardScale, frame.display.cardScale, function (v) { setDisplay("cardScale", v); }), "cardScale"),
    drawerRow("Font size", null, selectEl("fontScale", DISPLAY_OPTIONS.fontScale, frame.display.fontScale, function (v) { setDisplay("fontScale", v); }), "fontScale"),
    drawerRow("Interface scale", null, selectEl("uiScale", DISPLAY_OPTIONS.uiScale, frame.display.uiScale, function (v) { setDisplay("uiScale", v); }), "uiScale"),
    h("div", { class: "section-title" }, "Game limits"),
    drawerRow("Set all stacks", table.stackDepth === 0 ? "unlimited" : table.stackDepth + " pts",
      h("input", { type: "range", min: "0", max: "500", step: "5", value: String(table.stackDepth), "data-fk": "stack-slider", oninput: function (e) {
        const v = Number(e.target.value);
        table.stackDepth = v; table.seatStacks = [v, v, v];
        tableChanged();
      } }), "stacks"),
    drawerRow("Seat balances", seats.map(inf0).join(" / "), [
      h("div", { class: "seat-fields" }, seats.map(function (s, i) {
        return h("label", null, seatLabels[i], numField("seat-" + i, s, { min: String(TABLE_RANGES.stack.min), max: String(TABLE_RANGES.stack.max), step: "5" }, function (text) {
          table.seatStacks[i] = clamp(intPart(text), TABLE_RANGES.stack.min, TABLE_RANGES.stack.max);
          table.flAuto = false;
          invalidateResults();
          render();
        }));
      })),
      h("div", { class: "help" }, table.playerCount === 3 ? "Shared-stack settlement · a busted seat’s creditors are paid proportionally." : "Heads-up winnings are capped by the losing player’s balance."),
    ], "seats"),
    drawerRow("Max re-Fantasylands", table.maxRefantasy === 0 ? "unlimited" : String(table.maxRefantasy), [
      h("div", { class: "btn-group" },
        [[0, "∞"], [1, "1"], [2, "2"], [3, "3"]].map(function (o) {
          return h("button", { class: table.maxRefantasy === o[0] ? "on" : "", "data-cap": String(o[0]), onclick: function () { table.maxRefantasy = o[0]; tableChanged(); } }, o[1]);
        }),
        h("label", { class: "help" }, "custom ", numField("refl-custom", table.maxRefantasy, { min: String(TABLE_RANGES.maxRefantasy.min), max: String(TABLE_RANGES.maxRefantasy.max), step: "1", style: "width:70px" }, function (text) {
          if (String(text).trim() === "" || !isFinite(Number(text))) return;
          table.maxRefantasy = clamp(intPart(text), TABLE_RANGES.maxRefantasy.min, TABLE_RANGES.maxRefantasy.max);
          tableChanged();
        }))),
      h("div", { class: "help" }, info.reFLLimit !== 0 ? "Ultimate defaults to three stays. Unlimited and custom values are available for analysis or table-rule overrides." : "Truncates the Fantasyland stay chain. With a high retention rate, this can matter more than the stack."),
    ], "refl"),
    FRAME_HOOKS.drawerSections.map(function (f) { return f(); }),
    h("div", { class: "drawer-foot" }, "Rollouts use " + table.threads + " worker thread" + (table.threads === 1 ? "" : "s") + "; calibration and grading use the primary worker."));
}
