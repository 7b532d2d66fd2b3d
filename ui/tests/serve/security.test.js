// corvane serve refuses every request that does not come from its own pages with the token of
// this start, and runs nothing for it: the probe is a request that would create a library file.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startServer, request, openClient, invoke } = require("./server.js");

const create = (name) => ({ request: { url: "/api/databases/new", method: "POST", body: { name } } });
const libraries = (server) => (fs.existsSync(server.folder) ? fs.readdirSync(server.folder).filter((f) => f.endsWith(".sqlite")) : []);

test("requests without this start's token, from another host or site, or too long are refused and run nothing", async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const client = await openClient(server);
  const earlier = await startServer();
  const earlierToken = earlier.token;
  await earlier.stop();

  const post = (name, headers, body) =>
    request(server, {
      method: "POST",
      path: "/bridge/invoke/library_api",
      headers: { Cookie: server.cookie, Origin: server.origin, "Content-Type": "application/json", "X-Corvane-Client": client.id, ...headers },
      body: body === undefined ? JSON.stringify(create(name)) : body,
    });
  const cases = [
    { name: "NoToken", headers: { Cookie: undefined }, status: 403 },
    { name: "WrongToken", headers: { Cookie: `corvane_token_${server.port}=${"0".repeat(64)}` }, status: 403 },
    { name: "EarlierStart", headers: { Cookie: `corvane_token_${server.port}=${earlierToken}` }, status: 403 },
    { name: "OtherPortsCookie", headers: { Cookie: `corvane_token_${server.port + 1}=${server.token}` }, status: 403 },
    { name: "WrongHost", headers: { Host: `evil.example:${server.port}` }, status: 421 },
    { name: "ReboundHost", headers: { Host: "attacker.example" }, status: 421 },
    { name: "CrossOrigin", headers: { Origin: "http://evil.example" }, status: 403 },
    { name: "NoOrigin", headers: { Origin: undefined }, status: 403 },
    { name: "CrossSiteFetch", headers: { "Sec-Fetch-Site": "cross-site" }, status: 403 },
    { name: "OtherPortOrigin", headers: { Origin: `http://127.0.0.1:${server.port + 1}` }, status: 403 },
    // Over the window's cap: read, and refused unparsed by the command core as in the window.
    { name: "TooLong", headers: {}, body: JSON.stringify({ ...create("TooLong"), pad: "x".repeat(2 * 1024 * 1024) }), status: 200 },
    // Far over it: refused from its stated length alone, before any of it is read.
    { name: "Huge", headers: { "Content-Length": String(64 * 1024 * 1024 + 1) }, body: JSON.stringify(create("Huge")), status: 413 },
    { name: "NoLength", headers: { "Content-Length": undefined, "Transfer-Encoding": "chunked" }, status: 411 },
    { name: "UnknownClient", headers: { "X-Corvane-Client": "f".repeat(32) }, status: 410 },
  ];
  for (const c of cases) {
    const res = await post(c.name, c.headers, c.body);
    assert.equal(res.status, c.status, `${c.name}: ${res.status} ${res.body}`);
    if (c.name === "TooLong" || c.name === "Huge") {
      // The window's own answer to arguments that long.
      assert.deepEqual(JSON.parse(res.body), { ok: false, error: "Command library_api: its arguments are longer than 2 MB." });
    }
    assert.equal(res.headers["access-control-allow-origin"], undefined, c.name);
  }
  // A cross-origin preflight is not answered with any permission either.
  const preflight = await request(server, {
    method: "OPTIONS",
    path: "/bridge/invoke/library_api",
    headers: { Cookie: server.cookie, Origin: "http://evil.example", "Access-Control-Request-Method": "POST" },
  });
  assert.notEqual(preflight.status, 200);
  assert.equal(preflight.headers["access-control-allow-origin"], undefined);
  assert.deepEqual(libraries(server), [], "no refused request created a library");

  // The same request, sent as the page sends it, runs.
  const ok = await invoke(server, client, "library_api", create("Accepted"));
  assert.equal(ok.status, 200);
  assert.equal(ok.envelope.ok, true, ok.body);
  assert.deepEqual(libraries(server), ["Accepted.sqlite"]);
  client.close();
});

