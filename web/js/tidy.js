// The report as one tidy table: a row per deposit and period, with its
// enclosure, the period's first and last day, and the period's opening
// balance (the balance at the end of the period before, or the deposit's
// opening balance for the first), entries, exits and closing balance.
// Every number is one of the document's own. The choices the report was
// asked with come first, one column each, the same on every row, so that
// rows of several exports can be put together and still say what they are.

import { isoDate } from './format.js';

// The choices of a view's STATE (query.js) that filter the report, as
// [column name, value] pairs; a choice not made is "".
export function filterColumns(state) {
  return [
    ['Asked enclosures', state.depo ? '' : (state.aduana ?? '')],
    ['Asked deposits', state.depo ?? ''],
    ['Port deposits only', !state.depo && state.IP === 'S' ? 'yes' : ''],
    ['Container size (TEU)', state.report === 'C' ? (state.teus ?? '') : ''],
  ];
}

// SHOWN_HASTA(period): the period's last day as shown ("yyyyMMdd");
// FILTERS: [column name, value] pairs put first in every row.
export function tidyRows(report, shownHasta = (period) => period.hasta, filters = []) {
  const measures = report.kind.measures;
  const unit = (m) => (measures.length === 1 ? m.unit : m.label);
  const names = (label) => measures.map((m) => `${label} (${unit(m)})`);
  const fixed = filters.map(([, value]) => value);
  const rows = [
    [
      ...filters.map(([name]) => name),
      'Enclosure code',
      'Enclosure',
      'Deposit code',
      'Deposit',
      'From',
      'To',
      ...names('Opening'),
      ...names('Entries'),
      ...names('Exits'),
      ...names('Balance'),
    ],
  ];
  for (const recinto of report.recintos) {
    for (const deposito of recinto.depositos) {
      let opening = deposito.apertura;
      for (const periodo of deposito.periodos) {
        rows.push([
          ...fixed,
          recinto.codigo,
          recinto.nombre,
          deposito.codigo,
          deposito.nombre,
          isoDate(periodo.desde),
          isoDate(shownHasta(periodo)),
          ...measures.map((m) => opening[m.key]),
          ...measures.map((m) => periodo.ent[m.key]),
          ...measures.map((m) => periodo.sal[m.key]),
          ...measures.map((m) => periodo.tot[m.key]),
        ]);
        opening = periodo.tot;
      }
    }
  }
  return rows;
}

// ROWS (a header row, then rows of values) as JSON: an array of objects
// keyed by the header's names, missing numbers null.
export function rowsJson(rows) {
  const [names, ...values] = rows;
  return JSON.stringify(values.map((row) => Object.fromEntries(names.map((name, i) => [name, row[i] ?? null]))), null, 1);
}
