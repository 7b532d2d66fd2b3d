// The number texts and figure tiles the Stats and Variance tabs share: a missing figure reads "—".
import { h } from "../../common/h.js";
import { isNum } from "../../common/numbers.js";

export function fx(v, d) { return isNum(v) ? v.toFixed(d) : "—"; }
export function pctx(v, d) { return isNum(v) ? v.toFixed(d) + "%" : "—"; }
export function figure(label, value, sub, key) {
  return h("div", { class: "figure", "data-figure": key || label },
    h("div", { class: "k" }, label), h("div", { class: "v mono" }, value), sub ? h("div", { class: "s" }, sub) : null);
}
