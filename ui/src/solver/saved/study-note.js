// What opening a study decision (trainer.html?study=<id>) says on the Board Setup.
export const studyOpen = { note: "" };
