// The opening book in the Board Setup: an opening the active library holds is answered from it at
// once, in the user's suits, instead of a rollout; "Solve anyway" runs the rollout.
import { bookAnswerRequest, bookCandidate, bookView, openingCards } from "../../common/book.js";
import { invoke } from "../../common/bridge.js";
import { board, frame, newRun, rollout, table } from "../core/records.js";
import { render } from "../core/render.js";

function held(list) { return list.filter(function (c) { return c !== null; }); }
function rowsOf(b) { return { top: held(b.top), mid: held(b.mid), bot: held(b.bot) }; }

// The five cards to ask the book about: a heads-up opening, every board and discard empty.
export function bookOpening() {
  if (board.street !== 0 || table.playerCount !== 2) return null;
  if (board.opponentFLCounts.some(function (n) { return n > 0; })) return null;
  const opp = rowsOf(board.opp);
  if (opp.top.length + opp.mid.length + opp.bot.length + held(board.oppDiscards).length + held(board.heroDiscards).length > 0) return null;
  return openingCards(rowsOf(board.hero), held(board.tray.slice(0, 5)));
}

export function sameOpening(cards) {
  const now = bookOpening();
  return !!now && now.length === cards.length && now.every(function (c, i) { return c === cards[i]; });
}

// Asks the active library: the view, or null when it does not hold the hand or cannot answer.
export function askBook(cards) {
  const req = bookAnswerRequest(table.mode, cards);
  return invoke("library_api", { request: { url: req.url, method: req.method, body: null } })
    .then(bookView, function () { return null; });
}

// Shows an answer as the candidates table's run; its lines apply like a rollout's.
export function showBook(view) {
  const run = newRun(0);
  run.status = "complete";
  run.book = view;
  run.candidates = view.lines.map(bookCandidate);
  rollout.run = run;
  rollout.expanded = null;
  frame.tab = "candidates";
  render();
}
