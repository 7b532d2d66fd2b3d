// What the page benchmarks share: one window for the whole benchmark, and medians.
"use strict";
const { Harness, openWith } = require("../e2e/harness");

// Runs `body(session)` on a fresh window showing trainer.html with 8 processors; a failure ends
// the process with an error.
function onWindow(body) {
  const go = async () => {
    const h = await Harness.start();
    let session;
    try {
      session = await h.launch();
      await openWith(session, "trainer.html", { cores: 8 });
      await body(session);
    } finally {
      if (session) await h.close(session);
      await h.stop();
    }
  };
  go().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

// The median of one figure over a list of results.
function median(list, key) {
  const v = list.map((r) => r[key]).sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

module.exports = { onWindow, median };
