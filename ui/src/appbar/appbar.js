// The navigation bar shared by the screens; the start page loads it for the style sheet only.
import { h } from "../common/h.js";
import { invoke } from "../common/bridge.js";

const SVG = "http://www.w3.org/2000/svg";
const LINKS = [
  ["Trainer", "trainer.html"],
  ["Library", "library.html"],
  ["Taiwanese", "taiwanese.html"],
  ["Review", "review.html"],
];

function svg(tag, attrs) {
  const e = document.createElementNS(SVG, tag);
  for (const k of Object.keys(attrs)) e.setAttribute(k, attrs[k]);
  return e;
}

// Three bars stacked like the rows of a board, on a rounded dark square.
function mark() {
  const s = svg("svg", { viewBox: "0 0 32 32", width: "20", height: "20", focusable: "false" });
  s.appendChild(svg("rect", { x: "0", y: "0", width: "32", height: "32", rx: "8", fill: "#0b0b10" }));
  s.appendChild(svg("rect", { x: "9", y: "7", width: "14", height: "5", rx: "1.5", fill: "#62d9dc" }));
  s.appendChild(svg("rect", { x: "6", y: "13.5", width: "20", height: "5", rx: "1.5", fill: "#a56bff" }));
  s.appendChild(svg("rect", { x: "6", y: "20", width: "20", height: "5", rx: "1.5", fill: "#62d9dc" }));
  return h("span", { class: "mark", "aria-hidden": "true" }, s);
}

function build(page) {
  const doc = document;
  if (doc.getElementById("ofcAppBar") || !doc.body) return;
  const nav = h("nav", null, LINKS.map(([label, href]) => h("a", { class: href === page ? "on" : null, href }, label)));
  const bar = h("div", { id: "ofcAppBar" }, h("div", { class: "brand" }, mark(), "Corvane"), nav);
  doc.body.insertBefore(bar, doc.body.firstChild);
  // Asked once the page has loaded, so the screen's own first requests go first.
  if (doc.readyState === "complete") setTimeout(() => showDue(nav), 0);
  else window.addEventListener("load", () => setTimeout(() => showDue(nav), 0), { once: true });
}

// The review cards due today beside the Review link, from the study record at the page's clock.
function showDue(nav) {
  const url = "/api/study/due?limit=1&now=" + Date.now();
  invoke("library_api", { request: { url, method: "GET", body: null } }).then((r) => {
    const count = r && Number.isInteger(r.due) ? r.due : 0;
    if (!count) return;
    const link = nav.querySelector('a[href="review.html"]');
    const badge = h("span", { class: "due", "data-role": "due-count", title: count + " review card" + (count === 1 ? "" : "s") + " due today" }, String(count));
    if (link) link.after(badge);
  }, () => {});
}

function start() {
  const doc = document;
  const head = doc.head || doc.getElementsByTagName("head")[0] || doc.documentElement;
  if (!doc.querySelector('link[rel="stylesheet"][href="appbar.css"]')) {
    head.appendChild(h("link", { rel: "stylesheet", href: "appbar.css" }));
  }
  const path = location.pathname;
  const page = /\/$/.test(path) ? "index.html" : path.slice(path.lastIndexOf("/") + 1).toLowerCase();
  if (page === "index.html") return;
  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", () => build(page));
  else build(page);
}

start();
