// The navigation bar shared by the screens; the start page loads it for the style sheet only.
(function () {
  "use strict";
  var doc = document;
  var SVG = "http://www.w3.org/2000/svg";
  var LINKS = [
    ["Trainer", "trainer.html"],
    ["Library", "library.html"],
    ["Taiwanese", "taiwanese.html"],
  ];

  var head = doc.head || doc.getElementsByTagName("head")[0] || doc.documentElement;
  if (!doc.querySelector('link[rel="stylesheet"][href="appbar.css"]')) {
    var css = doc.createElement("link");
    css.rel = "stylesheet";
    css.href = "appbar.css";
    head.appendChild(css);
  }

  var path = location.pathname;
  var page = /\/$/.test(path) ? "index.html" : path.slice(path.lastIndexOf("/") + 1).toLowerCase();
  if (page === "index.html") return;

  function el(tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text) e.textContent = text;
    return e;
  }

  function svg(tag, attrs) {
    var e = doc.createElementNS(SVG, tag);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }

  // Three bars stacked like the rows of a board, on a rounded dark square.
  function mark() {
    var box = el("span", "mark");
    box.setAttribute("aria-hidden", "true");
    var s = svg("svg", { viewBox: "0 0 32 32", width: "20", height: "20", focusable: "false" });
    s.appendChild(svg("rect", { x: "0", y: "0", width: "32", height: "32", rx: "8", fill: "#0b0b10" }));
    s.appendChild(svg("rect", { x: "9", y: "7", width: "14", height: "5", rx: "1.5", fill: "#62d9dc" }));
    s.appendChild(svg("rect", { x: "6", y: "13.5", width: "20", height: "5", rx: "1.5", fill: "#a56bff" }));
    s.appendChild(svg("rect", { x: "6", y: "20", width: "20", height: "5", rx: "1.5", fill: "#62d9dc" }));
    box.appendChild(s);
    return box;
  }

  function build() {
    if (doc.getElementById("ofcAppBar") || !doc.body) return;
    var bar = el("div");
    bar.id = "ofcAppBar";
    var brand = el("div", "brand");
    brand.appendChild(mark());
    brand.appendChild(doc.createTextNode("Corvane"));
    bar.appendChild(brand);
    var nav = el("nav");
    LINKS.forEach(function (link) {
      var a = el("a", link[1] === page ? "on" : "", link[0]);
      a.href = link[1];
      nav.appendChild(a);
    });
    bar.appendChild(nav);
    doc.body.insertBefore(bar, doc.body.firstChild);
  }

  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", build);
  else build();
})();
