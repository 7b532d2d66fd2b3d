// Drives the test build of the window (corvane-test) through WebKitWebDriver. Every run gets
// fresh HOME and XDG folders; nothing leaves the machine.
//
// With CORVANE_E2E_TARGET=chromium the same scenarios run in headless Chromium (Debian's
// chromium and chromium-driver) against `corvane-test serve` instead: each launch starts the
// server (on the port of the harness's first launch, so the pages' local storage, kept by
// origin, carries over as the window's does) and a browser session over the harness's own
// profile, and opens the server's printed address. Exports land in the same folder, as the
// browser's downloads.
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
// Which program the scenarios drive: "window" (the window's web view) or "chromium".
const target = process.env.CORVANE_E2E_TARGET === "chromium" ? "chromium" : "window";
const chromiumDriver = process.env.CHROMEDRIVER || "/usr/bin/chromedriver";
const chromiumBinary = process.env.CHROMIUM || "/usr/bin/chromium";
// Where the pages live: the window's scheme, or the session's server.
const WINDOW_BASE = "corvane://app/";
const appBase = (session) => (session && session.corvaneBase) || WINDOW_BASE;
// The address of one of the pages in the session's program.
const appUrl = (session, page) => appBase(session) + page;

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
    h.env = env;
    const driver = target === "chromium" ? chromiumDriver : driverBinary;
    h.driver = spawn(driver, [`--port=${h.port}`], { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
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
    if (target === "chromium") return this.launchChromium(program);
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

  // `program serve` on the harness's port, then a headless Chromium session that opens its
  // printed address (the token becomes the session's cookie there).
  async launchChromium(program) {
    const server = await startServe(program, this.servePort || 0, this.env, this.output);
    this.server = server;
    this.servePort = server.port;
    const args = [
      "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-extensions", "--disable-default-apps",
      "--no-default-browser-check", "--disable-dev-shm-usage", "--window-size=1280,840", "--lang=en-US",
      `--user-data-dir=${path.join(this.home, "chromium-profile")}`,
    ];
    // Chromium's sandbox refuses to run as root, and only then is it turned off.
    if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
    fs.mkdirSync(this.exports, { recursive: true });
    const caps = new Capabilities({
      browserName: "chrome",
      "goog:chromeOptions": {
        binary: chromiumBinary,
        args,
        prefs: {
          "download.default_directory": this.exports,
          "download.prompt_for_download": false,
          "download.directory_upgrade": true,
          "profile.default_content_setting_values.automatic_downloads": 1,
        },
      },
    });
    const started = Date.now();
    const session = WebDriver.createSession(new http.Executor(new http.HttpClient(this.url)), caps);
    try {
      await within(session.getSession(), LAUNCH_LIMIT_MS, () =>
        new Error(`the window did not start within ${LAUNCH_LIMIT_MS / 1000} s; the driver said:\n${this.output.join("")}`));
    } catch (e) {
      await server.stop();
      throw e;
    }
    session.corvaneBase = `http://127.0.0.1:${server.port}/`;
    this.session = session;
    const took = Date.now() - started;
    if (took > SLOW_LAUNCH_MS) process.stderr.write(`# the browser took ${(took / 1000).toFixed(1)} s to start\n`);
    await session.manage().setTimeouts({ script: SCRIPT_TIMEOUT_MS, pageLoad: 30000 });
    // Downloads of a headless browser go where the driver says.
    await session.execute(new (require("selenium-webdriver/lib/command").Command)("sendCommand")
      .setParameter("cmd", "Browser.setDownloadBehavior")
      .setParameter("params", { behavior: "allow", downloadPath: this.exports })).catch(() => {});
    await session.get(server.url);
    // The window's page is 1280 by 840; a browser's window holds its own bars besides the page.
    const inner = await session.executeScript("return [innerWidth, innerHeight]");
    await session.manage().window().setRect({ width: 2 * 1280 - inner[0], height: 2 * 840 - inner[1] });
    return session;
  }

  // The text of an exported file. The window has written it before its reply; a browser's
  // download may still be under way then, so in Chromium it is awaited (up to `ms`).
  async exported(name, ms = 15000) {
    const file = path.join(this.exports, name);
    const until = Date.now() + ms;
    while (target === "chromium" && Date.now() < until && (!fs.existsSync(file) || fs.existsSync(file + ".crdownload"))) await sleep(50);
    return fs.readFileSync(file, "utf8");
  }

  // The window processes that the driver started, oldest first.
  windowPids() {
    // In a browser the program is the server.
    if (target === "chromium") return this.server && this.server.child.exitCode === null ? [this.server.child.pid] : [];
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
    // As the window lets its page take the page hide before it goes, the browser leaves the page
    // first (its saves at page hide land in the profile), then closes.
    if (target === "chromium") await within(session.get("about:blank"), CLOSE_LIMIT_MS, () => null).catch(() => {});
    const answered = await within(session.close().then(() => true, () => true), CLOSE_LIMIT_MS, () => null)
      .catch(() => false);
    if (answered && target === "window") {
      // The driver answers the close before the window has gone: the window first gives its page
      // the page hide, on which the page saves, then ends, and the web view's helpers write what
      // the page stored as they end after it. The driver's end of the session kills a window
      // still there, and a window started before the helpers have ended may read the storage
      // before their last write: the session ends once the window and its helpers have ended.
      const until = Date.now() + CLOSE_LIMIT_MS;
      while (this.windowGroup().length && Date.now() < until) await sleep(25);
      // The process ends with its window, so the driver may lose it before it answers.
      await within(session.quit(), CLOSE_LIMIT_MS, () => null).catch(() => {});
    } else if (answered || target === "chromium") {
      await within(session.quit(), CLOSE_LIMIT_MS, () => null).catch(() => {});
    } else {
      const window = this.windowPid();
      if (window) kill(window);
      process.stderr.write(`# the driver did not answer the window's close within ${CLOSE_LIMIT_MS / 1000} s: the window was killed\n`);
    }
    // The browser closed its pages (they had their page hide); the program ends with them, as
    // the window's does.
    if (target === "chromium" && this.server) {
      const server = this.server;
      this.server = null;
      await server.stop();
    }
  }

  async stop() {
    if (this.session) await this.close(this.session);
    if (this.server) await this.server.stop();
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
        // Chromium's driver takes longer between finding an element and clicking it than a
        // screen that redraws many times a second keeps it: there the pointer presses where
        // the element is now, as a user's would.
        if (target === "chromium" && e.name === "StaleElementReferenceError" && attempt >= 2) return clickAt(tools.session, css);
        await sleep(50);
      }
    }
  };
  return tools;
}

