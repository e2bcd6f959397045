// The report as tables, charts and downloads. A report is built in short
// steps (schedule.js): its head and the port's summary first, then each
// enclosure in turn, so that a large report shows its first enclosure at
// once and the page answers input while the rest is built.

import { csvBlob } from './csv.js';
import { depositStyle, destroyCharts, drawBalances, drawMovements, shareScales } from './charts.js';
import { el } from './dom.js';
import { formatNumber, isoDate } from './format.js';
import { periodFacts, periodMark, shownPeriodLabel } from './periods.js';
import { codeList } from './query.js';
import { periodsOf } from './report.js';
import { Schedule } from './schedule.js';
import { depositTotals, portPeriods, quantityCells, sortableTable, sum } from './summary.js';
import { tidyRows } from './tidy.js';

const blobUrls = [];
// The port's rows per period, and the balances side by side, show at once
// up to this many periods; more wait for the reader to open them, and cost
// nothing until then.
const OPEN_PORT_PERIODS = 120;

function downloadLink(blob, filename, text, label) {
  const url = URL.createObjectURL(blob);
  blobUrls.push(url);
  return el('a', { className: 'button secondary', href: url, download: filename, attrs: { 'aria-label': label } }, text);
}

// A button that saves the CSV of ROWS() as FILENAME: the text is made when
// it is pressed, so that a large report costs nothing for it before.
function csvButton(rows, filename, text, label) {
  const button = el('button', { type: 'button', className: 'button secondary', attrs: { 'aria-label': label } }, text);
  button.addEventListener('click', () => {
    const url = URL.createObjectURL(csvBlob(rows()));
    blobUrls.push(url);
    const link = el('a', { href: url, download: filename, hidden: true });
    button.after(link);
    link.click();
    link.remove();
  });
  return button;
}

export function clearReport(container) {
  destroyCharts();
  for (const url of blobUrls.splice(0)) URL.revokeObjectURL(url);
  container.replaceChildren();
}

function recintoTitle(recinto) {
  return recinto.nombre.trim() === '' ? `Enclosure ${recinto.codigo}` : recinto.nombre;
}

// The range asked for, how it was cut, and where the data ends.
function rangeText(report, context) {
  const { state } = context;
  const months = state.meses === '1' ? 'one month' : `${state.meses} months`;
  const asked = `${isoDate(state.desde || '20180101')} to ${isoDate(state.hasta)}`;
  const periods = report.recintos.length > 0 ? periodsOf(report.recintos[0]) : [];
  if (periods.length === 0) return `${asked}, periods of ${months}`;
  const count = periods.length === 1 ? '1 period' : `${periods.length} periods`;
  return `${asked}, ${count} of ${months}`;
}

// What the reader must know to read the figures right.
function readingNotes(report, context) {
  const periods = report.recintos.length > 0 ? periodsOf(report.recintos[0]) : [];
  const facts = periods.map((p) => periodFacts(p, context));
  const notes = [];
  if (facts.some((f) => f.cutShort)) {
    const last = periods.at(-1);
    notes.push(
      `The last period is cut short: the service's period runs to ${isoDate(last.hasta)}, but holds movements up to ${isoDate(context.hasta)} only, the last day asked for.`,
    );
  }
  const after = facts.filter((f) => f.afterData).length;
  if (after > 0) {
    notes.push(`The data ends on ${isoDate(context.ultimo)}: ${after === 1 ? 'the period marked' : `the ${after} periods marked`} "after the last movement" can hold none.`);
  }
  notes.push(
    'Balances cover only the deposits listed: those with movements in the range. A deposit that holds stock but had no movement in the range is not in the report.',
  );
  // Weights are rounded; boxes and TEU are counted whole.
  if (report.kind.code === 'T') {
    notes.push(
      'The service rounds every weight to a whole tonne per period, so opening balance plus entries less exits can differ from the balance shown by 1, and totals over the range can differ with the period length.',
    );
  }
  return el('ul', { className: 'notes' }, notes.map((n) => el('li', {}, n)));
}

