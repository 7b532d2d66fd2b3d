// Typing as a user does: keys go to whatever has the focus. The driver names the focused element
// by its node, and the screen replaces nodes as it renders, so a key it aimed at a replaced node
// is tried again.
"use strict";
const { Key } = require("selenium-webdriver");
const { sleep } = require("./harness");

function keyboard(screen) {
  const press = async (build) => {
    for (let attempt = 0; ; attempt++) {
      try {
        return await build(screen.session.actions()).perform();
      } catch (e) {
        if (attempt >= 10 || e.name !== "StaleElementReferenceError") throw e;
        await sleep(30);
      }
    }
  };
  // Clicks the field, selects its text and types `keys` over it, one key at a time.
  const typeInto = async (css, keys) => {
    await screen.click(css);
    await press((a) => a.keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL));
    for (const k of keys) await press((a) => a.sendKeys(k));
  };
  return { press, typeInto };
}

module.exports = { keyboard };
