// The display options the screens share: card style, card size, font size and interface
// scale. Each screen keeps its own stored copy and defaults.
import { clamp, isNum } from "./numbers.js";

export const DISPLAY_OPTIONS = {
  cardScale: [[0.8, "Compact"], [1, "Standard"], [1.2, "Large"], [1.4, "Extra large"]],
  fontScale: [[0.85, "Small"], [1, "Standard"], [1.15, "Large"], [1.3, "Extra large"]],
  uiScale: [[0.8, "80%"], [0.9, "90%"], [1, "100%"], [1.1, "110%"], [1.25, "125%"]],
  cardStyle: [["solver", "Solver compact"], ["four-face", "Four-colour large rank"], ["light-pip", "Light four-colour"], ["flat-mark", "Flat watermark"]],
};
export const CARD_STYLES = DISPLAY_OPTIONS.cardStyle.map((o) => o[0]);


// Stored display text read over `defaults`: a known card style and finite sizes are taken,
// anything else keeps the default.
export function readDisplay(text, defaults) {
  const out = Object.assign({}, defaults);
  let stored = null;
  try {
    stored = JSON.parse(text);
  } catch (e) {
    stored = null;
  }
  if (!stored || typeof stored !== "object") return out;
  if (CARD_STYLES.includes(stored.cardStyle)) out.cardStyle = stored.cardStyle;
  for (const k of ["cardScale", "fontScale", "uiScale"]) if (isNum(stored[k])) out[k] = stored[k];
  return out;
}

// The zoom of the interface: interface scale times font size, within 0.7 and 1.5.
export function zoomOf(d) { return clamp(d.uiScale * d.fontScale, 0.7, 1.5); }
export function cardScaleOf(d) { return clamp(d.cardScale, 0.6, 1.8); }
export function cardStyleOf(d) { return CARD_STYLES.includes(d.cardStyle) ? d.cardStyle : "solver"; }