function choicesText(state) {
  const parts = [];
  const depo = codeList(state.depo);
  const aduana = codeList(state.aduana);
  if (depo.length > 0) parts.push(`deposits ${depo.join(', ')}`);
  else {
    parts.push(aduana.length > 0 ? `enclosures ${aduana.join(', ')}` : 'all enclosures');
    if (state.IP === 'S') parts.push('port deposits only');
  }
  if (state.report === 'C' && state.teus) parts.push(`${state.teus}-TEU containers only`);
  return parts.join(' · ');
}

function fileBase(state) {
  const kind = state.report === 'C' ? 'containers' : 'tonnage';
  return [kind, state.desde, state.hasta, state.meses ? `${state.meses}m` : ''].filter(Boolean).join('-');
}

// Header rows: one row when the report has one measure, else the column
// groups over their measures.
function tableHead(groups, measures, unit) {
  const head = el('thead');
  if (measures.length === 1) {
    head.append(
      el('tr', {}, el('th', { scope: 'col' }, 'Period'), groups.map((g) => el('th', { scope: 'col', className: 'n' }, `${g} (${unit})`))),
    );
    return head;
  }
  head.append(
    el(
      'tr',
      {},
      el('th', { scope: 'col', rowSpan: 2 }, 'Period'),
      groups.map((g) => el('th', { scope: 'colgroup', colSpan: measures.length, className: 'group' }, g)),
    ),
    el('tr', {}, groups.map(() => measures.map((m) => el('th', { scope: 'col', className: 'n' }, m.label)))),
  );
  return head;
}

// The CSV's names of the quantity columns.
function columnNames(groups, measures) {
  return groups.flatMap((g) => measures.map((m) => (measures.length === 1 ? `${g} (${m.unit})` : `${g} (${m.label})`)));
}

function colgroups(groups, measures) {
  return [el('col', {}), ...groups.map(() => el('colgroup', { span: measures.length }))];
}

// A table (or a list of tables) under its heading, with its download, in a
// box that scrolls; CAPTION names the box.
function tableBlock(id, title, caption, content, csv) {
  const captionId = `${id}-caption`;
  if (content.localName === 'table') content.prepend(el('caption', { id: captionId }, caption));
  else content.prepend(el('p', { className: 'caption', id: captionId }, caption));
  return el(
    'div',
    { className: 'table-block' },
    el('div', { className: 'table-head' }, el('h3', {}, title), csv),
    el('div', { className: 'table-scroll', tabIndex: 0, attrs: { role: 'region', 'aria-labelledby': captionId } }, content),
  );
}

// A period's row header: the period as shown, and its mark.
function periodHeader(period, context) {
  const mark = periodMark(period, context);
  const th = el('th', { scope: 'row' }, shownPeriodLabel(period, context));
  if (mark) {
    th.classList.add('marked');
    th.append(el('span', { className: 'mark' }, ` (${mark})`));
  }
  return th;
}

// A deposit's rows, to be appended to TABLE as one body.
function depositBody(deposito, kind, context, columns) {
  const measures = kind.measures;
  const groups = ['Entries', 'Exits', 'Balance'];
  const style = depositStyle(deposito.codigo);
  const swatch = el('span', { className: 'swatch', attrs: { 'aria-hidden': 'true' } });
  swatch.style.backgroundColor = style.colour;
  const body = el(
    'tbody',
    { dataset: { deposito: deposito.codigo } },
    el('tr', { className: 'deposit-head' }, el('th', { scope: 'rowgroup', colSpan: columns }, swatch, deposito.nombre)),
    el(
      'tr',
      { className: 'opening' },
      el('th', { scope: 'row' }, 'Opening balance'),
      groups.slice(0, 2).flatMap(() => measures.map(() => el('td', {}))),
      quantityCells(deposito.apertura, measures),
    ),
  );
  for (const periodo of deposito.periodos) {
    body.append(
      el(
        'tr',
        {},
        periodHeader(periodo, context),
        quantityCells(periodo.ent, measures),
        quantityCells(periodo.sal, measures),
        quantityCells(periodo.tot, measures, 'n balance'),
      ),
    );
  }
  return body;
}

