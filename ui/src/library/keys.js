// The library from the keyboard: "/" goes to the search, the arrow keys walk from the search into
// the list and along it, Enter opens the focused hand, P starts the practice drill (whose own
// keys are in practice-trainer.js), "?" lists the shortcuts.
import { installHelp, typing } from "../common/keyboard.js";
import { keepFocusInSight } from "../common/focus-view.js";

const SHORTCUTS = [
  [["/"], "Search: type a hand (\"As Ks Qh J1 7c\", \"AsKsQhJ17c\")"],
  [["↓", "↑"], "From the search into the list of hands, and along it"],
  [["Enter"], "Open the focused hand"],
  [["P"], "Practice: the least practised hand of this section; in the drill, its placement field"],
  [["Enter"], "Practice: in the placement field, place what is typed (\"top Ah; mid Kd Qh; bot 7c 2s\")"],
  [["Ctrl", "Enter"], "Practice: confirm the placed rows"],
  [["N"], "Practice: the next hand, once graded"],
  [["Esc"], "Close the open dialog"],
  [["?"], "Show these shortcuts"],
];

export function installLibraryKeys() {
  const help = installHelp("Keyboard shortcuts", SHORTCUTS);
  keepFocusInSight();
  document.addEventListener("keydown", (e) => {
    if (help.isOpen() || document.querySelector("[role=dialog]")) return;
    const search = document.getElementById("search");
    const items = () => [...document.querySelectorAll("#list .item")];
    if (e.key === "/" && !typing(e) && !e.ctrlKey && !e.altKey && !e.metaKey && search) {
      e.preventDefault();
      search.focus();
      search.select();
      return;
    }
    if ((e.key === "p" || e.key === "P") && !typing(e) && !e.ctrlKey && !e.altKey && !e.metaKey) {
      // In the drill: to its placement field, as in the trainer.
      const field = document.querySelector('[data-fk="practice-placement"]');
      if (field) {
        e.preventDefault();
        field.focus();
        return;
      }
      const practice = document.getElementById("btnPractice");
      if (practice && !practice.disabled) {
        e.preventDefault();
        practice.click();
      }
      return;
    }
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    const list = items();
    if (!list.length) return;
    if (e.target === search && e.key === "ArrowDown") { e.preventDefault(); list[0].focus(); return; }
    const at = list.indexOf(e.target);
    if (at < 0) return;
    e.preventDefault();
    if (e.key === "ArrowDown") list[Math.min(at + 1, list.length - 1)].focus();
    else if (at === 0 && search) search.focus();
    else list[at - 1].focus();
  });
}
