// The recommended worker thread count, one rule for every screen that offers a choice of
// threads: one less than the processors, to leave one for the window, and at most 8; 1 on a
// single processor. `processors` is the count the screen works with.
export function recommendedThreads(processors) {
  const n = Math.floor(Number(processors));
  if (!(n >= 2)) return 1;
  return Math.min(n - 1, 8);
}
