// The display preferences: card style and size, font size and interface scale, kept in the
// page's store.
import { cardScaleOf, cardStyleOf, readDisplay, zoomOf } from "../../common/display.js";
import { DISPLAY_KEY } from "../core/constants.js";
import { Store, frame } from "../core/records.js";
import { render } from "../core/render.js";

export function applyDisplay() {
  const d = frame.display, root = document.documentElement;
  root.style.setProperty("--ui-zoom", String(zoomOf(d)));
  root.style.setProperty("--card-scale", String(cardScaleOf(d)));
  root.setAttribute("data-card-style", cardStyleOf(d));
}
export function setDisplay(key, value) {
  frame.display[key] = value;
  applyDisplay();
  Store.set(DISPLAY_KEY, JSON.stringify(frame.display));
  render();
}
export function loadDisplay() {
  return Store.get(DISPLAY_KEY).then(function (text) {
    if (!text) return;
    frame.display = readDisplay(text, frame.display);
    applyDisplay();
    render();
  });
}
