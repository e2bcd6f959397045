// The report at a glance: every deposit's totals over the whole range
// (opening balance, entries, exits, closing balance), one table across
// the enclosures that sorts by any column, and the port's rows per period.
// Every figure is a sum of the document's own figures.

import { el } from './dom.js';
import { formatNumber } from './format.js';
import { periodsOf } from './report.js';
import { bodyRows, scrollBox } from './rows.js';

// The sum of VALUES, a missing one (null) counting as none.
export function sum(values) {
  return values.reduce((total, v) => (v == null ? total : total + v), 0);
}

// One row per deposit of REPORT: { recinto, codigo, nombre, quantities:
// { apertura, ent, sal, cierre } each per measure key }.
export function depositTotals(report) {
  const measures = report.kind.measures;
  const per = (pick) => Object.fromEntries(measures.map((m) => [m.key, pick(m)]));
  return report.recintos.flatMap((recinto) =>
    recinto.depositos.map((deposito) => ({
      recinto,
      codigo: deposito.codigo,
      nombre: deposito.nombre,
      apertura: per((m) => deposito.apertura[m.key]),
      ent: per((m) => sum(deposito.periodos.map((p) => p.ent[m.key]))),
      sal: per((m) => sum(deposito.periodos.map((p) => p.sal[m.key]))),
      cierre: per((m) => deposito.periodos.at(-1)?.tot[m.key] ?? deposito.apertura[m.key]),
    })),
  );
}

// The port's rows: per period of the report, the entries and exits of every
// enclosure's totals and the balance of every deposit, summed.
// Made once per report: the port's table, its chart and its years share
// them.
const portOf = new WeakMap();
export function portPeriods(report) {
  if (!portOf.has(report)) portOf.set(report, sumPort(report));
  return portOf.get(report);
}

function sumPort(report) {
  const measures = report.kind.measures;
  const first = report.recintos.find((r) => periodsOf(r).length > 0);
  if (!first) return [];
  return periodsOf(first).map((period, i) => {
    const per = (pick) => Object.fromEntries(measures.map((m) => [m.key, sum(pick(m))]));
    return {
      ...period,
      ent: per((m) => report.recintos.map((r) => r.totales[i]?.ent[m.key])),
      sal: per((m) => report.recintos.map((r) => r.totales[i]?.sal[m.key])),
      tot: per((m) => report.recintos.flatMap((r) => r.depositos.map((d) => d.periodos[i]?.tot[m.key]))),
    };
  });
}

// A table in its scrolling box (rows.js) whose header buttons sort its
// body by their column. COLUMNS: { label, numeric, value(row) }; ROWS: the
// rows' data; CELLS(row): the row's cells; FOOT: a <tfoot> kept under the
// sorted rows; LABEL names the box. Answers { box, sortBy(index,
// descending) }; ON_SORT(index, descending) hears of each sorting.
export function sortableTable(className, caption, columns, rows, cells, { label, foot = null, onSort = () => {} } = {}) {
  const table = el('table', { className: `data sortable ${className}` }, el('caption', {}, caption));
  const headers = columns.map((column, index) => {
    const button = el('button', { type: 'button', className: 'sort' }, column.label);
    const th = el('th', { scope: 'col', className: column.numeric ? 'n' : '' }, button);
    button.addEventListener('click', () => {
      sortBy(index, order.index === index ? !order.descending : column.numeric);
      onSort(order.index, order.descending);
    });
    return th;
  });
  table.append(el('thead', {}, el('tr', {}, headers)));
  if (foot) table.append(foot);
  const box = scrollBox(table, { label });
  let order = { index: -1, descending: false };
  let sorted = rows;
  const body = bodyRows(table, box, rows.length, (i) => el('tr', {}, cells(sorted[i])), columns.length);
  function sortBy(index, descending) {
    const column = columns[index];
    if (!column) return;
    order = { index, descending };
    const sign = descending ? -1 : 1;
    const compare = column.numeric
      ? (a, b) => (column.value(a) ?? -Infinity) - (column.value(b) ?? -Infinity)
      : (a, b) => String(column.value(a)).localeCompare(String(column.value(b)), undefined, { numeric: true });
    sorted = [...rows].sort((a, b) => sign * compare(a, b));
    body.redraw();
    headers.forEach((th, i) => {
      if (i === index) th.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
      else th.removeAttribute('aria-sort');
    });
  }
  return { box, sortBy };
}

