// The viewer shows both reports as the service answers them: tables with
// the document's numbers and names, charts with a series per deposit,
// downloads of the answer and of the tables, and a form whose choices live
// in the page's address.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';
import {
  MEASURES,
  TEST_TIMEOUT,
  VIEWER_URL,
  isoDate,
  launchBrowser,
  openPage,
  parseCsv,
  readDocument,
  screenshot,
  serviceAnswer,
  serviceRequests,
  settled,
  shownEnclosures,
  shownNumber,
} from './viewer.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const REPORTS = [
  { kind: 'T', name: 'tonnage', title: 'Tonnage report', query: 'desde=20190101&hasta=20191231&meses=3', filters: ['', '', '', ''] },
  { kind: 'C', name: 'containers', title: 'Container report', query: 'desde=20230101&hasta=20231231&meses=6&IP=S&teus=2', filters: ['', '', 'yes', '2'] },
];

const PERIOD = (p) => `${isoDate(p.desde)} – ${isoDate(p.hasta)}`;

// A row of cells with its numbers read: the first cell as it is, an empty
// cell as "", any other cell as the number it shows (NaN when it is none).
function readRow(cells) {
  return [cells[0], ...cells.slice(1).map((cell) => (cell === '' ? '' : shownNumber(cell)))];
}

// Deposits and totals of the page against the document of the same request.
function assertTablesShow(shown, doc, kind) {
  const blanks = MEASURES[kind].map(() => '');
  assert.equal(shown.length, doc.length, 'one section per enclosure');
  doc.forEach((recinto, i) => {
    const section = shown[i];
    assert.ok(section.heading.includes(recinto.nombre), `heading "${section.heading}" names "${recinto.nombre}"`);
    assert.deepEqual(
      section.depositos.map((d) => d.nombre),
      recinto.depositos.map((d) => d.nombre),
      'the deposits, in the order and with the names of the document',
    );
    recinto.depositos.forEach((deposito, j) => {
      assert.deepEqual(
        section.depositos[j].rows.map(readRow),
        [
          ['Opening balance', ...blanks, ...blanks, ...deposito.apertura],
          ...deposito.periodos.map((p) => [PERIOD(p), ...p.ent, ...p.sal, ...p.tot]),
        ],
        `the rows of ${deposito.nombre}`,
      );
    });
    assert.deepEqual(
      section.totales.map(readRow),
      recinto.totales.map((t) => [PERIOD(t), ...t.ent, ...t.sal, ...t.ent.map((e, k) => e - t.sal[k])]),
      `the totals of ${recinto.nombre}`,
    );
  });
}

async function openReport(query) {
  const view = await openPage(browser);
  await view.page.goto(`${VIEWER_URL}?${query}`);
  await settled(view.page);
  return view;
}

