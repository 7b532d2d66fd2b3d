// Starts `corvane-test serve` over a fresh data folder on a free port and talks to it over plain
// HTTP with full control of every header (Host, Origin, Cookie), as a browser or an attacker
// would send them.
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

const root = path.resolve(__dirname, "../../..");
const binary = process.env.CORVANE_TEST_BIN || path.join(root, "build/app/corvane-test");

// The server's first line on stdout: its address with the token.
async function startServer({ data, args = [], env = {} } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "corvane-serve-"));
  const folder = data || path.join(home, "data");
  const port = args.includes("--port") ? [] : ["--port", "0"];
  const child = spawn(binary, ["serve", ...port, "--data", folder, ...args], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, "xdg"), DISPLAY: "", WAYLAND_DISPLAY: "", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  const lines = readline.createInterface({ input: child.stdout });
  const first = await Promise.race([
    new Promise((resolve) => lines.once("line", resolve)),
    exited.then((code) => { throw new Error(`serve ended with ${code} before its address: ${stderr}`); }),
  ]);
  const url = new URL(first);
  const server = {
    child, home, folder, url: first, exited,
    port: Number(url.port),
    token: url.searchParams.get("token"),
    get stderr() { return stderr; },
    origin: `http://127.0.0.1:${url.port}`,
    async stop() {
      if (child.exitCode === null) child.kill("SIGKILL");
      await exited;
    },
  };
  server.cookie = `corvane_token_${server.port}=${server.token}`;
  return server;
}

// One request; resolves with {status, headers, body}. `headers` are sent as given (a header
// set to undefined is left out).
function request(server, { method = "GET", path: p = "/", headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const h = { Host: `127.0.0.1:${server.port}`, ...headers };
    if (body !== undefined && !("Content-Length" in h)) h["Content-Length"] = Buffer.byteLength(body);
    for (const k of Object.keys(h)) if (h[k] === undefined) delete h[k];
    const req = http.request({ host: "127.0.0.1", port: server.port, method, path: p, headers: h, agent: false }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    // A server that refuses a long body answers before reading it and closes the connection:
    // the answer counts, not the failed rest of the write.
    req.on("error", (e) => setTimeout(() => reject(e), 500));
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// A page load's event stream: its client id, and every event it receives.
function openClient(server, headers = {}) {
  return new Promise((resolve, reject) => {
    const h = { Host: `127.0.0.1:${server.port}`, Cookie: server.cookie, ...headers };
    const req = http.request({ host: "127.0.0.1", port: server.port, path: "/bridge/events", headers: h, agent: false }, (res) => {
      if (res.statusCode !== 200) {
        res.resume();
        reject(new Error(`event stream answered ${res.statusCode}`));
        return;
      }
      const client = { id: null, events: [], waiters: [], close: () => req.destroy() };
      let buffer = "";
      res.setEncoding("utf8");
      res.on("data", (text) => {
        buffer += text;
        let end;
        while ((end = buffer.indexOf("\n\n")) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          let name = "message";
          let data = null;
          for (const line of block.split("\n")) {
            if (line.startsWith("event: ")) name = line.slice(7);
            else if (line.startsWith("data: ")) data = line.slice(6);
          }
          if (data === null) continue;
          if (name === "client") {
            client.id = data;
            resolve(client);
          } else {
            const [event, payload] = JSON.parse(data);
            client.events.push({ event, payload: JSON.parse(payload) });
            for (const w of client.waiters.splice(0)) w();
          }
        }
      });
      res.on("error", () => {});
    });
    req.on("error", reject);
    req.end();
  });
}

// An invoke as the page's bridge sends it; resolves with {status, envelope, events}.
async function invoke(server, client, command, args, headers = {}) {
  const res = await request(server, {
    method: "POST",
    path: `/bridge/invoke/${command}`,
    headers: {
      Cookie: server.cookie,
      Origin: server.origin,
      "Content-Type": "application/json",
      "X-Corvane-Client": client.id,
      ...headers,
    },
    body: typeof args === "string" ? args : JSON.stringify(args),
  });
  let envelope = null;
  try {
    envelope = JSON.parse(res.body);
  } catch (e) {
    envelope = null;
  }
  return { status: res.status, envelope, events: Number(res.headers["x-corvane-events"]), body: res.body };
}

module.exports = { startServer, request, openClient, invoke, binary };
