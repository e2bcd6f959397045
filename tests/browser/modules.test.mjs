// The viewer's modules that need no page: the choices in the two addresses,
// the CSV text, dates and numbers for reading, Retry-After, what a period
// means against the request and the data, and the sums of the summary and
// the tidy table.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { csvText } from '../../web/js/csv.js';
import { formatNumber, isoDate, periodTick } from '../../web/js/format.js';
import { periodFacts, periodMark, shownPeriodLabel } from '../../web/js/periods.js';
import { defaultState, pageQuery, presetRange, readPageQuery, readViewChoices, serviceUrl, stateProblems, viewQuery } from '../../web/js/query.js';
import { DocumentError, KINDS, packReport, readReport, unpackReport } from '../../web/js/report.js';
import { retryAfterSeconds } from '../../web/js/service.js';
import { depositTotals, depositYears, enclosureTotals, periodYears, portPeriods, portYears } from '../../web/js/summary.js';
import { filterColumns, rowsJson, tidyRows } from '../../web/js/tidy.js';
import { retryWaits } from '../../web/js/catalogue.js';
import { scanXml, XmlError } from '../../web/js/xml.js';

const EMPTY = { report: null, desde: '', hasta: '', meses: '', depo: '', aduana: '', IP: '', teus: '' };

describe('the page address read as the service reads its query', () => {
  const cases = [
    ['no query names no report', '', {}],
    ['the report kind in any case', '?report=c&meses=3', { report: 'C', meses: '3' }],
    ['an unknown report kind names none', '?report=X&meses=3', { meses: '3' }],
    ['names in any case, the first occurrence counts', '?MESES=6&meses=3&Desde=20190101', { meses: '6', desde: '20190101' }],
    ['code lists lose their blanks', '?depo=%201,%203,,7%20&aduana=2,', { depo: '1,3,7', aduana: '2' }],
    ['IP is S or nothing', '?IP=s', { IP: 'S' }],
    ['IP other than S is nothing', '?IP=N', {}],
    ['teus is 1, 2 or nothing', '?teus=2', { teus: '2' }],
    ['teus other than 1 or 2 is nothing', '?teus=3', {}],
    ['unknown names are left out', '?debug=SI&report=T', { report: 'T' }],
  ];
  for (const [rule, search, expected] of cases) {
    test(rule, () => assert.deepEqual(readPageQuery(search), { ...EMPTY, ...expected }));
  }
});

describe('the addresses written from a view', () => {
  const containers = { ...EMPTY, report: 'C', desde: '20230101', hasta: '20231231', meses: '6', aduana: '1,3', IP: 'S', teus: '2' };
  const tonnage = { ...containers, report: 'T', depo: '5' };
  const cases = [
    ['the page keeps every choice, commas as they are', pageQuery(containers), '?report=C&desde=20230101&hasta=20231231&meses=6&aduana=1,3&IP=S&teus=2'],
    ['the container size is the container report\'s only', pageQuery(tonnage), '?report=T&desde=20230101&hasta=20231231&meses=6&depo=5&aduana=1,3&IP=S'],
    ['the service gets the report\'s path and its parameters', serviceUrl('/cgi-bin/wsxmldorvik', containers), '/cgi-bin/wsxmldorvik/C?desde=20230101&hasta=20231231&meses=6&aduana=1,3&IP=S&teus=2'],
    ['a base with a final slash', serviceUrl('http://host/svc/', tonnage), 'http://host/svc/T?desde=20230101&hasta=20231231&meses=6&depo=5&aduana=1,3&IP=S'],
    ['empty choices are left out', pageQuery({ ...EMPTY, report: 'T', meses: '1' }), '?report=T&meses=1'],
    ['other characters are encoded', pageQuery({ ...EMPTY, report: 'T', meses: '1&x=2' }), '?report=T&meses=1%26x%3D2'],
  ];
  for (const [rule, found, expected] of cases) test(rule, () => assert.equal(found, expected));

  test('a written page address reads back as the same view', () => {
    assert.deepEqual(readPageQuery(pageQuery(containers)), containers);
  });

  test('the defaults are the last whole calendar year, by month, of the tonnage report', () => {
    assert.deepEqual(defaultState(new Date(2026, 0, 1)), {
      ...EMPTY,
      report: 'T',
      desde: '20250101',
      hasta: '20251231',
      meses: '1',
    });
  });
});

