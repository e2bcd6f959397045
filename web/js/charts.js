// The charts of one enclosure, drawn by uPlot: the balance of each deposit
// over the periods (one line per deposit), and the enclosure's entries
// against its exits per period (bars side by side). The x axis counts
// periods (0, 1, ...) and is labelled with their first months, so that the
// charts line up with the tables whatever the period length.

import uPlot from '../vendor/uplot/uPlot.esm.js';
import { formatNumber, periodLabel, periodTick } from './format.js';

// Ten hues, each at least 4.5:1 against the white of the charts; a
// deposit's colour and dash follow from its code, so that it keeps them from
// one report to the next. Codes ten apart share a hue and differ in dash.
const PALETTE = ['#2f6690', '#c2540a', '#c23b3b', '#1f7a78', '#3b7d2b', '#8a6a00', '#8e4f86', '#c03f6e', '#7a5a45', '#5f6b78'];
const DASHES = [null, [8, 4], [2, 3], [8, 3, 2, 3]];
const ENTRIES_COLOUR = '#2c6fbb';
const EXITS_COLOUR = '#b8520a';

const HEIGHT = 280;
const PERIOD_STEPS = [1, 2, 3, 4, 6, 12, 24, 36, 48, 60, 120, 240, 600, 1200];
const AXIS_FONT = '12px system-ui, sans-serif';

// The colour and dash of the deposit CODE (a whole number's text).
export function depositStyle(code) {
  const n = Math.abs(Number.parseInt(code, 10)) || 0;
  return { colour: PALETTE[n % PALETTE.length], dash: DASHES[Math.floor(n / PALETTE.length) % DASHES.length] };
}

// The charts on the page: { chart, observer, group } with group "balance" or
// "movements".
const live = new Set();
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

function baseOptions(periods, width, series) {
  const last = Math.max(periods.length - 1, 0);
  return {
    width,
    height: HEIGHT,
    series: [periodSeries(periods), ...series],
    scales: { x: { time: false, range: () => [-0.5, last + 0.5] } },
    axes: [periodAxis(periods), quantityAxis()],
    legend: { live: true },
    cursor: { focus: { prox: 24 } },
    focus: { alpha: 0.35 },
  };
}

// Draws into CONTAINER and keeps the chart as wide as the container. The
// container's data-y-range says the range its values axis shows.
function draw(container, group, options, data, description) {
  const o = options(Math.max(container.clientWidth, 240));
  o.hooks = {
    setScale: [
      (u, key) => {
        if (key === 'y') container.dataset.yRange = `${u.scales.y.min},${u.scales.y.max}`;
      },
    ],
  };
  const chart = new uPlot(o, data, container);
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
  live.add({ chart, observer, group });
  if (sharedScales) applyScales();
  return chart;
}

// The smallest and largest value CHART draws, 0 included (the bars start
// there, and a balance's chart reads best from it too).
function valueRange(chart) {
  let min = 0;
  let max = 0;
  for (const values of chart.data.slice(1)) {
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
  for (const entry of live) {
    const range = valueRange(entry.chart);
    const group = groups.get(entry.group) ?? { min: 0, max: 0 };
    groups.set(entry.group, { min: Math.min(group.min, range.min), max: Math.max(group.max, range.max) });
  }
  for (const { chart, group } of live) {
    const { min, max } = sharedScales ? groups.get(group) : valueRange(chart);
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

// One line per deposit: its balance at the end of each period.
export function drawBalances(container, recinto, periods, measure) {
  const series = recinto.depositos.map((deposito) => {
    const style = depositStyle(deposito.codigo);
    return {
      label: deposito.nombre,
      stroke: style.colour,
      ...(style.dash ? { dash: style.dash } : {}),
      width: 2,
      points: { size: 6, fill: style.colour },
      value: legendValue,
    };
  });
  const data = [periods.map((_, i) => i), ...recinto.depositos.map((d) => d.periodos.map((p) => p.tot[measure.key]))];
  return draw(
    container,
    'balance',
    (width) => baseOptions(periods, width, series),
    data,
    `Line chart: balance in ${measure.label} of ${recinto.depositos.length} deposits at the end of each of ${periods.length} periods`,
  );
}

// Bars of the enclosure's entries and exits per period.
export function drawMovements(container, recinto, periods, measure) {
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
    const o = baseOptions(periods, width, series);
    o.scales.y = { range: (u, min, max) => uPlot.rangeNum(Math.min(0, min ?? 0), Math.max(max ?? 0, 1), 0.1, true) };
    return o;
  };
  return draw(
    container,
    'movements',
    options,
    data,
    `Bar chart: the enclosure's entries and exits in ${measure.label} in each of ${periods.length} periods`,
  );
}

export function destroyCharts() {
  sharedScales = false;
  for (const { chart, observer } of live) {
    observer.disconnect();
    chart.destroy();
  }
  live.clear();
}
