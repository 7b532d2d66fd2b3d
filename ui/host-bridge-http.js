// The host bridge's transport in a browser: `corvane serve` puts this script first into every
// page, ahead of the window's own bridge script (host-bridge.js), which then runs unchanged on
// top of it. It offers what the window's web view offers that script:
//   window.webkit.messageHandlers.corvane.postMessage({command, args}) -> Promise of the
//     envelope text, here a POST of the arguments to /bridge/invoke/<command>;
//   events handed to window.__corvaneDeliver, here read from the page's own event stream
//     (/bridge/events), whose first message names this page load as the server's client.
// A reply is handed over only once every event the server sent before it has been delivered,
// so a reply never overtakes the progress of its own solve, as in the window.
// export_file is the browser's own: the file is handed to the browser as a download.
(function () {
  "use strict";
  var w = window;
  if (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.corvane) return;
  if (typeof w.EventSource !== "function" || typeof w.fetch !== "function") return;

  var clientId = null;
  var delivered = 0;
  var parked = [];  // replies waiting for their events: {events, client, settle}
  var readyWaiters = [];
  var ended = false;

  function release() {
    var keep = [];
    for (var i = 0; i < parked.length; i++) {
      var p = parked[i];
      if (p.client !== clientId || delivered >= p.events) p.settle();
      else keep.push(p);
    }
    parked = keep;
  }

  function ready() {
    if (clientId) return Promise.resolve(clientId);
    if (ended) return Promise.reject(new Error("the connection to Corvane has ended"));
    return new Promise(function (resolve, reject) { readyWaiters.push({ resolve: resolve, reject: reject }); });
  }

  var stream = new w.EventSource("/bridge/events");
  stream.addEventListener("client", function (e) {
    clientId = String(e.data);
    delivered = 0;
    release();
    var waiting = readyWaiters;
    readyWaiters = [];
    for (var i = 0; i < waiting.length; i++) waiting[i].resolve(clientId);
  });
  stream.onmessage = function (e) {
    var item;
    try {
      item = JSON.parse(e.data);
    } catch (err) {
      item = null;
    }
    delivered += 1;
    if (item && typeof w.__corvaneDeliver === "function") w.__corvaneDeliver([item]);
    release();
  };
  stream.onerror = function () {
    // The browser tries again by itself while the server may still be there; a refused stream
    // (a server started again has another token) is closed for good.
    if (stream.readyState === 2) {
      ended = true;
      var waiting = readyWaiters;
      readyWaiters = [];
      for (var i = 0; i < waiting.length; i++) waiting[i].reject(new Error("the connection to Corvane has ended"));
    }
  };

  // The window's export rules: a file name and a text, at most 16 MB of it, no lone surrogate;
  // the name without folders or control characters, at most 120 bytes (a longer one loses the
  // end of its stem and keeps an extension of up to 16 bytes), never "." or "..".
  var MAX_EXPORT_BYTES = 16 * 1024 * 1024;
  var encoder = new TextEncoder();
  function bytes(s) { return encoder.encode(s).length; }
  function refused(message) {
    return JSON.stringify({ ok: false, error: { code: "invalid_input", message: message } });
  }
  function plainFileName(suggested) {
    var s = suggested.slice(Math.max(suggested.lastIndexOf("/"), suggested.lastIndexOf("\\")) + 1);
    s = s.replace(/[\u0000-\u001f\u007f]/g, "");
    if (bytes(s) > 120) {
      var dot = s.lastIndexOf(".");
      var extension = "";
      if (dot > 0 && bytes(s.slice(dot)) <= 16) {
        extension = s.slice(dot);
        s = s.slice(0, dot);
      }
      var chars = Array.from(s);
      while (chars.length && bytes(chars.join("")) > 120 - bytes(extension)) chars.pop();
      s = chars.join("") + extension;
    }
    return s === "" || s === "." || s === ".." ? "export" : s;
  }
  function loneSurrogate(text) {
    for (var i = 0; i < text.length; i++) {
      var unit = text.charCodeAt(i);
      if (unit >= 0xd800 && unit <= 0xdbff) {
        var next = text.charCodeAt(i + 1);
        if (next >= 0xdc00 && next <= 0xdfff) { i++; continue; }
        return unit;
      }
      if (unit >= 0xdc00 && unit <= 0xdfff) return unit;
    }
    return -1;
  }

  function exportFile(argsText) {
    if (argsText.length > 2 * MAX_EXPORT_BYTES) return refused("An export must be at most 16 MB.");
    var args;
    try {
      args = JSON.parse(argsText);
    } catch (e) {
      args = null;
    }
    if (!args || typeof args !== "object" || typeof args.content !== "string" || typeof args.fileName !== "string") {
      return refused("An export needs a file name and its text.");
    }
    var lone = loneSurrogate(args.content + args.fileName);
    if (lone >= 0) {
      return refused("The export holds a lone surrogate (U+" + lone.toString(16).toUpperCase().padStart(4, "0") +
        "), half of a character, which no file can hold.");
    }
    if (bytes(args.content) > MAX_EXPORT_BYTES) return refused("An export must be at most 16 MB.");
    var name = plainFileName(args.fileName);
    var url = URL.createObjectURL(new Blob([args.content], { type: "application/octet-stream" }));
    var a = document.createElement("a");
    a.href = url;
    a.download = name;
    a.style.display = "none";
    (document.body || document.documentElement).appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
    return JSON.stringify({ ok: true, value: { saved: true, fileName: name } });
  }

  function postMessage(message) {
    var command = String(message && message.command);
    var args = message && typeof message.args === "string" ? message.args : "null";
    if (command === "export_file") return Promise.resolve(exportFile(args));
    return ready().then(function (client) {
      return w.fetch("/bridge/invoke/" + encodeURIComponent(command), {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Corvane-Client": client },
        body: args,
        credentials: "same-origin",
        cache: "no-store",
      }).then(function (response) {
        return response.text().then(function (text) {
          // A body too long to be read is answered as the window answers it (an envelope).
          if (!response.ok && !(response.status === 413 && /^\{"ok":/.test(text))) throw new Error(text.trim() || "HTTP " + response.status);
          var events = Number(response.headers.get("X-Corvane-Events")) || 0;
          if (client !== clientId || delivered >= events) return text;
          return new Promise(function (resolve) {
            parked.push({ events: events, client: client, settle: function () { resolve(text); } });
          });
        });
      });
    });
  }

  var channel = { postMessage: postMessage };
  Object.defineProperty(w, "webkit", {
    value: { messageHandlers: { corvane: channel } },
    enumerable: false,
    writable: false,
    configurable: true,
  });
})();
