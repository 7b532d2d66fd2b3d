// The Variance tab's charts: the sample paths with their bands, and the detailed sample with its
// drawdown, drawn on canvases once the page is in place.
import { AFTER_RENDER } from "../core/hooks.js";
import { frame } from "../core/records.js";
import { groupDigits } from "../core/util.js";
import { records } from "../stats/baseline.js";
import * as StatsMath from "../stats/math.js";

const CHART_MARGIN = { l: 66, r: 18, t: 18, b: 34 };
function chartCanvas(canvas) {
  const ratio = Math.min(2, window.devicePixelRatio || 1);
  const w = Math.max(320, Math.round(canvas.clientWidth || 0)), hgt = Math.max(220, Math.round(canvas.clientHeight || 0));
  canvas.width = Math.round(w * ratio);
  canvas.height = Math.round(hgt * ratio);
  const ctx = canvas.getContext("2d");
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, hgt);
  return { ctx: ctx, w: w, h: hgt };
}
function chartFrame(c, range, n) {
  const m = CHART_MARGIN, x0 = m.l, x1 = c.w - m.r, y0 = m.t, y1 = c.h - m.b;
  const lo = range[0], hi = range[1], ctx = c.ctx;
  const f = {
    X: function (hx) { return x0 + (n > 0 ? hx / n : 0) * (x1 - x0); },
    Y: function (v) { return y0 + (hi - v) / (hi - lo) * (y1 - y0); },
  };
  ctx.font = "10px monospace";
  ctx.lineWidth = 1;
  for (let i = 0; i <= 5; i++) {
    const y = y0 + i * (y1 - y0) / 5, val = hi - i * (hi - lo) / 5;
    ctx.strokeStyle = "rgba(255,255,255,0.07)";
    ctx.beginPath(); ctx.moveTo(x0, y); ctx.lineTo(x1, y); ctx.stroke();
    ctx.fillStyle = "#8b8b99"; ctx.textAlign = "right"; ctx.textBaseline = "middle";
    ctx.fillText(groupedInt(val), x0 - 6, y);
    const x = x0 + i * (x1 - x0) / 5;
    ctx.beginPath(); ctx.moveTo(x, y0); ctx.lineTo(x, y1); ctx.stroke();
    // The end labels stay inside the canvas.
    ctx.textAlign = i === 0 ? "left" : i === 5 ? "right" : "center"; ctx.textBaseline = "top";
    ctx.fillText(groupedInt(n * i / 5), x, y1 + 6);
  }
  return f;
}
function groupedInt(v) {
  const r = Math.round(v);
  return (r < 0 ? "−" : "") + groupDigits(String(Math.abs(r)));
}
function strokeLine(ctx, f, xs, ys, colour, width, sign) {
  ctx.strokeStyle = colour; ctx.lineWidth = width;
  ctx.beginPath();
  for (let i = 0; i < xs.length; i++) {
    const px = f.X(xs[i]), py = f.Y((sign || 1) * ys[i]);
    if (i === 0) ctx.moveTo(px, py); else ctx.lineTo(px, py);
  }
  ctx.stroke();
}
function fillBand(ctx, f, xs, lo, hi, colour) {
  ctx.fillStyle = colour;
  ctx.beginPath();
  for (let i = 0; i < xs.length; i++) { if (i === 0) ctx.moveTo(f.X(xs[i]), f.Y(hi[i])); else ctx.lineTo(f.X(xs[i]), f.Y(hi[i])); }
  for (let j = xs.length - 1; j >= 0; j--) ctx.lineTo(f.X(xs[j]), f.Y(lo[j]));
  ctx.closePath();
  ctx.fill();
}
function drawPathsChart(canvas, pr) {
  const c = chartCanvas(canvas), ctx = c.ctx;
  const band = function (z, s) { return pr.xs.map(function (x) { return pr.mu * x + s * z * pr.sd * Math.sqrt(x); }); };
  const hi95 = band(StatsMath.Z95, 1), lo95 = band(StatsMath.Z95, -1), hi70 = band(StatsMath.Z70, 1), lo70 = band(StatsMath.Z70, -1);
  const range = StatsMath.chartRange(pr.paths.map(function (p) { return p.y; }).concat([hi95, lo95]));
  const f = chartFrame(c, range, pr.n);
  fillBand(ctx, f, pr.xs, lo95, hi95, "rgba(62,207,142,0.10)");
  fillBand(ctx, f, pr.xs, lo70, hi70, "rgba(98,217,220,0.14)");
  pr.paths.forEach(function (p, i) { if (i !== pr.best && i !== pr.worst) strokeLine(ctx, f, p.x, p.y, "rgba(165,107,255,0.35)", 1); });
  strokeLine(ctx, f, pr.paths[pr.worst].x, pr.paths[pr.worst].y, "#ff5f6d", 2.2);
  strokeLine(ctx, f, pr.paths[pr.best].x, pr.paths[pr.best].y, "#62d9dc", 2.2);
  strokeLine(ctx, f, pr.xs, pr.xs.map(function (x) { return pr.mu * x; }), "#ffffff", 2.5);
}
function drawDetailChart(canvas, pr) {
  const c = chartCanvas(canvas), d = pr.detail;
  const f = chartFrame(c, StatsMath.chartRange([d.y, d.dd.map(function (v) { return -v; })]), pr.n);
  strokeLine(c.ctx, f, d.x, d.y, "#a56bff", 2);
  strokeLine(c.ctx, f, d.x, d.dd, "#ff5f6d", 1.8, -1);
}
function drawVarianceCharts() {
  const pr = records.variance.projection;
  if (!pr || frame.tab !== "variance") return 0;
  let drawn = 0;
  document.querySelectorAll("canvas[data-chart]").forEach(function (cv) {
    if (cv.getAttribute("data-drawn") === "1") return;
    if (cv.getAttribute("data-chart") === "paths") drawPathsChart(cv, pr); else drawDetailChart(cv, pr);
    cv.setAttribute("data-drawn", "1");
    drawn++;
  });
  return drawn;
}
// The charts are drawn on the next frame after the rebuilt page is in place (or a little later
// when the window draws no frames).
AFTER_RENDER.push(function () {
  if (frame.tab !== "variance" || !records.variance.projection) return;
  requestAnimationFrame(drawVarianceCharts);
  setTimeout(drawVarianceCharts, 250);
});

