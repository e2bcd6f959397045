// Tables in a scrolling box, their long bodies drawn a window at a time: a
// body of more than WINDOW_FROM rows holds only the rows in view of its box
// (and OVERSCAN either side), redrawn as the box scrolls (in the frame's
// share that the page's tables take turns in, schedule.js), with a spacer
// row above and below in place of the others. A report of a thousand periods
// then costs the page a few hundred cells per table, however long it is,
// and nothing at all until its box comes near the screen.
//
// Rows of one windowed body share one height: the tallest of those drawn
// (a period's label may wrap on a narrow screen). Assistive technology
// reads the rows' places from aria-rowcount and aria-rowindex.

import { el } from './dom.js';
import { drawInFrame } from './schedule.js';

export const WINDOW_FROM = 150;
const OVERSCAN = 12;

// TABLE in its scrolling box, named by LABEL (a text) or by the element
// whose id is LABELLED_BY.
export function scrollBox(table, { label, labelledBy } = {}) {
  const attrs = { role: 'region', ...(labelledBy ? { 'aria-labelledby': labelledBy } : { 'aria-label': label }) };
  return el('div', { className: 'table-scroll', tabIndex: 0, attrs }, table);
}

// Appends to TABLE (already in BOX, its scrolling box) a body of COUNT rows,
// ROW(i) making the i-th (a <tr>), of COLUMNS cells across. Answers
// { redraw() }, which draws the rows anew (after ROW's data changed, as in
// a new sort order).
export function bodyRows(table, box, count, row, columns) {
  const body = el('tbody');
  table.tFoot ? table.insertBefore(body, table.tFoot) : table.append(body);
  if (count <= WINDOW_FROM) {
    const redraw = () => body.replaceChildren(...Array.from({ length: count }, (_, i) => row(i)));
    redraw();
    return { redraw };
  }
  const headRows = table.tHead?.rows.length ?? 0;
  table.setAttribute('aria-rowcount', String(headRows + count + (table.tFoot?.rows.length ?? 0)));
  const spacer = () => el('tr', { className: 'spacer', attrs: { 'aria-hidden': 'true' } }, el('td', { colSpan: columns }));
  const above = spacer();
  const below = spacer();
  body.append(above, below);
  let rowHeight = 0;
  let drawn = { from: -1, to: -1 };
  let near = false;
  let asked = false;

  function draw() {
    asked = false;
    if (!near || !box.isConnected) return;
    const frame = box.getBoundingClientRect();
    if (frame.height === 0) return;
    if (rowHeight === 0) {
      const first = row(0);
      body.replaceChildren(above, first, below);
      rowHeight = Math.max(first.getBoundingClientRect().height, 1);
    }
    const start = above.getBoundingClientRect().top - frame.top;
    const from = Math.max(0, Math.floor(-start / rowHeight) - OVERSCAN);
    const to = Math.min(count, Math.ceil((frame.height - start) / rowHeight) + OVERSCAN);
    if (from === drawn.from && to === drawn.to) return;
    drawn = { from, to };
    const rows = [];
    for (let i = from; i < to; i += 1) {
      const tr = row(i);
      tr.setAttribute('aria-rowindex', String(headRows + i + 1));
      tr.style.height = `${rowHeight}px`;
      rows.push(tr);
    }
    above.style.height = `${from * rowHeight}px`;
    below.style.height = `${(count - to) * rowHeight}px`;
    body.replaceChildren(above, ...rows, below);
    const tallest = Math.max(...rows.map((tr) => tr.getBoundingClientRect().height));
    if (tallest > rowHeight + 0.5) {
      rowHeight = tallest;
      drawn = { from: -1, to: -1 };
      ask();
    }
  }

  // The body its reader scrolls is drawn first in its frame.
  function ask(event) {
    if (asked && !event) return;
    asked = true;
    drawInFrame(draw, { first: Boolean(event) });
  }

  box.addEventListener('scroll', ask, { passive: true });
  new IntersectionObserver(
    (entries) => {
      near = entries.at(-1).isIntersecting;
      if (near) ask();
    },
    { rootMargin: '50% 0px' },
  ).observe(box);
  new ResizeObserver(() => {
    rowHeight = 0;
    drawn = { from: -1, to: -1 };
    ask();
  }).observe(box);
  return {
    redraw() {
      drawn = { from: -1, to: -1 };
      ask();
    },
  };
}
