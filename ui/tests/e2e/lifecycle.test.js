// Across runs of the window: local storage persists, a closing page gets its page hide, and
// closing the window ends the process.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { Harness, inPage, waitForUrl, sleep, binary } = require("./harness");

let h;
before(async () => {
  h = await Harness.start();
});
after(async () => h && (await h.stop()));

// Whether the process has ended: gone, or a zombie its parent (the driver) has not reaped yet.
function ended(pid) {
  try {
    process.kill(pid, 0);
  } catch (e) {
    return true;
  }
  try {
    // The state follows the command name, which is in parentheses and may hold spaces.
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) === "Z";
  } catch (e) {
    return true;
  }
}

async function processGone(pid, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (ended(pid)) return true;
    await sleep(20);
  }
  return false;
}

// Runs `script` in a first window and closes it, then `check` in a second one: what each returned.
async function acrossRestart(script, check) {
  const first = await h.launch();
  await waitForUrl(first, "/trainer.html");
  const before = await first.executeScript(script);
  await h.close(first);

  const second = await h.launch();
  try {
    await waitForUrl(second, "/trainer.html");
    return { before, after: await second.executeScript(check) };
  } finally {
    await h.close(second);
  }
}

test("local storage written in one run is there in the next", async () => {
  const { before, after } = await acrossRestart(`
    const old = localStorage.getItem("corvane:test:runs");
    localStorage.setItem("corvane:test:runs", "1");
    return old;`, `return localStorage.getItem("corvane:test:runs")`);
  assert.equal(before, null);
  assert.equal(after, "1");
});

test("closing the window gives the page its page hide first: what the page saves on it is there in the next run", async () => {
  const { after } = await acrossRestart(`
    localStorage.removeItem("corvane:test:hidden");
    window.addEventListener("pagehide", () => localStorage.setItem("corvane:test:hidden", "saved on page hide"));`,
  `return localStorage.getItem("corvane:test:hidden")`);
  assert.equal(after, "saved on page hide");
});

test("a page that never finishes its page hide does not hold the window open", async () => {
  const session = await h.launch();
  await waitForUrl(session, "/trainer.html");
  const pid = h.windowPid();
  assert.ok(pid, "the window process is a child of the driver");
  await session.executeScript(`window.addEventListener("pagehide", () => { for (;;) {} });`);
  await h.close(session);
  assert.ok(await processGone(pid, 10000), "the process outlived its window");
});

test("closing the window ends the process at once, even with work still running", async () => {
  const session = await h.launch();
  await waitForUrl(session, "/trainer.html");
  const pid = h.windowPid();
  assert.ok(pid, "the window process is a child of the driver");
  // A thread that keeps emitting events for a long while; nobody waits for it.
  await inPage(session, () => {
    window.corvaneHost.invoke("test_emit", { event: "busy", payload: {}, count: 50000000 });
  });
  const closedAt = Date.now();
  await h.close(session);
  assert.ok(await processGone(pid, 3000), "the process outlived its window");
  assert.ok(Date.now() - closedAt < 3000);
});

test("the product itself cannot be driven", async () => {
  const product = process.env.CORVANE_BIN || path.join(path.dirname(binary), "corvane");
  assert.ok(fs.existsSync(product), `missing ${product}`);
  const other = await Harness.start();
  try {
    // The test build answers within about a second; the product must never answer.
    const outcome = await Promise.race([
      other.launch(product).then(() => "driven", () => "refused"),
      sleep(4000).then(() => "not driven"),
    ]);
    assert.notEqual(outcome, "driven");
  } finally {
    const pid = other.windowPid();
    if (pid) process.kill(pid, "SIGTERM");
    await other.stop();
  }
});
