// A small stand-in for the document, enough for the page modules' element building in node:
// elements keep their attributes, properties, style, listeners and children as plain data.
"use strict";

class FakeNode {}
class FakeElement extends FakeNode {
  constructor(tag) {
    super();
    this.tagName = String(tag).toUpperCase();
    this.children = [];
    this.attributes = {};
    const props = {};
    this.style = {
      cssText: "",
      props,
      setProperty(k, v) { props[k] = String(v); },
      getPropertyValue(k) { return k in props ? props[k] : ""; },
    };
    this.className = "";
    this.classList = { add() {}, remove() {} };
    this.listeners = {};
  }
  setAttribute(k, v) { this.attributes[k] = String(v); }
  getAttribute(k) { return k in this.attributes ? this.attributes[k] : null; }
  removeAttribute(k) { delete this.attributes[k]; }
  addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
  dispatch(type, event = {}) { for (const fn of this.listeners[type] || []) fn({ target: this, ...event }); }
  appendChild(c) { this.children.push(c); return c; }
  replaceChildren(...c) { this.children = c; }
  querySelector() { return null; }
  querySelectorAll() { return []; }
  matches() { return false; }
  get textContent() { return this.children.map((c) => c.textContent).join(""); }
}
class FakeText extends FakeNode {
  constructor(t) { super(); this.textContent = t; }
}

function fakeDocument() {
  return {
    createElement: (t) => new FakeElement(t),
    createTextNode: (t) => new FakeText(t),
    getElementById: () => null,
    addEventListener() {},
    documentElement: new FakeElement("html"),
    activeElement: null,
    visibilityState: "visible",
  };
}

module.exports = { FakeNode, FakeElement, FakeText, fakeDocument };
