// The dialogs: one modal at a time, the database dialogs and the display settings, which the
// dialogs share with the page (they sit outside the zoomed frame).
import { h } from "../common/h.js";
import { trapTab } from "../common/keyboard.js";
import { pageStore } from "../common/store.js";
import { DISPLAY_OPTIONS, cardScaleOf, cardStyleOf, zoomOf } from "../common/display.js";
import { api } from "./api.js";
import { refreshContext } from "./browse.js";
import { $, DISPLAY_KEY, S } from "./state.js";
import { cardList, cardTile } from "./tiles.js";
import { errorText, plain } from "./text.js";

// ===== Display settings ====================================================================
export function applyDisplay() {
  const d = S.display;
  document.documentElement.setAttribute("data-card-style", cardStyleOf(d));
  document.documentElement.style.setProperty("--card-scale", String(cardScaleOf(d)));
  const app = $("app");
  const zoom = zoomOf(d);
  app.style.zoom = String(zoom);
  app.style.setProperty("--zoom", String(zoom));
  if (modal) zoomBox(modal.box);
}
// The dialogs sit outside the zoomed frame: they take the same zoom.
function zoomBox(box) {
  const zoom = zoomOf(S.display);
  box.style.zoom = String(zoom);
  box.style.setProperty("--zoom", String(zoom));
}
function saveDisplay() { pageStore().setSync(DISPLAY_KEY, JSON.stringify(S.display)); }

// One modal dialog at a time: a title, a close button, a body and an error line.
// While it is open, Tab and Shift+Tab stay inside it; closing it gives the focus back to where it
// was before it opened.
export let modal = null;
export function closeModal() {
  if (!modal) return;
  const { before, onClose } = modal;
  modal.back.remove();
  document.removeEventListener("keydown", modal.onKey);
  modal = null;
  if (before && before.isConnected) before.focus();
  if (onClose) onClose();
}
// A question in the page's own dialog (the page goes on drawing while it is open): resolves true
// for "OK", false for "Cancel", the close button or Esc. The focus starts on "OK".
export function ask(title, text) {
  return new Promise((resolve) => {
    let answer = false;
    const ok = h("button", { type: "button", class: "primary", onclick: () => { answer = true; closeModal(); } }, "OK");
    const mine = openModal(title, h("div", null,
      h("p", { class: "question" }, text),
      h("div", { class: "modal-foot" }, h("button", { type: "button", onclick: closeModal }, "Cancel"), ok)));
    mine.onClose = () => resolve(answer);
    ok.focus();
  });
}
export function openModal(title, body, wide) {
  const before = modal ? modal.before : document.activeElement;
  if (modal) { modal.before = null; closeModal(); }
  const error = h("div", { class: "error-line", role: "alert" });
  const box = h("div", { class: "modal" + (wide ? " wide" : ""), role: "dialog", "aria-modal": "true", "aria-label": title },
    h("div", { class: "modal-head" },
      h("div", { class: "modal-title" }, title),
      h("button", { type: "button", class: "modal-close", "aria-label": "Close", onclick: closeModal }, "×")),
    body, error);
  zoomBox(box);
  const back = h("div", { class: "modal-back", id: "modal" }, box);
  back.addEventListener("mousedown", (e) => { if (e.target === back) closeModal(); });
  const onKey = (e) => {
    if (e.key === "Escape") closeModal();
    else trapTab(e, box);
  };
  document.addEventListener("keydown", onKey);
  document.body.appendChild(back);
  modal = { back, box, error, onKey, before };
  const first = box.querySelector("input, select") || box.querySelector("button");
  if (first) first.focus();
  return modal;
}
export function field(label, control, help) {
  return h("label", { class: "field" }, h("span", null, label), control, help ? h("div", { class: "help" }, help) : null);
}
// A dialog form: submitting runs `send`, which answers a promise; its failure stays in the
// dialog with the input as typed.
function dialogForm(children, submitLabel, send) {
  const submit = h("button", { type: "submit", class: "primary" }, submitLabel);
  const form = h("form", null,
    children,
    h("div", { class: "modal-foot" }, h("button", { type: "button", onclick: closeModal }, "Cancel"), submit));
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    if (submit.disabled) return;
    const mine = modal;
    mine.error.textContent = "";
    submit.disabled = true;
    Promise.resolve().then(send).then(
      () => { if (modal === mine) closeModal(); },
      (err) => {
        submit.disabled = false;
        if (modal === mine) mine.error.textContent = errorText(err);
      }
    );
  });
  return form;
}

export function openNewDatabase() {
  const name = h("input", { type: "text", name: "name", maxlength: "64", required: true, placeholder: "My OFC library", autocomplete: "off", spellcheck: "false" });
  openModal("New database", dialogForm([
    field("Database name", name),
    h("p", { class: "help" }, "Creates and immediately loads an empty SQLite database in the library data folder."),
  ], "Create database", () => api("/api/databases/new", "POST", { name: name.value }).then(() => { refreshContext(); })));
}

export function openLoadDatabase() {
  return api("/api/databases").then(
    (reply) => {
      const items = cardList(reply && reply.databases).filter((d) => d && typeof d === "object");
      const select = h("select", { name: "name" }, items.map((d) => {
        const counts = d.counts && typeof d.counts === "object" ? d.counts : {};
        return h("option", { value: String(d.name), selected: d.active === true },
          String(d.name) + " — " + String(d.format) + " — " + plain(counts.blind) + " blind / " + plain(counts.after) + " after" + (d.active === true ? " (current)" : ""));
      }));
      openModal("Load database", dialogForm([
        field("Database", select),
        h("p", { class: "help" }, "Each database keeps one OFC format and its own rollout settings."),
      ], "Load database", () => api("/api/databases/load", "POST", { name: select.value }).then(() => { refreshContext(); })));
    },
    (e) => alert(errorText(e))
  );
}

export function openDisplay() {
  const preview = h("div", { class: "preview" }, [12, 24, 36, 48].map((c) => cardTile(c)));
  const select = (key) => {
    const el = h("select", { name: key }, DISPLAY_OPTIONS[key].map(([v, label]) => h("option", { value: String(v), selected: String(S.display[key]) === String(v) }, label)));
    el.addEventListener("change", () => {
      S.display[key] = key === "cardStyle" ? el.value : Number(el.value);
      applyDisplay();
      saveDisplay();
    });
    return el;
  };
  openModal("Display settings", h("div", null,
    field("Card style", select("cardStyle")),
    preview,
    h("p", { class: "help" }, "Applies to browse results, practice boards, Fantasyland solutions, and card-selection menus. This is a visual preference only."),
    field("Card size", select("cardScale")),
    field("Font size", select("fontScale")),
    field("Interface scale", select("uiScale")),
    h("div", { class: "modal-foot" }, h("button", { type: "button", class: "primary", onclick: closeModal }, "Close"))));
}
