// The Fantasyland tab: the known-card solver's form and card grid, its result, and the list of
// Fantasyland solutions saved in the active library.
import { h, fill } from "../common/h.js";
import { RANKS, SUIT_NAMES } from "../common/cards.js";
import { grouped } from "../common/numbers.js";
import { shuffleInPlace } from "../common/random.js";
import { readCards } from "../common/card-text.js";
import { cardField } from "../common/keyboard.js";
import { api } from "./api.js";
import { SEARCH_PAUSE_MS, generatorOptions, libraryName, seq, summaryMode } from "./state.js";
import { cardList, cardText, cardTile, figure, rowsView, tiles } from "./tiles.js";
import { FORMATS, enc, errorText, fix, formatOf, isNum, isText, plain } from "./text.js";

export const fantasyland = (function () {
  const PRECISIONS = [["standard", "Standard"], ["high", "High"], ["maximum", "Maximum"], ["exact", "Exact"]];
  const GRID_RANKS = "AKQJT98765432";
  let F = null; // the tab's state; null until the tab is first drawn in this library context
  let root = null;
  let searchTimer = 0;

  // Stay value, stack and re-Fantasylands for a format: the last generation's settings when it
  // used the same format, else the format's own.
  function defaults(key) {
    const x = formatOf(key) || formatOf("upj27");
    const go = generatorOptions();
    const same = go.mode === x.key;
    return {
      stay: same && isNum(go.flValue) ? go.flValue : x.fl,
      stack: same && isNum(go.stackDepth) ? go.stackDepth : 100,
      refl: same && isNum(go.maxRefantasy) ? go.maxRefantasy : x.refl,
    };
  }
  function deckSize(key) { return (formatOf(key) || {}).jokers ? 54 : 52; }
  // The picked cards the format and count allow, in picking order.
  function allowed(picked, key, count) {
    const deck = deckSize(key);
    const out = [];
    for (const c of picked) if (Number.isInteger(c) && c >= 0 && c < deck && !out.includes(c) && out.length < count) out.push(c);
    return out;
  }
  function countOptions(key) { return (formatOf(key) || formatOf("upj27")).counts; }
  function fresh() {
    const mode = summaryMode() || "upj27";
    return {
      mode, count: countOptions(mode)[0], stay: String(defaults(mode).stay), precision: "high", picked: [], refresh: false,
      result: null, status: "", error: "", solving: false,
      filter: { q: "", count: "", mode },
      items: null, listError: "",
      typed: { text: "", error: "" },
    };
  }
  function reset() { F = null; }

  function setPicked(next) {
    const same = next.length === F.picked.length && next.every((c, i) => c === F.picked[i]);
    F.picked = next;
    if (!same) { F.result = null; F.status = ""; F.error = ""; }
  }
  function toggle(c) {
    const i = F.picked.indexOf(c);
    if (i >= 0) setPicked(F.picked.filter((x) => x !== c));
    else if (F.picked.length < F.count) setPicked(F.picked.concat([c]));
    drawForm();
  }
  function deal() {
    const deck = [];
    for (let i = 0; i < deckSize(F.mode); i++) deck.push(i);
    shuffleInPlace(deck, Math.random);
    setPicked(deck.slice(0, F.count));
    drawForm();
  }
  function setMode(key, reloadList) {
    F.mode = key;
    const counts = countOptions(key);
    if (!counts.includes(F.count)) F.count = counts[0];
    F.stay = String(defaults(key).stay);
    setPicked(allowed(F.picked, key, F.count));
    if (reloadList) {
      F.filter.mode = key;
      loadList();
    }
  }
  function setCount(n) {
    F.count = n;
    F.picked = allowed(F.picked, F.mode, n);
    F.result = null; F.status = ""; F.error = "";
  }

  function solve() {
    if (F.solving || F.picked.length !== F.count) return;
    const d = defaults(F.mode);
    const body = {
      mode: F.mode, cards: F.picked.map(cardText).join(" "), stayValue: F.stay, precision: F.precision,
      stackDepth: d.stack, maxRefantasy: d.refl, refresh: F.refresh,
    };
    const state = F;
    state.solving = true;
    state.error = "";
    state.status = state.mode === "pineapple27" || state.precision === "exact" ? "Enumerating every legal arrangement." : "Searching high-value bottom and middle combinations.";
    drawForm();
    return api("/api/fantasyland/solve", "POST", body).then(
      (r) => {
        state.solving = false;
        if (state !== F) return;
        const result = r && typeof r === "object" ? Object.assign({}, r) : {};
        if (!("stayValue" in result)) result.stayValue = body.stayValue;
        F.result = result;
        F.status = result.cached === true ? "Loaded instantly from the Fantasyland library." : "Solve complete and saved to the Fantasyland library.";
        drawForm();
        loadList();
      },
      (e) => {
        state.solving = false;
        if (state !== F) return;
        F.error = errorText(e);
        F.status = "";
        drawForm();
      }
    );
  }
  function reopen(id) {
    return api("/api/fantasyland/solution/" + enc(id)).then(
      (r) => {
        if (!F || !r || typeof r !== "object") return;
        const key = formatOf(r.mode) ? r.mode : F.mode;
        setMode(key, false);
        if (countOptions(key).includes(r.cardCount)) F.count = r.cardCount;
        if (isNum(r.stayValue)) F.stay = String(r.stayValue);
        F.precision = PRECISIONS.some(([p]) => p === r.precision) ? r.precision : "high";
        F.picked = allowed(cardList(r.cards), key, F.count);
        F.result = Object.assign({}, r, { cached: true });
        F.status = "Loaded from the Fantasyland library.";
        F.error = "";
        drawForm();
        const view = root && root.querySelector("[data-part=fl-result]");
        if (view && view.scrollIntoView) view.scrollIntoView({ block: "start" });
      },
      (e) => {
        if (!F) return;
        F.error = errorText(e);
        drawForm();
      }
    );
  }

  // ----- list of saved solutions -----
  function loadList() {
    clearTimeout(searchTimer);
    const mine = ++seq.flList;
    const f = F.filter;
    return api("/api/fantasyland/solutions?mode=" + enc(f.mode) + "&count=" + enc(f.count) + "&q=" + enc(f.q.trim()) + "&limit=100").then(
      (items) => {
        if (mine !== seq.flList || !F) return;
        F.items = Array.isArray(items) ? items : [];
        F.listError = "";
        drawList();
      },
      (e) => {
        if (mine !== seq.flList || !F) return;
        F.items = [];
        F.listError = errorText(e);
        drawList();
      }
    );
  }
  function drawList() {
    const badge = root.querySelector("[data-part=fl-count]");
    const list = root.querySelector("[data-part=fl-items]");
    if (!badge || !list) return;
    const items = (F.items || []).filter((it) => it && typeof it === "object");
    badge.textContent = F.listError ? F.listError
      : items.length + (items.length === 1 ? " saved solution in " : " saved solutions in ") + libraryName();
    badge.className = "badge" + (F.listError ? " bad" : "");
    if (F.items === null) { list.replaceChildren(); return; }
    if (items.length === 0) { fill(list, h("div", { class: "empty-list" }, "No saved Fantasyland solutions match these filters.")); return; }
    fill(list, items.map((it) => h("button", { type: "button", class: "fl-item", "data-id": it.id, onclick: () => reopen(it.id) },
      h("div", { class: "t" }, String(it.format) + " · " + plain(it.cardCount) + " cards"),
      h("div", { class: "c" }, cardList(it.cards).map(cardText).join(" ")),
      h("div", { class: "m" }, (it.exact === true ? "exact" : "best found") + " · " + String(it.precision) + " · " +
        (it.forcedFoul === true ? "forced foul" : fix(it.score, 2) + " value · " + plain(it.royalties) + " roy" + (it.stay === true ? " · stays" : ""))))));
  }

  // ----- result -----
  function resultView(r) {
    if (!r) return null;
    if (r.forcedFoul === true) {
      return h("section", { class: "panel", "data-part": "fl-result" },
        h("div", { class: "eyebrow" }, String(r.format === undefined ? "" : r.format)),
        h("h2", null, "No legal board"),
        h("div", { class: "badges" }, h("span", { class: "badge bad" }, "forced foul")),
        h("p", { class: "note" }, "Every possible 3 / 5 / 5 arrangement fouls for these cards under the selected format."));
    }
    const discard = cardList(r.discard);
    return h("section", { class: "panel", "data-part": "fl-result" },
      h("div", { class: "eyebrow" }, String(r.format === undefined ? "" : r.format) + " · " + plain(r.cardCount) + " cards"),
      h("h2", null, "Recommended Fantasyland arrangement"),
      h("div", { class: "badges" },
        h("span", { class: "badge hi" }, r.exact === true ? "Exact optimum" : "Best found"),
        h("span", { class: "badge" }, (isNum(r.elapsedMs) ? (r.elapsedMs / 1000).toFixed(2) : "—") + "s")),
      rowsView(r.rows),
      h("div", { class: "rows" }, h("div", { class: "row", "data-part": "fl-discard" }, h("span", { class: "lbl" }, "Discard " + discard.length), tiles(discard))),
      h("div", { class: "figures" },
        figure(fix(r.score, 2), "Objective value"),
        figure(plain(r.royalties), "Royalties"),
        figure(fix(r.expectedRowPoints, 2), "Expected row points"),
        figure(r.stay === true ? "YES" : "No", "Stay in Fantasyland")),
      isText(r.stayReason) ? h("div", { class: "reason" }, r.stayReason + " · continuation value " + fix(r.continuationValue, 1)) : null,
      h("p", { class: "note" }, String(r.search === undefined ? "" : r.search) + ". The objective combines royalties, expected row and scoop points against " +
        grouped(r.calibrationHands) + " calibrated normal-play boards, and the entered continuation value when the board requalifies." +
        (r.exact === true && r.mode !== "pineapple27" ? " Every arrangement was searched, with bounds that never set aside a better one."
          : r.exact === true ? " The 2-7 middle arrangement space was exhaustively enumerated."
          : " High-middle formats use a bounded beam search; “best found” is intentionally not presented as a proof of global optimality.")));
  }

  // ----- form -----
  function gridView() {
    const jokers = (formatOf(F.mode) || {}).jokers;
    const full = F.picked.length >= F.count;
    const button = (c) => {
      const on = F.picked.includes(c);
      return h("button", { type: "button", class: "pick" + (on ? " on" : ""), "data-card": c, disabled: !on && full, "aria-pressed": on ? "true" : "false", onclick: () => toggle(c) }, cardTile(c, true));
    };
    const rows = SUIT_NAMES.map((name, s) => h("div", { class: "suit-row" }, h("span", { class: "lbl" }, name),
      [...GRID_RANKS].map((r) => button(s * 13 + RANKS.indexOf(r)))));
    if (jokers) rows.push(h("div", { class: "suit-row" }, h("span", { class: "lbl" }, "Jokers"), button(52), button(53)));
    return h("div", { class: "fl-grid" },
      h("div", { class: "fl-count" + (F.picked.length === F.count ? " complete" : ""), "data-part": "fl-selected" }, F.picked.length + " / " + F.count + " selected"),
      h("div", { class: "fl-picked" }, F.picked.length ? F.picked.map(cardText).join(" ") : "No cards selected yet."),
      rows,
      h("div", { class: "note" }, "Click a selected card again to remove it." + (jokers ? " J1 and J2 are available below." : " This format uses a 52-card deck without jokers.")));
  }
  function drawForm() {
    const form = root && F && root.querySelector("form[data-part=fl-form]");
    // Another tab may be on show when a solve ends: its answer waits in the state.
    if (!form) return;
    const modeSel = form.elements.mode, countSel = form.elements.count, stay = form.elements.stay, precision = form.elements.precision;
    modeSel.value = F.mode;
    fill(countSel, countOptions(F.mode).map((n) => h("option", { value: String(n), selected: n === F.count }, n + " cards · discard " + (n - 13))));
    if (stay.value !== F.stay) stay.value = F.stay;
    precision.value = F.precision;
    form.elements.refresh.checked = F.refresh;
    fill(root.querySelector("[data-part=fl-grid]"), gridView());
    const solveButton = form.querySelector("button[type=submit]");
    solveButton.disabled = F.solving || F.picked.length !== F.count;
    solveButton.textContent = F.solving ? "Solving…" : "Solve Fantasyland";
    root.querySelector("[data-part=fl-status]").textContent = F.status;
    root.querySelector("[data-part=fl-error]").textContent = F.error;
    fill(root.querySelector("[data-part=fl-result-box]"), resultView(F.result));
    const listMode = root.querySelector("select[name=listMode]");
    if (listMode) listMode.value = F.filter.mode;
  }
  function build() {
    const modeSel = h("select", { name: "mode" }, FORMATS.map((x) => h("option", { value: x.key }, x.label)));
    const countSel = h("select", { name: "count" });
    const stay = h("input", { type: "number", name: "stay", min: "0", max: "1000", step: "0.5" });
    const precision = h("select", { name: "precision" }, PRECISIONS.map(([v, label]) => h("option", { value: v }, label)));
    const refresh = h("input", { type: "checkbox", name: "refresh" });
    modeSel.addEventListener("change", () => { setMode(modeSel.value, true); drawForm(); });
    countSel.addEventListener("change", () => { setCount(Number(countSel.value)); drawForm(); });
    stay.addEventListener("input", () => { F.stay = stay.value; });
    precision.addEventListener("change", () => { F.precision = precision.value; });
    refresh.addEventListener("change", () => { F.refresh = refresh.checked; });
    const form = h("form", { "data-part": "fl-form" },
      h("div", { class: "fl-form" },
        h("label", null, "OFC format", modeSel),
        h("label", null, "Cards dealt", countSel),
        h("label", null, "Value of staying in FL", stay),
        h("label", null, "Search precision", precision)),
      h("div", { class: "fl-type-row" }, cardField({
        kept: F.typed, label: "Type the dealt cards", placeholder: "Type cards: Ah Kd Qc J1 7s …",
        read: (text) => readCards(text, { jokers: Boolean((formatOf(F.mode) || {}).jokers), max: F.count }),
        place: (cards) => { setPicked(cards); drawForm(); },
        attrs: { "data-fk": "fl-type", "data-part": "fl-type" },
      })),
      h("div", { "data-part": "fl-grid" }),
      h("div", { class: "fl-buttons" },
        h("button", { type: "submit", class: "primary", "data-act": "solve" }, "Solve Fantasyland"),
        h("button", { type: "button", "data-act": "deal", onclick: deal }, "Deal random hand"),
        h("button", { type: "button", "data-act": "clear", onclick: () => { setPicked([]); drawForm(); } }, "Clear cards"),
        h("label", null, refresh, " Recalculate saved result"),
        h("span", { class: "fl-status", "data-part": "fl-status" })),
      h("div", { class: "error-line", "data-part": "fl-error", role: "alert" }));
    // The browser checks the stay field (range and step) before this runs.
    form.addEventListener("submit", (e) => { e.preventDefault(); solve(); });

    const search = h("input", { type: "search", name: "listSearch", placeholder: "Search exact dealt cards", autocomplete: "off", spellcheck: "false", value: F.filter.q });
    const listCount = h("select", { name: "listCount" }, h("option", { value: "" }, "All card counts"),
      [14, 15, 16, 17].map((n) => h("option", { value: String(n), selected: F.filter.count === String(n) }, n + " cards")));
    const listMode = h("select", { name: "listMode" }, h("option", { value: "" }, "All formats"), FORMATS.map((x) => h("option", { value: x.key }, x.label)));
    search.addEventListener("input", () => {
      F.filter.q = search.value;
      clearTimeout(searchTimer);
      searchTimer = setTimeout(loadList, SEARCH_PAUSE_MS);
    });
    listCount.addEventListener("change", () => { F.filter.count = listCount.value; loadList(); });
    listMode.addEventListener("change", () => { F.filter.mode = listMode.value; loadList(); });

    return [
      h("section", { class: "panel" },
        h("div", { class: "eyebrow" }, "Known-card solver"),
        h("h2", null, "Fantasyland Solver"),
        h("p", { class: "note" }, "Click each dealt card below. The solver chooses the 3-card top, 5-card middle, 5-card bottom, and all required discards. Completed solves are cached in the active database."),
        form),
      h("div", { "data-part": "fl-result-box" }),
      h("section", { class: "panel", "data-part": "fl-library" },
        h("div", { class: "fl-list-head" },
          h("div", null, h("div", { class: "eyebrow" }, "Active database"), h("h2", null, "Fantasyland library")),
          h("span", { class: "badge", "data-part": "fl-count" })),
        h("div", { class: "fl-list-head" }, search, listCount, listMode),
        h("div", { "data-part": "fl-items" })),
    ];
  }
  function show(main) {
    const first = F === null;
    if (first) F = fresh();
    root = main;
    fill(main, build());
    drawForm();
    if (first || F.items === null) loadList();
    else drawList();
  }
  return { show, reset, defaults, allowed, countOptions, state: () => F };
})();
