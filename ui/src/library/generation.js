// The generation dialog and the generation box: the settings of a background generation run,
// and the run's status, polled and pushed, with its controls.
import { h, fill } from "../common/h.js";
import { clamp } from "../common/numbers.js";
import { recommendedThreads } from "../common/threads.js";
import { listen } from "../common/bridge.js";
import { api } from "./api.js";
import { refreshContext } from "./browse.js";
import { ask, closeModal, field, modal, openModal } from "./dialogs.js";
import { $, S, generatorOptions, summaryMode } from "./state.js";
import { cardList } from "./tiles.js";
import { FORMATS, errorText, formatOf, isNum, isText, upperOr } from "./text.js";

const GEN_RULES = [
  ["joker", "Joker"], ["pair", "Pair / two pair"], ["trips", "Trips"], ["unpaired", "Unpaired"], ["four-flush", "Four-flush"],
  ["three-flush", "Three-flush"], ["connected", "Connected"], ["high-card heavy", "High-card heavy"], ["low-card heavy", "Low-card heavy"],
];
const POLICY_NOTES = {
  v5: "Hybrid V4 pruning with V3-style terminal lookahead. More selective and normally more accurate than V3, but slower per rollout.",
  v3: "Faster terminal approximation. Keep this for V3 checkpoint compatibility or quicker libraries.",
};
// YYYY-MM-DD-HH-MM in UTC.
export function stamp(date) { return date.toISOString().replace(/[:T]/g, "-").slice(0, 16); }
// The thread choices: 1 to the service's processor count (else the page's own, else 1). The
// recommended count is the one rule the solver screen's settings use too, over the processors
// both the service and the page can count on (the page's count is the one the solver screen
// offers), so both screens recommend the same number on one machine.
export function threadChoice(reply, reported) {
  const hint = (v) => (isNum(v) ? Math.floor(v) : NaN);
  let max = hint(reply && reply.maxWorkerThreads);
  if (!(max >= 1)) max = hint(reported);
  if (!(max >= 1)) max = 1;
  const page = hint(reported);
  const rec = clamp(recommendedThreads(page >= 1 ? Math.min(page, max) : max), 1, max);
  const options = [];
  for (let n = 1; n <= max; n++) options.push([n, String(n) + (n === rec ? " — Recommended" : "") + (n === max ? " — Maximum" : "")]);
  return { max, recommended: rec, options, note: max + " logical " + (max === 1 ? "CPU" : "CPUs") + " available. The recommended setting leaves capacity for the app." };
}
export function formatNote(f) {
  return f.refl === 0 ? "Recommended: FL " + f.fl + ", stack 100, unlimited re-Fantasyland." : "Recommended: FL " + f.fl + ", stack 100, max " + f.refl + " re-Fantasylands.";
}

// ----- how far a generation is -----
const isObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
const count = (v) => (isNum(v) && v >= 0 ? Math.floor(v) : 0);
// What a job with these settings is to make: the blind hands unless it is after-only, the
// after-opponent cases unless it is blind-only.
function asked(scope, blind, after) {
  const parts = [];
  if (scope !== "after") parts.push(["blind", count(blind)]);
  if (scope !== "blind" && count(after) >= 1) parts.push(["after", count(after)]);
  return parts;
}
// The progress plan of a job started from the dialog: its total and the hands its library held
// before (an after-only job into the active library counts the stored cases it builds on).
function planOf(body) {
  const parts = asked(body.scope, Number(body.blind), Number(body.after));
  const name = String(body.name || "").replace(/\.sqlite$/i, "") + ".sqlite";
  const active = S.summary && S.summary.databaseName === name;
  if (body.scope === "after" && !active) return null;
  const before = body.scope === "after" ? Math.min(count(S.summary.counts && S.summary.counts.after), parts.length ? parts[0][1] : 0) : 0;
  return { database: name, total: parts.reduce((n, [, k]) => n + k, 0), before };
}