describe('the defaults follow the data when its span is known', () => {
  const today = new Date(2026, 2, 15);
  const cases = [
    ['data ending on 31 December: that year', { primero: '20180102', ultimo: '20241231' }, '2024'],
    ['data ending within a year: the year before', { primero: '20180102', ultimo: '20250615' }, '2024'],
    ['no whole year before the end: the year of the end', { primero: '20250301', ultimo: '20250615' }, '2025'],
    ['no span known: the last whole year by the clock', { primero: '', ultimo: '' }, '2025'],
  ];
  for (const [rule, span, year] of cases) {
    test(rule, () => {
      const state = defaultState(today, span);
      assert.deepEqual([state.desde, state.hasta, state.meses], [`${year}0101`, `${year}1231`, '1']);
    });
  }
});

describe('an address\'s choices are checked in the form\'s words', () => {
  const good = { ...EMPTY, report: 'T', desde: '20240101', hasta: '20241231', meses: '1' };
  const cases = [
    ['a whole request is fine', {}, []],
    ['an empty first day is the first day the service covers', { desde: '' }, []],
    ['a first day that is no day', { desde: '20240230' }, ['From: "20240230" is not a day of the calendar.']],
    ['no last day', { hasta: '' }, ['To: choose the last day.']],
    ['a last day before the first', { desde: '20241231', hasta: '20240101' }, ['To: the last day comes before the first (From).']],
    ['a period length that is no whole number', { meses: '1.5' }, ['Period length (months): a whole number from 1 to 1200.']],
    ['a period length of 0', { meses: '0' }, ['Period length (months): a whole number from 1 to 1200.']],
  ];
  for (const [rule, change, problems] of cases) test(rule, () => assert.deepEqual(stateProblems({ ...good, ...change }), problems));
});

describe('a period against the request and the data', () => {
  const context = { hasta: '20241115', ultimo: '20241231' };
  const cases = [
    ['an ordinary period', { desde: '20240701', hasta: '20240930' }, '2024-07-01 – 2024-09-30', ''],
    ['the last period runs past the last day asked for', { desde: '20241001', hasta: '20241231' }, '2024-10-01 – 2024-11-15', 'cut short by the last day asked for'],
    ['a period after the data', { desde: '20250101', hasta: '20250131' }, '2025-01-01 – 2025-01-31', 'after the last movement'],
  ];
  for (const [rule, period, label, mark] of cases) {
    test(rule, () => {
      const shownContext = period.desde > context.hasta ? { hasta: '', ultimo: context.ultimo } : context;
      assert.equal(shownPeriodLabel(period, shownContext), label);
      assert.equal(periodMark(period, shownContext), mark);
    });
  }
  test('nothing is marked when neither the last day nor the data\'s end is known', () => {
    assert.deepEqual(periodFacts({ desde: '20240101', hasta: '20240131' }, { hasta: '', ultimo: '' }), {
      desde: '20240101',
      hasta: '20240131',
      cutShort: false,
      afterData: false,
    });
  });
});

