// The linter of the page sources (ui/src), run by run.sh. The rules are written down in
// ui/src/README.md.
import js from "@eslint/js";
import globals from "globals";

// The sinks that read text as markup; the pages build their content from text only.
const MARKUP = ["innerHTML", "outerHTML"].map((property) => ({ property, message: "Build content with h(): text, never markup." }));

export default [
  {
    files: ["**/*.js"],
    ...js.configs.recommended,
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "module",
      globals: { ...globals.browser, CORVANE_FORMATS: "readonly" },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      ...js.configs.recommended.rules,
      "no-unused-vars": ["error", { args: "none", caughtErrors: "none" }],
      "no-var": "error",
      "prefer-const": "error",
      eqeqeq: ["error", "always", { null: "ignore" }],
      "no-implicit-globals": "error",
      "no-eval": "error",
      "no-implied-eval": "error",
      "no-new-func": "error",
      "no-restricted-properties": ["error", ...MARKUP,
        { property: "insertAdjacentHTML", message: "Build content with h(): text, never markup." },
        { object: "document", property: "write", message: "Build content with h(): text, never markup." },
        { object: "document", property: "writeln", message: "Build content with h(): text, never markup." }],
      "max-lines": ["error", { max: 600 }],
    },
  },
];
