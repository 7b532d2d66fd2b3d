// The five formats as the engine's rule sets give them, generated at build time (the bundler
// defines CORVANE_FORMATS): key, display name (`displayName`), library label and long name
// (`label`), the pages' name and short tag, deck size, jokers, whether the middle is a high
// hand, Fantasyland hand sizes and the re-Fantasyland default and limit.
export const FORMATS = CORVANE_FORMATS;
export const FORMAT_BY_KEY = new Map(FORMATS.map((f) => [f.key, f]));
