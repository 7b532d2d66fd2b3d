// Keyboard helpers the screens share: the shortcuts help overlay that "?" opens, focus kept
// inside a modal, and whether a key belongs to a text field.
import { h } from "./h.js";

/** Whether the key event came from a field that takes typed text. */
export function typing(e) {
  const t = e.target;
  if (!t || !t.tagName) return false;
  if (t.isContentEditable) return true;
  if (t.tagName === "TEXTAREA" || t.tagName === "SELECT") return true;
  if (t.tagName !== "INPUT") return false;
  return !["button", "checkbox", "radio", "range", "submit", "reset", "color", "file"].includes(t.type);
}

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex="0"], a[href]';

/** Whether the key is Tab: the window's toolkit reports Shift+Tab with the key "Unidentified", its code still "Tab". */
export function isTab(e) { return e.key === "Tab" || e.code === "Tab"; }

/** Keeps Tab and Shift+Tab inside `box`: from its last control to its first and back. */
export function trapTab(e, box) {
  if (!isTab(e) || !box) return false;
  const items = [...box.querySelectorAll(FOCUSABLE)].filter((el) => !el.hidden);
  if (!items.length) return false;
  const first = items[0];
  const last = items[items.length - 1];
  const inside = box.contains(document.activeElement);
  if (e.shiftKey && (!inside || document.activeElement === first)) { e.preventDefault(); last.focus(); return true; }
  if (!e.shiftKey && (!inside || document.activeElement === last)) { e.preventDefault(); first.focus(); return true; }
  return false;
}

/** The text of a key for the overlay: "Ctrl+Enter", "Esc". */
function keyList(keys) {
  return keys.map((k) => h("kbd", null, k));
}

/**
 * Installs the help overlay of one screen: "?" (outside a text field) opens it, Escape or its
 * Close button closes it and gives focus back to where it was.
 *   shortcuts  [[["Ctrl", "Enter"], "what it does"], ...]
 * Answers { open, close, isOpen }.
 */
export function installHelp(title, shortcuts) {
  let back = null;
  let before = null;
  const close = () => {
    if (!back) return;
    back.remove();
    back = null;
    if (before && before.isConnected) before.focus();
    before = null;
  };
  const open = () => {
    if (back) return;
    before = document.activeElement;
    const closeBtn = h("button", { class: "kb-help-close", "data-role": "help-close", onclick: close }, "Close");
    back = h("div", { class: "kb-help-back", "data-role": "help", onclick: (e) => { if (e.target === e.currentTarget) close(); } },
      h("div", { class: "kb-help", role: "dialog", "aria-modal": "true", "aria-labelledby": "kb-help-title" },
        h("h2", { id: "kb-help-title" }, title),
        h("table", null, h("tbody", null, shortcuts.map(([keys, what]) =>
          h("tr", null, h("td", { class: "kb-keys" }, keyList(keys)), h("td", null, what))))),
        h("div", { class: "kb-help-foot" }, closeBtn)));
    document.body.append(back);
    closeBtn.focus();
  };
  document.addEventListener("keydown", (e) => {
    if (back) {
      if (e.key === "Escape") { e.preventDefault(); e.stopImmediatePropagation(); close(); return; }
      trapTab(e, back);
      return;
    }
    if (e.key === "?" && !typing(e) && !e.ctrlKey && !e.altKey && !e.metaKey) { e.preventDefault(); open(); }
  }, true);
  installHelpStyle();
  return { open, close, isOpen: () => back !== null };
}

let styled = false;
function installHelpStyle() {
  if (styled || !document.head) return;
  styled = true;
  const css = ".kb-help-back{position:fixed;inset:0;background:rgba(0,0,0,.55);display:flex;align-items:center;justify-content:center;z-index:1000}"
    + ".kb-help{background:#1b1f27;color:#e8ebf0;border:1px solid #3a4150;border-radius:10px;padding:18px 22px;min-width:340px;max-width:90vw;font:14px system-ui,sans-serif}"
    + ".kb-help h2{margin:0 0 10px;font-size:16px}.kb-help td{padding:4px 10px 4px 0;vertical-align:top}"
    + ".kb-help kbd{display:inline-block;border:1px solid #5a6374;border-radius:4px;padding:0 5px;margin-right:3px;font:12px ui-monospace,monospace;background:#262b35;color:#e8ebf0}"
    + ".kb-help-foot{text-align:right;margin-top:10px}.kb-help-close{background:#2d3442;color:#e8ebf0;border:1px solid #5a6374;border-radius:6px;padding:5px 12px}"
    + ":focus-visible{outline:2px solid #f5c542 !important;outline-offset:2px}";
  document.head.append(h("style", { "data-role": "keyboard-style" }, css));
}

