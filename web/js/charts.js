// The charts of one enclosure, drawn by uPlot: the balance of each deposit
// over the periods (one line per deposit), and the enclosure's entries
// against its exits per period (bars side by side). The x axis counts
// periods (0, 1, ...) and is labelled with their first months, so that the
// charts line up with the tables whatever the period length.

import uPlot from '../vendor/uplot/uPlot.esm.js';
import { formatNumber, periodLabel, periodTick } from './format.js';

// Ten hues, each at least 4.5:1 against the white of the charts, the most
// distinct first: each next one the farthest from those before it as
// people see them with normal sight, protanopia and deuteranopia (CIEDE2000
// of Machado's simulation), so that an enclosure of up to five deposits
// keeps them apart for red-green colour blindness too; beyond five some
// pairs look alike to it, and its legends' order and the tables tell them
// apart. Within an enclosure the deposits take them in the
// enclosure's own order of its deposits (enclosureStyles), so that no two
// of its first ten share a hue; the next ten take them again with a dash,
// and so on. A line's dash is drawn by the canvas, and is a border style in
// the legends' markers and the tables' swatches.
const PALETTE = ['#2f6690', '#8a6a00', '#7a5a45', '#1f7a78', '#c03f6e', '#3b7d2b', '#8e4f86', '#c23b3b', '#c2540a', '#5f6b78'];
const DASHES = [
  { dash: null, border: 'solid' },
  { dash: [8, 4], border: 'dashed' },
  { dash: [2, 3], border: 'dotted' },
];
const ENTRIES_COLOUR = '#2c6fbb';
const EXITS_COLOUR = '#b8520a';

const HEIGHT = 280;
const PERIOD_STEPS = [1, 2, 3, 4, 6, 12, 24, 36, 48, 60, 120, 240, 600, 1200];
const AXIS_FONT = '12px system-ui, sans-serif';

// The style of each deposit of an enclosure, a Map from its code to
// { colour, dash, border }: ORDER is the enclosure's deposits in their
// lasting order (its whole list, as the catalogue names it), CODES those of
// the report; a code not in ORDER comes after them, by code. A deposit
// thus keeps its style from one report to the next.
export function enclosureStyles(order, codes) {
  const known = order.filter((code, i) => order.indexOf(code) === i);
  const others = codes.filter((code) => !known.includes(code)).sort((a, b) => Number(a) - Number(b) || a.localeCompare(b));
  const all = [...known, ...others];
  return new Map(
    codes.map((code) => {
      const n = all.indexOf(code);
      const { dash, border } = DASHES[Math.floor(n / PALETTE.length) % DASHES.length];
      return [code, { colour: PALETTE[n % PALETTE.length], dash, border }];
    }),
  );
}

// The charts on the page: { chart, observer, group } with group "balance" or
// "movements"; and the range of values of every chart planned, drawn or
// not yet, by group.
const live = new Set();
const planned = [];

// What the reader changed in the charts, kept for the view's address and
// given to a chart when it is drawn: the series hidden, as
// "ENCLOSURE-SERIES" (a deposit's code, or "ent" and "sal" for entries and
// exits), and the periods zoomed into per enclosure, ENCLOSURE -> [first,
// last] (period indexes).
const view = { hidden: new Set(), zoom: new Map() };
let viewChanged = () => {};

// Starts the charts of a report from CHOICES { hide: [...], zoom: Map };
// CHANGED(choices) hears of every change the reader then makes.
export function startChartView(choices, changed) {
  view.hidden = new Set(choices.hide ?? []);
  view.zoom = new Map(choices.zoom ?? []);
  viewChanged = changed ?? (() => {});
}

function reportView() {
  viewChanged({ hide: [...view.hidden], zoom: [...view.zoom] });
}
// Whether the charts of one group share the range of all of them.
let sharedScales = false;

// Wide enough for the longest label of the axis.
function axisSize(u, values, axisIdx, cycleNum) {
  const axis = u.axes[axisIdx];
  if (cycleNum > 1) return axis._size;
  let size = axis.ticks.size + axis.gap;
  const longest = (values ?? []).reduce((a, v) => (v.length > a.length ? v : a), '');
  if (longest !== '') {
    u.ctx.font = axis.font[0];
    size += u.ctx.measureText(longest).width / uPlot.pxRatio;
  }
  return Math.ceil(size);
}