describe('a view opened from its address shows its report at once', () => {
  for (const report of REPORTS) {
    test(`${report.name}: the tables hold the document's numbers and names`, { timeout: TEST_TIMEOUT }, async () => {
      const answer = await serviceAnswer(`/${report.kind}?${report.query}`);
      assert.equal(answer.status, 200);
      const doc = readDocument(answer.text, report.kind);
      assert.ok(doc.length > 0 && doc[0].depositos.length > 0, 'the document holds deposits');

      const view = await openReport(`report=${report.kind}&${report.query}`);
      assert.equal(await view.page.locator('#report-title').textContent(), report.title);
      assertTablesShow(await shownEnclosures(view.page), doc, report.kind);
      assert.deepEqual(serviceRequests(view.requests), [`/${report.kind}?${report.query}`], 'one request, for this report');
      await screenshot(view.page, `viewer-${report.name}.png`, { fullPage: true });
      await screenshot(view.page, `viewer-${report.name}-top.png`, { fullPage: true, clip: { x: 0, y: 0, width: 1280, height: 1300 } });
      await view.finish();
    });
  }

  test('names keep their accents, and "?" where Windows-1252 has no letter', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${REPORTS[0].query}`);
    const names = await view.page.locator('table.deposits tr.deposit-head').allTextContents();
    for (const name of ['(1) Depósito Montevideo Ñandubay', '(2) Muelle Peñarol', '(3) Almacén Wroc?aw', '(14) Corporación Navíos']) {
      assert.ok(names.includes(name), `a deposit is shown as "${name}"`);
    }
    const headings = await view.page.locator('section.enclosure h2').allTextContents();
    assert.ok(
      headings.some((h) => h.endsWith('Recinto Aduanero Cañada Nieto')),
      `an enclosure is shown as "Recinto Aduanero Cañada Nieto" (${headings.join(', ')})`,
    );
    await view.finish();
  });
});

describe('the charts', () => {
  for (const report of REPORTS) {
    test(`${report.name}: a line per deposit for the balances, bars for entries and exits`, { timeout: TEST_TIMEOUT }, async () => {
      const view = await openReport(`report=${report.kind}&${report.query}`);
      const enclosures = await shownEnclosures(view.page);
      for (const enclosure of enclosures) {
        assert.deepEqual(enclosure.balanceSeries, ['Period', ...enclosure.depositos.map((d) => d.nombre)]);
        assert.deepEqual(enclosure.movementSeries, ['Period', 'Entries', 'Exits']);
      }
      // Each series' colour, as its legend marks it, is drawn on its chart.
      const drawn = await view.page.evaluate(() =>
        Array.from(document.querySelectorAll('section.enclosure [data-chart]'), (figure) => {
          const canvas = figure.querySelector('canvas');
          const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          const markers = Array.from(figure.querySelectorAll('.u-legend .u-series')).slice(1);
          return markers.map((series) => {
            const marker = series.querySelector('.u-marker');
            const colour = getComputedStyle(marker).borderColor.match(/\d+/g).map(Number);
            let count = 0;
            for (let i = 0; i < pixels.length; i += 4) {
              if (pixels[i] === colour[0] && pixels[i + 1] === colour[1] && pixels[i + 2] === colour[2] && pixels[i + 3] === 255) count += 1;
            }
            return { series: series.querySelector('.u-label').textContent, count };
          });
        }),
      );
      assert.equal(drawn.length, 2 * enclosures.length, 'two charts per enclosure');
      for (const chart of drawn) {
        for (const { series, count } of chart) assert.ok(count > 0, `"${series}" is drawn`);
      }
      await view.finish();
    });
  }
});

describe('the downloads', () => {
  test('the XML is the answer as the service sent it', { timeout: TEST_TIMEOUT }, async () => {
    const report = REPORTS[0];
    const answer = await serviceAnswer(`/${report.kind}?${report.query}`);
    const view = await openReport(`report=${report.kind}&${report.query}`);
    const [download] = await Promise.all([
      view.page.waitForEvent('download'),
      view.page.getByRole('button', { name: 'Download XML: the report as the service answered it' }).click(),
    ]);
    assert.match(download.suggestedFilename(), /^tonnage-20190101-20191231-3m\.xml$/);
    // The two requests differ only in the elapsed times of their statements.
    const withoutTimes = (bytes) =>
      Buffer.from(bytes).toString('latin1').replace(/<Query([12])>[0-9:]*<\/Query\1>/g, '<Query$1></Query$1>');
    const downloaded = new Uint8Array(await readFile(await download.path()));
    assert.equal(downloaded.length, answer.bytes.length);
    assert.equal(withoutTimes(downloaded), withoutTimes(answer.bytes));
    await view.finish();
  });

  for (const report of REPORTS) {
    test(`${report.name}: each CSV holds its table's names and numbers, in UTF-8 with a byte-order mark`, { timeout: TEST_TIMEOUT }, async () => {
      const [first] = readDocument((await serviceAnswer(`/${report.kind}?${report.query}`)).text, report.kind);
      const view = await openReport(`report=${report.kind}&${report.query}`);
      const [enclosure] = await shownEnclosures(view.page);
      const name = (await view.page.locator('section.enclosure h2').first().textContent()).replace(/^\d+\s*/, '');
      const csvOf = async (table) => {
        const [download] = await Promise.all([
          view.page.waitForEvent('download'),
          view.page.getByRole('button', { name: `Download the ${table} of ${name} as CSV` }).click(),
        ]);
        const bytes = await readFile(await download.path());
        assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'a UTF-8 byte-order mark');
        return parseCsv(new TextDecoder('utf-8', { fatal: true }).decode(bytes.subarray(3)));
      };
      const period = (from, to) => `${from} – ${to}`;

      // The tidy rows of the enclosure: its own columns, a row per deposit
      // and period whose opening is the balance before it.
      // The view's choices come first, the same on every row.
      const [header, ...deposits] = await csvOf('deposits');
      assert.deepEqual(header.slice(0, 4), ['Asked enclosures', 'Asked deposits', 'Port deposits only', 'Container size (TEU)']);
      assert.deepEqual([...new Set(deposits.map((row) => row.slice(0, 4).join('|')))], [report.filters.join('|')], 'the filters of the view');
      assert.deepEqual(deposits[0].slice(4, 8), [first.codigo, first.nombre, first.depositos[0].codigo, first.depositos[0].nombre], 'the names of the document');
      const tableRows = enclosure.depositos.flatMap((d) => {
        const [opening, ...periods] = d.rows.map(readRow);
        const balances = [opening.slice(-MEASURES[report.kind].length), ...periods.map((row) => row.slice(-MEASURES[report.kind].length))];
        return periods.map((row, i) => [d.nombre, row[0], ...balances[i], ...row.slice(1)]);
      });
      assert.deepEqual(
        deposits.map(([, , , , , , , deposit, from, to, ...numbers]) => [deposit, period(from, to), ...numbers.map(Number)]),
        tableRows,
      );

      const [, ...totals] = await csvOf('totals');
      assert.deepEqual(
        totals.slice(0, -1).map(([from, to, ...numbers]) => [period(from, to), ...numbers.map(Number)]),
        enclosure.totales.map(readRow),
      );
      await view.finish();
    });
  }
});

