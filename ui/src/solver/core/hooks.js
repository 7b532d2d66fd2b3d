// Where the tabs plug into the frame, the worker objects and the solve queue. Each tab's module
// registers its own entries when it loads; a module reaches another tab only through these, so
// no tab imports the frame or another tab's view.

// Reset hooks for the records other tabs own: each runs when the format or the table size
// changes (in registration order, after the Board Setup is reset).
export const RESET_HOOKS = { mode: [], players: [] };
// What other tabs put into the frame: the street label while their view is open, drawer
// sections, and what lies over the screen (the Board Setup's card picker), after the drawer.
export const FRAME_HOOKS = { streetLabel: [], drawerSections: [], overlays: [] };
// Each tab's view, by tab key.
export const TAB_VIEWS = {};
// Runs after every render, once the new tree is in place.
export const AFTER_RENDER = [];
// Reply handlers, by reply type: the solve queue's ("init", "progress") and the other tabs'
// ("stats", "variance", "flvalue", "flgrade").
export const REPLY_HANDLERS = {};
// Commands a worker understands, by `cmd`; the other tabs add theirs.
export const WORKER_CMDS = {};
// Progress handlers of the other panels, by panel name.
export const PROGRESS_HANDLERS = {};
// Other running work (statistics, variance, value estimate, grade) answers through these.
export const WORK_RUNNING = [];
// Records of other tabs that follow the Board Setup's opponents (the value tab's sizes).
export const CLEAR_HOOKS = [];
export const OPPONENT_FL_HOOKS = [];

export const metrics = { renders: 0, events: 0, longestRender: 0 };
