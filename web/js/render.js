// The report as tables, charts and downloads. A report is built in short
// steps (schedule.js): its head and the port's summary first, then each
// enclosure in turn, so that a large report shows its first enclosure at
// once and the page answers input while the rest is built.

import { csvBlob } from './csv.js';
import { destroyCharts, drawBalances, drawMovements, enclosureStyles, shareScales, startChartView, watchZoom, zoomedSpan, zoomStep } from './charts.js';
import { el } from './dom.js';
import { formatNumber, isoDate, periodTick } from './format.js';
import { periodFacts, periodMark, shownPeriodLabel } from './periods.js';
import { codeList } from './query.js';
import { periodsOf } from './report.js';
import { Schedule, whenRested } from './schedule.js';
import { depositTotals, depositYears, enclosurePeriods, enclosureTotals, periodYears, portPeriods, portYears, quantityCells, sortableTable, sum } from './summary.js';
import { bodyRows, scrollBox, WINDOW_FROM } from './rows.js';
import { filterColumns, rowsJson, tidyRows } from './tidy.js';

const blobUrls = [];
// The port's rows per period, and the balances side by side, show at once
// up to this many periods; more wait for the reader to open them, and cost
// nothing until then.
const OPEN_PORT_PERIODS = 120;
// The pivot of the deposits by year shows at most this many years.
const PIVOT_YEARS = 10;

// A button that saves the CSV of ROWS() as FILENAME: the text is made when
// it is pressed, so that a large report costs nothing for it before.
// FILENAME: a text, or a function that answers it then.
function csvButton(rows, filename, text, label) {
  return saveButton(() => csvBlob(rows()), filename, text, label);
}

