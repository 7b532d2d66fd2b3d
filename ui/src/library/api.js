// The one request function: every call of the library service goes through here. It resolves
// with the reply, or rejects with {code, message}; a reply carrying a top-level "error" text
// counts as a failure with that text.
import { invoke } from "../common/bridge.js";
import { isText } from "./text.js";

export function api(url, method, body) {
  const request = { url, method: method || "GET", body: body === undefined ? null : body };
  return invoke("library_api", { request }, "The library did not answer.").then((reply) => {
    if (reply && typeof reply === "object" && isText(reply.error)) throw { code: "error", message: reply.error };
    return reply;
  });
}
