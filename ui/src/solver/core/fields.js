// The screen's number fields and selects, as every tab builds them.
import { h } from "../../common/h.js";
import { drafts, render } from "./render.js";

// A number field whose text, while focused, is the user's own until it leaves the field.
export function numField(fk, value, attrs, onValue) {
  const a = Object.assign({ type: "number", "data-fk": fk, value: fk in drafts ? drafts[fk] : String(value) }, attrs);
  a.oninput = function (e) { drafts[fk] = e.target.value; onValue(e.target.value, e); };
  // A render replaces the field: that blur is not the user leaving it.
  a.onblur = function (e) { if (e.target.isConnected && fk in drafts) { delete drafts[fk]; render(); } };
  return h("input", a);
}
export function selectEl(fk, options, value, onChange, disabled) {
  const known = options.some(function (o) { return o[0] === value; });
  const sel = h("select", { "data-fk": fk, disabled: disabled === true, onchange: function (e) {
    const o = options[Number(e.target.value)];
    if (o) onChange(o[0]);
  } },
    options.map(function (o, i) { return h("option", { value: String(i), selected: o[0] === value }, o[1]); }),
    known ? null : h("option", { value: "custom", selected: true }, "custom"));
  return sel;
}
