// The one place that reaches the shell. The host object is looked up at every call, so a page
// never keeps a stale one.
export function hostBridge() {
  return window.corvaneHost || null;
}

// Errors come as a record {code, message} or as the bridge's own text; anything else reads as
// `fallback`.
export function errorOf(e, fallback = "The host bridge failed.") {
  if (e && typeof e === "object" && typeof e.message === "string") return { code: typeof e.code === "string" ? e.code : "error", message: e.message };
  if (typeof e === "string") return { code: "bridge", message: e };
  return { code: "bridge", message: fallback };
}

// Runs a native command: resolves with its reply, rejects with {code, message}.
export function invoke(command, args, fallback) {
  const host = hostBridge();
  if (!host || typeof host.invoke !== "function") return Promise.reject({ code: "bridge", message: "The host bridge is not available." });
  try {
    return Promise.resolve(host.invoke(command, args)).catch((e) => { throw errorOf(e, fallback); });
  } catch (e) {
    return Promise.reject(errorOf(e, fallback));
  }
}

// Listens to a native event; answers the function that stops listening.
export function listen(event, handler) {
  const host = hostBridge();
  if (!host || typeof host.listen !== "function") return function () {};
  return host.listen(event, handler);
}