// The active library's generation when it did not run to its end (the window was closed, the
// program ended, the job failed or was stopped): what it asked, what the library holds, and the
// request that continues it in the same order. Null for a library without one, or one whose run
// ended or holds all it asked.
export function unfinishedRun(summary) {
  const m = summary && isObject(summary.metadata) ? summary.metadata : {};
  const options = m.generator_options, run = m.generation_run;
  if (!isObject(options) || !isObject(run) || run.finished !== false || !isText(summary.databaseName)) return null;
  const scope = run.scope === "blind" || run.scope === "after" ? run.scope : "both";
  const counts = isObject(summary.counts) ? summary.counts : {};
  const parts = asked(scope, options.blind, options.after).map(([kind, total]) => [kind, count(counts[kind]), total]);
  if (!parts.length || parts.every(([, have, total]) => have >= total)) return null;
  const max = isNum(summary.maxWorkerThreads) && summary.maxWorkerThreads >= 1 ? Math.floor(summary.maxWorkerThreads) : 1;
  const body = { name: summary.databaseName.replace(/\.sqlite$/i, ""), mode: options.mode, policy: options.policy, scope };
  for (const k of ["flValue", "stackDepth", "maxRefantasy", "blind", "after", "samples", "screenSamples", "stageSamples", "removalAttempts"]) {
    if (isNum(options[k])) body[k] = String(options[k]);
  }
  body.threads = String(clamp(isNum(options.threads) ? Math.floor(options.threads) : 1, 1, max));
  const types = (v) => cardList(v).filter(isText);
  body.includeTypes = types(run.includeTypes);
  body.excludeTypes = types(run.excludeTypes);
  body.restart = true;
  // A library from before runs kept their scope: the service read the run from its settings and
  // hands, and Continue goes on as the dialog's default scope does.
  const note = run.implied === true
    ? "Made before libraries kept their run's scope: Continue makes the remaining blind hands" + (parts.some(([kind]) => kind === "after") ? ", then the after-opponent cases." : ".")
    : "";
  return {
    database: summary.databaseName,
    text: parts.map(([kind, have, total]) => Math.min(have, total) + " of " + total + " " + kind).join(", "),
    note,
    body,
    plan: { database: summary.databaseName, total: parts.reduce((n, [, , t]) => n + t, 0), before: parts.reduce((n, [, have, t]) => n + Math.min(have, t), 0) },
  };
}
// "7 of 18", and once two hands are done the time left at the pace so far.
export function progressText(plan, completed, elapsedMs) {
  const done = Math.min(plan.before + count(completed), plan.total);
  let text = done + " of " + plan.total;
  if (count(completed) >= 2 && done < plan.total && elapsedMs > 0) {
    const left = (elapsedMs / count(completed)) * (plan.total - done) / 1000;
    text += " · " + (left < 60 ? "under a minute left" : left < 5400 ? "about " + Math.round(left / 60) + " min left"
      : "about " + Math.floor(left / 3600) + " h " + Math.round((left % 3600) / 60) + " min left");
  }
  return text;
}

// The progress line of a running job: from the plan the service keeps for it (so a page opened
// while it runs shows it too), else from the plan of the job this page started, else none.
export function progressOf(st, own, now) {
  if (!st || st.running !== true || st.restarting === true) return "";
  const p = isObject(st.plan) ? st.plan : null;
  if (p && isNum(p.total) && p.total >= 1 && isNum(p.before) && p.before >= 0 && isNum(p.elapsedMs)) {
    return progressText({ total: Math.floor(p.total), before: Math.floor(p.before) }, st.completed, p.elapsedMs);
  }
  return own && st.database === own.database ? progressText(own, st.completed, now - own.at) : "";
}