describe('the summary and the tidy table add up the document\'s figures', () => {
  const q = (bruto) => ({ bruto });
  const period = (desde, hasta, ent, sal, tot) => ({ desde, hasta, ent: q(ent), sal: q(sal), tot: q(tot) });
  const report = {
    kind: KINDS.T,
    recintos: [
      {
        codigo: '1',
        nombre: 'Norte',
        depositos: [
          { codigo: '2', nombre: '(2) A', apertura: q(10), periodos: [period('20240101', '20240131', 5, 3, 12), period('20240201', '20240229', null, 2, 10)] },
          { codigo: '3', nombre: '(3) B', apertura: q(0), periodos: [period('20240101', '20240131', 1, 0, 1), period('20240201', '20240229', 4, 0, 5)] },
        ],
        totales: [
          { desde: '20240101', hasta: '20240131', ent: q(6), sal: q(3) },
          { desde: '20240201', hasta: '20240229', ent: q(4), sal: q(2) },
        ],
      },
      {
        codigo: '5',
        nombre: 'Sur',
        depositos: [{ codigo: '9', nombre: '(9) C', apertura: q(7), periodos: [period('20240101', '20240131', 0, 7, 0), period('20240201', '20240229', 8, 1, 7)] }],
        totales: [
          { desde: '20240101', hasta: '20240131', ent: q(0), sal: q(7) },
          { desde: '20240201', hasta: '20240229', ent: q(8), sal: q(1) },
        ],
      },
    ],
  };

  test('each deposit over the range: opening, summed entries and exits, last balance', () => {
    assert.deepEqual(
      depositTotals(report).map((d) => [d.recinto.codigo, d.codigo, d.apertura.bruto, d.ent.bruto, d.sal.bruto, d.cierre.bruto]),
      [
        ['1', '2', 10, 5, 5, 10],
        ['1', '3', 0, 5, 0, 5],
        ['5', '9', 7, 8, 8, 7],
      ],
    );
  });

  test('the port per period: every enclosure\'s totals and every deposit\'s balance', () => {
    assert.deepEqual(
      portPeriods(report).map((p) => [p.desde, p.ent.bruto, p.sal.bruto, p.tot.bruto]),
      [
        ['20240101', 6, 10, 13],
        ['20240201', 12, 3, 22],
      ],
    );
  });

  test('years: a period\'s own, none when one runs across a year\'s end; the port and each deposit by year; each enclosure over the range', () => {
    const years = periodYears(report);
    assert.deepEqual(years, ['2024', '2024']);
    assert.equal(periodYears(report, (p) => (p.desde === '20240201' ? '20250131' : p.hasta)), null);
    assert.deepEqual(portYears(report, years), [{ year: '2024', ent: { bruto: 18 }, sal: { bruto: 13 }, tot: { bruto: 22 } }]);
    assert.deepEqual(
      depositYears(report, years, 'ent', 'bruto').rows.map((r) => [r.deposito.codigo, ...r.values]),
      [['2', 5], ['3', 5], ['9', 8]],
    );
    assert.deepEqual(depositYears(report, years, 'tot', 'bruto').rows.map((r) => r.values[0]), [10, 5, 7]);
    assert.deepEqual(enclosureTotals(report).map((r) => [r.recinto.codigo, r.ent.bruto, r.sal.bruto, r.tot.bruto]), [['1', 10, 5, 15], ['5', 8, 8, 7]]);
  });

  test('a report packed for the page unpacks as it was, missing quantities and empty texts included', () => {
    const packed = packReport(report);
    assert.ok(packed.numbers instanceof Float64Array);
    assert.deepEqual(unpackReport(structuredClone(packed, { transfer: [packed.numbers.buffer] })), report);
    const containers = { kind: KINDS.C, recintos: [{ codigo: '', nombre: '', depositos: [], totales: [] }] };
    assert.deepEqual(unpackReport(packReport(containers)), containers);
    assert.deepEqual(unpackReport(packReport({ kind: KINDS.T, recintos: [] })), { kind: KINDS.T, recintos: [] });
  });

  test('the tidy table: a row per deposit and period, its opening the balance before it', () => {
    const rows = tidyRows(report);
    assert.deepEqual(rows[0], ['Enclosure code', 'Enclosure', 'Deposit code', 'Deposit', 'From', 'To', 'Opening (t)', 'Entries (t)', 'Exits (t)', 'Balance (t)']);
    assert.deepEqual(rows.slice(1, 3), [
      ['1', 'Norte', '2', '(2) A', '2024-01-01', '2024-01-31', 10, 5, 3, 12],
      ['1', 'Norte', '2', '(2) A', '2024-02-01', '2024-02-29', 12, null, 2, 10],
    ]);
    assert.equal(rows.length, 1 + 3 * 2);
  });
});