function depositsTable(recinto, kind, context, id, schedule) {
  const { state } = context;
  const measures = kind.measures;
  const groups = ['Entries', 'Exits', 'Balance'];
  const columns = 1 + groups.length * measures.length;
  // A table per deposit, each laid out only when it comes near the screen
  // (viewer.css): a long report's rows cost nothing until they are looked at.
  const tables = el('div', { className: 'deposit-tables' });
  schedule.addNext(
    ...recinto.depositos.map((deposito) => () => {
      const table = el('table', { className: 'data deposits' }, colgroups(groups, measures), tableHead(groups, measures, measures[0].unit));
      table.append(depositBody(deposito, kind, context, columns));
      const box = el('div', { className: 'deposit-table' }, table);
      box.style.containIntrinsicSize = `auto ${(deposito.periodos.length + 4) * 2.1}rem`;
      tables.append(box);
    }),
  );
  const csv = csvButton(
    () => tidyRows({ kind, recintos: [recinto] }, (period) => periodFacts(period, context).hasta),
    `${fileBase(state)}-enclosure-${recinto.codigo}-deposits.csv`,
    'CSV',
    `Download the deposits of ${recintoTitle(recinto)} as CSV`,
  );
  const unit = measures.map((m) => m.label).join(' and ');
  return tableBlock(id, 'Deposits by period', `Entries, exits and balance of each deposit of ${recintoTitle(recinto)} by period, in ${unit}`, tables, csv);
}

// The deposits side by side: a row per period, a column per deposit, each
// cell its balance at the end of the period in MEASURE (the charts'
// measure). Folded when the report has many periods.
function wideTable(recinto, measure, context, id) {
  const periods = periodsOf(recinto);
  const table = el(
    'table',
    { className: 'data wide' },
    el(
      'thead',
      {},
      el(
        'tr',
        {},
        el('th', { scope: 'col' }, 'Period'),
        recinto.depositos.map((d) => el('th', { scope: 'col', className: 'n' }, d.nombre)),
      ),
    ),
    el(
      'tbody',
      {},
      periods.map((period, i) =>
        el('tr', {}, periodHeader(period, context), recinto.depositos.map((d) => el('td', { className: 'n' }, formatNumber(d.periodos[i]?.tot[measure.key])))),
      ),
    ),
  );
  const captionId = `${id}-caption`;
  table.prepend(el('caption', { id: captionId }, `Balance of each deposit of ${recintoTitle(recinto)} at the end of each period, in ${measure.label}`));
  return el(
    'details',
    { className: 'table-block wide-block', open: periods.length <= OPEN_PORT_PERIODS },
    el('summary', {}, el('h3', {}, 'Balances side by side')),
    el('div', { className: 'table-scroll', tabIndex: 0, attrs: { role: 'region', 'aria-labelledby': captionId } }, table),
  );
}

