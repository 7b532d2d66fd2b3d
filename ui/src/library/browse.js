// List and detail: the library's header, the list of a section's solutions, the solution on
// show, the section tabs and the library context.
import { h, fill } from "../common/h.js";
import { grouped } from "../common/numbers.js";
import { api } from "./api.js";
import { fantasyland } from "./fantasyland.js";
import { positions } from "./positions.js";
import { $, S, SEARCH_PAUSE_MS, generatorOptions, metadata, screen, seq } from "./state.js";
import { cardHeading, cardList, figure, handTiles, rowsView } from "./tiles.js";
import { distinctSets, readingOrder } from "../common/cards.js";
import { enc, errorText, fix, formatOf, isNum, isText, plain, upperOr } from "./text.js";

// ===== Summary texts =======================================================================
export function formatText() {
  const m = metadata();
  if (isText(m.format)) return m.format;
  const f = formatOf(m.mode);
  return f ? f.label : "Empty OFC database";
}
export function summaryLine() {
  const counts = S.summary && S.summary.counts && typeof S.summary.counts === "object" ? S.summary.counts : {};
  const policy = upperOr(generatorOptions().policy, "V3");
  if (S.scenario === "after") return (isNum(counts.after) ? counts.after : 0) + " significant removal cases · count-weighted " + policy + " high-precision refinement";
  return (isNum(counts.blind) ? counts.blind : 0) + " blind solutions · count-weighted " + policy + " high-precision refinement";
}
// F and R of the method notes.
export function methodParts(detail) {
  const f = formatOf(metadata().mode);
  const n = detail.maxRefantasy;
  return {
    F: f ? f.label : "OFC",
    R: n === 0 ? "unlimited re-Fantasylands" : "maximum " + plain(n) + " re-Fantasylands",
  };
}
export function trainerLink(id) { return "trainer.html?solution=" + enc(id); }
export function drawHeader() {
  const name = S.summary && isText(S.summary.databaseName) ? S.summary.databaseName : "";
  $("dbName").textContent = name;
  $("formatLine").textContent = formatText();
  document.title = formatText() + " — OFC Library";
  $("summaryLine").textContent = summaryLine();
  document.dispatchEvent(new Event("library-summary"));
}

// ===== List ================================================================================
export function listUrl() {
  const q = $("search").value.trim();
  return "/api/solutions?scenario=" + enc(S.scenario) + "&q=" + enc(q) + "&archetype=" + enc($("handType").value) + "&limit=200";
}
let searchTimer = 0;
// A search typed: the list is asked for once typing pauses.
export function searchSoon() {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(loadList, SEARCH_PAUSE_MS);
}
export function loadList() {
  clearTimeout(searchTimer);
  const mine = ++seq.list;
  return api(listUrl()).then(
    (items) => {
      if (mine !== seq.list) return;
      S.solutions = Array.isArray(items) ? items : [];
      drawList();
    },
    (e) => {
      if (mine !== seq.list) return;
      showMainMessage("", errorText(e));
    }
  );
}
function listItem(item) {
  const after = S.scenario === "after";
  const removal = item.removal && typeof item.removal === "object" ? item.removal : {};
  const on = S.selected && S.selected.id === item.id;
  return h("button", { type: "button", class: "item" + (on ? " on" : ""), "data-id": item.id, onclick: () => openSolution(item.id) },
    h("div", { class: "top" }, handTiles(item.heroCards, true), h("span", { class: "ev" }, fix(item.bestEv, 3) + " EV")),
    h("div", { class: "arch" }, String(item.archetype === undefined || item.archetype === null ? "" : item.archetype)),
    after ? h("div", { class: "gain" }, "knowledge +" + fix(removal.knowledgeGain, 3) + " ±" + fix(removal.gainCi95, 3)) : null);
}
// The list is drawn a screenful at a time: the first items at once, more as the sidebar is
// scrolled near the end of what is drawn, so a long reply costs no more than a short one.
const LIST_CHUNK = 40;
let listMore = null;
export function drawList() {
  const list = $("list");
  if (listMore) listMore.disconnect();
  listMore = null;
  if (S.solutions.length === 0) {
    fill(list, h("div", { class: "empty-list" }, "No matching solutions."));
    return;
  }
  const items = S.solutions;
  let drawn = Math.min(LIST_CHUNK, items.length);
  fill(list, items.slice(0, drawn).map(listItem));
  if (drawn === items.length || typeof IntersectionObserver !== "function") {
    if (drawn < items.length) list.append(...items.slice(drawn).map(listItem));
    return;
  }
  const end = h("div", { class: "list-end", "aria-hidden": "true" });
  list.appendChild(end);
  const observer = new IntersectionObserver((entries) => {
    if (!entries.some((e) => e.isIntersecting) || items !== S.solutions) return;
    const next = items.slice(drawn, drawn + LIST_CHUNK).map(listItem);
    drawn += next.length;
    end.before(...next);
    observer.unobserve(end);
    if (drawn === items.length) {
      observer.disconnect();
      end.remove();
    } else {
      // Observing afresh reports where the end stands now, near or not.
      observer.observe(end);
    }
  }, { root: $("sidebar"), rootMargin: "0px 0px 600px 0px" });
  observer.observe(end);
  listMore = observer;
}

