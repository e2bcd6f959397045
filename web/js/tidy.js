// The report as one tidy table: a row per deposit and period, with its
// enclosure, the period's first and last day, and the period's opening
// balance (the balance at the end of the period before, or the deposit's
// opening balance for the first), entries, exits and closing balance.
// Every number is one of the document's own.

import { isoDate } from './format.js';

// SHOWN_HASTA(period): the period's last day as shown ("yyyyMMdd").
export function tidyRows(report, shownHasta = (period) => period.hasta) {
  const measures = report.kind.measures;
  const unit = (m) => (measures.length === 1 ? m.unit : m.label);
  const names = (label) => measures.map((m) => `${label} (${unit(m)})`);
  const rows = [
    ['Enclosure code', 'Enclosure', 'Deposit code', 'Deposit', 'From', 'To', ...names('Opening'), ...names('Entries'), ...names('Exits'), ...names('Balance')],
  ];
  for (const recinto of report.recintos) {
    for (const deposito of recinto.depositos) {
      let opening = deposito.apertura;
      for (const periodo of deposito.periodos) {
        rows.push([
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