// Cells of quantities, one per measure.
export function quantityCells(values, measures, className = 'n') {
  return measures.map((m) => el('td', { className }, formatNumber(values?.[m.key])));
}

// The calendar year of each period of the report, or null when a period
// runs across the end of a year (its figures then belong to no one year).
// SHOWN_HASTA(period): the period's last day as shown.
export function periodYears(report, shownHasta = (period) => period.hasta) {
  const first = report.recintos.find((r) => periodsOf(r).length > 0);
  if (!first) return null;
  const years = periodsOf(first).map((p) => (p.desde.slice(0, 4) === shownHasta(p).slice(0, 4) ? p.desde.slice(0, 4) : null));
  return years.includes(null) ? null : years;
}

// The periods of each year of YEARS (periodYears, in order): [{ year,
// from, to }], the periods from..to-1.
function yearSpans(years) {
  const spans = [];
  years.forEach((year, i) => {
    if (spans.at(-1)?.year === year) spans.at(-1).to = i + 1;
    else spans.push({ year, from: i, to: i + 1 });
  });
  return spans;
}

// The port per calendar year (YEARS: periodYears): entries and exits
// summed over the year's periods, the balance at the end of its last.
export function portYears(report, years) {
  const port = portPeriods(report);
  const measures = report.kind.measures;
  return yearSpans(years).map(({ year, from, to }) => {
    const periods = port.slice(from, to);
    const per = (pick) => Object.fromEntries(measures.map((m) => [m.key, pick(m)]));
    return {
      year,
      ent: per((m) => sum(periods.map((p) => p.ent[m.key]))),
      sal: per((m) => sum(periods.map((p) => p.sal[m.key]))),
      tot: per((m) => periods.at(-1).tot[m.key]),
    };
  });
}

// One row per deposit: FIELD ("ent", "sal": summed over each year; "tot":
// the balance at the end of each year) of the measure KEY, a value per
// year of YEARS (periodYears). Answers { years, rows: [{ recinto,
// deposito, values }] }.
export function depositYears(report, years, field, key) {
  const spans = yearSpans(years);
  const rows = report.recintos.flatMap((recinto) =>
    recinto.depositos.map((deposito) => ({
      recinto,
      deposito,
      values: spans.map(({ from, to }) => {
        const periods = deposito.periodos.slice(from, to);
        return field === 'tot' ? (periods.at(-1)?.tot[key] ?? null) : sum(periods.map((p) => p[field][key]));
      }),
    })),
  );
  return { years: spans.map((s) => s.year), rows };
}

// One row per enclosure: its entries and exits over the range (its
// totals, summed) and the balance of its deposits listed at the end.
export function enclosureTotals(report) {
  const measures = report.kind.measures;
  const per = (pick) => Object.fromEntries(measures.map((m) => [m.key, pick(m)]));
  return report.recintos.map((recinto) => ({
    recinto,
    ent: per((m) => sum(recinto.totales.map((t) => t.ent[m.key]))),
    sal: per((m) => sum(recinto.totales.map((t) => t.sal[m.key]))),
    tot: per((m) => sum(recinto.depositos.map((d) => d.periodos.at(-1)?.tot[m.key] ?? d.apertura[m.key]))),
  }));
}

// The enclosures period by period: per period of the report, one value per
// enclosure of FIELD ("ent", "sal": its totals; "net": entries less
// exits; "tot": the balance of its deposits listed, summed) in the measure
// KEY. Answers [{ period, values }].
export function enclosurePeriods(report, field, key) {
  const first = report.recintos.find((r) => periodsOf(r).length > 0);
  if (!first) return [];
  const valueOf = (recinto, i) => {
    const total = recinto.totales[i];
    if (field === 'tot') return recinto.depositos.length > 0 ? sum(recinto.depositos.map((d) => d.periodos[i]?.tot[key])) : null;
    if (!total) return null;
    if (field === 'net') return total.ent[key] == null || total.sal[key] == null ? null : total.ent[key] - total.sal[key];
    return total[field][key];
  };
  return periodsOf(first).map((period, i) => ({ period, values: report.recintos.map((recinto) => valueOf(recinto, i)) }));
}