function periodAxis(periods) {
  return {
    font: AXIS_FONT,
    incrs: PERIOD_STEPS,
    space: 56,
    grid: { show: false },
    values: (u, splits) => splits.map((i) => (Number.isInteger(i) && periods[i] ? periodTick(periods[i]) : '')),
  };
}

function quantityAxis() {
  return {
    font: AXIS_FONT,
    size: axisSize,
    grid: { stroke: '#e3e6ea', width: 1 },
    values: (u, splits) => splits.map((v) => formatNumber(v)),
  };
}

// Values show while the cursor is over the chart.
function legendValue(u, v) {
  return v == null ? '' : formatNumber(v);
}

function periodSeries(periods) {
  return { label: 'Period', value: (u, i) => (i == null || !periods[i] ? '' : periodLabel(periods[i])) };
}

// SYNC: the key of the charts whose cursors move together (an
// enclosure's).
function baseOptions(periods, width, series, sync) {
  const last = Math.max(periods.length - 1, 0);
  return {
    width,
    height: HEIGHT,
    series: [periodSeries(periods), ...series],
    // The whole range, half a period beyond the first and last; a zoom's
    // own range within it.
    scales: { x: { time: false, range: (u, min, max) => (min == null || max == null || (min <= 0 && max >= last) ? [-0.5, last + 0.5] : [min, max]) } },
    axes: [periodAxis(periods), quantityAxis()],
    legend: { live: true, markers: { dash: (u, i) => u.series[i].border ?? 'solid' } },
    cursor: { focus: { prox: 24 }, sync: { key: sync, setSeries: false } },
    focus: { alpha: 0.35 },
  };
}

// The legend's names are buttons too: Enter or Space hides or shows the
// series, as a click does.
function keyboardLegend(chart) {
  chart.root.querySelectorAll('.u-legend .u-series').forEach((row, i) => {
    if (i === 0) return;
    const label = row.querySelector('th');
    label.tabIndex = 0;
    label.setAttribute('role', 'button');
    const follow = () => label.setAttribute('aria-pressed', String(chart.series[i].show));
    follow();
    label.addEventListener('click', () => queueMicrotask(follow));
    label.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      chart.setSeries(i, { show: !chart.series[i].show });
      follow();
    });
  });
}

// A chart to draw into CONTAINER when draw() is called (once it comes
// into view): its values count for the shared scales at once. SERIES: the
// names of its series in the view's hidden list (see view), ENCLOSURE its
// enclosure's code.
function plan(container, group, options, data, description, enclosure, series) {
  planned.push({ group, range: valueRange(data) });
  let chart = null;
  return {
    draw() {
      chart ??= draw(container, group, options, data, description, enclosure, series);
      return chart;
    },
  };
}

// The reader's hiding, showing and zooming go into the view, and a zoom to
// every chart of the enclosure.
// READY() says whether the chart is made (its first scales are no
// reader's).
function followView(enclosure, series, ready) {
  return {
    setSeries: [
      (u, i, opts) => {
        if (!ready() || i == null || i === 0 || !('show' in (opts ?? {}))) return;
        const name = `${enclosure}-${series[i - 1]}`;
        if (u.series[i].show) view.hidden.delete(name);
        else view.hidden.add(name);
        reportView();
      },
    ],
    setScale: [
      (u, key) => {
        if (!ready() || key !== 'x' || u.scales.x.min == null) return;
        const last = u.data[0].length - 1;
        const whole = u.scales.x.min <= -0.5 + 1e-6 && u.scales.x.max >= last + 0.5 - 1e-6;
        const span = [Math.max(0, Math.ceil(u.scales.x.min)), Math.min(last, Math.floor(u.scales.x.max))];
        const known = zoomOf(enclosure);
        if (whole ? !known : known?.[0] === span[0] && known?.[1] === span[1]) return;
        // The charts of the enclosure show whole periods, the same ones
        // (once this chart has done with its scale).
        setZoom(enclosure, whole ? null : span, { later: true });
      },
    ],
  };
}

