// Work on the page's main thread in short slices: each step runs in turn,
// and the thread goes back to the browser (input, painting) whenever a
// slice has run for SLICE_MS, so that no task blocks the page for long.

const SLICE_MS = 30;

export class Schedule {
  constructor() {
    this.steps = [];
    this.stopped = false;
    this.timer = null;
    this.finished = new Promise((resolve) => {
      this.resolve = resolve;
    });
  }

  // Adds STEP (a function) after those already added.
  add(step) {
    this.steps.push(step);
    this.wake();
  }

  // Adds STEPS to run next, before those already waiting: a step that
  // splits its work this way finishes it before the steps after it start.
  addNext(...steps) {
    this.steps.unshift(...steps);
    this.wake();
  }

  // Asks for a slice, unless one is asked for or running, or the schedule
  // stopped.
  wake() {
    if (this.timer == null && !this.stopped) this.timer = setTimeout(() => this.run(), 0);
  }

  // Drops the steps not yet run; `finished` then resolves to false.
  stop() {
    if (this.stopped) return;
    this.stopped = true;
    clearTimeout(this.timer);
    this.steps = [];
    this.resolve(false);
  }

  run() {
    const start = performance.now();
    // Steps added while a slice runs wait for it: it is running.
    this.timer = -1;
    while (this.steps.length > 0 && !this.stopped) {
      this.steps.shift()();
      if (performance.now() - start > SLICE_MS) break;
    }
    this.timer = null;
    if (this.stopped) return;
    if (this.steps.length > 0) this.wake();
    else this.resolve(true);
  }
}

// Drawing at the pace of the screen. DRAW runs in an animation frame, with
// the others asked for that frame, in the order asked (FIRST: before them)
// until they have taken FRAME_MS; those left wait for the next frame. A
// draw asked for again before its frame runs once.
const FRAME_MS = 8;
let waiting = new Set();
let frameAsked = false;

export function drawInFrame(draw, { first = false } = {}) {
  if (first) waiting = new Set([draw, ...waiting]);
  else waiting.add(draw);
  askFrame();
}

function askFrame() {
  if (frameAsked) return;
  frameAsked = true;
  requestAnimationFrame(runFrame);
}

function runFrame() {
  frameAsked = false;
  const start = performance.now();
  // A draw that asks for itself again waits for the next frame.
  for (const draw of [...waiting]) {
    waiting.delete(draw);
    draw();
    if (performance.now() - start > FRAME_MS) break;
  }
  if (waiting.size > 0) askFrame();
}

// Work too large for a frame's share (a chart's first drawing): TASK runs
// in a task of its own once the page has not scrolled for REST_MS, one
// such task a frame, in the order asked. While the reader scrolls, the
// frames are the tables'.
const REST_MS = 150;
const heavy = [];
let lastScroll = -Infinity;
// Every scroll of the page or of a box in it (scroll events do not bubble,
// but are captured). Heard from the start: the scroll that brings the first
// chart into view comes before it is asked for. (Not in a worker or Node.)
if (typeof addEventListener === 'function') {
  addEventListener('scroll', () => {
    lastScroll = performance.now();
  }, { capture: true, passive: true });
}

export function whenRested(task) {
  heavy.push(task);
  if (heavy.length === 1) requestAnimationFrame(runHeavy);
}

function runHeavy() {
  setTimeout(() => {
    const quiet = performance.now() - lastScroll;
    if (quiet < REST_MS) {
      setTimeout(() => requestAnimationFrame(runHeavy), REST_MS - quiet);
      return;
    }
    heavy.shift()();
    if (heavy.length > 0) requestAnimationFrame(runHeavy);
  }, 0);
}
