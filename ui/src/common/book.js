// The opening book in the solver screen: when the Board Setup position is an opening (five cards
// to set on an empty board), the active library may hold its canonical hand; the library's
// answer (GET /api/book/answer) is then shown at once in the candidates table, in the user's own
// suits, marked as coming from the book, with "Solve anyway" beside it.
//
//   const cards = openingCards(board, hand);                  // null unless an opening
//   if (cards) {
//     const answer = await libraryApi(bookAnswerRequest(mode, cards));
//     const view = bookView(answer);                          // null when the library lacks it
//   }

export const SOLVE_ANYWAY = "Solve anyway";
export const FROM_THE_BOOK = "From the book";
export const FROM_THE_LIBRARY = "From the library";

function codeList(v) {
  return Array.isArray(v) && v.every((c) => Number.isInteger(c) && c >= 0 && c <= 53) ? v : null;
}

// The five cards of an opening: every row of the board empty and five different cards in hand.
export function openingCards(board, hand) {
  const rows = board || {};
  for (const row of ["top", "mid", "bot"]) {
    if (rows[row] != null && (!Array.isArray(rows[row]) || rows[row].length > 0)) return null;
  }
  const cards = codeList(hand);
  if (!cards || cards.length !== 5 || new Set(cards).size !== 5) return null;
  return cards.slice();
}

// The library request that asks for the book's answer.
export function bookAnswerRequest(mode, cards) {
  return {
    url: "/api/book/answer?mode=" + encodeURIComponent(String(mode)) + "&cards=" + cards.join(","),
    method: "GET",
  };
}

function fixedInt(n) {
  return Number.isFinite(n) ? String(Math.round(n)) : "?";
}

// The plan line under the table: the book's plan when the library is a book, else what the stored
// solution says of itself.
export function planText(answer) {
  const book = answer && answer.book;
  const s = (answer && answer.solution) || {};
  const policy = (book && book.policy) || s.policy || "?";
  if (book) {
    return "policy " + policy + " · " + fixedInt(book.screenSamples) + " / " + fixedInt(book.stageSamples) + " / " +
      fixedInt(book.samples) + " samples (screen / stage / final) · " + fixedInt(book.hands) + " openings in the book";
  }
  return "policy " + policy + " · " + fixedInt(s.samples) + " final samples";
}

// What the candidates table shows of an answer, or null when the library does not hold the hand.
// Lines keep the stored order (best first) and figures; their rows are in the user's suits.
export function bookView(answer) {
  if (!answer || answer.found !== true || !answer.solution || !Array.isArray(answer.solution.candidates)) return null;
  const s = answer.solution;
  const lines = s.candidates.map((c) => ({
    rank: c.rank,
    rows: {
      top: codeList(c.rows && c.rows.top) || [],
      mid: codeList(c.rows && c.rows.mid) || [],
      bot: codeList(c.rows && c.rows.bot) || [],
    },
    ev: c.ev,
    ci95: c.ci95,
    evLoss: c.evLoss,
    lossCi95: c.lossCi95,
    samples: c.samples,
    foulPct: c.foulPct,
    fantasylandPct: c.fantasylandPct,
    avgRoyalties: c.avgRoyalties,
  }));
  if (!lines.length) return null;
  return {
    source: answer.book ? FROM_THE_BOOK : FROM_THE_LIBRARY,
    plan: planText(answer),
    solutionId: s.id,
    heroKey: s.heroKey,
    bestEv: s.bestEv,
    bestCi95: s.bestCi95,
    lines,
    action: SOLVE_ANYWAY,
  };
}

// A book line as the solver's candidate record: its cards in row order, each with its row letter,
// no discard (an opening discards nothing).
export function bookCandidate(line) {
  const placed = [], assign = [];
  for (const [row, letter] of [["top", "T"], ["mid", "M"], ["bot", "B"]]) {
    for (const c of line.rows[row]) { placed.push(c); assign.push(letter); }
  }
  return { placed, assign, discard: -1 };
}
