// Test-only: the test build of the window (corvane-test) injects this script at document start,
// ahead of the host bridge. The product never carries it.
//
// It reads its settings from session storage (key "corvane:test-hook", JSON), so they hold for
// every page load of the window until changed:
//   cores    number of logical processors the page sees (null: the machine's; "none": none reported)
//   clock    fixed time in milliseconds for Date.now() and new Date() (moved by setClock/advance)
//   storage  "unavailable": reading window.localStorage throws, as with storage turned off;
//            "full": every write to local storage throws a quota error
//   rules    answers for chosen bridge calls (see answer below)
//   fresh    true: every page load starts without the screens' kept state (the local storage
//            keys that begin with "corvane:kept:"), as on a first visit
//   htmlSinks  true: every markup write (innerHTML, outerHTML, insertAdjacentHTML,
//            document.write, createContextualFragment) is recorded in htmlSinks, then done
//
// Every bridge call and its reply are logged. At run time `window.corvaneTest` offers:
//   shown                     {atStart, changes: [{state, at}], loadedAt}: the page's visibility
//   log                       [{id, command, args, faked, reply: {ok, value | error} | null}]
//   htmlSinks                 [{sink, value}] the markup writes so far (with the htmlSinks setting)
//   calls(command)            the log entries of one command
//   answer(rule)              adds a rule: {command, match?, value? | error?, delay?, hold?, times?}
//                             match: every key given must equal the call's argument (deep, as JSON);
//                             value: resolve with it; error: reject with it (record or text);
//                             hold: keep the call pending until release(); times: uses, then gone
//   clearRules()
//   pending()                 held calls [{id, command, args}]
//   release(id, outcome)      settles a held call: {value} or {error}, or {pass: true} to send it on
//   emit(event, payload)      hands an event to the page as the shell does
//   watch(event)              from now on keeps the payloads of `event` in events[event]
//   configure(settings)       stores settings for the next page load (null clears them)
//   setClock(ms), advance(ms)
(function () {
  "use strict";
  var w = window;
  var KEY = "corvane:test-hook";
  var session = w.sessionStorage;
  var settings = {};
  try {
    settings = JSON.parse(session.getItem(KEY) || "{}") || {};
  } catch (e) {
    settings = {};
  }

  // --- processor count -------------------------------------------------------------------
  if (settings.cores !== undefined && settings.cores !== null) {
    var cores = settings.cores === "none" ? undefined : Number(settings.cores);
    Object.defineProperty(Navigator.prototype, "hardwareConcurrency", {
      configurable: true,
      enumerable: true,
      get: function () { return cores; },
    });
  }

  // --- clock -----------------------------------------------------------------------------
  var now = typeof settings.clock === "number" ? settings.clock : null;
  if (now !== null) {
    var RealDate = Date;
    var FixedDate = function Date() {
      if (!(this instanceof FixedDate)) return new RealDate(now).toString();
      if (arguments.length === 0) return new RealDate(now);
      var args = [null].concat(Array.prototype.slice.call(arguments));
      return new (Function.prototype.bind.apply(RealDate, args))();
    };
    FixedDate.prototype = RealDate.prototype;
    FixedDate.now = function () { return now; };
    FixedDate.parse = RealDate.parse;
    FixedDate.UTC = RealDate.UTC;
    w.Date = FixedDate;
  }

  // --- local storage ---------------------------------------------------------------------
  var realLocal = null;
  try {
    realLocal = w.localStorage;
  } catch (e) {
    realLocal = null;
  }
  if (settings.fresh === true && realLocal) {
    try {
      var keys = [];
      for (var i = 0; i < realLocal.length; i++) {
        var k = realLocal.key(i);
        if (k && k.indexOf("corvane:kept:") === 0) keys.push(k);
      }
      keys.forEach(function (k) { realLocal.removeItem(k); });
    } catch (e) {
      // storage that cannot be read keeps nothing either
    }
  }
  if (settings.storage === "unavailable") {
    Object.defineProperty(w, "localStorage", {
      configurable: true,
      get: function () { throw new DOMException("The operation is insecure.", "SecurityError"); },
    });
  } else if (settings.storage === "full" && realLocal) {
    var realSet = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) {
      if (this === realLocal) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      return realSet.call(this, k, v);
    };
  }

  // --- markup sinks ----------------------------------------------------------------------
  var sinks = [];
  if (settings.htmlSinks) {
    var note = function (sink, value) {
      sinks.push({ sink: sink, value: String(value) });
    };
    var wrapSetter = function (proto, name) {
      var d = proto && Object.getOwnPropertyDescriptor(proto, name);
      if (!d || !d.set) return;
      Object.defineProperty(proto, name, {
        configurable: true,
        enumerable: d.enumerable,
        get: d.get,
        set: function (v) {
          note(name, v);
          return d.set.call(this, v);
        },
      });
    };
    var wrapMethod = function (proto, name, arg) {
      var f = proto && proto[name];
      if (typeof f !== "function") return;
      proto[name] = function () {
        note(name, arguments[arg]);
        return f.apply(this, arguments);
      };
    };
    wrapSetter(Element.prototype, "innerHTML");
    wrapSetter(Element.prototype, "outerHTML");
    if (typeof ShadowRoot !== "undefined") wrapSetter(ShadowRoot.prototype, "innerHTML");
    wrapMethod(Element.prototype, "insertAdjacentHTML", 1);
    wrapMethod(Document.prototype, "write", 0);
    wrapMethod(Document.prototype, "writeln", 0);
    wrapMethod(Range.prototype, "createContextualFragment", 0);
  }

  // --- the bridge's transport ------------------------------------------------------------
  var log = [];
  var rules = Array.isArray(settings.rules) ? settings.rules.slice() : [];
  var held = new Map();
  var events = {};
  var nextId = 1;

  function copy(v) {
    return v === undefined ? undefined : JSON.parse(JSON.stringify(v));
  }

  // Every key of `pattern` equals the same key of `value` (objects compared key by key).
  function matches(pattern, value) {
    if (pattern === null || typeof pattern !== "object" || Array.isArray(pattern))
      return JSON.stringify(pattern) === JSON.stringify(value);
    if (value === null || typeof value !== "object") return false;
    for (var k in pattern) if (!matches(pattern[k], value[k])) return false;
    return true;
  }

  function findRule(command, args) {
    for (var i = 0; i < rules.length; i++) {
      var r = rules[i];
      if (r.command !== command) continue;
      if (r.match !== undefined && !matches(r.match, args)) continue;
      if (typeof r.times === "number") {
        r.times -= 1;
        if (r.times <= 0) rules.splice(i, 1);
      }
      return r;
    }
    return null;
  }

  function envelopeOf(outcome) {
    if (outcome && "error" in outcome) return JSON.stringify({ ok: false, error: outcome.error });
    return JSON.stringify({ ok: true, value: outcome && "value" in outcome ? outcome.value : null });
  }

  function noteReply(entry, envelope) {
    try {
      var r = JSON.parse(envelope);
      entry.reply = r && r.ok === true ? { ok: true, value: r.value === undefined ? null : r.value } : { ok: false, error: r ? r.error : null };
    } catch (e) {
      entry.reply = { ok: false, error: "unreadable reply" };
    }
    entry.endedAt = performance.now();
  }

  var handlers = w.webkit && w.webkit.messageHandlers;
  var channel = handlers && handlers.corvane;
  var realPost = channel && typeof channel.postMessage === "function" ? channel.postMessage.bind(channel) : null;

  function forward(entry, message) {
    if (!realPost) return Promise.reject(new Error("no channel"));
    return Promise.resolve(realPost(message)).then(function (envelope) {
      noteReply(entry, envelope);
      return envelope;
    });
  }

  function post(message) {
    var command = message && message.command;
    var args;
    try {
      args = JSON.parse(message.args);
    } catch (e) {
      args = message ? message.args : undefined;
    }
    var entry = { id: nextId++, command: command, args: args, faked: false, reply: null, at: performance.now() };
    log.push(entry);
    var rule = findRule(command, args);
    if (!rule) return forward(entry, message);
    entry.faked = true;
    if (rule.hold) {
      return new Promise(function (resolve, reject) {
        held.set(entry.id, { entry: entry, message: message, resolve: resolve, reject: reject });
      });
    }
    var envelope = envelopeOf(rule);
    return new Promise(function (resolve) {
      setTimeout(function () {
        noteReply(entry, envelope);
        resolve(envelope);
      }, rule.delay || 0);
    });
  }

  if (channel) {
    try {
      Object.defineProperty(channel, "postMessage", { configurable: true, writable: true, value: post });
    } catch (e) {
      // replaced below
    }
    if (w.webkit.messageHandlers.corvane.postMessage !== post) {
      Object.defineProperty(w, "webkit", {
        configurable: true,
        value: { messageHandlers: { corvane: { postMessage: post } } },
      });
    }
  }

  // When this page was visible: its state as it started, each change, and when it had loaded,
  // each with the page's clock (a window shown only once its screen has loaded starts hidden).
  var shown = { atStart: document.visibilityState, changes: [], loadedAt: null };
  document.addEventListener("visibilitychange", function () {
    shown.changes.push({ state: document.visibilityState, at: w.performance.now() });
  });
  w.addEventListener("load", function () { shown.loadedAt = w.performance.now(); });

  var api = {
    settings: copy(settings),
    shown: shown,
    log: log,
    htmlSinks: sinks,
    events: events,
    calls: function (command) {
      return log.filter(function (e) { return e.command === command; });
    },
    answer: function (rule) {
      rules.push(copy(rule));
    },
    clearRules: function () {
      rules.length = 0;
    },
    pending: function () {
      var out = [];
      held.forEach(function (h, id) { out.push({ id: id, command: h.entry.command, args: h.entry.args }); });
      return out;
    },
    release: function (id, outcome) {
      var h = held.get(id);
      if (!h) return false;
      held.delete(id);
      if (outcome && outcome.pass) {
        forward(h.entry, h.message).then(h.resolve, h.reject);
        return true;
      }
      var envelope = envelopeOf(outcome);
      noteReply(h.entry, envelope);
      h.resolve(envelope);
      return true;
    },
    emit: function (event, payload) {
      if (typeof w.__corvaneDeliver === "function") w.__corvaneDeliver([[String(event), JSON.stringify(payload)]]);
    },
    watch: function (event) {
      if (events[event]) return;
      events[event] = [];
      w.corvaneHost.listen(event, function (e) { events[event].push(e.payload); });
    },
    configure: function (next) {
      if (next === null) session.removeItem(KEY);
      else session.setItem(KEY, JSON.stringify(next));
    },
    setClock: function (ms) {
      now = ms;
    },
    advance: function (ms) {
      if (now !== null) now += ms;
    },
  };
  Object.defineProperty(w, "corvaneTest", { value: api, enumerable: false, configurable: false, writable: false });
})();
