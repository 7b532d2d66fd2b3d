// The trainer's graded decisions into the study record (common/study.js): each street's first
// grade and each Fantasyland drill hand's grade, with the whole position, the user's line, the
// best line and every line the grade measured, so that the review can bring a mistake back and
// grade an answer without solving again.
import { positionText } from "../../common/position-text.js";
import { recordDecision } from "../../common/study.js";
import { cardList, linesBody } from "../work/pool.js";

const num = (v) => (typeof v === "number" && isFinite(v) ? v : null);
const share = (pct) => (num(pct) === null ? null : pct / 100);
const sq = (v) => (num(v) === null ? 0 : v * v);

// A line as the cards this decision places in each row (the valuation's rows hold the whole
// board), with its figures.
function lineOf(c, s, hero) {
  const rows = (c && c.rows) || {};
  const placed = (row) => cardList(rows[row]).filter((x) => !cardList(hero[row]).includes(x));
  return {
    top: placed("top"), mid: placed("mid"), bot: placed("bot"), discard: c && Number.isInteger(c.discard) ? c.discard : -1,
    ev: s ? num(s.ev) : null, foul: s ? share(s.foulPct) : null, flq: s ? share(s.flPct) : null, roy: s ? num(s.avgRoy) : null,
  };
}

// The position as the position line writes it.
function textOf(input) {
  const boards = [0, 1, 2].map((i) => {
    const rows = i === 0 ? input.hero : (input.opponents || [])[i - 1];
    const fl = i === 0 ? 0 : (input.opponentFlCounts || [])[i - 1] || 0;
    return { top: rows ? cardList(rows.top) : [], mid: rows ? cardList(rows.mid) : [], bot: rows ? cardList(rows.bot) : [],
      discards: i === 0 ? cardList(input.heroDiscards) : [], fantasyland: fl };
  });
  return positionText({ mode: input.mode, players: input.playerCount, street: input.street, boards, tray: cardList(input.heroTray) });
}

// A street's grade, once: the first finished grade of the decision (a deep re-check is not a
// second decision). `grade` is that grade when a re-check may have replaced it since.
export function recordStreetGrade(entry, job, input, grade) {
  const g = grade || entry.grade;
  if (entry.studied || !g || g.status !== "done" || !Number.isInteger(g.chosenIdx) || !Number.isInteger(g.bestIdx)) return;
  entry.studied = true;
  const cands = job.candidates || [], stats = job.stats || [];
  const hero = input.hero || {};
  const user = lineOf(cands[g.chosenIdx], stats[g.chosenIdx], hero);
  const best = lineOf(cands[g.bestIdx], stats[g.bestIdx], hero);
  const lines = cands.map((c, i) => (stats[i] && num(stats[i].ev) !== null ? lineOf(c, stats[i], hero) : null)).filter(Boolean).slice(0, 4000);
  // The paired interval of the loss when the grade measured it on the common deals; else each
  // line's own half-width, summed in quadrature (blind to how the lines move together).
  const paired = g.paired && num(g.paired.half) !== null ? g.paired : null;
  const half = paired ? paired.half : Math.sqrt(sq(g.ciChosen) + sq(g.ciBest));
  const settings = linesBody(input, 0, 1, 0);
  delete settings.job;
  delete settings.worker;
  const kind = input.street === 0 ? "opening" : user.discard !== best.discard ? "discard" : "placement";
  return recordDecision({
    mode: input.mode, players: input.playerCount, street: input.street, source: "trainer", kind,
    position: { hero: input.hero, opponents: input.opponents, tray: cardList(input.heroTray), dead: cardList(input.heroDiscards), text: textOf(input) },
    userLine: user, bestLine: best, lines, loss: g.loss,
    lossLo: Math.max(0, (paired ? paired.mean : g.loss) - half), lossHi: (paired ? paired.mean : g.loss) + half,
    samples: Number.isInteger(g.n) ? g.n : 0, seed: input.seed >>> 0, settings, verdict: g.verdict,
  });
}

// A Fantasyland drill hand's grade: the hand, the user's arrangement and the best one.
export function recordFantasylandGrade(t, grade, input) {
  if (!grade || grade.status !== "done" || grade.failed || !grade.best || !num(grade.loss)) return;
  const rows = t.hero;
  const cards = cardList(input.cards);
  const placed = new Set(rows.top.concat(rows.mid, rows.bot));
  const mine = grade.mine || {};
  const verdict = grade.loss < 0.15 ? "best" : grade.loss < 0.75 ? "inaccuracy" : "mistake";
  return recordDecision({
    mode: input.mode, players: input.playerCount, flSize: cards.length, source: "drill", kind: "fantasyland",
    position: { hero: { top: [], mid: [], bot: [] }, opponents: [], tray: cards, dead: [], text: "Fantasyland " + cards.length },
    userLine: { top: rows.top, mid: rows.mid, bot: rows.bot, discard: cards.filter((c) => !placed.has(c)),
      foul: mine.foul === true ? 1 : 0, flq: mine.stay === true ? 1 : 0, roy: num(mine.roy) },
    bestLine: { top: grade.best.top, mid: grade.best.mid, bot: grade.best.bot, discard: grade.best.discard, foul: 0, flq: grade.best.stay ? 1 : 0, roy: grade.best.roy },
    loss: grade.loss, samples: input.calib || 0, seed: input.seed >>> 0,
    settings: { mode: input.mode, players: input.playerCount, fl: input.fl, calib: input.calib, seed: input.seed, exact: input.exact === true,
      stacks: Array.isArray(input.seatStacks) ? input.seatStacks : [], flMultipliers: input.flMultipliers || null },
    verdict,
  });
}