describe('the document reader', () => {
  // The root element of TEXT as a tree of { name, children, text }, as
  // scanXml tells of it.
  const parseXml = (text) => {
    const stack = [];
    let root = null;
    scanXml(text, {
      open(name) {
        const element = { name, children: [], text: '' };
        if (stack.length > 0) stack[stack.length - 1].children.push(element);
        else root = element;
        stack.push(element);
      },
      close(name, chars) {
        stack.pop().text = chars;
      },
    });
    return root;
  };
  test('reads elements and their text, entities decoded', () => {
    assert.deepEqual(parseXml('<xml>\r\n<a>x &amp; &lt;y&gt; &#233;</a>\r\n</xml>\r\n'), {
      name: 'xml',
      children: [{ name: 'a', children: [], text: 'x & <y> é' }],
      text: '\r\n\r\n',
    });
  });
  const broken = [
    ['an element left open', '<xml><a></xml>'],
    ['an attribute', '<xml a="1"></xml>'],
    ['text before the root', 'x<xml></xml>'],
    ['a second root', '<xml></xml><xml></xml>'],
    ['an unknown entity', '<xml>&nbsp;</xml>'],
    ['a reference past the last code point', '<xml>&#x110000;</xml>'],
    ['a reference far past it', '<xml>&#99999999999;</xml>'],
    ['a lone surrogate', '<xml>&#xD800;</xml>'],
    ['a control character', '<xml>&#1;</xml>'],
    ['U+FFFE', '<xml>&#xFFFE;</xml>'],
    ['nothing', ''],
    ['a tag left unfinished', '<xml></xml'],
    ['a comment left open', '<xml><!-- x </xml>'],
    ['a declaration', '<!DOCTYPE xml><xml></xml>'],
    ['a processing instruction left open', '<?xml version="1.0"><xml></xml>'],
    ['an end tag with a space', '<xml></xml >'],
  ];
  for (const [rule, text] of broken) test(`refuses ${rule}`, () => assert.throws(() => parseXml(text), XmlError));
  test('passes over a declaration of the document and comments', () => {
    assert.deepEqual(parseXml('<?xml version="1.0"?>\r\n<!-- a -- b --><xml><!----><a>1<!-- > --></a></xml>'), {
      name: 'xml',
      children: [{ name: 'a', children: [], text: '1' }],
      text: '',
    });
  });

  test('a report reads as the document says; anything else is a DocumentError', () => {
    const doc = '<xml>\r\n<Recinto>\r\n<Codigo>1</Codigo>\r\n<Nombre>A &amp; B</Nombre>\r\n<Deposito>\r\n<Codigo>2</Codigo>\r\n<Nombre>(2) D</Nombre>\r\n<Bruto>-0</Bruto>\r\n<Boxes>0</Boxes>\r\n<Teus>0</Teus>\r\n<Periodo>\r\n<Desde>20240101</Desde>\r\n<Hasta>20240131</Hasta>\r\n<Movimiento>\r\n<Tipo>ENT</Tipo>\r\n<Bruto>3</Bruto>\r\n</Movimiento>\r\n<Movimiento>\r\n<Tipo>TOT</Tipo>\r\n<Bruto>3</Bruto>\r\n</Movimiento>\r\n</Periodo>\r\n</Deposito>\r\n<Totales>\r\n<Periodo>\r\n<Desde>20240101</Desde>\r\n<Hasta>20240131</Hasta>\r\n<Ent>3</Ent>\r\n<Sal>0</Sal>\r\n</Periodo>\r\n</Totales>\r\n</Recinto>\r\n<json>{\r\n}\r\n</json>\r\n</xml>\r\n';
    const report = readReport(doc, 'T');
    assert.equal(report.recintos[0].nombre, 'A & B');
    assert.deepEqual(report.recintos[0].depositos[0].periodos[0], { desde: '20240101', hasta: '20240131', ent: { bruto: 3 }, sal: { bruto: null }, tot: { bruto: 3 } });
    assert.deepEqual(report.recintos[0].totales, [{ desde: '20240101', hasta: '20240131', ent: { bruto: 3 }, sal: { bruto: 0 } }]);
    // The first element of a name counts; elements the report has no use
    // for are passed over, with all under them.
    const twice = readReport(
      '<xml><Recinto><Codigo>4</Codigo><Codigo>5</Codigo><Nombre><b>x</b>N</Nombre><Extra><Deposito><Codigo>9</Codigo></Deposito></Extra><Totales></Totales><Totales><Periodo><Desde>1</Desde></Periodo></Totales></Recinto></xml>',
      'T',
    );
    assert.deepEqual(twice.recintos, [{ codigo: '4', nombre: 'N', depositos: [], totales: [] }]);
    for (const other of ['<html><body>x</body></html>', '<catalogo></catalogo>', '<xml><Recinto></xml>', '<Recinto><Codigo>1</Codigo></Recinto>']) {
      assert.throws(() => readReport(other, 'T'), DocumentError, other);
    }
  });
});

describe('CSV text', () => {
  const cases = [
    ['a byte-order mark, fields by commas, lines by CR LF', [['a', 'b'], [1, 2]], '\uFEFFa,b\r\n1,2\r\n'],
    ['commas, quotes and line breaks are quoted', [['x,y', 'say "hi"', 'two\nlines']], '\uFEFF"x,y","say ""hi""","two\nlines"\r\n'],
    ['accents are kept', [['Depósito Ñandubay']], '\uFEFFDepósito Ñandubay\r\n'],
    ['a text a spreadsheet would take for a formula gets a quote', [['=1+1', '+x', '-x', '@x']], "\uFEFF'=1+1,'+x,'-x,'@x\r\n"],
    ['negative numbers stay numbers', [[-5, -0, 0]], '\uFEFF-5,0,0\r\n'],
    ['a missing value is an empty field', [[null, undefined, 'a']], '\uFEFF,,a\r\n'],
  ];
  for (const [rule, rows, expected] of cases) test(rule, () => assert.equal(csvText(rows), expected));
});

