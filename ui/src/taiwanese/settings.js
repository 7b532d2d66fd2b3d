// The settings drawer: deck, players, samples, threads, opponent policy, seed and card size.
import { h } from "../common/h.js";
import { grouped } from "../common/numbers.js";
import { setSetting } from "./entry.js";
import { running } from "./run.js";
import { DEFAULT_THREADS, MAX_THREADS, POLICY_CHOICES, SAMPLE_CHOICES, SCALE_CHOICES, screen, settings, view } from "./state.js";

function field(name, label, value, control, help) {
  const id = "f-" + name;
  control.id = id;
  return h("div", { class: "field", "data-field": name },
    h("div", { class: "field-head" }, h("label", { for: id }, label), h("span", { class: "field-value" }, value)),
    control.tagName === "SELECT" ? h("span", { class: "select" }, control) : control,
    h("p", { class: "help" }, help));
}
function select(name, choices, current, disabled) {
  const el = h("select", { "data-setting": name, "data-key": "set-" + name, disabled: disabled,
    on: { change: (e) => setSetting(name, e.target.value) } },
    choices.map((c) => h("option", { value: String(c[0]) }, c[1])));
  el.value = String(current);
  return el;
}

export function settingsPanel() {
  const threads = [];
  for (let t = 1; t <= MAX_THREADS; t++) {
    threads.push([t, String(t) + (t === DEFAULT_THREADS ? " \u00b7 recommended" : "") + (t === MAX_THREADS ? " \u00b7 maximum" : "")]);
  }
  const players = [];
  for (let p = 2; p <= 6; p++) players.push([p, p + " players"]);
  const seed = h("input", { type: "number", inputmode: "numeric", "data-setting": "seed", "data-key": "set-seed", value: String(settings.seed),
    on: { change: (e) => setSetting("seed", e.target.value) } });
  return h("aside", { class: "settings", role: "dialog", "aria-label": "Solver settings", "data-role": "settings" },
    h("div", { class: "settings-head" }, h("h2", null, "Solver settings"),
      h("button", { class: "close", "aria-label": "Close settings", "data-key": "close-settings",
        on: { click: () => { view.settingsOpen = false; screen.renderNow(); } } }, "\u00d7")),
    field("deck", "Deck", settings.jokerCount ? "54 cards" : "52 cards",
      select("deck", [[2, "52 cards + 2 fully wild jokers"], [0, "Standard 52-card rules"]], settings.jokerCount ? 2 : 0),
      "The joker deck is a custom variant. Jokers form the strongest legal conventional five-card hand available; five of a kind is not used."),
    field("players", "Players", settings.playerCount + "-handed", select("players", players, settings.playerCount),
      "Each additional opponent receives seven cards from the same deck and is settled independently."),
    field("samples", "Samples", "per candidate",
      select("samples", SAMPLE_CHOICES.map((n) => [n, grouped(n)]), settings.samples),
      "All 105 sets share identical deals. Higher counts tighten the EV interval."),
    field("threads", "Worker threads", settings.threads + " / " + MAX_THREADS, select("threads", threads, settings.threads, running()),
      "Workers split sample indices deterministically."),
    field("policy", "Opponent policy", settings.policy, select("policy", POLICY_CHOICES, settings.policy),
      "Policies use only each opponent\u2019s seven hidden cards. They never see either future board."),
    field("seed", "Seed", String(settings.seed), seed, "Reuse a seed for reproducible common-random-number results."),
    field("scale", "Card size", Math.round(settings.display.cardScale * 100) + "%", select("scale", SCALE_CHOICES, settings.display.cardScale),
      "Four-colour large-rank cards are the default."),
    h("p", { class: "notice" }, "EV is a Monte Carlo estimate against the selected board-blind opponent setting policy, not a solved game-theoretic equilibrium."));
}