// ===== Main area ===========================================================================
export function showMainMessage(title, error, text) {
  fill($("main"), h("div", { class: "empty" },
    title ? h("div", { class: "t" }, title) : null,
    text ? h("div", null, text) : null,
    error ? h("div", { class: "err" }, error) : null));
}
export function showStart() {
  showMainMessage("Select a solved opening hand", "", "Search accepts exact five-card input and ignores equivalent suit relabellings.");
}
export function openSolution(id) {
  const mine = ++seq.detail;
  return api("/api/solution/" + enc(id)).then(
    (detail) => {
      if (mine !== seq.detail) return;
      showSolution(detail, false);
    },
    (e) => {
      if (mine !== seq.detail) return;
      showMainMessage("", errorText(e));
    }
  );
}
// Shows a solution detail in browse mode or as a drill.
export function showSolution(detail, practice) {
  S.selected = detail && typeof detail === "object" ? detail : null;
  S.practice = !!practice && !!S.selected;
  markSelected();
  drawMain();
}
function markSelected() {
  const id = S.selected ? String(S.selected.id) : null;
  for (const b of $("list").querySelectorAll(".item")) b.classList.toggle("on", b.getAttribute("data-id") === id);
}
export function drawMain() {
  const main = $("main");
  if (!S.selected) { showStart(); return; }
  if (S.practice && screen.practice) screen.practice.render(main);
  else drawDetail(main, S.selected);
}

