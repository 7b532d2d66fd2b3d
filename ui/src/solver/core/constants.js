// The formats as the engine's rule sets give them, with what the solver screen adds to each:
// the middle row's kind, the rule notes, the recommended table (Fantasyland value, stack,
// re-Fantasyland cap) and the Fantasyland value's calibration.
import { FORMATS } from "../../common/formats.js";

const ULT_FL_NOTE = "QQ=14 · KK=15 · AA=16 · trips=17 · count kept · max 3 stays";
const SCREEN_NOTES = {
  pineapple: { midLabel: "high hand", orderNote: "Bottom ≥ Middle ≥ Top", flNote: "QQ+ top → 14 cards · stays require trips top or quads+ bottom",
    rec: { fl: 15, stack: 100, reFL: 0 }, flCalibration: { delta: 13.306, stay: 0.089 } },
  pineapple27: { midLabel: "2-7 lowball", orderNote: "Bottom ≥ Top · middle qualifies at 10-low", flNote: "KK+ top or 75432 mid → 14 cards",
    rec: { fl: 10, stack: 100, reFL: 0 }, flCalibration: { delta: 8.567, stay: 0.144 } },
  progressive: { midLabel: "high hand", orderNote: "Bottom ≥ Middle ≥ Top", flNote: "QQ=14 · KK=15 · AA=16 · trips=17 · stays return to 14",
    rec: { fl: 15, stack: 100, reFL: 0 }, flCalibration: { delta: 13.306, stay: 0.089 } },
  ultimate: { midLabel: "high hand", orderNote: "Bottom ≥ Middle ≥ Top", flNote: ULT_FL_NOTE,
    rec: { fl: 15, stack: 100, reFL: 3 }, flCalibration: { delta: 13.306, stay: 0.089 } },
  upj27: { midLabel: "high hand", orderNote: "Bottom ≥ Middle ≥ Top", flNote: ULT_FL_NOTE,
    rec: { fl: 22, stack: 200, reFL: 3 }, flCalibration: { delta: 13.772, stay: 0.376 } },
};
export const MODE_KEYS = FORMATS.map(function (f) { return f.key; });
export const MODE_INFO = {};
FORMATS.forEach(function (f) {
  MODE_INFO[f.key] = Object.assign({ key: f.key, name: f.name, short: f.short, full: f.label, deck: f.deck, jokers: f.jokers, midHigh: f.midHigh,
    flCounts: f.flCounts.slice(), reFLDefault: f.reFantasyDefault, reFLLimit: f.reFantasyLimit }, SCREEN_NOTES[f.key]);
});

export const FL_HELP = {
  pineapple: "Regular Pineapple awards 14 cards for every QQ+ or trips qualifier. Staying requires trips on top or quads or better on the bottom.",
  pineapple27: "EV added when either rollout board qualifies. This estimates next-hand Fantasyland equity including stay chains; double qualification earns the 15-card value.",
  progressive: "Progressive multipliers are 14x1.00, 15x1.40, 16x1.85 and 17x2.23. A re-Fantasyland returns to 14 cards.",
  ultimate: "Ultimate multipliers are 14x1.00, 15x1.47, 16x2.20 and 17x3.10. Re-Fantasyland keeps the earned card count, up to the selected stay cap.",
  upj27: "Joker Progressive multipliers are 14x1.00, 15x1.55, 16x2.20 and 17x3.40. Ultimate keeps the earned card count.",
};

export const POLICIES = [
  ["v4", "Fast", "Drops weakly dominated lines early using Fantasyland and foul risk, then races the survivors on shared deals. Best everyday speed with Common random numbers on."],
  ["v5", "Accurate", "Uses the same Fantasyland- and foul-aware shortlist as Fast, then checks the top placements against a few shared future deals. Slower than Fast; stronger when lines are close."],
  ["v3", "Precise", "Shortlists the most plausible placements, then scores them on the same handful of future-card completions. No Fantasyland/foul prune race — a steadier look-ahead check."],
];
export function policyLabel(key) {
  for (let i = 0; i < POLICIES.length; i++) if (POLICIES[i][0] === key) return POLICIES[i][1];
  return String(key);
}

export const SAMPLE_OPTIONS = [500, 1000, 2000, 5000, 10000, 25000, 50000];
// The ranges of the table's number controls: the seat balances and the re-Fantasyland cap as
// their fields take them, the Fantasyland value as far as the slider (0 to 30), the Fantasyland
// evaluator and a saved position can set it. A kept record is read through the same ranges.
export const TABLE_RANGES = {
  stack: { min: 0, max: 100000 },
  maxRefantasy: { min: 0, max: 999 },
  fl: { min: 0, max: 100 },
};

export const THREADS_KEY = "ofc:multiway:threads:v1";
// Whether the Fantasyland drill grades with the exact search: "1" or "0".
export const FL_EXACT_KEY = "ofc:trainer:fl-exact:v1";
export const OPPONENTS_KEY = "ofc:trainer:opponents:v1";
export const DISPLAY_KEY = "ofc:display-settings:multiway:v1";
export const SESSION_KEY_BASE = "ofc:trainer:session:multiway:v1";
