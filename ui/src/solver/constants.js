export var RANKS = "23456789TJQKA";
export var SUIT_KEYS = ["s", "h", "c", "d"];
export var SUIT_SYMBOLS = ["♠", "♥", "♣", "♦"];
export var SUIT_COLOURS = { s: "#23232b", h: "#c8392a", c: "#2f8f52", d: "#2f5fc8", j: "linear-gradient(135deg, #7b3fe4, #e0b12e)" };

export var MODE_KEYS = ["pineapple", "pineapple27", "progressive", "ultimate", "upj27"];
var ULT_FL_NOTE = "QQ=14 · KK=15 · AA=16 · trips=17 · count kept · max 3 stays";
export var MODE_INFO = {
  pineapple: { key: "pineapple", name: "Pineapple", short: "PINE", full: "Pineapple OFC", deck: 52, jokers: 0, midHigh: true, midLabel: "high hand",
    orderNote: "Bottom ≥ Middle ≥ Top", flNote: "QQ+ top → 14 cards · stays require trips top or quads+ bottom", flCounts: [14],
    reFLDefault: 0, reFLLimit: 0, rec: { fl: 15, stack: 100, reFL: 0 }, flCalibration: { delta: 13.306, stay: 0.089 } },
  pineapple27: { key: "pineapple27", name: "2-7 Pineapple", short: "2-7", full: "2-7 Pineapple OFC", deck: 52, jokers: 0, midHigh: false, midLabel: "2-7 lowball",
    orderNote: "Bottom ≥ Top · middle qualifies at 10-low", flNote: "KK+ top or 75432 mid → 14 cards", flCounts: [14, 15],
    reFLDefault: 0, reFLLimit: 0, rec: { fl: 10, stack: 100, reFL: 0 }, flCalibration: { delta: 8.567, stay: 0.144 } },
  progressive: { key: "progressive", name: "Progressive", short: "PROG", full: "Progressive Pineapple OFC", deck: 52, jokers: 0, midHigh: true, midLabel: "high hand",
    orderNote: "Bottom ≥ Middle ≥ Top", flNote: "QQ=14 · KK=15 · AA=16 · trips=17 · stays return to 14", flCounts: [14, 15, 16, 17],
    reFLDefault: 0, reFLLimit: 0, rec: { fl: 15, stack: 100, reFL: 0 }, flCalibration: { delta: 13.306, stay: 0.089 } },
  ultimate: { key: "ultimate", name: "Ultimate Progressive", short: "ULT", full: "Ultimate Progressive Pineapple OFC", deck: 52, jokers: 0, midHigh: true, midLabel: "high hand",
    orderNote: "Bottom ≥ Middle ≥ Top", flNote: ULT_FL_NOTE, flCounts: [14, 15, 16, 17],
    reFLDefault: 3, reFLLimit: 3, rec: { fl: 15, stack: 100, reFL: 3 }, flCalibration: { delta: 13.306, stay: 0.089 } },
  upj27: { key: "upj27", name: "Ultimate + Prog + Jokers", short: "UPJ", full: "Ultimate + Progressive + Jokers", deck: 54, jokers: 2, midHigh: true, midLabel: "high hand",
    orderNote: "Bottom ≥ Middle ≥ Top", flNote: ULT_FL_NOTE, flCounts: [14, 15, 16, 17],
    reFLDefault: 3, reFLLimit: 3, rec: { fl: 22, stack: 200, reFL: 3 }, flCalibration: { delta: 13.772, stay: 0.376 } },
};

export var FL_HELP = {
  pineapple: "Regular Pineapple awards 14 cards for every QQ+ or trips qualifier. Staying requires trips on top or quads or better on the bottom.",
  pineapple27: "EV added when either rollout board qualifies. This estimates next-hand Fantasyland equity including stay chains; double qualification earns the 15-card value.",
  progressive: "Progressive multipliers are 14x1.00, 15x1.40, 16x1.85 and 17x2.23. A re-Fantasyland returns to 14 cards.",
  ultimate: "Ultimate multipliers are 14x1.00, 15x1.47, 16x2.20 and 17x3.10. Re-Fantasyland keeps the earned card count, up to the selected stay cap.",
  upj27: "Joker Progressive multipliers are 14x1.00, 15x1.55, 16x2.20 and 17x3.40. Ultimate keeps the earned card count.",
};

export var POLICIES = [
  ["v4", "Fast", "Drops weakly dominated lines early using Fantasyland and foul risk, then races the survivors on shared deals. Best everyday speed with Common random numbers on."],
  ["v5", "Accurate", "Uses the same Fantasyland- and foul-aware shortlist as Fast, then checks the top placements against a few shared future deals. Slower than Fast; stronger when lines are close."],
  ["v3", "Precise", "Shortlists the most plausible placements, then scores them on the same handful of future-card completions. No Fantasyland/foul prune race — a steadier look-ahead check."],
];
export function policyLabel(key) {
  for (var i = 0; i < POLICIES.length; i++) if (POLICIES[i][0] === key) return POLICIES[i][1];
  return String(key);
}

export var DISPLAY_OPTIONS = {
  cardScale: [[0.8, "Compact"], [1, "Standard"], [1.2, "Large"], [1.4, "Extra large"]],
  fontScale: [[0.85, "Small"], [1, "Standard"], [1.15, "Large"], [1.3, "Extra large"]],
  uiScale: [[0.8, "80%"], [0.9, "90%"], [1, "100%"], [1.1, "110%"], [1.25, "125%"]],
  cardStyle: [["solver", "Solver compact"], ["four-face", "Four-colour large rank"], ["light-pip", "Light four-colour"], ["flat-mark", "Flat watermark"]],
};
export var CARD_STYLES = ["solver", "four-face", "light-pip", "flat-mark"];
export var SAMPLE_OPTIONS = [500, 1000, 2000, 5000, 10000, 25000, 50000];

export var THREADS_KEY = "ofc:multiway:threads:v1";
export var DISPLAY_KEY = "ofc:display-settings:multiway:v1";
export var SESSION_KEY_BASE = "ofc:trainer:session:multiway:v1";
