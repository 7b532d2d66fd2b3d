// The study record's client: every graded decision goes to the native study record
// (`/api/study/...` of library_api), which keeps it beside the libraries, makes review cards of
// the mistakes and answers the review screen. The page's clock goes with every request, so the
// schedule follows the clock the page sees.
import { invoke } from "./bridge.js";
import { pageStore } from "./store.js";

const INACCURACIES_KEY = "corvane:study:inaccuracies";

export function studyApi(url, method, body) {
  const request = { url, method: method || "GET", body: body === undefined ? null : body };
  return invoke("library_api", { request }, "The study record did not answer.");
}

// The clock in the query of a GET.
export function withNow(url) {
  return url + (url.indexOf("?") < 0 ? "?" : "&") + "now=" + Date.now();
}

// Whether inaccuracies become review cards too (off unless the user turns it on).
export function reviewInaccuracies() {
  return pageStore().getSync(INACCURACIES_KEY) === "1";
}
export function setReviewInaccuracies(on) {
  pageStore().setSync(INACCURACIES_KEY, on ? "1" : "0");
}

// One graded decision: {mode, players, street | flSize, source, kind, position, userLine,
// bestLine, lines?, loss, lossLo?, lossHi?, samples, seed, settings, verdict?}. Resolves with
// {id, card} or null: a record that cannot be written never stops the screen that graded it.
export function recordDecision(decision) {
  const body = Object.assign({}, decision, { at: Date.now(), now: Date.now(), reviewInaccuracies: reviewInaccuracies() });
  return studyApi("/api/study/decisions", "POST", body).then((r) => r, () => null);
}