// Zooming from the keyboard: the enclosure's zoom buttons (zoomStep) move
// the view's span of periods, and every chart of the enclosure, drawn or
// not yet, shows it; the buttons hear of every change (watchZoom), a drag
// across a chart's too.
const zoomWatchers = new Map();

// WATCH(span) hears of each change of ENCLOSURE's periods shown: [first,
// last], or null for all of them; at once too, of the span shown now.
export function watchZoom(enclosure, watch) {
  if (!zoomWatchers.has(enclosure)) zoomWatchers.set(enclosure, []);
  zoomWatchers.get(enclosure).push(watch);
  watch(zoomOf(enclosure));
}

// ENCLOSURE's periods shown: [first, last], or null for all of them.
function zoomOf(enclosure) {
  return view.zoom.get(enclosure) ?? null;
}

// Makes SPAN (null: all periods) ENCLOSURE's periods shown: every chart of
// the enclosure shows them (at once, or once the event at work is done
// with when LATER), and the watchers and the address hear of it.
function setZoom(enclosure, span, { later = false } = {}) {
  if (span) view.zoom.set(enclosure, span);
  else view.zoom.delete(enclosure);
  const show = () => {
    for (const other of live) {
      if (other.enclosure === enclosure) zoomTo(other.chart, span);
    }
  };
  if (later) setTimeout(show, 0);
  else show();
  for (const watch of zoomWatchers.get(enclosure) ?? []) watch(span);
  reportView();
}

// The fewest periods a zoom shows.
const ZOOM_LEAST = 2;

// The span of periods that ACTION makes of SPAN ([first, last] or null for
// all COUNT periods): "in" shows half as many about the same middle, "out"
// twice as many, "earlier" and "later" move by half the periods shown,
// "all" shows all of them. Answers [first, last], or null for all.
export function zoomedSpan(span, count, action) {
  const [first, last] = span ?? [0, count - 1];
  const shown = last - first + 1;
  const middle = (first + last) / 2;
  let width = shown;
  let start = first;
  if (action === 'in' || action === 'out') {
    width = action === 'in' ? Math.max(Math.min(ZOOM_LEAST, count), Math.ceil(shown / 2)) : shown * 2;
    start = Math.round(middle - (width - 1) / 2);
  } else if (action === 'earlier' || action === 'later') {
    start += (action === 'earlier' ? -1 : 1) * Math.max(1, Math.floor(shown / 2));
  } else {
    return null;
  }
  if (width >= count) return null;
  start = Math.min(Math.max(0, start), count - width);
  return [start, start + width - 1];
}

// Zooms ENCLOSURE's charts, COUNT periods each, by ACTION (zoomedSpan).
export function zoomStep(enclosure, count, action) {
  setZoom(enclosure, zoomedSpan(zoomOf(enclosure), count, action));
}

// Shows the periods SPAN ([first, last]) of CHART, or all of them (null).
function zoomTo(chart, span) {
  const last = chart.data[0].length - 1;
  const [min, max] = span ? [span[0] - 0.5, span[1] + 0.5] : [-0.5, last + 0.5];
  if (chart.scales.x.min !== min || chart.scales.x.max !== max) chart.setScale('x', { min, max });
}

// Draws into CONTAINER and keeps the chart as wide as the container. The
// container's data-y-range and data-x-range say the ranges its axes show.
function draw(container, group, options, data, description, enclosure, series) {
  const o = options(Math.max(container.clientWidth, 240));
  o.series.slice(1).forEach((s, i) => {
    s.show = !view.hidden.has(`${enclosure}-${series[i]}`);
  });
  const zoom = zoomOf(enclosure);
  let made = false;
  const followed = followView(enclosure, series, () => made);
  o.hooks = {
    setScale: [
      (u, key) => {
        if (key === 'y') container.dataset.yRange = `${u.scales.y.min},${u.scales.y.max}`;
        if (key === 'x') container.dataset.xRange = `${u.scales.x.min},${u.scales.x.max}`;
      },
      ...followed.setScale,
    ],
    setSeries: followed.setSeries,
  };
  const chart = new uPlot(o, data, container);
  if (zoom) zoomTo(chart, zoom);
  made = true;
  const plot = chart.root.querySelector('.u-wrap');
  plot.setAttribute('role', 'img');
  plot.setAttribute('aria-label', description);
  let width = container.clientWidth;
  const observer = new ResizeObserver(() => {
    if (container.clientWidth !== width && container.clientWidth > 0) {
      width = container.clientWidth;
      chart.setSize({ width: Math.max(width, 240), height: HEIGHT });
    }
  });
  observer.observe(container);
  keyboardLegend(chart);
  live.add({ chart, observer, group, enclosure });
  if (sharedScales) applyScales();
  return chart;
}