// A real press and release at the middle of the first element that matches `css`, found and
// measured in one step.
async function clickAt(session, css) {
  const at = await session.executeScript(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     el.scrollIntoView({ block: "nearest", inline: "nearest" });
     const r = el.getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`, css);
  if (!at) throw new Error(`nothing matches ${css}`);
  const { Origin } = require("selenium-webdriver/lib/input");
  await session.actions().move({ x: at[0], y: at[1], origin: Origin.VIEWPORT }).press().release().perform();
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
    const ready = url.startsWith(appBase(session)) && !/\/(index\.html)?$/.test(url.split("?")[0]) &&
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
  await session.get(appUrl(session, page));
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

// `program serve --port port` with the harness's environment: resolves once it printed its
// address. What it writes on stderr joins the driver's output.
async function startServe(program, port, env, output) {
  const child = spawn(program, ["serve", "--port", String(port)], { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  liveGroups.add(child.pid);
  child.stderr.on("data", (d) => output.push(String(d)));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  let text = "";
  const url = await within(new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => {
      text += d;
      const end = text.indexOf("\n");
      if (end >= 0) resolve(text.slice(0, end));
    });
    exited.then((code) => reject(new Error(`corvane serve ended with ${code}: ${output.join("")}`)));
  }), LAUNCH_LIMIT_MS, () => new Error("corvane serve printed no address"));
  return {
    child,
    url,
    port: Number(new URL(url).port),
    async stop() {
      // SIGTERM ends it (and lets go of its port and data folder); a server that stays is killed.
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        if (!(await Promise.race([exited.then(() => true), sleep(3000).then(() => false)]))) killGroup(child.pid);
        await exited;
      }
      liveGroups.delete(child.pid);
    },
  };
}

module.exports = { target, appUrl, appBase, Harness, oneWindow, screenWindow, inPage, runIn, openWith, waitFor, waitForUrl, leftPage, sleep, root, binary };