describe('text for reading', () => {
  const cases = [
    ['a date of the document as an ISO date', isoDate('20190131'), '2019-01-31'],
    ['any other text as it is', isoDate('2019'), '2019'],
    ['a period from the 1st is labelled by its month', periodTick({ desde: '20190401', hasta: '20190630' }), '2019-04'],
    ['a period from another day by its first day', periodTick({ desde: '20190415', hasta: '20190514' }), '2019-04-15'],
    ['-0 shows as 0', formatNumber(-0), '0'],
    ['a missing number shows as a dash', formatNumber(null), '–'],
  ];
  for (const [rule, found, expected] of cases) test(rule, () => assert.equal(found, expected));
});

describe('Retry-After', () => {
  const now = Date.parse('2026-12-16T12:00:00Z');
  const cases = [
    ['seconds', '30', 30],
    ['an HTTP date', 'Wed, 16 Dec 2026 12:01:00 GMT', 60],
    ['a date gone by is now', 'Wed, 16 Dec 2026 11:00:00 GMT', 0],
    ['absent', null, null],
    ['unreadable', 'soon', null],
  ];
  for (const [rule, value, expected] of cases) test(rule, () => assert.equal(retryAfterSeconds(value, now), expected));
});

describe('the view\'s own choices in its address', () => {
  const cases = [
    ['none', '?report=T&meses=1', { scale: '', sort: null, hide: [], zoom: [] }, '?report=T'],
    ['the same scale and a descending sort', '?report=T&scale=same&sort=3d', { scale: 'same', sort: { index: 3, descending: true }, hide: [], zoom: [] }, '?report=T&scale=same&sort=3d'],
    ['an ascending sort', '?sort=0a', { scale: '', sort: { index: 0, descending: false }, hide: [], zoom: [] }, '?report=T&sort=0a'],
    [
      'series hidden and periods zoomed into',
      '?hide=1-7,1-ent,3-sal&zoom=1:12-23,5:0-3',
      { scale: '', sort: null, hide: ['1-7', '1-ent', '3-sal'], zoom: [['1', [12, 23]], ['5', [0, 3]]] },
      '?report=T&hide=1-7,1-ent,3-sal&zoom=1:12-23,5:0-3',
    ],
    ['anything else is no choice', '?scale=own&sort=x3&hide=1-x,7&zoom=1:2,x:1-2', { scale: '', sort: null, hide: [], zoom: [] }, '?report=T'],
  ];
  for (const [rule, search, choices, written] of cases) {
    test(rule, () => {
      assert.deepEqual(readViewChoices(search), choices);
      assert.equal(viewQuery('?report=T', choices), written);
    });
  }
});

describe('quick ranges', () => {
  const cases = [
    ['the last twelve months up to the data\'s last month', 'last-12', '20241231', { desde: '20240101', hasta: '20241231', meses: '1' }],
    ['across a year when the data ends within one', 'last-12', '20240315', { desde: '20230401', hasta: '20240331', meses: '1' }],
    ['the last calendar year with data', 'last-year', '20240315', { desde: '20240101', hasta: '20241231', meses: '' }],
    ['the year before it', 'year-before', '20241231', { desde: '20230101', hasta: '20231231', meses: '' }],
    ['February\'s last day in a leap year', 'last-12', '20240210', { desde: '20230301', hasta: '20240229', meses: '1' }],
  ];
  for (const [rule, preset, last, expected] of cases) test(rule, () => assert.deepEqual(presetRange(preset, last), expected));
  test('from today when the data\'s end is unknown', () => {
    assert.deepEqual(presetRange('last-year', '', new Date(2027, 0, 4)), { desde: '20270101', hasta: '20271231', meses: '' });
  });
});

describe('filters as columns, rows as JSON, waits between tries', () => {
  test('the filters of a view, and none where a choice does not apply', () => {
    assert.deepEqual(filterColumns({ report: 'C', aduana: '1,3', depo: '', IP: 'S', teus: '2' }).map(([, v]) => v), ['1,3', '', 'yes', '2']);
    // Chosen deposits replace the enclosures and the port choice; the size
    // is the container report's.
    assert.deepEqual(filterColumns({ report: 'T', aduana: '1', depo: '7', IP: 'S', teus: '2' }).map(([, v]) => v), ['', '7', '', '']);
  });
  test('rows as objects keyed by the header, a missing number null', () => {
    assert.deepEqual(JSON.parse(rowsJson([['a', 'b'], ['x', 1], ['y', null]])), [{ a: 'x', b: 1 }, { a: 'y', b: null }]);
  });
  test('waits double up to the longest', () => assert.deepEqual(retryWaits(6, 1000, 8000), [1000, 2000, 4000, 8000, 8000, 8000]));
});