function totalsTable(recinto, kind, context, id) {
  const { state } = context;
  const measures = kind.measures;
  const groups = ['Entries', 'Exits', 'Net'];
  const net = (t) => Object.fromEntries(measures.map((m) => [m.key, t.ent[m.key] == null || t.sal[m.key] == null ? null : t.ent[m.key] - t.sal[m.key]]));
  const table = el('table', { className: 'data totals' }, colgroups(groups, measures), tableHead(groups, measures, measures[0].unit));
  const body = el('tbody');
  const rows = [['From', 'To', ...columnNames(groups, measures)]];
  for (const total of recinto.totales) {
    const n = net(total);
    body.append(
      el(
        'tr',
        {},
        periodHeader(total, context),
        quantityCells(total.ent, measures),
        quantityCells(total.sal, measures),
        quantityCells(n, measures, 'n net'),
      ),
    );
    rows.push([isoDate(total.desde), isoDate(periodFacts(total, context).hasta), ...measures.map((m) => total.ent[m.key]), ...measures.map((m) => total.sal[m.key]), ...measures.map((m) => n[m.key])]);
  }
  const whole = (pick) => Object.fromEntries(measures.map((m) => [m.key, sum(recinto.totales.map((t) => pick(t)[m.key]))]));
  const allEnt = whole((t) => t.ent);
  const allSal = whole((t) => t.sal);
  const allNet = whole(net);
  const foot = el(
    'tfoot',
    {},
    el('tr', {}, el('th', { scope: 'row' }, 'All periods'), quantityCells(allEnt, measures), quantityCells(allSal, measures), quantityCells(allNet, measures, 'n net')),
  );
  rows.push(['All periods', '', ...measures.map((m) => allEnt[m.key]), ...measures.map((m) => allSal[m.key]), ...measures.map((m) => allNet[m.key])]);
  table.append(body, foot);
  const csv = csvButton(
    () => rows,
    `${fileBase(state)}-enclosure-${recinto.codigo}-totals.csv`,
    'CSV',
    `Download the totals of ${recintoTitle(recinto)} as CSV`,
  );
  const unit = measures.map((m) => m.label).join(' and ');
  return tableBlock(id, 'Enclosure totals', `Entries and exits of ${recintoTitle(recinto)} by period, in ${unit}; net is entries less exits`, table, csv);
}

function figures(recinto, kind) {
  const measures = kind.measures;
  // Containers: TEU first.
  const order = measures.length > 1 ? [...measures].reverse() : measures;
  const ordered = (pick) => order.map((m) => `${formatNumber(pick(m))} ${m.unit}`);
  const item = (label, values, className) =>
    el('div', { className: `figure ${className}` }, el('dt', {}, label), el('dd', {}, values.map((v, i) => el('span', { className: i === 0 ? 'main' : 'more' }, v))));
  const closing = (m) => sum(recinto.depositos.map((d) => d.periodos.at(-1)?.tot[m.key]));
  return el(
    'dl',
    { className: 'figures' },
    item('Entries', ordered((m) => sum(recinto.totales.map((t) => t.ent[m.key]))), 'entries'),
    item('Exits', ordered((m) => sum(recinto.totales.map((t) => t.sal[m.key]))), 'exits'),
    item('Balance at the end, deposits listed', ordered(closing), 'balance'),
    item('Deposits listed', [String(recinto.depositos.length)], 'count'),
  );
}

// The measure the charts show: tonnes, or TEU for containers.
function chartMeasure(kind) {
  return kind.measures.at(-1);
}

// A chart's figure; its button saves what the chart draws as FILENAME, a
// PNG image.
function chartFigure(name, title, note, filename, label) {
  const area = el('div', { className: 'chart-area' });
  const png = el('button', { type: 'button', className: 'button secondary png', attrs: { 'aria-label': label } }, 'PNG');
  png.addEventListener('click', () => {
    area.querySelector('canvas')?.toBlob((blob) => {
      if (!blob) return;
      const url = URL.createObjectURL(blob);
      blobUrls.push(url);
      const link = el('a', { href: url, download: filename, hidden: true });
      png.after(link);
      link.click();
      link.remove();
    }, 'image/png');
  });
  const figure = el(
    'figure',
    { className: 'chart', dataset: { chart: name } },
    el('figcaption', {}, el('span', {}, title, note ? el('span', { className: 'note' }, note) : null), png),
    area,
  );
  return { figure, area };
}

