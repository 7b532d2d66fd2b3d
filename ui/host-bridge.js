// The host bridge: injected by the shell into every page before the page's own scripts run.
// Pages reach the native side only through `window.corvaneHost`:
//   invoke(command, args) -> Promise: resolves with the command's reply; rejects with the error
//                            record {code, message}, or with the bridge's own plain-text message
//   listen(event, handler) -> a function that removes the listener; the handler receives
//                            {event, payload}
// Transport: one script-message channel "corvane" whose reply is an envelope text (see the
// shell's reply_envelope); events arrive in batches through window.__corvaneDeliver.
(function () {
  "use strict";
  var w = window;
  if (w.corvaneHost) return;

  var channel = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.corvane;
  // Taken now, before any page script could replace it.
  var post = channel && typeof channel.postMessage === "function" ? channel.postMessage.bind(channel) : null;
  var listeners = new Map();

  function settle(command, envelope, resolve, reject) {
    var reply;
    try {
      reply = JSON.parse(envelope);
    } catch (e) {
      reject("The reply to " + command + " could not be read.");
      return;
    }
    if (reply && reply.ok === true) resolve(reply.value === undefined ? null : reply.value);
    else if (reply && reply.ok === false) reject(reply.error);
    else reject("The reply to " + command + " could not be read.");
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var name = String(command);
      if (!post) {
        reject("The host bridge is not available, so " + name + " cannot run.");
        return;
      }
      var text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        reject("The arguments of " + name + " could not be written: " + (e && e.message ? e.message : e));
        return;
      }
      // JSON.stringify answers undefined for a function or a symbol: send null, which the
      // native side rejects as an unreadable argument.
      if (typeof text !== "string") text = "null";
      var sent;
      try {
        sent = post({ command: name, args: text });
      } catch (e) {
        reject("The host bridge could not send " + name + ".");
        return;
      }
      Promise.resolve(sent).then(
        function (envelope) { settle(name, envelope, resolve, reject); },
        function (e) { reject("The host bridge lost " + name + ": " + (e && e.message ? e.message : e)); }
      );
    });
  }

  function listen(event, handler) {
    var name = String(event);
    if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
    // A fresh record per call, so listening twice with one handler needs two removals.
    var entry = { handler: handler };
    var list = listeners.get(name);
    if (!list) listeners.set(name, (list = []));
    list.push(entry);
    return function unlisten() {
      var current = listeners.get(name);
      if (!current) return;
      var i = current.indexOf(entry);
      if (i >= 0) current.splice(i, 1);
      if (current.length === 0) listeners.delete(name);
    };
  }

  function report(e) {
    // A failing handler must not stop the others; its error still shows in the console.
    setTimeout(function () { throw e; }, 0);
  }

  // batch: [[event, payloadText], ...] in the order the native side sent them.
  function deliver(batch) {
    if (!Array.isArray(batch)) return;
    for (var i = 0; i < batch.length; i++) {
      var item = batch[i];
      if (!Array.isArray(item) || typeof item[0] !== "string") continue;
      var list = listeners.get(item[0]);
      if (!list || list.length === 0) continue;
      var payload;
      try {
        payload = JSON.parse(item[1]);
      } catch (e) {
        continue;
      }
      // A copy: handlers may add or remove listeners while the event is handed out.
      var handlers = list.slice();
      for (var j = 0; j < handlers.length; j++) {
        if (list.indexOf(handlers[j]) < 0) continue;
        try {
          handlers[j].handler({ event: item[0], payload: payload });
        } catch (e) {
          report(e);
        }
      }
    }
  }

  Object.defineProperty(w, "__corvaneDeliver", { value: deliver, enumerable: false, writable: false, configurable: false });
  Object.defineProperty(w, "corvaneHost", {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