/**
 * A field for typed cards: `read(text)` answers readCards' record; on success `place(cards)` is
 * called and the field empties, on failure the message shows next to the field and nothing is
 * placed. `kept` is a record the screen keeps across renders ({ text, error }).
 *
 * A screen may keep the focused field's element across a render in place of the new copy, so
 * the field's keys act through the latest `read`, `place` and `kept` given for its name (its
 * data-fk, data-key or label), and the message goes to the error line next to it in the page.
 */
const FIELDS = new Map();
export function cardField({ kept, label, placeholder, read, place, attrs }) {
  const name = (attrs && (attrs["data-fk"] || attrs["data-key"])) || label;
  FIELDS.set(name, { kept, read, place });
  const error = h("span", { class: "card-type-error", role: "alert", "data-role": "card-type-error" }, kept.error || "");
  const input = h("input", Object.assign({
    type: "text", class: "card-type", "aria-label": label, placeholder, value: kept.text || "",
    autocomplete: "off", spellcheck: "false", "aria-invalid": kept.error ? "true" : "false",
    oninput: (e) => { FIELDS.get(name).kept.text = e.target.value; },
    onkeydown: (e) => {
      if (e.key !== "Enter" || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
      e.preventDefault();
      if (e.target.value.trim() === "") return;
      const now = FIELDS.get(name);
      const line = (e.target.parentNode && e.target.parentNode.querySelector('[data-role="card-type-error"]')) || error;
      const result = now.read(e.target.value);
      if (!result.ok) {
        now.kept.error = result.message;
        line.textContent = result.message;
        e.target.setAttribute("aria-invalid", "true");
        return;
      }
      now.kept.text = "";
      now.kept.error = "";
      e.target.value = "";
      line.textContent = "";
      e.target.setAttribute("aria-invalid", "false");
      now.place(result.cards);
    },
  }, attrs || {}));
  return h("span", { class: "card-type-field" }, input, error);
}

/**
 * The keys of one card typed on a focused empty slot, collected until the card is whole:
 * `key(e)` answers null when the key is not part of a card (the pending text is dropped),
 * { text, done: false } while the card is incomplete ("A", "1", "10", "J"), and
 * { text, done: true } once it reads as a whole card or fails ("Ah", "J1", "X", "Zx").
 * Escape and Backspace drop the pending text and answer { text: "", done: false }.
 * After `placed()` (a card went on and the focus moved to the next slot), `separator(e)` answers
 * whether the key is the space or comma typed right after that card, as in "Ah Kd", to be taken
 * without effect; any other key ends that.
 */
export function slotTyping() {
  let text = "";
  let joined = false;
  const plain = (e) => e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey;
  return {
    get text() { return text; },
    clear() { text = ""; },
    placed() { joined = true; },
    separator(e) {
      const sep = joined && !text && (e.key === " " || e.key === ",");
      joined = false;
      return sep;
    },
    key(e) {
      if (text && (e.key === "Escape" || e.key === "Backspace")) { text = ""; return { text, done: false }; }
      if (!plain(e) || e.key === " " || e.key === ",") { text = ""; return null; }
      const k = e.key;
      if (!text) {
        if (!/^[A-Za-z0-9*]$/u.test(k)) return null;
        if (/^[xX*]$/u.test(k)) return { text: k, done: true };
        text = k;
        return { text, done: false };
      }
      const whole = text + k;
      if (text === "1" && k === "0") { text = whole; return { text, done: false }; }
      text = "";
      return { text: whole, done: true };
    },
  };
}
