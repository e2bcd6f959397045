// The choices of one view and the two URLs that carry them: the page's own
// (bookmarkable, with "report") and the service's (the report's path and the
// service's parameters). Both use the service's parameter names; dates are
// "yyyyMMdd", code lists are codes separated by ",".

export const REPORT_KINDS = ['T', 'C'];

// The service's parameters in the order both URLs write them.
export const SERVICE_PARAMS = ['desde', 'hasta', 'meses', 'depo', 'aduana', 'IP', 'teus'];

const PAGE_PARAMS = ['report', ...SERVICE_PARAMS];

// Like the service: names without regard to case, the first occurrence counts.
function firstValues(search) {
  const values = new Map();
  for (const [name, value] of new URLSearchParams(search)) {
    const known = PAGE_PARAMS.find((p) => p.toLowerCase() === name.toLowerCase());
    if (known && !values.has(known)) values.set(known, value);
  }
  return values;
}

// "1, 3,,7" -> "1,3,7": the codes as the user gave them, without blanks.
export function normaliseCodes(text) {
  return String(text ?? '')
    .split(',')
    .map((code) => code.trim())
    .filter((code) => code !== '')
    .join(',');
}

export function codeList(text) {
  const codes = normaliseCodes(text);
  return codes === '' ? [] : codes.split(',');
}

// The state of a page URL's query string; report is null when the URL names
// no report kind (nothing is to be shown yet).
export function readPageQuery(search) {
  const values = firstValues(search);
  const report = (values.get('report') ?? '').toUpperCase();
  return {
    report: REPORT_KINDS.includes(report) ? report : null,
    desde: values.get('desde') ?? '',
    hasta: values.get('hasta') ?? '',
    meses: values.get('meses') ?? '',
    depo: normaliseCodes(values.get('depo')),
    aduana: normaliseCodes(values.get('aduana')),
    IP: (values.get('IP') ?? '').toUpperCase() === 'S' ? 'S' : '',
    teus: ['1', '2'].includes(values.get('teus')) ? values.get('teus') : '',
  };
}

// Commas stay readable: the service splits code lists at them either way.
function encodeValue(value) {
  return encodeURIComponent(value).replace(/%2C/gi, ',');
}

function serviceEntries(state) {
  return SERVICE_PARAMS.filter((name) => !(name === 'teus' && state.report !== 'C'))
    .map((name) => [name, state[name] ?? ''])
    .filter(([, value]) => value !== '');
}

function queryText(entries) {
  return entries.map(([name, value]) => `${name}=${encodeValue(value)}`).join('&');
}

export function pageQuery(state) {
  return `?${queryText([['report', state.report], ...serviceEntries(state)])}`;
}

// The service's URL of the report: BASE/T?... or BASE/C?..., BASE being the
// service's address (absolute, or relative to the page).
export function serviceUrl(base, state) {
  return `${base.replace(/\/+$/, '')}/${state.report}?${queryText(serviceEntries(state))}`;
}

function yyyymmdd(year, month, day) {
  return `${year}`.padStart(4, '0') + `${month}`.padStart(2, '0') + `${day}`.padStart(2, '0');
}

// The form's starting point: a whole calendar year by month of the
// tonnage report. The year is the last whole one with data when LAST, the
// last day with movements ("yyyyMMdd"), is known (the year of LAST itself
// when it ends on 31 December, or when FIRST, the first day with movements,
// leaves no whole year before it); else the last whole year by TODAY.
export function defaultState(today = new Date(), { primero: first = '', ultimo: last = '' } = {}) {
  let year = today.getFullYear() - 1;
  if (/^\d{8}$/.test(last)) {
    const lastYear = Number(last.slice(0, 4));
    year = last.endsWith('1231') ? lastYear : lastYear - 1;
    if (/^\d{8}$/.test(first) && yyyymmdd(year, 12, 31) < first) year = lastYear;
  }
  return {
    report: 'T',
    desde: yyyymmdd(year, 1, 1),
    hasta: yyyymmdd(year, 12, 31),
    meses: '1',
    depo: '',
    aduana: '',
    IP: '',
    teus: '',
  };
}

