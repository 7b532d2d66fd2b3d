// The Rules & Method tab: the rules the engine encodes and what its EV means.
import { h } from "../common/h.js";

export function methodPage() {
  const tiles = [["1", "Top / board"], ["2", "Middle / board"], ["3", "Bottom / board"], ["+8", "Six-row Home Run"]];
  const rules = [
    "The standard game uses a 52-card deck, supports two through six players, and gives everyone seven private cards to set simultaneously.",
    "The optional 54-card setting is a custom variant with two fully wild jokers. A joker forms the strongest conventional five-card hand available; five of a kind is not used.",
    "There is no strength-order requirement between rows and therefore no foul state.",
    "Two five-card community boards are dealt after all sets are locked. Every row is scored on each board against each opponent.",
    "Top is best-five Hold\u2019em from one hole card plus the board. Middle is ordinary two-card Hold\u2019em and may use both, one, or neither hole card.",
    "Bottom is four-card Omaha and must use exactly two hole cards plus exactly three board cards.",
    "Ties move zero points. Winning all six comparisons outright adds eight points, making \u00b120 the heads-up limit.",
  ];
  const method = [
    "All 105 partitions of seven cards are retained. Every candidate sees the same opponent cards and the same two boards for each Monte Carlo sample, sharply reducing comparison noise.",
    "Opponent sets are chosen from their own seven cards before the boards are read. The Balanced policy values each row by its rules and point weight, while adding a weakest-row term for the eight-point Home Run. Alternative policies expose sensitivity to more aggressive or defensive populations.",
    "For multiway games the engine deals every opponent from one shared deck, scores each matchup separately, and reports Hero\u2019s total table EV plus EV per opponent. The confidence interval is calculated from whole-table outcomes, preserving correlation across opponents and both boards.",
    "Wildcards are resolved independently inside each five-card comparison, including shared-board jokers. Omaha still selects exactly two private cards and exactly three board cards before wildcard resolution.",
  ];
  return h("div", { class: "page" },
    h("div", { class: "tiles" }, tiles.map((t) => h("div", { class: "tile", "data-role": "tile" }, h("b", null, t[0]), h("span", null, t[1])))),
    h("div", { class: "method" },
      h("section", { class: "panel", "data-panel": "rules" },
        h("p", { class: "eyebrow" }, "Standard rules + custom joker option"),
        h("h2", null, "Rules encoded by the engine"),
        h("ul", null, rules.map((t) => h("li", null, t))),
        h("p", { class: "source" }, "Rules as commonly published for Taiwanese poker.")),
      h("section", { class: "panel", "data-panel": "method" },
        h("p", { class: "eyebrow" }, "Calculation methodology"),
        h("h2", null, "What the EV means"),
        method.map((t) => h("p", null, t)),
        h("p", { class: "notice" }, "Limitation: this is a high-throughput policy rollout, not a Nash-equilibrium solution. It estimates the best set against the selected opponent model; changing the model is a useful robustness check."))));
}