// The smallest and largest value of a chart's DATA, 0 included (the bars
// start there, and a balance's chart reads best from it too).
function valueRange(data) {
  let min = 0;
  let max = 0;
  for (const values of data.slice(1)) {
    for (const v of values) {
      if (v == null) continue;
      if (v < min) min = v;
      if (v > max) max = v;
    }
  }
  return { min, max: max === min ? min + 1 : max };
}

// Gives each chart the range of its group (shared) or its own.
function applyScales() {
  const groups = new Map();
  for (const { group, range } of planned) {
    const known = groups.get(group) ?? { min: 0, max: 0 };
    groups.set(group, { min: Math.min(known.min, range.min), max: Math.max(known.max, range.max) });
  }
  for (const { chart, group } of live) {
    const { min, max } = sharedScales ? groups.get(group) : valueRange(chart.data);
    const pad = (max - min) * 0.05;
    chart.setScale('y', { min: min < 0 ? min - pad : min, max: max + pad });
  }
}

// Puts the charts of each kind on one scale, the range of all of them, so
// that enclosures compare at a glance (ON), or each on its own.
export function shareScales(on) {
  sharedScales = on;
  applyScales();
}

// One line per deposit: its balance at the end of each period; STYLES:
// enclosureStyles of its deposits. Answers the chart's plan (draw()).
export function drawBalances(container, recinto, periods, measure, styles) {
  const series = recinto.depositos.map((deposito) => {
    const style = styles.get(deposito.codigo);
    return {
      label: deposito.nombre,
      stroke: style.colour,
      border: style.border,
      ...(style.dash ? { dash: style.dash } : {}),
      width: 2,
      points: { size: 6, fill: style.colour },
      value: legendValue,
    };
  });
  const data = [periods.map((_, i) => i), ...recinto.depositos.map((d) => d.periodos.map((p) => p.tot[measure.key]))];
  return plan(
    container,
    'balance',
    (width) => baseOptions(periods, width, series, `recinto-${recinto.codigo}`),
    data,
    `Line chart: balance in ${measure.label} of ${recinto.depositos.length} deposits at the end of each of ${periods.length} periods`,
    recinto.codigo,
    recinto.depositos.map((d) => d.codigo),
  );
}

// Bars of the enclosure's entries and exits per period; answers the
// chart's plan (draw()).
export function drawMovements(container, recinto, periods, measure, group = 'movements') {
  const bars = (align) => uPlot.paths.bars({ size: [0.36, 48], align, gap: 1 });
  const series = [
    { label: 'Entries', stroke: ENTRIES_COLOUR, fill: ENTRIES_COLOUR, width: 0, paths: bars(-1), points: { show: false } },
    { label: 'Exits', stroke: EXITS_COLOUR, fill: EXITS_COLOUR, width: 0, paths: bars(1), points: { show: false } },
  ].map((s) => ({ ...s, value: legendValue }));
  const totals = recinto.totales;
  const data = [
    periods.map((_, i) => i),
    totals.map((t) => t.ent[measure.key]),
    totals.map((t) => t.sal[measure.key]),
  ];
  const options = (width) => {
    const o = baseOptions(periods, width, series, `recinto-${recinto.codigo}`);
    o.scales.y = { range: (u, min, max) => uPlot.rangeNum(Math.min(0, min ?? 0), Math.max(max ?? 0, 1), 0.1, true) };
    return o;
  };
  return plan(
    container,
    group,
    options,
    data,
    `Bar chart: the enclosure's entries and exits in ${measure.label} in each of ${periods.length} periods`,
    recinto.codigo,
    ['ent', 'sal'],
  );
}

export function destroyCharts() {
  sharedScales = false;
  for (const { chart, observer } of live) {
    observer.disconnect();
    chart.destroy();
  }
  live.clear();
  planned.length = 0;
  zoomWatchers.clear();
}
