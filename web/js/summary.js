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
export function portPeriods(report) {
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