describe('every table has its CSV', () => {
  test('named with the view\'s filters, holding the numbers the table shows', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${REPORTS[0].query}&aduana=1,3`);
    const page = view.page;
    await page.evaluate(() => document.querySelectorAll('#results details').forEach((d) => { d.open = true; }));
    const blocks = page.locator('#results .table-block');
    const count = await blocks.count();
    assert.equal(count, await page.locator('#results .table-scroll').count(), 'a block per table');
    for (let i = 0; i < count; i += 1) {
      const block = blocks.nth(i);
      const [download] = await Promise.all([page.waitForEvent('download'), block.getByRole('button', { name: /as CSV$/ }).click()]);
      assert.match(download.suggestedFilename(), /^tonnage-20190101-20191231-3m-enclosures-1\.3-[a-z0-9-]+\.csv$/);
      const [header, ...rows] = parseCsv(new TextDecoder().decode((await readFile(await download.path())).subarray(3)));
      // Each table's rows, numbers as shown, against the CSV's (the tidy
      // deposits' CSV is checked on its own above).
      if (/deposits\.csv$/.test(download.suggestedFilename())) continue;
      const shown = await block.locator('table').evaluate((table) =>
        Array.from(table.querySelectorAll('tbody tr, tfoot tr'), (tr) => Array.from(tr.querySelectorAll('td.n'), (td) => td.textContent.trim())),
      );
      const numbers = rows.map((row) => row.slice(header.length - shown[0].length).map((f) => (f === '' ? '' : Number(f))));
      assert.deepEqual(numbers, shown.map((row) => row.map((cell) => (cell === '' ? '' : shownNumber(cell)))), download.suggestedFilename());
    }
    await view.finish();
  });
});

describe('the form', () => {
  test('with no choices it starts at the last whole year with data by month, and asks the service for no report', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openPage(browser);
    await view.page.clock.setFixedTime(new Date('2026-03-15T10:00:00'));
    // The guide's address without its slash leads to the page.
    await view.page.goto(VIEWER_URL.replace(/\/$/, ''));
    const page = view.page;
    assert.equal(page.url(), VIEWER_URL);
    await page.locator('#data-span').filter({ hasText: 'The data runs from' }).waitFor();
    assert.equal(await page.getByRole('radio', { name: 'Tonnage (tonnes)' }).isChecked(), true);
    assert.equal(await page.getByLabel('From', { exact: true }).inputValue(), '2024-01-01', 'the demo data ends in 2024, not the clock\'s 2025');
    assert.equal(await page.getByLabel('To', { exact: true }).inputValue(), '2024-12-31');
    assert.equal(await page.getByLabel('Period length (months)').inputValue(), '1');
    assert.equal(await page.getByLabel('Enclosures', { exact: true }).inputValue(), '');
    assert.equal(await page.getByLabel('Deposits', { exact: true }).inputValue(), '');
    assert.equal(await page.getByLabel('Port deposits only').isChecked(), false);
    assert.equal(await page.getByRole('radio', { name: '2 TEU' }).isDisabled(), true, 'the container size waits for the container report');
    assert.deepEqual(serviceRequests(view.requests), []);

    await page.getByRole('button', { name: 'Show report' }).click();
    await settled(page);
    assert.equal(new URL(page.url()).search, '?report=T&desde=20240101&hasta=20241231&meses=1');
    assert.deepEqual(serviceRequests(view.requests), ['/T?desde=20240101&hasta=20241231&meses=1']);
    await view.finish();
  });

  test('changing it loads the report it names, its address keeps the choices, and Back returns', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${REPORTS[0].query}`);
    const page = view.page;

    await page.getByRole('radio', { name: 'Containers (boxes and TEU)' }).check();
    await page.getByLabel('Period length (months)').fill('6');
    await page.getByText('Choose enclosures').click();
    await page.getByRole('checkbox', { name: '1 · Puerto de Montevideo' }).check();
    assert.equal(await page.getByLabel('Enclosures', { exact: true }).inputValue(), '1', 'the box writes its code');
    await page.getByRole('radio', { name: '2 TEU' }).check();
    const query = 'desde=20190101&hasta=20191231&meses=6&aduana=1&teus=2';
    await Promise.all([
      page.waitForResponse((r) => r.url().endsWith(`/C?${query}`)),
      page.getByLabel('Period length (months)').press('Enter'),
    ]);
    await page.getByRole('heading', { name: 'Container report' }).waitFor();
    await settled(page);
    assert.equal(new URL(page.url()).search, `?report=C&${query}`);
    assert.equal(serviceRequests(view.requests).at(-1), `/C?${query}`);
    const answer = await serviceAnswer(`/C?${query}`);
    assertTablesShow(await shownEnclosures(page), readDocument(answer.text, 'C'), 'C');

    await Promise.all([page.waitForResponse((r) => r.url().endsWith(`/T?${REPORTS[0].query}`)), page.goBack()]);
    await page.getByRole('heading', { name: 'Tonnage report' }).waitFor();
    await settled(page);
    assert.equal(await page.getByRole('radio', { name: 'Tonnage (tonnes)' }).isChecked(), true);
    assert.equal(await page.getByLabel('Period length (months)').inputValue(), '3');
    assert.equal(await page.getByLabel('Enclosures', { exact: true }).inputValue(), '');
    await view.finish();
  });

  test('chosen deposits come from the report shown, and free text takes any code', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${REPORTS[0].query}`);
    const page = view.page;
    await page.getByText('Choose deposits').click();
    await page.getByRole('checkbox', { name: '(2) Muelle Peñarol' }).check();
    await page.getByLabel('Deposits', { exact: true }).press('End');
    await page.getByLabel('Deposits', { exact: true }).pressSequentially(', 7');
    assert.equal(await page.getByRole('checkbox', { name: '(7) Terminal Cuenca del Plata' }).isChecked(), true, 'typing a code checks its box');
    await Promise.all([
      page.waitForResponse((r) => r.url().endsWith('/T?desde=20190101&hasta=20191231&meses=3&depo=2,7')),
      page.getByRole('button', { name: 'Show report' }).click(),
    ]);
    await settled(page);
    const names = await page.locator('table.deposits tr.deposit-head').allTextContents();
    assert.deepEqual(names, ['(2) Muelle Peñarol', '(7) Terminal Cuenca del Plata']);
    await view.finish();
  });
});

describe('the enclosures\' links', () => {
  test('lead to an enclosure without asking the service again, also from a shared address', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${REPORTS[0].query}`);
    const page = view.page;
    const last = page.locator('section.enclosure').last();
    const name = (await last.locator('h2').textContent()).replace(/^\d+\s*/, '');
    const top = () => last.evaluate((section) => Math.round(section.getBoundingClientRect().top));
    await page.getByRole('navigation', { name: 'Enclosures of the report' }).getByRole('link', { name }).click();
    await page.waitForFunction((id) => location.hash === `#${id}`, await last.getAttribute('id'));
    assert.ok(Math.abs(await top()) < 20, `the enclosure is at the top of the window (${await top()} px)`);
    assert.equal(serviceRequests(view.requests).length, 1, 'the report was fetched once');

    const shared = page.url();
    await page.goto('about:blank');
    await page.goto(shared);
    await settled(page);
    await page.waitForFunction(() => Math.abs(document.querySelector(location.hash).getBoundingClientRect().top) < 20);
    await view.finish();
  });
});