// A button that saves the Blob that MAKE() answers as FILENAME.
function saveButton(make, filename, text, label) {
  const button = el('button', { type: 'button', className: 'button secondary', attrs: { 'aria-label': label } }, text);
  button.addEventListener('click', () => {
    const url = URL.createObjectURL(make());
    blobUrls.push(url);
    const link = el('a', { href: url, download: typeof filename === 'function' ? filename() : filename, hidden: true });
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

// The start of a download's name: the report, its range and period length,
// and the choices that filter it ("tonnage-20240101-20241231-3m-enclosures-1.3").
function fileBase(state) {
  const kind = state.report === 'C' ? 'containers' : 'tonnage';
  const depo = codeList(state.depo);
  const aduana = codeList(state.aduana);
  const filters =
    depo.length > 0 ? [`deposits-${depo.join('.')}`] : [aduana.length > 0 ? `enclosures-${aduana.join('.')}` : '', state.IP === 'S' ? 'port' : ''];
  if (state.report === 'C' && state.teus) filters.push(`${state.teus}teu`);
  return [kind, state.desde, state.hasta, state.meses ? `${state.meses}m` : '', ...filters].filter(Boolean).join('-');
}

// The tidy rows of REPORT, the view's filters as their first columns.
function tidyOf(report, context) {
  return tidyRows(report, (period) => periodFacts(period, context).hasta, filterColumns(context.state));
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
// Answers { block, box }: BOX is the box that scrolls TABLE.
function tableBlock(id, title, caption, table, csv) {
  const captionId = `${id}-caption`;
  table.prepend(el('caption', { id: captionId }, caption));
  const box = scrollBox(table, { labelledBy: captionId });
  const block = el('div', { className: 'table-block' }, el('div', { className: 'table-head' }, el('h3', {}, title), csv), box);
  return { block, box };
}

// A period's row header: the period as shown, and its mark.
function periodHeader(period, context) {
  const mark = periodMark(period, context);
  // Each day kept whole: a narrow column breaks the label at the dash only.
  const days = shownPeriodLabel(period, context).split(' – ');
  const th = el('th', { scope: 'row' }, days.map((day, i) => [i > 0 ? ' – ' : '', el('span', { className: 'day' }, day)]));
  if (mark) {
    th.classList.add('marked');
    th.append(el('span', { className: 'mark' }, ` (${mark})`));
  }
  return th;
}

// A deposit's colour and dash as a small line, as its chart draws it.
function swatch(style) {
  const mark = el('span', { className: 'swatch', attrs: { 'aria-hidden': 'true' } });
  mark.style.borderTopColor = style.colour;
  mark.style.borderTopStyle = style.border;
  return mark;
}

// The rows of a deposit: its name over the table's width, its opening
// balance, and a row per period.
function depositRows(deposito, kind, context, columns, style) {
  const measures = kind.measures;
  const rows = [
    () => el('tr', { className: 'deposit-head', dataset: { deposito: deposito.codigo } }, el('th', { scope: 'rowgroup', colSpan: columns }, swatch(style), deposito.nombre)),
    () =>
      el(
        'tr',
        { className: 'opening' },
        el('th', { scope: 'row' }, 'Opening balance'),
        [0, 1].flatMap(() => measures.map(() => el('td', {}))),
        quantityCells(deposito.apertura, measures),
      ),
  ];
  return {
    count: rows.length + deposito.periodos.length,
    row(i) {
      if (i < rows.length) return rows[i]();
      const periodo = deposito.periodos[i - rows.length];
      return el(
        'tr',
        {},
        periodHeader(periodo, context),
        quantityCells(periodo.ent, measures),
        quantityCells(periodo.sal, measures),
        quantityCells(periodo.tot, measures, 'n balance'),
      );
    },
  };
}

// Every deposit's rows in one table: a body per deposit, or one windowed
// body (rows.js) of all of them when they are many.
function depositsTable(recinto, kind, context, id, styles) {
  const { state } = context;
  const measures = kind.measures;
  const groups = ['Entries', 'Exits', 'Balance'];
  const columns = 1 + groups.length * measures.length;
  const table = el('table', { className: 'data deposits' }, colgroups(groups, measures), tableHead(groups, measures, measures[0].unit));
  const csv = csvButton(
    () => tidyOf({ kind, recintos: [recinto] }, context),
    `${fileBase(state)}-enclosure-${recinto.codigo}-deposits.csv`,
    'CSV',
    `Download the deposits of ${recintoTitle(recinto)} as CSV`,
  );
  const unit = measures.map((m) => m.label).join(' and ');
  const { block, box } = tableBlock(id, 'Deposits by period', `Entries, exits and balance of each deposit of ${recintoTitle(recinto)} by period, in ${unit}`, table, csv);
  const parts = recinto.depositos.map((d) => depositRows(d, kind, context, columns, styles.get(d.codigo)));
  const count = sum(parts.map((p) => p.count));
  if (count <= WINDOW_FROM) {
    recinto.depositos.forEach((deposito, i) => {
      const part = parts[i];
      table.append(el('tbody', { dataset: { deposito: deposito.codigo } }, Array.from({ length: part.count }, (_, j) => part.row(j))));
    });
    return block;
  }
  const starts = [];
  let start = 0;
  for (const part of parts) {
    starts.push(start);
    start += part.count;
  }
  bodyRows(
    table,
    box,
    count,
    (i) => {
      let lo = 0;
      let hi = starts.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (starts[mid] <= i) lo = mid;
        else hi = mid - 1;
      }
      return parts[lo].row(i - starts[lo]);
    },
    columns,
  );
  return block;
}

// The deposits side by side: a row per period, a column per deposit, each
// cell its balance at the end of the period in MEASURE (the charts'
// measure). Folded when the report has many periods.
function wideTable(recinto, measure, context, id) {
  const periods = periodsOf(recinto);
  const captionId = `${id}-caption`;
  const table = el(
    'table',
    { className: 'data wide' },
    el('caption', { id: captionId }, `Balance of each deposit of ${recintoTitle(recinto)} at the end of each period, in ${measure.label}`),
    el('thead', {}, el('tr', {}, el('th', { scope: 'col' }, 'Period'), recinto.depositos.map((d) => el('th', { scope: 'col', className: 'n' }, d.nombre)))),
  );
  const box = scrollBox(table, { labelledBy: captionId });
  const rows = () => [
    ['From', 'To', ...recinto.depositos.map((d) => d.nombre)],
    ...periods.map((period, i) => [isoDate(period.desde), isoDate(periodFacts(period, context).hasta), ...recinto.depositos.map((d) => d.periodos[i]?.tot[measure.key])]),
  ];
  const csv = csvButton(
    rows,
    `${fileBase(context.state)}-enclosure-${recinto.codigo}-balances.csv`,
    'CSV',
    `Download the balances side by side of ${recintoTitle(recinto)} as CSV`,
  );
  const block = el(
    'details',
    { className: 'table-block wide-block', open: periods.length <= OPEN_PORT_PERIODS },
    el('summary', {}, el('h3', {}, 'Balances side by side')),
    el('div', { className: 'table-head' }, el('span'), csv),
    box,
  );
  bodyRows(
    table,
    box,
    periods.length,
    (i) => el('tr', {}, periodHeader(periods[i], context), recinto.depositos.map((d) => el('td', { className: 'n' }, formatNumber(d.periodos[i]?.tot[measure.key])))),
    1 + recinto.depositos.length,
  );
  return block;
}

function totalsTable(recinto, kind, context, id) {
  const { state } = context;
  const measures = kind.measures;
  const groups = ['Entries', 'Exits', 'Net'];
  const net = (t) => Object.fromEntries(measures.map((m) => [m.key, t.ent[m.key] == null || t.sal[m.key] == null ? null : t.ent[m.key] - t.sal[m.key]]));
  const table = el('table', { className: 'data totals' }, colgroups(groups, measures), tableHead(groups, measures, measures[0].unit));
  const whole = (pick) => Object.fromEntries(measures.map((m) => [m.key, sum(recinto.totales.map((t) => pick(t)[m.key]))]));
  const allEnt = whole((t) => t.ent);
  const allSal = whole((t) => t.sal);
  const allNet = whole(net);
  table.append(
    el(
      'tfoot',
      {},
      el('tr', {}, el('th', { scope: 'row' }, 'All periods'), quantityCells(allEnt, measures), quantityCells(allSal, measures), quantityCells(allNet, measures, 'n net')),
    ),
  );
  const rows = () => [
    ['From', 'To', ...columnNames(groups, measures)],
    ...recinto.totales.map((total) => {
      const n = net(total);
      return [isoDate(total.desde), isoDate(periodFacts(total, context).hasta), ...measures.map((m) => total.ent[m.key]), ...measures.map((m) => total.sal[m.key]), ...measures.map((m) => n[m.key])];
    }),
    ['All periods', '', ...measures.map((m) => allEnt[m.key]), ...measures.map((m) => allSal[m.key]), ...measures.map((m) => allNet[m.key])],
  ];
  const csv = csvButton(rows, `${fileBase(state)}-enclosure-${recinto.codigo}-totals.csv`, 'CSV', `Download the totals of ${recintoTitle(recinto)} as CSV`);
  const unit = measures.map((m) => m.label).join(' and ');
  const { block, box } = tableBlock(id, 'Enclosure totals', `Entries and exits of ${recintoTitle(recinto)} by period, in ${unit}; net is entries less exits`, table, csv);
  bodyRows(
    table,
    box,
    recinto.totales.length,
    (i) => {
      const total = recinto.totales[i];
      return el('tr', {}, periodHeader(total, context), quantityCells(total.ent, measures), quantityCells(total.sal, measures), quantityCells(net(total), measures, 'n net'));
    },
    1 + groups.length * measures.length,
  );
  return block;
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
// PNG image. The chart (PLAN(area), charts.js) is drawn when the figure
// comes near the screen, or when its image is asked for.
function chartFigure(name, title, note, filename, label, plan) {
  const area = el('div', { className: 'chart-area' });
  const chart = plan(area);
  const png = el('button', { type: 'button', className: 'button secondary png', attrs: { 'aria-label': label } }, 'PNG');
  png.addEventListener('click', () => {
    chart.draw();
    // uPlot paints in a microtask after it is made.
    setTimeout(() => {
      area.querySelector('canvas')?.toBlob((blob) => {
        if (!blob) return;
        const url = URL.createObjectURL(blob);
        blobUrls.push(url);
        const link = el('a', { href: url, download: filename, hidden: true });
        png.after(link);
        link.click();
        link.remove();
      }, 'image/png');
    }, 0);
  });
  const figure = el(
    'figure',
    { className: 'chart', dataset: { chart: name } },
    el('figcaption', {}, el('span', {}, title, note ? el('span', { className: 'note' }, note) : null), png),
    area,
  );
  const observer = new IntersectionObserver(
    (entries) => {
      if (!entries.some((e) => e.isIntersecting)) return;
      observer.disconnect();
      // Charts come into view several at once: each is drawn in a
      // task of its own, one a frame, once the reader stops scrolling.
      whenRested(() => area.isConnected && chart.draw());
    },
    { rootMargin: '200px 0px' },
  );
  observer.observe(area);
  return figure;
}

// Buttons that zoom the charts of ENCLOSURE (a code, or "port"), PERIODS
// long, from the keyboard as a drag across them does, and say which
// periods they show; NAME names the charts for assistive technology.
function zoomControls(enclosure, periods, name) {
  const status = el('output', { className: 'zoom-status', attrs: { 'aria-live': 'polite' } });
  const actions = [
    ['in', 'Zoom in'],
    ['out', 'Zoom out'],
    ['earlier', 'Earlier'],
    ['later', 'Later'],
    ['all', 'All periods'],
  ];
  // A button that would change nothing says so, and keeps its focus.
  const buttons = actions.map(([action, text]) => {
    const button = el('button', { type: 'button', className: 'button secondary', dataset: { zoom: action } }, text);
    button.addEventListener('click', () => {
      if (button.getAttribute('aria-disabled') !== 'true') zoomStep(enclosure, periods.length, action);
    });
    return button;
  });
  const same = (a, b) => (a === null ? b === null : b !== null && a[0] === b[0] && a[1] === b[1]);
  watchZoom(enclosure, (span) => {
    buttons.forEach((button, i) => button.setAttribute('aria-disabled', String(same(zoomedSpan(span, periods.length, actions[i][0]), span))));
    const [first, last] = span ?? [0, periods.length - 1];
    const count = last - first + 1;
    const all = formatNumber(periods.length);
    status.textContent = span
      ? `${formatNumber(count)} of ${all} periods shown, ${periodTick(periods[first])} to ${periodTick(periods[last])}`
      : `All ${all} ${periods.length === 1 ? 'period' : 'periods'} shown`;
  });
  return el('div', { className: 'zoom', attrs: { role: 'group', 'aria-label': `Zoom the charts of ${name}` } }, buttons, status);
}

function enclosureSection(recinto, kind, context) {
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
  const styles = enclosureStyles(context.depositOrder?.(recinto.codigo) ?? [], recinto.depositos.map((d) => d.codigo));
  const file = (name) => `${fileBase(context.state)}-enclosure-${recinto.codigo}-${name}.png`;
  const balance = chartFigure(
    'balance',
    `Balance per deposit (${measure.unit})`,
    'at the end of each period',
    file('balances'),
    `Download the balance chart of ${recintoTitle(recinto)} as PNG`,
    (area) => drawBalances(area, recinto, periods, measure, styles),
  );
  const movements = chartFigure(
    'movements',
    `Entries and exits (${measure.unit})`,
    'per period',
    file('movements'),
    `Download the entries and exits chart of ${recintoTitle(recinto)} as PNG`,
    (area) => drawMovements(area, recinto, periods, measure),
  );
  section.append(
    figures(recinto, kind),
    el('div', { className: 'charts' }, balance, movements),
    zoomControls(recinto.codigo, periods, recintoTitle(recinto)),
    el(
      'p',
      { className: 'hint chart-hint' },
      'Click a name in a legend (or Tab to it and press Enter) to hide or show its line; drag across a chart to zoom in and double-click to zoom out, or use the buttons above.',
    ),
    depositsTable(recinto, kind, context, `${id}-deposits`, styles),
    wideTable(recinto, measure, context, `${id}-wide`),
    totalsTable(recinto, kind, context, `${id}-totals`),
  );
  return section;
}

// The whole port: every deposit's totals over the range, sortable across
// the enclosures; the port's rows per period, sortable, under a chart of
// its entries and exits; each with its CSV.
function summarySection(report, context) {
  const measures = report.kind.measures;
  const unit = (m) => (measures.length === 1 ? m.unit : m.label);
  const { state } = context;
  const deposits = depositTotals(report);
  const fields = [
    ['apertura', 'Opening'],
    ['ent', 'Entries'],
    ['sal', 'Exits'],
    ['cierre', 'Closing'],
  ];
  const quantityColumns = fields.flatMap(([field, label]) => measures.map((m) => ({ label: `${label} (${unit(m)})`, numeric: true, value: (row) => row[field][m.key] })));
  const rankingColumns = [
    { label: 'Deposit', numeric: false, value: (row) => row.nombre },
    { label: 'Enclosure', numeric: false, value: (row) => recintoTitle(row.recinto) },
    ...quantityColumns,
  ];
  const ranking = sortableTable(
    'ranking',
    'Every deposit over the whole range, across the enclosures: opening balance, entries, exits and closing balance. Press a column\'s name to sort by it.',
    rankingColumns,
    deposits,
    (row) => [el('th', { scope: 'row' }, row.nombre), el('td', {}, recintoTitle(row.recinto)), fields.flatMap(([field]) => quantityCells(row[field], measures))],
    { label: 'Deposits over the range' },
  );
  const rankingCsv = csvButton(
    () => [
      ['Enclosure code', 'Deposit code', ...rankingColumns.map((c) => c.label)],
      ...deposits.map((row) => [row.recinto.codigo, row.codigo, ...rankingColumns.map((c) => c.value(row))]),
    ],
    `${fileBase(state)}-deposits-over-the-range.csv`,
    'CSV',
    'Download the deposits over the range as CSV',
  );

  const port = portPeriods(report).map((p, index) => ({ ...p, index }));
  const per = (pick) => Object.fromEntries(measures.map((m) => [m.key, pick(m)]));
  const moved = (p) => per((m) => p.ent[m.key] + p.sal[m.key]);
  const net = (p) => per((m) => p.ent[m.key] - p.sal[m.key]);
  const portGroups = [
    ['Entries', (p) => p.ent],
    ['Exits', (p) => p.sal],
    ['Entries and exits', moved],
    ['Net', net],
    ['Balance', (p) => p.tot],
  ];
  const portColumns = [
    { label: 'Period', numeric: false, value: (p) => p.desde },
    ...portGroups.flatMap(([label, pick]) => measures.map((m) => ({ label: `${label} (${unit(m)})`, numeric: true, value: (p) => pick(p)[m.key] }))),
  ];
  const all = {
    ent: per((m) => sum(port.map((p) => p.ent[m.key]))),
    sal: per((m) => sum(port.map((p) => p.sal[m.key]))),
    tot: per((m) => port.at(-1)?.tot[m.key] ?? null),
  };
  const foot = el(
    'tfoot',
    {},
    el(
      'tr',
      {},
      el('th', { scope: 'row' }, 'All periods'),
      portGroups.map(([label, pick]) => quantityCells(pick(all), measures, label === 'Balance' ? 'n balance' : 'n')),
    ),
  );
  const periods = sortableTable(
    'port',
    'The port by period: entries and exits of every enclosure, both together, net, and the balance of every deposit listed, summed; the last row sums the periods (its balance is the last period\'s). Press a column\'s name to sort by it.',
    portColumns,
    port,
    (p) => [periodHeader(p, context), portGroups.map(([label, pick]) => quantityCells(pick(p), measures, label === 'Balance' ? 'n balance' : 'n'))],
    { label: 'The port by period', foot, onSort: context.onSort },
  );
  if (context.portSort) periods.sortBy(context.portSort.index, context.portSort.descending);
  const portCsv = csvButton(
    () => [
      ['From', 'To', ...portColumns.slice(1).map((c) => c.label)],
      ...port.map((p) => [isoDate(p.desde), isoDate(periodFacts(p, context).hasta), ...portColumns.slice(1).map((c) => c.value(p))]),
      ['All periods', '', ...portColumns.slice(1).map((c) => c.value(all))],
    ],
    `${fileBase(state)}-port-by-period.csv`,
    'CSV',
    'Download the port by period as CSV',
  );
  const measure = chartMeasure(report.kind);
  const chart = chartFigure(
    'port',
    `The port's entries and exits (${measure.unit})`,
    'per period',
    `${fileBase(state)}-port-movements.png`,
    'Download the chart of the port\'s entries and exits as PNG',
    (area) => drawMovements(area, { codigo: 'port', totales: port }, port, measure, 'port'),
  );
  return el(
    'section',
    { className: 'summary', attrs: { 'aria-labelledby': 'summary-title' } },
    el('h2', { id: 'summary-title' }, 'The whole port'),
    el('div', { className: 'table-block' }, el('div', { className: 'table-head' }, el('h3', {}, 'Deposits over the range'), rankingCsv), ranking.box),
    el('div', { className: 'charts port-chart' }, chart),
    zoomControls('port', port, 'the whole port'),
    el(
      'details',
      { className: 'table-block port-periods', open: port.length <= OPEN_PORT_PERIODS },
      el('summary', {}, el('h3', {}, `The port by period (${port.length} ${port.length === 1 ? 'period' : 'periods'})`)),
      el('div', { className: 'table-head' }, el('span'), portCsv),
      periods.box,
    ),
  );
}

// A simple table under its heading with its CSV: HEADER the column names
// (the first names the rows), ROWS [{ name, values }], the values numbers;
// FOOT such a row, or null.
// SHOWN: how many of the last columns the page shows (the CSV holds all).
function plainTable(id, title, caption, header, rows, filename, foot = null, shown = Infinity) {
  const last = (values) => values.slice(-Math.min(shown, values.length));
  const cellsOf = (row, scope) => [el('th', { scope }, row.name), last(row.values).map((v) => el('td', { className: 'n' }, formatNumber(v)))];
  const table = el(
    'table',
    { className: 'data plain' },
    el('thead', {}, el('tr', {}, [header[0], ...last(header.slice(1))].map((h, i) => el('th', { scope: 'col', className: i > 0 ? 'n' : '' }, h)))),
  );
  table.append(el('tbody', {}, rows.map((row) => el('tr', {}, cellsOf(row, 'row')))));
  if (foot) table.append(el('tfoot', {}, el('tr', {}, cellsOf(foot, 'row'))));
  const csv = csvButton(() => [header, ...[...rows, ...(foot ? [foot] : [])].map((r) => [r.name, ...r.values])], filename, 'CSV', `Download ${title.toLowerCase()} as CSV`);
  return tableBlock(id, title, caption, table, csv).block;
}

// The enclosures side by side period by period: a row per period, a
// column per enclosure, each cell the quantity the reader chooses (entries,
// exits, net or balance) in the charts' measure. Folded when the report
// has many periods; its CSV holds the quantity chosen.
function enclosuresByPeriod(report, context) {
  const measure = chartMeasure(report.kind);
  const fields = [
    ['ent', 'Entries'],
    ['sal', 'Exits'],
    ['net', 'Net (entries less exits)'],
    ['tot', 'Balance at the end of the period'],
  ];
  const names = report.recintos.map(recintoTitle);
  const captionId = 'enclosure-periods-caption';
  const caption = el('caption', { id: captionId });
  const table = el(
    'table',
    { className: 'data wide enclosure-periods' },
    caption,
    el('thead', {}, el('tr', {}, el('th', { scope: 'col' }, 'Period'), names.map((name) => el('th', { scope: 'col', className: 'n' }, name)))),
  );
  const box = scrollBox(table, { labelledBy: captionId });
  const choose = el('select', { id: 'enclosure-periods-field' }, fields.map(([value, label]) => el('option', { value }, label)));
  let rows = [];
  const fill = () => {
    rows = enclosurePeriods(report, choose.value, measure.key);
    const label = fields.find(([value]) => value === choose.value)[1];
    caption.textContent = `${label} of each enclosure by period, in ${measure.label}`;
  };
  fill();
  const body = bodyRows(
    table,
    box,
    rows.length,
    (i) => el('tr', {}, periodHeader(rows[i].period, context), rows[i].values.map((v) => el('td', { className: 'n' }, formatNumber(v)))),
    1 + names.length,
  );
  choose.addEventListener('change', () => {
    fill();
    body.redraw();
  });
  const csv = csvButton(
    () => [
      ['From', 'To', ...names],
      ...rows.map(({ period, values }) => [isoDate(period.desde), isoDate(periodFacts(period, context).hasta), ...values]),
    ],
    () => `${fileBase(context.state)}-enclosures-by-period-${choose.value}.csv`,
    'CSV',
    'Download the enclosures by period as CSV',
  );
  return el(
    'details',
    { className: 'table-block wide-block enclosure-periods-block', open: rows.length <= OPEN_PORT_PERIODS },
    el('summary', {}, el('h3', {}, `The enclosures by period (${rows.length} ${rows.length === 1 ? 'period' : 'periods'})`)),
    el('div', { className: 'table-head' }, el('p', { className: 'pivot-choice' }, el('label', { htmlFor: 'enclosure-periods-field' }, 'The enclosures by period show '), choose), csv),
    box,
  );
}

// The enclosures side by side over the range, and, when every period lies
// within a calendar year, the port by year and a pivot of the deposits by
// year with the change on the year before: all sums of the report's own
// periods (a report by year may differ from them by its rounding).
function comparisons(report, context) {
  const measures = report.kind.measures;
  const unit = (m) => (measures.length === 1 ? m.unit : m.label);
  const base = fileBase(context.state);
  const names = (groups) => groups.flatMap((g) => measures.map((m) => `${g} (${unit(m)})`));
  const values = (row, picks) => picks.flatMap((pick) => measures.map((m) => pick(row)[m.key]));
  const net = (row) => Object.fromEntries(measures.map((m) => [m.key, row.ent[m.key] - row.sal[m.key]]));
  const picks = [(r) => r.ent, (r) => r.sal, net, (r) => r.tot];
  const blocks = [];
  if (report.recintos.length > 1) {
    blocks.push(
      plainTable(
        'enclosures-compared',
        'The enclosures side by side',
        'Each enclosure over the whole range: its entries, exits, net, and the balance at the end of its deposits listed',
        ['Enclosure', ...names(['Entries', 'Exits', 'Net', 'Closing'])],
        enclosureTotals(report).map((row) => ({ name: recintoTitle(row.recinto), values: values(row, picks) })),
        `${base}-enclosures-compared.csv`,
      ),
    );
  }
  if (report.recintos.length > 1) blocks.push(enclosuresByPeriod(report, context));
  const years = periodYears(report, (period) => periodFacts(period, context).hasta);
  if (!years || new Set(years).size < 2) return blocks;
  blocks.push(
    plainTable(
      'port-years',
      'The port by year',
      'The port in each calendar year: entries, exits and net summed over its periods, and the balance at the end of its last',
      ['Year', ...names(['Entries', 'Exits', 'Net', 'Balance'])],
      portYears(report, years).map((row) => ({ name: row.year, values: values(row, picks) })),
      `${base}-port-by-year.csv`,
    ),
  );
  const measure = chartMeasure(report.kind);
  const fields = [
    ['ent', 'Entries'],
    ['sal', 'Exits'],
    ['tot', 'Balance at the end of the year'],
  ];
  const slot = el('div', { className: 'pivot-slot' });
  const choose = el(
    'select',
    { id: 'pivot-field', className: 'pivot-field' },
    fields.map(([value, label]) => el('option', { value }, label)),
  );
  const fill = () => {
    const { years: found, rows } = depositYears(report, years, choose.value, measure.key);
    const label = fields.find(([value]) => value === choose.value)[1];
    const [before, last] = found.slice(-2);
    const byYears = found.length > PIVOT_YEARS ? `the last ${PIVOT_YEARS} calendar years (the CSV holds all ${found.length})` : 'calendar year';
    slot.replaceChildren(
      plainTable(
        'deposit-years',
        'Deposits by year',
        `${label} (${measure.unit}) of each deposit by ${byYears}, and the change of ${last} on ${before}`,
        ['Deposit', ...found, `Change ${last} on ${before}`],
        rows.map((row) => ({ name: row.deposito.nombre, values: [...row.values, row.values.at(-1) == null || row.values.at(-2) == null ? null : row.values.at(-1) - row.values.at(-2)] })),
        `${base}-deposits-by-year-${choose.value}.csv`,
        null,
        PIVOT_YEARS + 1,
      ),
    );
  };
  choose.addEventListener('change', fill);
  fill();
  blocks.push(el('p', { className: 'pivot-choice' }, el('label', { htmlFor: 'pivot-field' }, 'Deposits by year show '), choose), slot);
  return blocks;
}

// Shows REPORT (read from BYTES, the answer as sent) in CONTAINER, in
// steps, an enclosure each; answers the Schedule that builds it, which
// stop() ends where it is (see markPartial). CONTEXT: { state, hasta,
// ultimo } (periods.js), and the view's own choices: depositOrder(code)
// (an enclosure's deposits in their lasting order, for their colours),
// sameScale and onSameScale(on), portSort { index, descending } and
// onSort(index, descending), charts { hide, zoom } and onCharts({ hide,
// zoom }) (charts.js).
export function showReport(container, report, bytes, context) {
  clearReport(container);
  const { state } = context;
  const kind = report.kind;
  const schedule = new Schedule();
  startChartView(context.charts ?? {}, context.onCharts);
  // The answer is copied into a file only when it is asked for: a large
  // report's copy would hold the page's thread while it is shown.
  const xml = saveButton(
    () => new Blob([bytes], { type: 'text/xml;charset=windows-1252' }),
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
      csvButton(() => tidyOf(report, context), `${fileBase(state)}.csv`, 'Download CSV', 'Download CSV: the whole report, one row per deposit and period'),
      saveButton(
        () => new Blob([rowsJson(tidyOf(report, context))], { type: 'application/json' }),
        `${fileBase(state)}.json`,
        'Download JSON',
        'Download JSON: the rows of the CSV, one object per deposit and period',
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
    const same = el('input', { type: 'checkbox', id: 'same-scale', checked: Boolean(context.sameScale) });
    same.addEventListener('change', () => {
      shareScales(same.checked);
      context.onSameScale?.(same.checked);
    });
    if (same.checked) shareScales(true);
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
  container.dataset.enclosures = String(report.recintos.length);
  report.recintos.forEach((recinto, index) => {
    schedule.add(() => container.append(enclosureSection(recinto, kind, context)));
    if (index === 0) {
      schedule.add(() => {
        const section = summarySection(report, context);
        summary.replaceWith(section);
        schedule.addNext(() => section.append(...comparisons(report, context)));
      });
    }
  });
  return schedule;
}

// Marks the report in CONTAINER, whose building was stopped, as partial:
// a note says what it lacks, and the links to the parts never built go.
export function markPartial(container) {
  const built = container.querySelectorAll('section.enclosure').length;
  const whole = Number(container.dataset.enclosures ?? built);
  for (const link of container.querySelectorAll('.enclosure-nav a')) {
    if (!document.getElementById(link.hash.slice(1))) link.closest('li').remove();
  }
  container.querySelector('.summary-slot')?.remove();
  const note = el(
    'p',
    { className: 'partial', attrs: { role: 'note' } },
    el('strong', {}, 'Partial report: '),
    `building it was stopped after ${built} of ${whole} ${whole === 1 ? 'enclosure' : 'enclosures'}. The downloads above hold the whole report; press "Show report" to show it whole.`,
  );
  container.dataset.partial = '';
  container.querySelector('.report-head')?.after(note);
}