// Whether TEXT ("yyyyMMdd") names a day of the calendar.
export function isDateText(text) {
  const match = /^(\d{4})(\d{2})(\d{2})$/.exec(text ?? '');
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

// What is wrong with a view's choices, in the form's own words (empty when
// nothing is): a page address may hold anything.
export function stateProblems(state) {
  const problems = [];
  if (state.desde !== '' && !isDateText(state.desde)) problems.push(`From: "${state.desde}" is not a day of the calendar.`);
  if (!isDateText(state.hasta)) {
    problems.push(state.hasta === '' ? 'To: choose the last day.' : `To: "${state.hasta}" is not a day of the calendar.`);
  } else if (isDateText(state.desde) && state.hasta < state.desde) {
    problems.push('To: the last day comes before the first (From).');
  }
  if (!/^\d+$/.test(state.meses) || Number(state.meses) < 1 || Number(state.meses) > 1200) {
    problems.push('Period length (months): a whole number from 1 to 1200.');
  }
  return problems;
}

// The view's own choices, beside its report's: the charts on one scale
// (scale=same), the port table's sort order (sort=3d: its fourth column,
// descending; "a" ascending), the charts' series hidden (hide=1-7,1-ent:
// enclosure 1's deposit 7 and its entries) and the periods zoomed into
// (zoom=1:12-23: enclosure 1's periods 12 to 23, counted from 0). They
// change how the report is shown, not what is asked of the service.
export function readViewChoices(search) {
  const params = new URLSearchParams(search);
  const sort = /^(\d{1,2})([ad])$/.exec(params.get('sort') ?? '');
  const list = (name, pattern) => (params.get(name) ?? '').split(',').filter((item) => pattern.test(item));
  return {
    scale: params.get('scale') === 'same' ? 'same' : '',
    sort: sort ? { index: Number(sort[1]), descending: sort[2] === 'd' } : null,
    hide: list('hide', /^-?\d+-(-?\d+|ent|sal)$/),
    zoom: list('zoom', /^-?\d+:\d{1,4}-\d{1,4}$/).map((item) => {
      const [, enclosure, first, last] = /^(-?\d+):(\d+)-(\d+)$/.exec(item);
      return [enclosure, [Number(first), Number(last)]];
    }),
  };
}

// The page's query of a report (its pageQuery, QUERY) with the view's
// CHOICES.
export function viewQuery(query, choices = {}) {
  const extra = [];
  if (choices.scale === 'same') extra.push('scale=same');
  if (choices.sort) extra.push(`sort=${choices.sort.index}${choices.sort.descending ? 'd' : 'a'}`);
  if (choices.hide?.length > 0) extra.push(`hide=${choices.hide.join(',')}`);
  if (choices.zoom?.length > 0) extra.push(`zoom=${choices.zoom.map(([enclosure, [first, last]]) => `${enclosure}:${first}-${last}`).join(',')}`);
  return extra.length > 0 ? `${query}&${extra.join('&')}` : query;
}

// The range of a preset, from LAST (the data's last day, "yyyyMMdd") or,
// when it is unknown, from TODAY: "last-12" the twelve whole months up to
// the last one with data, by month; "last-year" the calendar year of that
// month; "year-before" the one before it. Answers { desde, hasta, meses }.
export function presetRange(preset, last, today = new Date()) {
  const known = /^\d{8}$/.test(last ?? '');
  const year = known ? Number(last.slice(0, 4)) : today.getFullYear();
  const month = known ? Number(last.slice(4, 6)) : today.getMonth() + 1;
  const endOf = (y, m) => yyyymmdd(y, m, new Date(Date.UTC(y, m, 0)).getUTCDate());
  if (preset === 'last-12') {
    const start = month === 12 ? { y: year, m: 1 } : { y: year - 1, m: month + 1 };
    return { desde: yyyymmdd(start.y, start.m, 1), hasta: endOf(year, month), meses: '1' };
  }
  const y = preset === 'year-before' ? year - 1 : year;
  return { desde: yyyymmdd(y, 1, 1), hasta: yyyymmdd(y, 12, 31), meses: '' };
}
