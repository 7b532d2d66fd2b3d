// A stand-in for the native side of the Trainer tab, run in the page (pass it to runIn): it
// holds trainer_act, solve_trainer_lines and grade_fantasyland calls through the test hook and
// answers them from their own arguments, so every request stays in the hook's log.
//   opts.only          the commands to answer (default: all three)
//   __native.holdGrades  keeps line valuations pending while true
//   __native.flGrade     (body) => {value} | {error} for grade_fantasyland (held while null)
//   __native.act[kind]   (body) => reply, in place of the stand-in's own move
//   __native.actError    (body) => error record for trainer_act, or null
"use strict";

function installFakeNative(opts) {
  const T = window.corvaneTest;
  const native = (window.__native = Object.assign({ holdGrades: false, flGrade: null, act: {} }, opts || {}));
  for (const command of native.only || ["trainer_act", "solve_trainer_lines", "grade_fantasyland"]) T.answer({ command, hold: true });
  const room = { top: 3, mid: 5, bot: 5 };
  const place = (rows, cards) => {
    const r = { top: rows.top.slice(), mid: rows.mid.slice(), bot: rows.bot.slice() };
    for (const c of cards) for (const k of ["bot", "mid", "top"]) if (r[k].length < room[k]) { r[k].push(c); break; }
    return r;
  };
  const act = (b) => {
    if (native.act[b.kind]) return native.act[b.kind](b);
    const empty = { top: [], mid: [], bot: [] };
    if (b.kind === "initial") return place(empty, b.cards);
    if (b.kind === "street") return place(b.rows, b.cards.slice(0, 2));
    if (b.kind === "fantasyland") return { rows: place(empty, b.cards.slice(0, 13)), discard: b.cards.slice(13), stay: false, forcedFoul: false };
    if (b.kind === "analyze") {
      const r = (c) => c % 13;
      const trips = b.rows.top.length === 3 && b.rows.top.every((c) => r(c) === r(b.rows.top[0]));
      return { foul: false, roy: 4, flQ: false, flDouble: false, flCount: 0, top: { cat: trips ? 2 : 0 }, mid: { cat: 0 }, bot: { cat: 0 } };
    }
    const n = b.opponents.length;
    return { net: 1.5, heroFoul: false, heroRoy: 2, heroFL: false, oppFoul: true, oppFouls: [true].concat(Array(n - 1).fill(false)), oppRoy: 3,
      oppRoys: [3].concat(Array(n - 1).fill(1)), oppFL: false, oppFLs: Array(n).fill(false) };
  };
  // Every legal line of the decision, with an EV that depends on where the cards go.
  const lines = (b) => {
    const out = [];
    const rows = ["top", "mid", "bot"];
    const add = (placement, discard) => {
      const r = { top: b.hero.top.slice(), mid: b.hero.mid.slice(), bot: b.hero.bot.slice() };
      for (const [c, k] of placement) r[k].push(c);
      if (rows.some((k) => r[k].length > room[k])) return;
      const ev = (placement.reduce((a, [c, k]) => a + (c % 13) * (rows.indexOf(k) + 1), 0) % 23) / 10 - 1;
      const n = b.samples;
      out.push(Object.assign(r, { discard, n, sum: ev * n, sum2: n * (ev * ev + 1), foul: 0, oppFoul: 0, flq: 0, roy: 0, rowPts: 0, royNet: 0, flNet: 0, winT: 0, winM: 0, winB: 0, dead: false }));
    };
    const assignAll = (cards, discard, acc) => {
      if (!cards.length) return add(acc, discard);
      for (const k of rows) assignAll(cards.slice(1), discard, acc.concat([[cards[0], k]]));
    };
    if (b.street === 0) assignAll(b.tray, -1, []);
    else b.tray.forEach((d) => assignAll(b.tray.filter((c) => c !== d), d, []));
    return { samples: b.samples, lines: out, pruned: [] };
  };
  native.timer = setInterval(() => {
    for (const p of T.pending()) {
      const b = p.args && p.args.body;
      if (p.command === "trainer_act") T.release(p.id, native.actError && native.actError(b) ? { error: native.actError(b) } : { value: act(b) });
      else if (p.command === "solve_trainer_lines" && !native.holdGrades) T.release(p.id, { value: lines(b) });
      else if (p.command === "grade_fantasyland" && native.flGrade) T.release(p.id, native.flGrade(b));
    }
  }, 20);
}

module.exports = { installFakeNative };
