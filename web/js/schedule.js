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
    if (this.timer == null && !this.stopped) this.timer = setTimeout(() => this.run(), 0);
  }

  // Adds STEPS to run next, before those already waiting: a step that
  // splits its work this way finishes it before the steps after it start.
  addNext(...steps) {
    this.steps.unshift(...steps);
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
    if (this.steps.length > 0) this.timer = setTimeout(() => this.run(), 0);
    else this.resolve(true);
  }
}
