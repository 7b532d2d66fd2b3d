// Drives the test build of the window (corvane-test) through WebKitWebDriver. Every run gets
// fresh HOME and XDG folders; nothing leaves the machine.
"use strict";
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { WebDriver, Capabilities, By } = require("selenium-webdriver");
const http = require("selenium-webdriver/http");

const root = path.resolve(__dirname, "../../..");
const binary = process.env.CORVANE_TEST_BIN || path.join(root, "build/app/corvane-test");
const driverBinary = process.env.WEBKIT_WEBDRIVER || "/usr/bin/WebKitWebDriver";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SCRIPT_TIMEOUT_MS = 180000;
const HOOK_KEY = "corvane:test-hook";
const SLOW_LAUNCH_MS = 10000;
const LAUNCH_LIMIT_MS = 90000;
const CLOSE_LIMIT_MS = 15000;
const FIRST_FRAMES_MS = 20000;

// The promise's value, or the error `late()` makes once `ms` have passed without one.
function within(promise, ms, late) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(late()), ms);
    // A limit alone never keeps the test process alive.
    timer.unref();
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The drivers' process groups still running. Each driver has a group of its own (see start), so
// a signal that ends this process would not reach them: they are ended with it.
const liveGroups = new Set();
// SIGKILL to a process (or, with a negative id, a group) that may be gone already.
function kill(pid) {
  try {
    process.kill(pid, "SIGKILL");
  } catch (e) {
    // already gone
  }
}
function killGroup(pid) {
  kill(-pid);
  liveGroups.delete(pid);
}
function endGroups() {
  for (const pid of liveGroups) killGroup(pid);
}
process.on("exit", endGroups);
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  process.on(signal, () => {
    endGroups();
    process.exit(128 + os.constants.signals[signal]);
  });
}