function enclosureSection(recinto, kind, context, schedule) {
  const id = `recinto-${recinto.codigo}`;
  const section = el(
    'section',
    { className: 'enclosure', id, attrs: { 'aria-labelledby': `${id}-title` } },
    el('h2', { id: `${id}-title` }, el('span', { className: 'code' }, recinto.codigo), ' ', recintoTitle(recinto)),
  );
  if (recinto.depositos.length === 0) {
    section.append(
      el('p', { className: 'empty' }, 'No deposit of this enclosure has movements in this range; deposits without movements are not in the report, whatever they hold.'),
    );
    return section;
  }
  const measure = chartMeasure(kind);
  const periods = periodsOf(recinto);
  const file = (name) => `${fileBase(context.state)}-enclosure-${recinto.codigo}-${name}.png`;
  const balance = chartFigure(
    'balance',
    `Balance per deposit (${measure.unit})`,
    'at the end of each period',
    file('balances'),
    `Download the balance chart of ${recintoTitle(recinto)} as PNG`,
  );
  const movements = chartFigure(
    'movements',
    `Entries and exits (${measure.unit})`,
    'per period',
    file('movements'),
    `Download the entries and exits chart of ${recintoTitle(recinto)} as PNG`,
  );
  section.append(
    figures(recinto, kind),
    el('div', { className: 'charts' }, balance.figure, movements.figure),
    el('p', { className: 'hint chart-hint' }, 'Click a name in a legend to hide or show its line; drag across a chart to zoom in, double-click to zoom out.'),
  );
  // The tables first, then the charts (a chart reads its width, which lays
  // out what is on screen: a table off screen costs nothing then).
  schedule.addNext(
    () => section.append(depositsTable(recinto, kind, context, `${id}-deposits`, schedule)),
    () => section.append(wideTable(recinto, measure, context, `${id}-wide`)),
    () => section.append(totalsTable(recinto, kind, context, `${id}-totals`)),
    () => drawBalances(balance.area, recinto, periods, measure),
    () => drawMovements(movements.area, recinto, periods, measure),
  );
  return section;
}

// The whole port: every deposit's totals over the range, sortable across
// the enclosures, and the port's rows per period.
function summarySection(report, context) {
  const measures = report.kind.measures;
  const unit = (m) => (measures.length === 1 ? m.unit : m.label);
  const deposits = depositTotals(report);
  const quantityColumns = [
    ['apertura', 'Opening'],
    ['ent', 'Entries'],
    ['sal', 'Exits'],
    ['cierre', 'Closing'],
  ].flatMap(([field, label]) => measures.map((m) => ({ label: `${label} (${unit(m)})`, numeric: true, value: (row) => row[field][m.key] })));
  const ranking = sortableTable(
    'ranking',
    'Every deposit over the whole range, across the enclosures: opening balance, entries, exits and closing balance. Press a column\'s name to sort by it.',
    [
      { label: 'Deposit', numeric: false, value: (row) => row.nombre },
      { label: 'Enclosure', numeric: false, value: (row) => recintoTitle(row.recinto) },
      ...quantityColumns,
    ],
    deposits,
    (row) => [
      el('th', { scope: 'row' }, row.nombre),
      el('td', {}, recintoTitle(row.recinto)),
      ['apertura', 'ent', 'sal', 'cierre'].flatMap((field) => quantityCells(row[field], measures)),
    ],
  );
  const port = portPeriods(report);
  const net = (p) => Object.fromEntries(measures.map((m) => [m.key, p.ent[m.key] - p.sal[m.key]]));
  const periodsTable = el(
    'table',
    { className: 'data port' },
    el('caption', {}, 'The port by period: entries and exits of every enclosure, net, and the balance of every deposit listed, summed'),
    el(
      'thead',
      {},
      el(
        'tr',
        {},
        el('th', { scope: 'col' }, 'Period'),
        ['Entries', 'Exits', 'Net', 'Balance'].flatMap((g) => measures.map((m) => el('th', { scope: 'col', className: 'n' }, `${g} (${unit(m)})`))),
      ),
    ),
    el(
      'tbody',
      {},
      port.map((p) =>
        el('tr', {}, periodHeader(p, context), quantityCells(p.ent, measures), quantityCells(p.sal, measures), quantityCells(net(p), measures, 'n net'), quantityCells(p.tot, measures, 'n balance')),
      ),
    ),
  );
  const scroll = (table, label) => el('div', { className: 'table-scroll', tabIndex: 0, attrs: { role: 'region', 'aria-label': label } }, table);
  return el(
    'section',
    { className: 'summary', attrs: { 'aria-labelledby': 'summary-title' } },
    el('h2', { id: 'summary-title' }, 'The whole port'),
    el('div', { className: 'table-block' }, el('div', { className: 'table-head' }, el('h3', {}, 'Deposits over the range')), scroll(ranking, 'Deposits over the range')),
    el(
      'details',
      { className: 'table-block port-periods', open: port.length <= OPEN_PORT_PERIODS },
      el('summary', {}, el('h3', {}, `The port by period (${port.length} ${port.length === 1 ? 'period' : 'periods'})`)),
      scroll(periodsTable, 'The port by period'),
    ),
  );
}

