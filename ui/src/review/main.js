// The review screen: today's due cards, answered by placing the cards as in the trainer, and the
// leak report, the costliest mistakes, the progress by week and the schedule, with filters by
// format and period and the exports of the record and the report.
import { h, fill } from "../common/h.js";
import { invoke } from "../common/bridge.js";
import { FORMATS } from "../common/formats.js";
import { installHelp } from "../common/keyboard.js";
import { keepFocusInSight } from "../common/focus-view.js";
import { reviewInaccuracies, setReviewInaccuracies, studyApi, withNow } from "../common/study.js";
import { answerPanel, check, nextCard } from "./answer.js";
import { reportPanel } from "./report.js";
import { PERIODS, filterQuery, queue, report, resetPlacement, screen, view } from "./state.js";

function errorText(e) {
  return e && typeof e.message === "string" ? e.message : "The study record did not answer.";
}

function loadQueue() {
  const mode = view.mode ? "&mode=" + encodeURIComponent(view.mode) : "";
  return studyApi(withNow("/api/study/due?limit=200" + mode)).then((r) => {
    queue.loaded = true;
    queue.today = r.today;
    queue.due = r.due;
    queue.cards = r.cards;
    queue.index = 0;
    resetPlacement();
  }, (e) => {
    queue.loaded = true;
    queue.cards = [];
    queue.error = errorText(e);
  });
}

function loadReport() {
  const q = filterQuery();
  const mode = view.mode ? "mode=" + encodeURIComponent(view.mode) : "";
  return Promise.all([
    studyApi(withNow("/api/study/report" + (q ? "?" + q : ""))),
    studyApi(withNow("/api/study/cards" + (mode ? "?" + mode : ""))),
  ]).then(([data, cards]) => {
    report.data = data;
    report.cards = cards.cards;
    report.error = "";
  }, (e) => { report.error = errorText(e); });
}

function reload() {
  return Promise.all([loadQueue(), loadReport()]).then(renderNow);
}

// After an answer: the report and the schedule follow it (the card stays on show).
screen.answered = () => { loadReport().then(renderNow); };

function exportFile(what, format) {
  const q = filterQuery();
  return studyApi(withNow("/api/study/export?what=" + what + "&format=" + format + (q ? "&" + q : ""))).then((r) =>
    invoke("export_file", { fileName: r.fileName, content: r.text })).then(
    (r) => { view.note = r && r.saved ? "Exported " + r.fileName + "." : ""; renderNow(); },
    (e) => { view.note = "Not exported: " + errorText(e); renderNow(); });
}

function header() {
  return h("header", { class: "hdr" },
    h("h1", null, "Review"),
    h("label", null, "Format ",
      h("select", { "data-role": "filter-mode", onchange: (e) => { view.mode = e.target.value; reload(); } },
        h("option", { value: "", selected: view.mode === "" }, "All formats"),
        FORMATS.map((f) => h("option", { value: f.key, selected: view.mode === f.key }, f.label)))),
    h("label", null, "Period ",
      h("select", { "data-role": "filter-period", onchange: (e) => { view.period = e.target.value; loadReport().then(renderNow); } },
        PERIODS.map(([key, label]) => h("option", { value: key, selected: view.period === key }, label)))),
    h("label", { class: "check" },
      h("input", { type: "checkbox", "data-role": "review-inaccuracies", checked: reviewInaccuracies(),
        onchange: (e) => { setReviewInaccuracies(e.target.checked); } }),
      " Inaccuracies become cards too"),
    h("div", { class: "exports" },
      h("button", { type: "button", "data-action": "export-record-csv", onclick: () => exportFile("record", "csv") }, "Record CSV"),
      h("button", { type: "button", "data-action": "export-record-json", onclick: () => exportFile("record", "json") }, "Record JSON"),
      h("button", { type: "button", "data-action": "export-report-csv", onclick: () => exportFile("report", "csv") }, "Report CSV"),
      h("button", { type: "button", "data-action": "export-report-json", onclick: () => exportFile("report", "json") }, "Report JSON")),
    view.note ? h("span", { class: "note", "data-role": "note", role: "status" }, view.note) : null);
}

// Redraws the screen, keeping the focus on the control that had it when it is drawn again.
function renderNow() {
  const active = document.activeElement;
  const key = active && active.getAttribute ? ["data-action", "data-role", "data-card", "data-row"].map((a) => [a, active.getAttribute(a)]).find((p) => p[1] !== null) : null;
  fill(document.getElementById("app"), header(), h("main", { class: "cols" }, answerPanel(), reportPanel()));
  if (key) {
    const again = document.querySelector("[" + key[0] + '="' + key[1] + '"]');
    if (again && !again.disabled) again.focus();
  }
}
screen.render = renderNow;

keepFocusInSight();
installHelp("Review shortcuts", [
  [["Enter"], "in the placement field: place the typed cards and check the answer"],
  [["Ctrl", "Enter"], "check the answer"],
  [["N"], "the next card, once the answer is checked"],
  [["P"], "go to the placement field"],
]);
document.addEventListener("keydown", (e) => {
  const t = e.target;
  const inField = t && (t.tagName === "INPUT" || t.tagName === "SELECT");
  if (e.key === "Enter" && e.ctrlKey) { e.preventDefault(); check(); }
  else if ((e.key === "n" || e.key === "N") && !inField && !e.ctrlKey && !e.altKey && queue.result) { e.preventDefault(); nextCard(); }
  else if ((e.key === "p" || e.key === "P") && !inField && !e.ctrlKey && !e.altKey) {
    const field = document.querySelector('[data-role="typed"]');
    if (field && !field.disabled) { e.preventDefault(); field.focus(); }
  }
});

window.CorvaneReview = { reload, queue, report, view };
reload();
