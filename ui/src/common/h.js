// The one element builder. Content is built from text only: nothing a page shows is read as
// markup, so names and messages from outside the program can never become elements.
//
// h(tag, props, ...children) makes a `tag` element. For each prop, by key:
//   value undefined, null or false  the prop is left out
//   "class"                         the class name
//   "style"                         text: the whole style text; an object: one property each
//   "on"                            an object of listeners by event type: { click: fn }
//   "onX" with a function           a listener for event "x" (onClick, onclick: "click")
//   "value"                         the element's value (the property, not the attribute)
//   a boolean property (BOOLEAN)    set from the value's truth: disabled, checked, ...
//   anything else                   an attribute: true as "", else the value's text
// Children: nodes are appended, arrays flattened, null, undefined and false left out, and
// anything else becomes a text node of its text.
const BOOLEAN = new Set(["disabled", "checked", "selected", "hidden", "required", "multiple", "readOnly"]);

export function h(tag, props, ...children) {
  const el = document.createElement(tag);
  if (props) {
    for (const k of Object.keys(props)) {
      const v = props[k];
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") el.className = v;
      else if (k === "style") setStyle(el, v);
      else if (k === "on") for (const type of Object.keys(v)) el.addEventListener(type, v[type]);
      else if (k.length > 2 && k.startsWith("on") && typeof v === "function") el.addEventListener(k.slice(2).toLowerCase(), v);
      else if (k === "value") el.value = v;
      else if (BOOLEAN.has(k)) el[k] = !!v;
      else el.setAttribute(k, v === true ? "" : String(v));
    }
  }
  append(el, children);
  return el;
}

function setStyle(el, style) {
  if (typeof style === "string") el.style.cssText = style;
  else for (const name of Object.keys(style)) el.style.setProperty(name, style[name]);
}

// Appends children by the rules of h().
export function append(el, ...children) {
  for (const c of children) {
    if (c === null || c === undefined || c === false) continue;
    if (Array.isArray(c)) append(el, ...c);
    else el.appendChild(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return el;
}

// Replaces an element's children by the rules of h().
export function fill(el, ...children) {
  el.replaceChildren();
  return append(el, ...children);
}