export function openGenerate() {
  return api("/api/databases").then((reply) => drawGenerateDialog(reply), (e) => alert(errorText(e)));
}
function drawGenerateDialog(reply) {
  const mode = summaryMode() || "upj27";
  const storedPolicy = generatorOptions().policy;
  const policy = storedPolicy === "v3" || storedPolicy === "v5" ? storedPolicy : "v5";
  const names = [...new Set(cardList(reply && reply.databases).filter((d) => d && typeof d.name === "string").map((d) => d.name.replace(/\.sqlite$/i, "")))];
  const threads = threadChoice(reply, navigator.hardwareConcurrency);

  const num = (name, min, max, step, value) => h("input", { type: "number", name, min: String(min), max: String(max), step: String(step), value: String(value) });
  const f = {
    name: h("input", { type: "text", name: "name", maxlength: "64", required: true, list: "genNames", autocomplete: "off", spellcheck: "false", value: mode + "-" + policy + "-" + stamp(new Date()) }),
    mode: h("select", { name: "mode" }, FORMATS.map((x) => h("option", { value: x.key, selected: x.key === mode }, x.label))),
    policy: h("select", { name: "policy" },
      h("option", { value: "v5", selected: policy === "v5" }, "V5 hybrid lookahead — Recommended"),
      h("option", { value: "v3", selected: policy === "v3" }, "V3 fast terminal")),
    scope: h("select", { name: "scope" },
      h("option", { value: "both" }, "Blind + after opponent"), h("option", { value: "blind" }, "Blind only"), h("option", { value: "after" }, "After opponent only"),
      h("option", { value: "book" }, "Opening book — every opening, into the active library")),
    flValue: num("flValue", 0, 1000, 0.5, formatOf(mode).fl),
    stackDepth: num("stackDepth", 1, 100000, 1, 100),
    maxRefantasy: num("maxRefantasy", 0, 100, 1, formatOf(mode).refl),
    samples: num("samples", 50, 100000, 1, 5000),
    blind: num("blind", 1, 250, 1, 12),
    after: num("after", 0, 100, 1, 6),
    removalAttempts: num("removalAttempts", 1, 5000, 1, 60),
    threads: h("select", { name: "threads" }, threads.options.map(([n, label]) => h("option", { value: String(n), selected: n === threads.recommended }, label))),
    screenSamples: num("screenSamples", 10, 5000, 1, 80),
    stageSamples: num("stageSamples", 20, 20000, 1, 300),
  };
  const rules = GEN_RULES.map(([value, label]) => ({
    value,
    select: h("select", { name: "rule:" + value, "aria-label": label },
      h("option", { value: "neutral" }, "Neutral"), h("option", { value: "include" }, "Include"), h("option", { value: "exclude" }, "Exclude")),
    label,
  }));
  const modeNote = h("div", { class: "help" });
  const policyNote = h("div", { class: "help" });
  const onMode = () => {
    const x = formatOf(f.mode.value);
    f.flValue.value = String(x.fl);
    f.maxRefantasy.value = String(x.refl);
    modeNote.textContent = formatNote(x);
    const joker = rules[0].select;
    joker.disabled = !x.jokers;
    if (!x.jokers) joker.value = "neutral";
  };
  const onPolicy = () => { policyNote.textContent = POLICY_NOTES[f.policy.value] || ""; };
  const onScope = () => {
    const book = f.scope.value === "book";
    f.name.disabled = book;
    f.blind.disabled = f.scope.value === "after" || book;
    f.after.disabled = f.scope.value === "blind" || book;
    f.removalAttempts.disabled = f.scope.value === "blind" || book;
    for (const r of rules) r.select.disabled = book || (r.value === "joker" && !formatOf(f.mode.value).jokers);
  };
  f.mode.addEventListener("change", () => { onMode(); onScope(); });
  f.policy.addEventListener("change", onPolicy);
  f.scope.addEventListener("change", onScope);

  const send = () => {
    if (f.scope.value === "book") {
      // Every canonical opening of the format, solved as blind hands with this plan; the route
      // works on the active library and the generation box follows it as any generation.
      const book = { mode: f.mode.value, policy: f.policy.value };
      for (const k of ["flValue", "stackDepth", "maxRefantasy", "samples", "screenSamples", "stageSamples", "threads"]) book[k] = f[k].value;
      return api("/api/book", "POST", book).then(() => { generation.poll(); });
    }
    const body = { name: f.name.value, mode: f.mode.value, policy: f.policy.value, scope: f.scope.value };
    for (const k of ["flValue", "stackDepth", "maxRefantasy", "blind", "after", "samples", "screenSamples", "stageSamples", "removalAttempts", "threads"]) body[k] = f[k].value;
    body.includeTypes = rules.filter((r) => r.select.value === "include").map((r) => r.value);
    body.excludeTypes = rules.filter((r) => r.select.value === "exclude").map((r) => r.value);
    return api("/api/generate", "POST", body).then((st) => { generation.started(st, planOf(body)); generation.poll(); });
  };
  const form = h("form", null,
    h("datalist", { id: "genNames" }, names.map((n) => h("option", { value: n }))),
    h("div", { class: "gen-grid" },
      h("div", { class: "span3" }, field("Database name", f.name, "Use a new or empty database for Blind/Both. After-only requires blind solutions in the same format.")),
      h("div", null, field("OFC format", f.mode), modeNote),
      h("div", null, field("Solution policy", f.policy), policyNote),
      field("Solutions to generate", f.scope),
      field("Fantasyland value", f.flValue),
      field("Effective stack", f.stackDepth),
      field("Maximum re-Fantasylands", f.maxRefantasy, "0 means unlimited."),
      field("Final samples", f.samples),
      field("Blind hands", f.blind),
      field("After-opponent cases", f.after),
      field("Removal attempts", f.removalAttempts),
      field("Worker threads", f.threads, threads.note),
      field("Screen samples", f.screenSamples),
      field("Stage samples", f.stageSamples),
      h("div", { class: "span3 field" },
        h("span", null, "Hand-type rules"),
        h("div", { class: "rules-grid" }, rules.map((r) => h("label", null, r.label, r.select))),
        h("div", { class: "help" }, "Include rules use OR. Exclusions always win. Joker hands are available only in UPJ."))),
    h("div", { class: "modal-foot" },
      h("button", { type: "button", onclick: closeModal }, "Cancel"),
      h("button", { type: "submit", class: "primary" }, "Start generation")));
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    const mine = modal;
    const submit = form.querySelector("button[type=submit]");
    if (submit.disabled) return;
    mine.error.textContent = "";
    submit.disabled = true;
    send().then(
      () => { if (modal === mine) closeModal(); },
      (err) => {
        submit.disabled = false;
        if (modal === mine) mine.error.textContent = errorText(err);
      }
    );
  });
  onMode();
  onPolicy();
  onScope();
  openModal("Generate database", form, true);
}