describe('layout', () => {
  test('at phone width nothing but the tables scrolls sideways, and print leaves the form out', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openPage(browser, { viewport: { width: 375, height: 800 } });
    await view.page.goto(`${VIEWER_URL}?report=C&${REPORTS[1].query}`);
    await settled(view.page);
    const widths = await view.page.evaluate(() => ({ page: document.documentElement.scrollWidth, window: window.innerWidth }));
    assert.ok(widths.page <= widths.window, `the page is ${widths.page} px wide in a ${widths.window} px window`);
    await view.page.locator('section.enclosure').first().evaluate((section) => section.scrollIntoView());
    await screenshot(view.page, 'viewer-phone.png');
    await view.page.emulateMedia({ media: 'print' });
    assert.equal(await view.page.locator('#query').isVisible(), false);
    assert.equal(await view.page.locator('table.deposits').first().isVisible(), true);
    await view.finish();
  });

  test('the page comes with its security headers: the policy of its meta tag, and no framing or sniffing', { timeout: TEST_TIMEOUT }, async () => {
    for (const path of ['', 'js/main.js', 'vendor/uplot/uPlot.esm.js']) {
      const response = await fetch(`${VIEWER_URL}${path}`);
      assert.equal(response.status, 200, path);
      assert.equal(response.headers.get('x-content-type-options'), 'nosniff', path);
    }
    const page = await fetch(VIEWER_URL);
    const meta = /<meta http-equiv="Content-Security-Policy"\s+content="([^"]*)">/.exec(await page.text())[1];
    assert.equal(page.headers.get('content-security-policy'), `${meta}; frame-ancestors 'none'`);
  });

  test('every control has a label', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${REPORTS[0].query}`);
    const unlabelled = await view.page.evaluate(() =>
      Array.from(document.querySelectorAll('input, select, textarea, button, a[href]'))
        .filter((control) => {
          const name = control.getAttribute('aria-label') ?? (control.labels?.length ? Array.from(control.labels, (l) => l.textContent).join(' ') : control.textContent);
          return name.trim() === '';
        })
        .map((control) => control.outerHTML.slice(0, 80)),
    );
    assert.deepEqual(unlabelled, []);
    await view.finish();
  });
});

describe('text from the document is never read as markup', () => {
  test('a name holding markup shows as that text', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openPage(browser);
    const name = '<img src="/probe" onerror="window.__probe = 1">Depósito';
    const escaped = name.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
    const doc = [
      '<xml>', '<Recinto>', '<Codigo>1</Codigo>', `<Nombre>${escaped}</Nombre>`,
      '<Deposito>', '<Codigo>9</Codigo>', `<Nombre>${escaped}</Nombre>`, '<Bruto>5</Bruto>', '<Boxes>0</Boxes>', '<Teus>0</Teus>',
      '<Periodo>', '<Desde>20190101</Desde>', '<Hasta>20190131</Hasta>',
      '<Movimiento>', '<Tipo>ENT</Tipo>', '<Bruto>1</Bruto>', '</Movimiento>',
      '<Movimiento>', '<Tipo>SAL</Tipo>', '<Bruto>2</Bruto>', '</Movimiento>',
      '<Movimiento>', '<Tipo>TOT</Tipo>', '<Bruto>4</Bruto>', '</Movimiento>',
      '</Periodo>', '</Deposito>',
      '<Totales>', '<Periodo>', '<Desde>20190101</Desde>', '<Hasta>20190131</Hasta>', '<Ent>1</Ent>', '<Sal>2</Sal>', '</Periodo>', '</Totales>',
      '</Recinto>', '<json>{}</json>', '<Query1>00:00:00</Query1>', '<Query2>00:00:00</Query2>', '</xml>', '',
    ].join('\r\n');
    const bytes = Buffer.from(doc, 'latin1');
    await view.page.route(
      (url) => url.pathname.includes('/wsxmldorvik/T'),
      (route) => route.fulfill({ status: 200, contentType: 'text/xml; charset=windows-1252', body: bytes }),
    );
    await view.page.goto(`${VIEWER_URL}?report=T&desde=20190101&hasta=20190131&meses=1`);
    await settled(view.page);
    assert.equal(await view.page.locator('table.deposits tr.deposit-head').textContent(), name);
    assert.equal(await view.page.locator('#results img').count(), 0);
    assert.equal(await view.page.evaluate(() => window.__probe), undefined);
    assert.ok(!view.requests.some((url) => url.endsWith('/probe')), 'nothing asked for the markup\'s image');
    await view.finish();
  });
});