// Shows REPORT (read from BYTES, the answer as sent) in CONTAINER, in
// steps; answers the Schedule that builds it, which stop() ends where it
// is. CONTEXT: { state, hasta, ultimo } (periods.js).
export function showReport(container, report, bytes, context) {
  clearReport(container);
  const { state } = context;
  const kind = report.kind;
  const schedule = new Schedule();
  const xml = downloadLink(
    new Blob([bytes], { type: 'text/xml;charset=windows-1252' }),
    `${fileBase(state)}.xml`,
    'Download XML',
    'Download XML: the report as the service answered it',
  );
  const head = el(
    'div',
    { className: 'report-head' },
    el('div', {}, el('h2', { id: 'report-title' }, kind.title), el('p', { className: 'range' }, rangeText(report, context)), el('p', { className: 'choices' }, choicesText(state))),
    el(
      'div',
      { className: 'actions' },
      xml,
      csvButton(
        () => tidyRows(report, (period) => periodFacts(period, context).hasta),
        `${fileBase(state)}.csv`,
        'Download CSV',
        'Download CSV: the whole report, one row per deposit and period',
      ),
    ),
  );
  container.append(head);
  if (report.recintos.length === 0) {
    container.append(el('p', { className: 'empty' }, 'The report holds no enclosure: no deposit matches these choices, or none has movements in the range.'));
    schedule.add(() => {});
    return schedule;
  }
  container.append(readingNotes(report, context));
  if (report.recintos.length > 1) {
    const same = el('input', { type: 'checkbox', id: 'same-scale' });
    same.addEventListener('change', () => shareScales(same.checked));
    container.append(
      el('p', { className: 'scale-choice' }, el('label', { className: 'toggle', htmlFor: 'same-scale' }, same, ' Same scale for every enclosure\'s charts (to compare them)')),
    );
    container.append(
      el(
        'nav',
        { className: 'enclosure-nav', attrs: { 'aria-label': 'Enclosures of the report' } },
        el('ul', {}, el('li', {}, el('a', { href: '#summary-title' }, 'The whole port')), report.recintos.map((r) => el('li', {}, el('a', { href: `#recinto-${r.codigo}` }, recintoTitle(r))))),
      ),
    );
  }
  // The port's summary goes above the enclosures, and is made once the
  // first enclosure is on the page.
  const summary = el('div', { className: 'summary-slot' });
  container.append(summary);
  report.recintos.forEach((recinto, index) => {
    schedule.add(() => container.append(enclosureSection(recinto, kind, context, schedule)));
    if (index === 0) schedule.add(() => summary.replaceWith(summarySection(report, context)));
  });
  return schedule;
}