function detailBadges(d) {
  return h("div", { class: "badges" },
    h("span", { class: "badge" }, String(d.archetype === undefined || d.archetype === null ? "" : d.archetype)),
    h("span", { class: "badge" }, upperOr(d.policy, "V3") + " policy"),
    h("span", { class: "badge" }, grouped(d.samples) + " final samples"),
    h("span", { class: "badge" }, "seed " + plain(d.seed)),
    d.scenarioType === "after" ? h("span", { class: "badge warn" }, "significant removal") : null);
}
function opponentPanel(d) {
  const removal = d.removal && typeof d.removal === "object" ? d.removal : {};
  return h("section", { class: "panel", "data-part": "opponent" },
    h("div", { class: "panel-title" }, "Known opponent initial set"),
    handTiles(d.opponentCards, true),
    h("div", { style: "margin-top:8px" }, rowsView(d.opponentRows, true)),
    h("div", { class: "reason" }, String(removal.reason === undefined || removal.reason === null ? "" : removal.reason)));
}
// The candidates as distinct sets: a copy that only swaps the two jokers is the same set.
function alternatives(candidates) {
  return distinctSets(candidates, (c) => {
    const r = c.rows && typeof c.rows === "object" ? c.rows : {};
    return [r.top, r.mid, r.bot];
  });
}
function drawDetail(main, d) {
  const after = d.scenarioType === "after";
  const candidates = cardList(d.candidates).filter((c) => c && typeof c === "object");
  const best = candidates[0] || null;
  const m = methodParts(d);
  const policy = upperOr(d.policy, "V3");
  fill(main,
    h("section", { "data-part": "heading" },
      h("div", { class: "eyebrow" }, after ? "Setting after opponent" : "Setting blind"),
      h("h2", null, readingOrder(cardList(d.heroCards)).map(cardHeading).join(" ")),
      detailBadges(d)),
    h("div", { class: "actions" },
      h("button", { type: "button", class: "primary", "data-act": "play", onclick: () => { location.href = trainerLink(d.id); } }, "Play through full hand"),
      h("button", { type: "button", "data-act": "practice", onclick: () => { if (screen.practice) screen.practice.open(d); } }, "Practice this hand")),
    after ? opponentPanel(d) : null,
    h("section", { class: "panel", "data-part": "recommended" },
      h("div", { class: "panel-title" }, "Recommended initial set"),
      best ? [
        rowsView(best.rows),
        h("div", { class: "figures" },
          figure(fix(best.ev, 3), "EV / hand"),
          figure("±" + fix(best.ci95, 3), "95% interval"),
          figure(fix(best.foulPct, 1) + "%", "Foul"),
          figure(fix(best.fantasylandPct, 1) + "%", "Fantasyland"),
          figure(fix(best.avgRoyalties, 2), "Royalties")),
      ] : h("div", { class: "note" }, "This solution stores no candidate sets.")),
    h("section", { class: "panel", "data-part": "alternatives" },
      h("div", { class: "panel-title" }, "Closest alternatives"),
      alternatives(candidates).map((c) => h("div", { class: "alt" },
        h("span", { class: "rk" }, "#" + plain(c.rank)),
        c.rank === 1 ? h("span", { class: "best" }, "best set") : h("span", { class: "loss" }, "loses " + fix(c.evLoss, 3) + " ±" + fix(c.lossCi95, 3)),
        h("span", null, fix(c.ev, 3) + " ±" + fix(c.ci95, 3) + " EV"),
        rowsView(c.rows, true)))),
    h("p", { class: "note", "data-part": "method" },
      m.F + " EVs are heads-up points per hand at a " + plain(d.effectiveStack) + "-point effective stack, Fantasyland value " + plain(d.flValue) +
      ", and " + m.R + ". Every legal initial set receives count-weighted, foul-viability-aware screening; finalists and rollout opponents use the selected " +
      policy + " policy with common random numbers, and EV-loss intervals are paired. After-opponent records independently " + policy +
      "-solve the opponent opening and require a positive paired 95% lower bound."));
}

// ===== Tabs ================================================================================
export function setTab(tab) {
  for (const b of $("tabs").querySelectorAll(".tab")) b.classList.toggle("on", b.dataset.tab === tab);
  S.scenario = tab;
  if (tab === "fantasyland" || tab === "positions") {
    $("layout").classList.add("wide");
    if (tab === "fantasyland") fantasyland.show($("main"));
    else positions.show($("main"));
    return;
  }
  $("layout").classList.remove("wide");
  S.selected = null;
  S.practice = false;
  $("summaryLine").textContent = summaryLine();
  showMainMessage("Select a solution from this section.");
  loadList();
}

// ===== Library context =====================================================================
export function refreshContext() {
  return api("/api/summary").then(
    (summary) => {
      S.summary = summary;
      S.selected = null;
      S.practice = false;
      drawHeader();
      fantasyland.reset();
      if (S.scenario === "fantasyland") {
        fantasyland.show($("main"));
      } else if (S.scenario === "positions") {
        positions.show($("main"));
      } else {
        showStart();
        loadList();
      }
    },
    (e) => showMainMessage("Library unavailable", errorText(e))
  );
}
