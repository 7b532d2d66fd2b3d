// trainer.html?study=<id>: a decision of the study record (one of the review screen's costliest
// mistakes) opened on the Board Setup, with the settings it was graded at, to be solved again.
import { studyApi } from "../../common/study.js";
import { applyPositionText } from "../board/position-dialog.js";
import { SAMPLE_OPTIONS } from "../core/constants.js";
import { frame, table } from "../core/records.js";
import { render } from "../core/render.js";
import { studyOpen } from "./study-note.js";

export function studyFromUrl() {
  let id;
  try { id = new URLSearchParams(location.search).get("study"); } catch (e) { return Promise.resolve(); }
  if (id === null) return Promise.resolve();
  const fail = (text) => { studyOpen.note = text; render(); };
  if (!/^\d+$/.test(id)) { fail("Study decision not found."); return Promise.resolve(); }
  return studyApi("/api/study/decision/" + id).then((d) => {
    const text = d && d.position && typeof d.position.text === "string" ? d.position.text : "";
    if (d.flSize || !text) { fail("This decision is a Fantasyland hand: it is not a Board Setup position."); return; }
    const refused = applyPositionText(text);
    if (refused) { fail(refused); return; }
    const s = d.settings && typeof d.settings === "object" ? d.settings : {};
    if (typeof s.policy === "string") table.policy = s.policy;
    if (SAMPLE_OPTIONS.indexOf(s.samples) >= 0) table.samples = s.samples;
    if (Number.isInteger(s.seed)) table.seed = s.seed;
    if (typeof s.fl === "number") { table.fl = s.fl; table.flAuto = false; }
    frame.tab = "board";
    studyOpen.note = "Study decision #" + d.id + ": " + (d.verdict || "") + ", " + (typeof d.loss === "number" ? d.loss.toFixed(2) : "?") + " lost.";
    render();
  }, (e) => fail(e && e.message ? e.message : "The study decision could not be read."));
}