// One WebKitWebDriver with its own folders; sessions launch the window one at a time.
class Harness {
  static async start() {
    if (!fs.existsSync(binary)) throw new Error(`missing ${binary}: build the target corvane-test first`);
    const h = new Harness();
    h.home = fs.mkdtempSync(path.join(os.tmpdir(), "corvane-e2e-"));
    // The test build writes exports here instead of asking with the save dialog.
    h.exports = path.join(h.home, "exports");
    const env = { ...process.env };
    delete env.APPDATA;
    delete env.LC_ALL;
    // The pages format numbers with the locale: tests read them as en-US writes them.
    Object.assign(env, {
      LANG: "en_US.UTF-8",
      LANGUAGE: "en_US",
      HOME: h.home,
      XDG_DATA_HOME: path.join(h.home, "data"),
      XDG_CACHE_HOME: path.join(h.home, "cache"),
      XDG_CONFIG_HOME: path.join(h.home, "config"),
      // No message bus at all. The web view's helpers ask the system bus for a network monitor
      // at start and wait without limit on a bus that accepts but does not answer, and the
      // toolkit asks the session bus for accessibility: a machine's own buses would make every
      // window start as slow as they are. Neither is needed here.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(h.home, "no-session-bus")}`,
      DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${path.join(h.home, "no-system-bus")}`,
      NO_AT_BRIDGE: "1",
      GIO_USE_NETWORK_MONITOR: "base",
      GSETTINGS_BACKEND: "memory",
      CORVANE_TEST_EXPORT_DIR: h.exports,
      // A virtual display has only the software GL, under which the web view's GPU painting
      // and compositing threads crash its page process now and then (segfaults in swrast_dri
      // from SkiaGPUWorker and ThreadedCompositor): the test windows paint on the CPU.
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
      WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1",
    });
    delete env.XDG_RUNTIME_DIR;
    h.port = await freePort();
    h.output = [];
    // Its own process group, so that whatever the driver started (the window, the web view's
    // helpers) can be ended with it, even where a helper outlives its parent.
    h.driver = spawn(driverBinary, [`--port=${h.port}`], { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
    liveGroups.add(h.driver.pid);
    // Kept as it comes (and, for the page-test run, written to its log at once, so that even a
    // file stopped at its limit leaves what its windows said).
    const log = process.env.CORVANE_E2E_DRIVER_LOG;
    for (const s of [h.driver.stdout, h.driver.stderr]) {
      s.on("data", (d) => {
        h.output.push(String(d));
        if (log) fs.appendFileSync(log, d);
      });
    }
    h.url = `http://127.0.0.1:${h.port}`;
    for (let i = 0; i < 100; i++) {
      try {
        const r = await fetch(`${h.url}/status`);
        if (r.ok) return h;
      } catch (e) {
        // not listening yet
      }
      await sleep(50);
    }
    await h.stop();
    throw new Error("WebKitWebDriver did not start:\n" + h.output.join(""));
  }

  // Launches the window (the test build unless another binary is named). The driver holds one
  // session at a time: a window a failed test left open is closed first, so it cannot hold up
  // every later start of the file. A start that does not answer within LAUNCH_LIMIT_MS fails
  // with what the driver said, rather than running into the file's limit.
  //
  // On some machines a window's page process ends now and then while the page is still loading
  // (the driver then drops the session: "session deleted because of page crash or hang"): a
  // window lost before its first page has loaded is started again, up to twice.
  async launch(program = binary) {
    for (let attempt = 0; ; attempt++) {
      const session = await this.launchOnce(program);
      try {
        await firstPageLoaded(session);
        return session;
      } catch (e) {
        if (e.name !== "NoSuchSessionError" || attempt >= 2) throw e;
        process.stderr.write("# the window's page was lost while it loaded: the window starts again\n");
        await this.close(session);
        // The driver lets go of a window whose page process ended without ending it: it would
        // live on beside the next one.
        for (const pid of this.windowPids()) kill(pid);
      }
    }
  }

  async launchOnce(program) {
    if (this.session) await this.close(this.session);
    const caps = new Capabilities({ "webkitgtk:browserOptions": { binary: program, args: [] } });
    const started = Date.now();
    const session = WebDriver.createSession(new http.Executor(new http.HttpClient(this.url)), caps);
    await within(session.getSession(), LAUNCH_LIMIT_MS, () =>
      new Error(`the window did not start within ${LAUNCH_LIMIT_MS / 1000} s; the driver said:\n${this.output.join("")}`));
    this.session = session;
    // A window takes a second or two to start; a slow start shows in the log, so a slow run
    // can be told from slow tests.
    const took = Date.now() - started;
    if (took > SLOW_LAUNCH_MS) process.stderr.write(`# the window took ${(took / 1000).toFixed(1)} s to start\n`);
    // Real solves of a test run take seconds; a hung page still fails within minutes.
    await session.manage().setTimeouts({ script: SCRIPT_TIMEOUT_MS, pageLoad: 30000 });
    return session;
  }

  // The window processes that the driver started, oldest first.
  windowPids() {
    try {
      const out = execFileSync("ps", ["-o", "pid=", "--sort=start_time", "--ppid", String(this.driver.pid)], { encoding: "utf8" });
      return out.split(/\s+/).filter(Boolean).map(Number);
    } catch (e) {
      return [];
    }
  }

  // The processes still running in the driver's group but the driver: the windows it started and
  // the web view's helpers (which stay in the group when their window ends before them).
  windowGroup() {
    try {
      const out = execFileSync("ps", ["-e", "-o", "pid=,pgid=,stat="], { encoding: "utf8" });
      return out.split("\n").map((l) => l.trim().split(/\s+/)).filter(([pid, pgid, stat]) =>
        Number(pgid) === this.driver.pid && Number(pid) !== this.driver.pid && stat && !/^[ZX]/.test(stat)).map(([pid]) => Number(pid));
    } catch (e) {
      return [];
    }
  }

  // The window process that the driver started last, or null.
  windowPid() {
    const pids = this.windowPids();
    return pids.length ? pids[pids.length - 1] : null;
  }

  // Ends the window by closing it, as a user would. A driver that no longer answers does not
  // hold the test: after CLOSE_LIMIT_MS the window process is killed.
  async close(session) {
    if (this.session === session) this.session = null;
    const answered = await within(session.close().then(() => true, () => true), CLOSE_LIMIT_MS, () => null)
      .catch(() => false);
    if (answered) {
      // The driver answers the close before the window has gone: the window first gives its page
      // the page hide, on which the page saves, then ends, and the web view's helpers write what
      // the page stored as they end after it. The driver's end of the session kills a window
      // still there, and a window started before the helpers have ended may read the storage
      // before their last write: the session ends once the window and its helpers have ended.
      const until = Date.now() + CLOSE_LIMIT_MS;
      while (this.windowGroup().length && Date.now() < until) await sleep(25);
      // The process ends with its window, so the driver may lose it before it answers.
      await within(session.quit(), CLOSE_LIMIT_MS, () => null).catch(() => {});
    } else {
      const window = this.windowPid();
      if (window) kill(window);
      process.stderr.write(`# the driver did not answer the window's close within ${CLOSE_LIMIT_MS / 1000} s: the window was killed\n`);
    }
  }

  async stop() {
    if (this.session) await this.close(this.session);
    if (this.driver) {
      // The driver's exit, while it did not end on SIGTERM.
      let lingering = null;
      if (this.driver.exitCode === null) {
        const exit = new Promise((resolve) => this.driver.once("exit", resolve));
        this.driver.kill("SIGTERM");
        if (!(await Promise.race([exit.then(() => true), sleep(2000).then(() => false)]))) lingering = exit;
        if (lingering) process.stderr.write("# the driver did not end on SIGTERM within 2 s: killed\n");
      }
      // Whatever of the driver's group is still there (the driver itself, a window it still waits
      // on, a helper of a crashed or hung page) would keep the driver's output open, and with it
      // this test process and the whole file.
      killGroup(this.driver.pid);
      if (lingering) await Promise.race([lingering, sleep(2000)]);
      for (const s of [this.driver.stdout, this.driver.stderr]) s.destroy();
    }
    // The web view's helper processes may still be writing their caches as they wind down.
    // A leftover temporary folder is no test failure.
    for (let i = 0; this.home && i < 5; i++) {
      try {
        fs.rmSync(this.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
        break;
      } catch (e) {
        await sleep(300);
      }
    }
  }
}

// One driver and one window for a whole test file: call at the top level with node:test's
// before and after; `ready({h, session})` runs once both are up.
function oneWindow(before, after, ready) {
  const w = { h: null, session: null };
  before(async () => {
    w.h = await Harness.start();
    w.session = await w.h.launch();
    ready(w);
  });
  after(async () => {
    if (w.session) await w.h.close(w.session);
    if (w.h) await w.h.stop();
  });
  return w;
}

// The solver screen tests' window and their short helpers: call at a test file's top level.
//   run(fn, ...args)   runIn on the file's window
//   fresh(settings)    opens trainer.html with the test hook's settings (8 processors by default)
//   click(css)         a real click on the first element that matches
function screenWindow(before, after) {
  const tools = { session: null };
  oneWindow(before, after, (w) => (tools.session = w.session));
  tools.run = (fn, ...args) => runIn(tools.session, fn, ...args);
  tools.fresh = (settings = { cores: 8 }) => openWith(tools.session, "trainer.html", settings);
  // The screen rebuilds itself on every frame it has news for: an element found just before a
  // rebuild is gone when the click lands, so the click is tried again on the new one.
  tools.click = async (css) => {
    for (let attempt = 0; ; attempt++) {
      try {
        return await (await tools.session.findElement(By.css(css))).click();
      } catch (e) {
        const retry = ["StaleElementReferenceError", "ElementNotInteractableError", "NoSuchElementError", "ElementClickInterceptedError", "MoveTargetOutOfBoundsError"];
        if (attempt >= 20 || !retry.includes(e.name)) throw e;
        await sleep(50);
      }
    }
  };
  return tools;
}

// Runs fn(done, ...args) in the page and waits for done(value).
function inPage(session, fn, ...args) {
  return session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     Promise.resolve().then(() => (${fn})(...args)).then(
       (v) => done({ ok: true, value: v === undefined ? null : v }),
       (e) => done({ ok: false, error: e instanceof Error ? "Error: " + e.message : e }));`,
    ...args
  );
}

// Opens an embedded page with the test hook's settings (see ui/tests/hook/test-hook.js) in force
// from its first script on; null settings clear them. Every page of the window then starts
// without the screens' kept state, unless the settings say `fresh: false`.
async function openWith(session, page, settings = null) {
  if (settings !== null && settings.fresh === undefined) settings = { ...settings, fresh: true };
  // A fresh window is still forwarding from the start page: let it arrive first, so the
  // settings land in the page's own session storage and not in one being left.
  const until = Date.now() + 10000;
  for (;;) {
    const url = await session.getCurrentUrl().catch(() => "");
    const ready = url.startsWith("corvane://app/") && !/\/(index\.html)?$/.test(url.split("?")[0]) &&
      (await session.executeScript("return document.readyState").catch(() => "")) === "complete";
    if (ready || Date.now() > until) break;
    await sleep(25);
  }
  await session.executeScript(
    `if (arguments[1] === null) sessionStorage.removeItem(arguments[0]);
     else sessionStorage.setItem(arguments[0], arguments[1]);`,
    HOOK_KEY,
    settings === null ? null : JSON.stringify(settings)
  );
  await session.get(`corvane://app/${page}`);
  const url = await waitForUrl(session, page.split("?")[0].split("#")[0], 10000);
  // Until the window has drawn the new page it may drop a real click: wait for two frames. A
  // page that draws none fails here, well before the driver's script limit.
  const drawn = await session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const limit = setTimeout(() => done(false), arguments[0]);
     requestAnimationFrame(() => requestAnimationFrame(() => { clearTimeout(limit); done(true); }));`,
    FIRST_FRAMES_MS
  );
  if (!drawn) throw new Error(`${page} drew no frame within ${FIRST_FRAMES_MS / 1000} s of loading`);
  return url;
}

// Whether a driver error says the page went away while a script ran in it (a navigation, or a
// result lost with the page), rather than that the script failed.
function leftPage(e) {
  return e.name === "NoSuchFrameError" || /unload|navigat|Could not parse script result/i.test(e.message);
}

// Polls fn in the page until it returns a truthy value; that value is the result.
async function waitFor(session, fn, { ms = 30000, every = 50, what = "the page" } = {}, ...args) {
  const until = Date.now() + ms;
  let last;
  while (Date.now() < until) {
    let r;
    try {
      r = await inPage(session, fn, ...args);
    } catch (e) {
      // A page being left or replaced answers no result: look again at the next one.
      if (!leftPage(e)) throw e;
      r = { ok: true, value: null };
    }
    if (!r.ok) throw new Error(`${what}: ${r.error}`);
    last = r.value;
    if (last) return last;
    await sleep(every);
  }
  throw new Error(`${what} did not happen within ${ms} ms (last: ${JSON.stringify(last)})`);
}

// inPage for a function that must succeed: its value, or the test fails with the page's error.
async function runIn(session, fn, ...args) {
  const r = await inPage(session, fn, ...args);
  if (!r.ok) throw new Error(`in the page: ${JSON.stringify(r.error)}`);
  return r.value;
}

// A page that has just replaced the start page can refuse a script, or even its address, for
// a moment (the driver answers a bare error): such a refusal reads as "", unless the session
// itself is gone.
function sessionGone(e) {
  if (e.name === "NoSuchSessionError") throw e;
  return "";
}

// Waits (up to FIRST_PAGE_MS) until the window's first page has loaded; throws only when the
// session is gone meanwhile.
const FIRST_PAGE_MS = 20000;
async function firstPageLoaded(session) {
  const until = Date.now() + FIRST_PAGE_MS;
  while (Date.now() < until) {
    const url = await session.getCurrentUrl().catch(sessionGone);
    if (url && url !== "about:blank" && (await session.executeScript("return document.readyState").catch(sessionGone)) === "complete") return;
    await sleep(25);
  }
}

// Waits until the page's address ends with `suffix`.
async function waitForUrl(session, suffix, ms = 15000) {
  const until = Date.now() + ms;
  let url = "";
  while (Date.now() < until) {
    url = (await session.getCurrentUrl().catch(sessionGone)).split("?")[0].split("#")[0];
    if (url.endsWith(suffix)) {
      const ready = await session.executeScript("return document.readyState").catch(sessionGone);
      if (ready === "complete") return url;
    }
    await sleep(25);
  }
  throw new Error(`the page stayed at ${url}, expected …${suffix}`);
}

module.exports = { Harness, oneWindow, screenWindow, inPage, runIn, openWith, waitFor, waitForUrl, leftPage, sleep, root, binary };