export const generation = (function () {
  const CONFIRM = {
    stop: "Stop this generation? Completed solutions will remain valid.",
    restart: "Restart the generator and continue from completed high-precision checkpoints? Stored solutions that already meet the configured accuracy will be skipped.",
  };
  const CONTROLS = [
    [["canPause", "pause", "Ⅱ Pause"], ["canResume", "resume", "▶ Resume"]],
    [["canStop", "stop", "■ Stop"]],
    [["canRestart", "restart", "↻ Restart"]],
  ];
  const TITLES = { stop: "Stop generation", restart: "Restart generation" };
  let timer = 0;
  let pollSeq = 0;
  let lastFinishedAt = null;
  // The last status applied, and the progress plan of the job this page started (its library,
  // total and the hands it held before), with the time the job started.
  let last = {};
  let plan = null;
  // The box is drawn anew only when what it shows changes (a running job is polled every
  // second), and never while a press on it is held: a press is a click only if its button is
  // still there when the button comes up. The status that came meanwhile is drawn right after
  // the release, once the click is handled.
  let shown = null;
  const press = { held: false, waiting: null, timer: 0 };
  function pressEnded() {
    if (!press.held) return;
    press.held = false;
    clearTimeout(press.timer);
    const waiting = press.waiting;
    press.waiting = null;
    if (waiting) setTimeout(() => draw(waiting[0], waiting[1]), 0);
  }
  document.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || !e.target || !e.target.closest || !e.target.closest("#genBox")) return;
    press.held = true;
    clearTimeout(press.timer);
    // A release the window never sees (let go outside it) holds nothing for long.
    press.timer = setTimeout(pressEnded, 1000);
  }, true);
  document.addEventListener("pointerup", pressEnded, true);
  document.addEventListener("pointercancel", pressEnded, true);

  const isRunning = (st) => st.running === true || st.restarting === true;
  function look(st) {
    if (isText(st.error)) return "error";
    if (st.paused === true) return "paused";
    if (st.running === true) return "";
    return "done";
  }
  // The heading and message of a status.
  function texts(st) {
    const db = isText(st.database) ? st.database : "";
    const named = (lead) => (db ? lead + db : lead.replace(/: $/, ""));
    const done = isNum(st.completed) && st.completed > 0 ? " " + st.completed + " committed." : "";
    if (st.restarting === true) return ["Preparing checkpoint restart for " + db + "…", "Workers are closing; completed solutions will be validated and reused."];
    if (st.stopping === true) return ["Stopping " + db + "…", "Workers are stopping and the database is being closed safely." + done];
    if (st.paused === true) return ["Paused " + db, "Worker threads are held; resume, stop, or restart when ready." + done];
    if (st.running === true) return ["Generating " + db + "…", "The app remains usable while " + upperOr(st.policy, "SOLVER") + " workers run." + done];
    if (isText(st.error)) return [named("Generation failed: "), st.error];
    if (st.exitCode === 2) return ["Generation stopped: " + db, "Completed solutions remain valid." + done];
    return ["Generated " + db, "Database loaded and ready." + done];
  }
  function draw(st, always) {
    if (press.held) {
      press.waiting = [st, always];
      return;
    }
    const box = $("genBox");
    if (!always && st.running !== true && (st.finishedAt === null || st.finishedAt === undefined)) {
      const open = unfinishedRun(S.summary);
      if (open) {
        drawUnfinished(box, open);
        return;
      }
      box.hidden = true;
      box.replaceChildren();
      shown = null;
      return;
    }
    const [heading, message] = texts(st);
    const progress = progressOf(st, plan, performance.now());
    const tail = cardList(st.tail).slice(-4);
    // Each control has its place: Pause and Resume share the first, Stop the second, Restart the
    // third. A place without its control keeps its width, so the others stay where they were.
    const slots = CONTROLS.map((alternatives) => alternatives.filter(([k]) => st[k] === true));
    while (slots.length && !slots[slots.length - 1].length) slots.pop();
    const className = "gen-box" + (look(st) ? " " + look(st) : "");
    const now = JSON.stringify([className, heading, message, progress, tail.map(String), slots.map((slot) => slot.map(([, action]) => action))]);
    if (now === shown && !box.hidden) return;
    shown = now;
    const drawn = slots.map((slot, i) => slot.length ? slot.map(([, action, label]) =>
      h("button", { type: "button", "data-act": action, onclick: (e) => { if (!appearedJustNow(e)) control(action); } }, label))
      : h("span", { class: "gb-gap", "aria-hidden": "true" }, CONTROLS[i][0][2]));
    redraw(box, className,
      h("div", { class: "gh" }, heading),
      h("div", { class: "gm" }, message),
      progress ? h("div", { class: "gp" }, progress) : null,
      tail.length ? h("div", { class: "tail" }, tail.map((line) => h("div", null, String(line)))) : null,
      slots.length ? h("div", { class: "gb" }, drawn) : null);
    markAppeared(box, box.hidden ? [] : slots.map((slot) => slot.map(([, action]) => action).join(" ")));
  }
  // The box drawn anew. A focus inside it stays there: on the control of the same action when
  // it is still offered, else on the box's first control, else on the box itself.
  function redraw(box, className, ...children) {
    const focused = box.contains(document.activeElement) ? document.activeElement : null;
    const action = focused && focused.dataset ? focused.dataset.act : undefined;
    box.className = className;
    box.hidden = false;
    fill(box, ...children);
    if (!focused) return;
    const same = action ? box.querySelector('.gb [data-act="' + action + '"]') : null;
    const target = same || box.querySelector(".gb button") || box;
    if (target === box) box.tabIndex = -1;
    target.focus();
  }
  // An unfinished generation of the active library, with its Continue.
  function drawUnfinished(box, open) {
    const now = JSON.stringify(["unfinished", open.database, open.text, open.note]);
    if (now === shown && !box.hidden) return;
    shown = now;
    redraw(box, "gen-box paused",
      h("div", { class: "gh" }, "Generation not finished: " + open.database),
      h("div", { class: "gm" }, open.text + "."),
      open.note ? h("div", { class: "gn" }, open.note) : null,
      h("div", { class: "gb" }, h("button", { type: "button", "data-act": "continue", onclick: () => resume(open) }, "▶ Continue")));
  }
  // Continues an unfinished generation: its own settings again, restarting into the library it
  // holds, so the run skips what is stored and goes on in the same order, as a restart does.
  function resume(open) {
    return api("/api/generate", "POST", open.body).then(
      (st) => { started(st, open.plan); schedule(0); },
      (e) => alert(errorText(e)));
  }
  function started(st, p) {
    plan = p ? { ...p, at: performance.now() } : null;
    if (st && typeof st === "object") apply(st);
  }
  function focusBox() {
    const box = $("genBox");
    const target = box.querySelector(".gb button") || box;
    if (target === box) box.tabIndex = -1;
    if (!box.hidden) target.focus();
  }
  // A control that appears under the pointer does not take a click for half a second: the
  // click was meant for what was there before.
  const APPEAR_GUARD_MS = 500;
  const appeared = new WeakMap();
  let pointer = null;
  let drawnSlots = [];
  function markAppeared(box, slots) {
    const at = performance.now();
    slots.forEach((actions, i) => {
      if (!actions || actions === drawnSlots[i] || !pointer) return;
      for (const action of actions.split(" ")) {
        const button = box.querySelector('.gb [data-act="' + action + '"]');
        const r = button && button.getBoundingClientRect();
        if (r && pointer.x >= r.left && pointer.x < r.right && pointer.y >= r.top && pointer.y < r.bottom) appeared.set(button, at);
      }
    });
    drawnSlots = slots;
  }
  function appearedJustNow(e) {
    const at = appeared.get(e.currentTarget);
    return e.detail !== 0 && at !== undefined && performance.now() - at < APPEAR_GUARD_MS;
  }
  const track = (e) => { pointer = { x: e.clientX, y: e.clientY }; };
  document.addEventListener("pointermove", track, true);
  document.addEventListener("pointerdown", track, true);
  document.addEventListener("pointerout", (e) => { if (!e.relatedTarget) pointer = null; }, true);
  function apply(st) {
    last = st;
    draw(st, false);
    $("btnGenerate").disabled = st.running === true;
    const finished = st.finishedAt === undefined ? null : st.finishedAt;
    if (finished !== null && finished !== lastFinishedAt) {
      lastFinishedAt = finished;
      if (st.exitCode === 0) showGenerated(st.database);
    }
  }
  // A finished job's library is the one shown: it is loaded when another one is open.
  function showGenerated(database) {
    const open = S.summary && S.summary.databaseName;
    if (!isText(database) || database === open) return refreshContext();
    return api("/api/databases/load", "POST", { name: database }).then(() => refreshContext(), () => refreshContext());
  }
  function schedule(ms) {
    clearTimeout(timer);
    pollSeq++;
    timer = setTimeout(poll, ms);
  }
  function poll() {
    clearTimeout(timer);
    const mine = ++pollSeq;
    return api("/api/generate/status").then(
      (st) => {
        if (mine !== pollSeq) return;
        const status = st && typeof st === "object" ? st : {};
        apply(status);
        if (isRunning(status)) timer = setTimeout(poll, 1000);
      },
      (e) => {
        if (mine !== pollSeq) return;
        draw({ error: errorText(e) }, true);
      }
    );
  }
  function onEvent(payload) {
    const st = payload && typeof payload === "object" && !Array.isArray(payload) ? payload : {};
    apply(st);
    if (isRunning(st)) schedule(1000);
  }
  function control(action) {
    const question = CONFIRM[action] ? ask(TITLES[action], CONFIRM[action]) : Promise.resolve(true);
    return question.then((yes) => {
      if (!yes) return undefined;
      // A restart of an ended job counts what that job made as made before.
      if (action === "restart" && plan && last.running !== true && last.database === plan.database) {
        plan = { ...plan, before: Math.min(plan.total, plan.before + count(last.completed)), at: performance.now() };
      }
      return api("/api/generate/" + action, "POST").then(
        (st) => {
          apply(st && typeof st === "object" ? st : {});
          schedule(250);
          focusBox();
        },
        (e) => {
          // A stop that comes after the job has ended has nothing left to do.
          if (action === "stop" && errorText(e) === "Generation is not running.") {
            schedule(0);
            focusBox();
            return;
          }
          alert(errorText(e));
        }
      );
    });
  }
  function start() {
    listen("generation-status", (e) => onEvent(e && e.payload));
    // A summary read anew may show an unfinished generation, or no longer.
    document.addEventListener("library-summary", () => draw(last, false));
    poll();
  }
  return { start, poll, apply, texts, draw, control, started };
})();