test("reads need the token too, and the printed address turns it into a strict HttpOnly cookie", async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  for (const p of ["/", "/trainer.html", "/library.html", "/bridge/events"]) {
    const res = await request(server, { path: p });
    assert.equal(res.status, 403, p);
    assert.doesNotMatch(res.body, /corvaneHost/, p);
  }
  const wrong = await request(server, { path: `/?token=${"1".repeat(64)}` });
  assert.equal(wrong.status, 403);
  assert.equal(wrong.headers["set-cookie"], undefined);

  const first = await request(server, { path: `/trainer.html?token=${server.token}` });
  assert.equal(first.status, 303);
  assert.equal(first.headers.location, "/trainer.html", "the token leaves the address bar");
  const cookie = first.headers["set-cookie"][0];
  assert.match(cookie, new RegExp(`^corvane_token_${server.port}=${server.token};`));
  assert.match(cookie, /HttpOnly/);
  assert.match(cookie, /SameSite=Strict/);

  const page = await request(server, { path: "/trainer.html", headers: { Cookie: server.cookie } });
  assert.equal(page.status, 200);
  assert.match(page.headers["content-security-policy"], /default-src 'self'/);
  assert.match(page.headers["content-security-policy"], /frame-ancestors 'none'/);
  assert.match(page.headers["content-type"], /^text\/html/);
  // The transport, then the window's bridge, ahead of every script of the page.
  const head = page.body.indexOf("<head>");
  const transport = page.body.indexOf("/bridge/invoke/");
  const bridge = page.body.indexOf("window.__corvaneDeliver");
  assert.ok(head >= 0 && head < transport && transport < bridge, "scripts in order at the head's start");
  const script = await request(server, { path: "/appbar.js", headers: { Cookie: server.cookie } });
  assert.equal(script.status, 200);
  assert.match(script.headers["content-type"], /^text\/javascript/);
  const icon = await request(server, { path: "/favicon.ico", headers: { Cookie: server.cookie } });
  assert.equal(icon.status, 200);
  assert.equal(icon.headers["content-type"], "image/png");
  const missing = await request(server, { path: "/nope.html", headers: { Cookie: server.cookie } });
  assert.equal(missing.status, 404);
});

test("a second serve on the same data folder is refused while the first runs", async (t) => {
  const first = await startServer();
  t.after(() => first.stop());
  await assert.rejects(startServer({ data: first.folder }), /already serves the data folder/);
  await first.stop();
  const again = await startServer({ data: first.folder });
  await again.stop();
});

test("wrong usage says how to call it", async () => {
  await assert.rejects(startServer({ args: ["--port", "x"] }), /usage: corvane serve/);
  await assert.rejects(startServer({ args: ["--bogus"] }), /usage: corvane serve/);
});

test("listening beyond loopback warns that the token is the only guard", async (t) => {
  const server = await startServer({ args: ["--listen", "0.0.0.0"] });
  t.after(() => server.stop());
  await new Promise((r) => setTimeout(r, 200));
  assert.match(server.stderr, /token in the address is the only guard/);
  assert.match(server.stderr, /TLS/);
  const local = await startServer();
  t.after(() => local.stop());
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(local.stderr, "");
});

test("a second server on a port in use is refused, whatever its data folder", async (t) => {
  const first = await startServer();
  t.after(() => first.stop());
  await assert.rejects(startServer({ args: ["--port", String(first.port)] }), /cannot listen on 127\.0\.0\.1 port/);
});

test("--open hands the printed address to the desktop's opener", async (t) => {
  const bin = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "corvane-opener-"));
  const seen = path.join(bin, "opened");
  fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s' "$1" > '${seen}'\n`, { mode: 0o755 });
  const server = await startServer({ args: ["--open"], env: { PATH: `${bin}:${process.env.PATH}` } });
  t.after(() => server.stop());
  const until = Date.now() + 10000;
  while (!fs.existsSync(seen) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  assert.equal(fs.readFileSync(seen, "utf8"), server.url);
});
