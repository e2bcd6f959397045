// The viewer as an analyst uses it on the demo database: the form filled
// from the service's catalogue, the whole port at a glance with figures
// that are sums of the document's, honest periods, one tidy CSV, large
// reports built without freezing the page, stable and readable colours,
// and no accessibility violation that axe-core finds.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';
import {
  MEASURES,
  SERVICE_URL,
  TEST_TIMEOUT,
  VIEWER_URL,
  drawCharts,
  isoDate,
  launchBrowser,
  openPage,
  parseCsv,
  readDocument,
  rendererMemory,
  screenshot,
  seenDifference,
  serviceAnswer,
  serviceRequests,
  settled,
  shownNumber,
  VISIONS,
} from './viewer.mjs';

const AXE_SOURCE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The demo database's movements run from 2018 to the end of 2024.
const LAST_YEAR = '2024';
const YEAR = `desde=${LAST_YEAR}0101&hasta=${LAST_YEAR}1231&meses=3`;

async function openReport(query, options) {
  const view = await openPage(browser, options);
  await view.page.goto(`${VIEWER_URL}?${query}`);
  await settled(view.page);
  return view;
}

// Cells of a table's body rows as text.
async function tableRows(page, selector) {
  return page.locator(`${selector} tbody tr`).evaluateAll((rows) => rows.map((row) => Array.from(row.cells, (c) => c.textContent.trim())));
}

// Presses "Show report" (by PRESS, "click" or "tap") and Cancel in the
// same turn as the first enclosure appears: a click sent from here could
// come after a fast machine had built the whole report. Answers whether
// Cancel was on screen then.
async function showThenCancel(page, press = 'click') {
  await page.evaluate(() => {
    window.cancelShown = new Promise((resolve) => {
      const results = document.querySelector('#results');
      new MutationObserver((changes, observer) => {
        if (!results.hasAttribute('data-building') || !results.querySelector('section.enclosure')) return;
        observer.disconnect();
        const cancel = document.querySelector('#cancel');
        const shown = cancel.checkVisibility();
        cancel.click();
        resolve(shown);
      }).observe(results, { childList: true, attributes: true, attributeFilter: ['data-building'] });
    });
  });
  await page.getByRole('button', { name: 'Show report' })[press]();
  return page.evaluate(() => window.cancelShown);
}

const sum = (values) => values.reduce((a, b) => a + b, 0);

// The periods each chart of SECTION (an enclosure) shows: its x range.
const periodRanges = (section) => section.locator('.chart-area').evaluateAll((areas) => areas.map((a) => a.dataset.xRange));

describe('the form starts from the catalogue', () => {
  test('a fresh page opens on the last whole year with data, says where the data lies, and lists every enclosure and deposit', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openPage(browser);
    const page = view.page;
    await page.goto(VIEWER_URL);
    await page.locator('#data-span').filter({ hasText: 'The data runs from' }).waitFor();
    assert.match(await page.locator('#data-span').textContent(), /^The data runs from 2018-\d\d-\d\d to 2024-12-31\.$/);
    assert.equal(await page.getByLabel('From', { exact: true }).inputValue(), `${LAST_YEAR}-01-01`);
    assert.equal(await page.getByLabel('To', { exact: true }).inputValue(), `${LAST_YEAR}-12-31`);
    assert.deepEqual(serviceRequests(view.requests, { catalogue: true }), ['/catalogo'], 'the catalogue alone, no report');

    const catalogue = (await serviceAnswer('/catalogo')).text;
    const enclosures = [...catalogue.matchAll(/<Recinto>\r\n<Codigo>(\d+)<\/Codigo>\r\n<Nombre>([^<]*)<\/Nombre>/g)];
    const deposits = [...catalogue.matchAll(/<Deposito>\r\n<Codigo>(\d+)<\/Codigo>/g)];
    await page.getByText('Choose enclosures').click();
    assert.equal(await page.locator('#aduana-picker .choice').count(), enclosures.length);
    await page.getByText('Choose deposits').click();
    assert.equal(await page.locator('#depo-picker .choice').count(), deposits.length);

    // Searching by name or code, without regard to accents or case.
    await page.getByLabel('Search deposits by name or code').fill('penarol');
    assert.deepEqual(await page.locator('#depo-picker .choice:visible').allTextContents(), [' (2) Muelle Peñarol']);
    await page.getByRole('checkbox', { name: '(2) Muelle Peñarol' }).check();
    assert.equal(await page.getByLabel('Deposits', { exact: true }).inputValue(), '2');
    await view.finish();
  });

  test('an address that cannot be a report is refused in the form\'s words, and asks the service nothing', { timeout: TEST_TIMEOUT }, async () => {
    const cases = [
      ['report=T&desde=20241231&hasta=20240101&meses=1', /To: the last day comes before the first \(From\)\./],
      ['report=T&desde=2024013x&hasta=20241231&meses=1', /From: "2024013x" is not a day of the calendar\./],
      ['report=C&desde=20240101&hasta=20241231&meses=0', /Period length \(months\): a whole number from 1 to 1200\./],
    ];
    for (const [query, message] of cases) {
      const view = await openPage(browser);
      await view.page.goto(`${VIEWER_URL}?${query}`);
      const alert = view.page.getByRole('alert');
      await alert.waitFor();
      assert.match(await alert.textContent(), message, query);
      assert.deepEqual(serviceRequests(view.requests), [], query);
      await view.finish();
    }
  });
});

describe('the whole port at a glance', () => {
  for (const [kind, query] of [['T', YEAR], ['C', `${YEAR}&IP=S`]]) {
    test(`${kind}: every deposit's totals, the ranking and the port's rows are sums of the document`, { timeout: TEST_TIMEOUT }, async () => {
      const doc = readDocument((await serviceAnswer(`/${kind}?${query}`)).text, kind);
      const view = await openReport(`report=${kind}&${query}`);
      const page = view.page;
      const measures = MEASURES[kind].length;
      const deposits = doc.flatMap((r) => r.depositos.map((d) => ({ recinto: r, ...d })));
      const expected = deposits.map((d) => [
        d.nombre,
        ...d.apertura,
        ...d.apertura.map((_, k) => sum(d.periodos.map((p) => p.ent[k]))),
        ...d.apertura.map((_, k) => sum(d.periodos.map((p) => p.sal[k]))),
        ...d.periodos.at(-1).tot,
      ]);
      const shown = (rows) => rows.map(([name, , ...numbers]) => [name, ...numbers.map(shownNumber)]);
      assert.deepEqual(shown(await tableRows(page, 'table.ranking')), expected, 'one row per deposit, in document order');

      // Sorting by entries ranks the deposits across the enclosures.
      await page.locator('table.ranking thead').getByRole('button', { name: /^Entries/ }).first().click();
      const ranked = shown(await tableRows(page, 'table.ranking'));
      const entries = ranked.map((row) => row[1 + measures]);
      assert.deepEqual(entries, [...entries].sort((a, b) => b - a), 'largest entries first');
      assert.equal(await page.locator('table.ranking th[aria-sort="descending"]').count(), 1);

      const periods = doc[0].totales;
      const port = periods.map((t, i) => {
        const ent = t.ent.map((_, k) => sum(doc.map((r) => r.totales[i].ent[k])));
        const sal = t.sal.map((_, k) => sum(doc.map((r) => r.totales[i].sal[k])));
        const tot = t.ent.map((_, k) => sum(deposits.map((d) => d.periodos[i].tot[k])));
        return [`${isoDate(t.desde)} – ${isoDate(t.hasta)}`, ...ent, ...sal, ...ent.map((e, k) => e + sal[k]), ...ent.map((e, k) => e - sal[k]), ...tot];
      });
      const portRows = async () => (await tableRows(page, 'table.port')).map(([period, ...numbers]) => [period, ...numbers.map(shownNumber)]);
      assert.deepEqual(await portRows(), port);
      // The totals row: every column summed over the periods, but the
      // balance, which is the last period's.
      const columns = port[0].length - 1;
      const totals = Array.from({ length: columns }, (_, c) => (c >= columns - measures ? port.at(-1)[1 + c] : sum(port.map((row) => row[1 + c]))));
      const foot = await page.locator('table.port tfoot tr').evaluate((row) => Array.from(row.cells, (c) => c.textContent.trim()));
      assert.deepEqual([foot[0], ...foot.slice(1).map(shownNumber)], ['All periods', ...totals]);

      // The busiest periods first: sorted by entries and exits together.
      await page.locator('table.port thead').getByRole('button', { name: /^Entries and exits/ }).first().click();
      const busiest = [...port].sort((a, b) => b[1 + 2 * measures] - a[1 + 2 * measures]);
      assert.deepEqual(await portRows(), busiest);
      assert.match(page.url(), new RegExp(`&sort=${1 + 2 * measures}d$`), 'the address keeps the order');
      await page.reload();
      await settled(page);
      assert.deepEqual(await portRows(), busiest, 'and opens on it');
      await view.finish();
    });
  }
});

describe('years and enclosures compared', () => {
  test('the port by year, deposits by year with the change on the year before, and the enclosures side by side are sums of the document', { timeout: TEST_TIMEOUT }, async () => {
    const query = 'desde=20220101&hasta=20241231&meses=3';
    const doc = readDocument((await serviceAnswer(`/T?${query}`)).text, 'T');
    const view = await openReport(`report=T&${query}`);
    const page = view.page;
    const rowsOf = async (id) =>
      (await tableRows(page, `table:has(#${id}-caption)`)).map(([name, ...cells]) => [name, ...cells.map(shownNumber)]);
    const years = ['2022', '2023', '2024'];
    const inYear = (periods, year) => periods.filter((p) => p.desde.startsWith(year));
    const deposits = doc.flatMap((r) => r.depositos);

    const port = years.map((year) => {
      const ent = sum(doc.map((r) => sum(inYear(r.totales, year).map((t) => t.ent[0]))));
      const sal = sum(doc.map((r) => sum(inYear(r.totales, year).map((t) => t.sal[0]))));
      return [year, ent, sal, ent - sal, sum(deposits.map((d) => inYear(d.periodos, year).at(-1).tot[0]))];
    });
    assert.deepEqual(await rowsOf('port-years'), port);

    const pivot = (pick) => deposits.map((d) => {
      const values = years.map((year) => pick(inYear(d.periodos, year)));
      return [d.nombre, ...values, values[2] - values[1]];
    });
    assert.deepEqual(await rowsOf('deposit-years'), pivot((ps) => sum(ps.map((p) => p.ent[0]))));
    await page.getByLabel('Deposits by year show').selectOption('tot');
    assert.deepEqual(await rowsOf('deposit-years'), pivot((ps) => ps.at(-1).tot[0]));

    const compared = doc.map((r) => {
      const ent = sum(r.totales.map((t) => t.ent[0]));
      const sal = sum(r.totales.map((t) => t.sal[0]));
      return [r.nombre, ent, sal, ent - sal, sum(r.depositos.map((d) => d.periodos.at(-1).tot[0]))];
    });
    assert.deepEqual(await rowsOf('enclosures-compared'), compared);
    await view.finish();
  });
});

describe('the enclosures period by period', () => {
  test('a row per period and a column per enclosure, of the quantity chosen: the document\'s totals and balances, also in its CSV', { timeout: TEST_TIMEOUT }, async () => {
    const query = 'desde=20230101&hasta=20241231&meses=3';
    const doc = readDocument((await serviceAnswer(`/C?${query}`)).text, 'C');
    const teu = MEASURES.C.indexOf('Teus');
    const view = await openReport(`report=C&${query}`);
    const page = view.page;
    const table = page.locator('table.enclosure-periods');
    assert.deepEqual(await table.locator('thead th').allTextContents(), ['Period', ...doc.map((r) => r.nombre)]);
    const cases = [
      ['ent', 'Entries', (r, i) => r.totales[i].ent[teu]],
      ['sal', 'Exits', (r, i) => r.totales[i].sal[teu]],
      ['net', 'Net (entries less exits)', (r, i) => r.totales[i].ent[teu] - r.totales[i].sal[teu]],
      ['tot', 'Balance at the end of the period', (r, i) => sum(r.depositos.map((d) => d.periodos[i].tot[teu]))],
    ];
    for (const [field, label, value] of cases) {
      await page.getByLabel('The enclosures by period show').selectOption(field);
      assert.match(await table.locator('caption').textContent(), new RegExp(`^${label.replace(/[()]/g, '\\$&')} of each enclosure by period, in TEU$`));
      const expected = doc[0].totales.map((t, i) => [`${isoDate(t.desde)} – ${isoDate(t.hasta)}`, ...doc.map((r) => value(r, i))]);
      const shown = (await tableRows(page, 'table.enclosure-periods')).map(([period, ...cells]) => [period, ...cells.map(shownNumber)]);
      assert.deepEqual(shown, expected, label);
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download the enclosures by period as CSV' }).click()]);
      assert.equal(download.suggestedFilename(), `containers-20230101-20241231-3m-enclosures-by-period-${field}.csv`);
      const rows = parseCsv((await readFile(await download.path(), 'utf8')).replace(/^\uFEFF/, ''));
      assert.deepEqual(rows[0], ['From', 'To', ...doc.map((r) => r.nombre)]);
      assert.deepEqual(rows.slice(1).map(([, , ...cells]) => cells.map(Number)), expected.map(([, ...cells]) => cells), `${label}: CSV`);
    }
    await view.finish();
  });
});

describe('honest periods', () => {
  test('a last period cut short by the last day asked for shows that day and is marked, and the notes say why', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport('report=T&desde=20240101&hasta=20241115&meses=3');
    const page = view.page;
    assert.match(await page.locator('.report-head .range').textContent(), /^2024-01-01 to 2024-11-15, 4 periods of 3 months$/);
    const labels = (await tableRows(page, 'table.port')).map((row) => row[0]);
    assert.deepEqual(labels, [
      '2024-01-01 – 2024-03-31',
      '2024-04-01 – 2024-06-30',
      '2024-07-01 – 2024-09-30',
      '2024-10-01 – 2024-11-15 (cut short by the last day asked for)',
    ]);
    const notes = await page.locator('.notes').textContent();
    assert.match(notes, /The last period is cut short/);
    assert.match(notes, /Balances cover only the deposits listed/);
    assert.match(notes, /can differ from the balance shown by 1/);
    await view.finish();
  });

  test('periods after the last movement are marked', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport('report=T&desde=20241001&hasta=20250331&meses=1');
    const labels = (await tableRows(view.page, 'table.port')).map((row) => row[0]);
    assert.deepEqual(
      labels.map((l) => l.endsWith('(after the last movement)')),
      [false, false, false, true, true, true],
    );
    assert.match(await view.page.locator('.notes').textContent(), /The data ends on 2024-12-31: the 3 periods marked/);
    await view.finish();
  });
});

describe('the tidy CSV', () => {
  test('one row per deposit and period, with its enclosure, and the document\'s numbers', { timeout: TEST_TIMEOUT }, async () => {
    const query = `${YEAR}&IP=S`;
    const doc = readDocument((await serviceAnswer(`/C?${query}`)).text, 'C');
    const view = await openReport(`report=C&${query}`);
    const [download] = await Promise.all([
      view.page.waitForEvent('download'),
      view.page.getByRole('button', { name: 'Download CSV: the whole report, one row per deposit and period' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), `containers-${LAST_YEAR}0101-${LAST_YEAR}1231-3m-port.csv`);
    const [header, ...rows] = parseCsv(new TextDecoder().decode((await readFile(await download.path())).subarray(3)));
    assert.deepEqual(header, [
      'Asked enclosures', 'Asked deposits', 'Port deposits only', 'Container size (TEU)',
      'Enclosure code', 'Enclosure', 'Deposit code', 'Deposit', 'From', 'To',
      'Opening (boxes)', 'Opening (TEU)', 'Entries (boxes)', 'Entries (TEU)', 'Exits (boxes)', 'Exits (TEU)', 'Balance (boxes)', 'Balance (TEU)',
    ]);
    const expected = doc.flatMap((r) =>
      r.depositos.flatMap((d) =>
        d.periodos.map((p, i) => ['', '', 'yes', '', r.codigo, r.nombre, d.codigo, d.nombre, isoDate(p.desde), isoDate(p.hasta), ...(i === 0 ? d.apertura : d.periodos[i - 1].tot), ...p.ent, ...p.sal, ...p.tot]),
      ),
    );
    assert.deepEqual(rows.map((row) => row.map((field, i) => (i >= 10 ? Number(field) : field))), expected);

    // The same rows as JSON, keyed by the CSV's names.
    const [json] = await Promise.all([
      view.page.waitForEvent('download'),
      view.page.getByRole('button', { name: 'Download JSON: the rows of the CSV, one object per deposit and period' }).click(),
    ]);
    assert.equal(json.suggestedFilename(), `containers-${LAST_YEAR}0101-${LAST_YEAR}1231-3m-port.json`);
    const objects = JSON.parse(await readFile(await json.path(), 'utf-8'));
    assert.deepEqual(objects.map((o) => header.map((name) => o[name])), rows.map((row) => row.map((field, i) => (i >= 10 ? Number(field) : field))));
    await view.finish();
  });
});

describe('enclosures side by side', () => {
  test('one choice puts every enclosure\'s charts of a kind on the same scale, and takes them back', { timeout: TEST_TIMEOUT }, async () => {
    const doc = readDocument((await serviceAnswer(`/T?${YEAR}`)).text, 'T');
    const highest = Math.max(...doc.flatMap((r) => r.depositos.flatMap((d) => d.periodos.map((p) => p.tot[0]))));
    const view = await openReport(`report=T&${YEAR}`);
    const page = view.page;
    const ranges = () => page.locator('[data-chart="balance"] .chart-area').evaluateAll((areas) => areas.map((a) => a.dataset.yRange));
    await drawCharts(page);
    const own = await ranges();
    assert.ok(new Set(own).size > 1, `the enclosures' balance charts have scales of their own (${own.join(' ')})`);
    await page.getByLabel(/Same scale for every enclosure/).check();
    const shared = await ranges();
    assert.equal(new Set(shared).size, 1, `one scale (${shared.join(' ')})`);
    const top = Number(shared[0].split(',')[1]);
    assert.ok(top >= highest, `the shared scale (to ${top}) holds the highest balance of every enclosure (${highest})`);

    // The choice is the view's: its address keeps it, and opens on it.
    assert.match(page.url(), /&scale=same$/);
    await page.reload();
    await settled(page);
    assert.ok(await page.getByLabel(/Same scale for every enclosure/).isChecked());
    await drawCharts(page);
    assert.deepEqual(await ranges(), shared, 'the reloaded view has the shared scale');
    await page.getByLabel(/Same scale for every enclosure/).uncheck();
    assert.doesNotMatch(page.url(), /scale=/);
    assert.ok(new Set(await ranges()).size > 1, 'each on its own again');
    await view.finish();
  });
});

describe('the charts as the reader left them', () => {
  test('a series hidden from the keyboard and a zoom go into the address, the zoom to both charts, and a reload opens on them', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&desde=${LAST_YEAR}0101&hasta=${LAST_YEAR}1231&meses=1`);
    const page = view.page;
    const section = page.locator('section.enclosure').first();
    const code = await section.locator('h2 .code').textContent();
    const deposit = await section.locator('table.deposits tbody').first().getAttribute('data-deposito');
    await section.locator('[data-chart="balance"]').scrollIntoViewIfNeeded();
    const legend = section.locator('[data-chart="balance"] .u-legend th[role="button"]').first();
    await legend.focus();
    await page.keyboard.press('Enter');
    assert.equal(await legend.getAttribute('aria-pressed'), 'false');
    assert.match(page.url(), new RegExp(`&hide=${code}-${deposit}$`));

    const over = section.locator('[data-chart="movements"] .u-over');
    await over.waitFor();
    const box = await over.boundingBox();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.7, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => {
      const areas = document.querySelectorAll('section.enclosure')[0].querySelectorAll('.chart-area');
      return areas[0].dataset.xRange === areas[1].dataset.xRange;
    });
    const ranges = () => periodRanges(section);
    const zoomed = await ranges();
    assert.equal(new Set(zoomed).size, 1, `both charts show the same periods (${zoomed.join(' ')})`);
    assert.notEqual(zoomed[0], '-0.5,11.5', 'fewer than all');
    assert.match(page.url(), new RegExp(`&hide=${code}-${deposit}&zoom=${code}:\\d+-\\d+$`));

    await page.reload();
    await settled(page);
    await section.locator('[data-chart="balance"]').scrollIntoViewIfNeeded();
    await section.locator('[data-chart="movements"] canvas').waitFor();
    assert.equal(await section.locator('[data-chart="balance"] .u-legend th[role="button"]').first().getAttribute('aria-pressed'), 'false');
    assert.deepEqual(await ranges(), zoomed);
    await view.finish();
  });
});

describe('the charts from the keyboard', () => {
  test('Tab reaches every legend name and zoom button; Space and Enter hide, show, zoom and move, and the buttons say which periods both charts show', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&desde=${LAST_YEAR}0101&hasta=${LAST_YEAR}1231&meses=1`);
    const page = view.page;
    const section = page.locator('section.enclosure').first();
    const code = await section.locator('h2 .code').textContent();
    await section.locator('[data-chart="balance"]').scrollIntoViewIfNeeded();
    await section.locator('[data-chart="movements"] canvas').waitFor();
    const ranges = () => periodRanges(section);
    const status = section.locator('.zoom-status');
    const focused = () => page.evaluate(() => document.activeElement.textContent.trim());

    // The legend's first name, hidden by Space and shown again by Enter.
    const legend = section.locator('[data-chart="balance"] .u-legend th[role="button"]').first();
    await legend.focus();
    await page.keyboard.press(' ');
    assert.equal(await legend.getAttribute('aria-pressed'), 'false');
    await page.keyboard.press('Enter');
    assert.equal(await legend.getAttribute('aria-pressed'), 'true');
    assert.doesNotMatch(page.url(), /hide=/);

    // Each press a step, on both charts, into the address; a step that
    // would change nothing keeps the view and the focus.
    const steps = [
      ['Zoom in', '2.5,8.5', '6 of 12 periods shown, 2024-04 to 2024-09', `&zoom=${code}:3-8`],
      ['Later', '5.5,11.5', '6 of 12 periods shown, 2024-07 to 2024-12', `&zoom=${code}:6-11`],
      ['Later', '5.5,11.5', '6 of 12 periods shown, 2024-07 to 2024-12', `&zoom=${code}:6-11`],
      ['Zoom in', '7.5,10.5', '3 of 12 periods shown, 2024-09 to 2024-11', `&zoom=${code}:8-10`],
      ['Earlier', '6.5,9.5', '3 of 12 periods shown, 2024-08 to 2024-10', `&zoom=${code}:7-9`],
      ['Zoom out', '5.5,11.5', '6 of 12 periods shown, 2024-07 to 2024-12', `&zoom=${code}:6-11`],
      ['All periods', '-0.5,11.5', 'All 12 periods shown', ''],
    ];
    const first = section.getByRole('group', { name: /^Zoom the charts of / }).getByRole('button').first();
    await first.focus();
    let at = 'Zoom in';
    for (const [button, range, says, address] of steps) {
      // Tab, or Shift+Tab, to the button, as a reader without a mouse does.
      const order = ['Zoom in', 'Zoom out', 'Earlier', 'Later', 'All periods'];
      const moves = order.indexOf(button) - order.indexOf(at);
      for (let i = 0; i < Math.abs(moves); i += 1) await page.keyboard.press(moves > 0 ? 'Tab' : 'Shift+Tab');
      assert.equal(await focused(), button);
      await page.keyboard.press(button === 'Earlier' ? ' ' : 'Enter');
      at = button;
      await page.waitForFunction(
        ([index, want]) => Array.from(document.querySelectorAll('section.enclosure')[index].querySelectorAll('.chart-area'), (a) => a.dataset.xRange).every((r) => r === want),
        [0, range],
      );
      assert.deepEqual(await ranges(), [range, range], `${button}: both charts`);
      assert.equal(await status.textContent(), says, button);
      assert.ok(page.url().endsWith(`${LAST_YEAR}1231&meses=1${address}`), `${button}: ${page.url()}`);
      assert.equal(await focused(), button, `${button} keeps the focus`);
    }
    assert.equal(await section.locator('[data-zoom="all"]').getAttribute('aria-disabled'), 'true', 'all shown: nothing to show more');

    // A drag and a double-click on a chart are heard by the buttons too.
    const over = section.locator('[data-chart="balance"] .u-over');
    const box = await over.boundingBox();
    await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    await status.filter({ hasText: /^\d+ of 12 periods shown/ }).waitFor();
    await over.dblclick();
    await status.filter({ hasText: 'All 12 periods shown' }).waitFor();
    await view.finish();
  });
});

describe('deposits as columns', () => {
  test('each enclosure\'s balances side by side: a row per period, a column per deposit, the document\'s TOT', { timeout: TEST_TIMEOUT }, async () => {
    const doc = readDocument((await serviceAnswer(`/C?${YEAR}`)).text, 'C');
    const view = await openReport(`report=C&${YEAR}`);
    const shown = await view.page.locator('section.enclosure').evaluateAll((sections) =>
      sections.map((section) => ({
        columns: Array.from(section.querySelectorAll('table.wide thead th'), (th) => th.textContent),
        rows: Array.from(section.querySelectorAll('table.wide tbody tr'), (tr) => Array.from(tr.cells, (c) => c.textContent)),
      })),
    );
    const teu = MEASURES.C.indexOf('Teus');
    assert.deepEqual(
      shown.map(({ columns, rows }) => ({ columns, rows: rows.map(([period, ...cells]) => [period, ...cells.map(shownNumber)]) })),
      doc.map((r) => ({
        columns: ['Period', ...r.depositos.map((d) => d.nombre)],
        rows: r.totales.map((t, i) => [`${isoDate(t.desde)} – ${isoDate(t.hasta)}`, ...r.depositos.map((d) => d.periodos[i].tot[teu])]),
      })),
    );
    await view.finish();
  });
});

describe('a chart as an image', () => {
  test('each chart saves what it draws as a PNG', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${YEAR}`);
    const name = (await view.page.locator('section.enclosure h2').first().textContent()).replace(/^\d+\s*/, '');
    const code = await view.page.locator('section.enclosure h2 .code').first().textContent();
    const [download] = await Promise.all([
      view.page.waitForEvent('download'),
      view.page.getByRole('button', { name: `Download the balance chart of ${name} as PNG` }).click(),
    ]);
    assert.equal(download.suggestedFilename(), `tonnage-${LAST_YEAR}0101-${LAST_YEAR}1231-3m-enclosure-${code}-balances.png`);
    const bytes = await readFile(await download.path());
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG file');
    assert.ok(bytes.length > 2000, `an image with something drawn (${bytes.length} bytes)`);
    await view.finish();
  });
});

describe('a large report', () => {
  test('a hundred years by month (the most periods the service cuts): its first enclosure soon after the answer, no long task, a small page, and Cancel leaves a partial report that says so', { timeout: 300_000 }, async () => {
    const view = await openPage(browser);
    const page = view.page;
    // Long tasks and the moment the first enclosure is on the page.
    await page.addInitScript(() => {
      // The tasks after the page's own scripts have run (they ask for the
      // report).
      window.longTasks = [];
      new PerformanceObserver((list) => {
        const loaded = performance.getEntriesByType('navigation')[0]?.domContentLoadedEventEnd || Infinity;
        window.longTasks.push(...list.getEntries().filter((e) => e.startTime >= loaded).map((e) => e.duration));
      }).observe({ type: 'longtask', buffered: true });
      new MutationObserver((changes, observer) => {
        if (document.querySelector('#results section.enclosure table.deposits tbody')) {
          window.firstEnclosureAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    const query = 'desde=20180101&hasta=21171231&meses=1';
    await page.goto(`${VIEWER_URL}?report=T&${query}`);
    await page.locator('#results section.enclosure').first().waitFor({ timeout: 120_000 });
    await settled(page);
    assert.match(await page.locator('.report-head .range').textContent(), /1,?200 periods/);
    const built = await page.evaluate(() => {
      // The page marks when the answer was whole (it comes to a worker).
      const answer = performance.getEntriesByName('wsxml-answer').at(-1);
      return { answerEnd: answer.startTime, firstEnclosureAt: window.firstEnclosureAt, longTasks: window.longTasks.splice(0), elements: document.getElementsByTagName('*').length };
    });

    // Scrolling down the whole page, and through the first long table, a
    // frame at a time: what comes into view is drawn then, the tables'
    // rows at once, the charts once the page rests.
    const scrolled = await page.evaluate(async () => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const gaps = { box: [], page: [] };
      let last = performance.now();
      const step = async (part) => {
        await frame();
        const now = performance.now();
        gaps[part].push(now - last);
        last = now;
      };
      const box = document.querySelector('section.enclosure .table-scroll');
      box.scrollIntoView();
      for (let top = 0; top < box.scrollHeight; top += box.scrollHeight / 40) {
        box.scrollTop = top;
        await step('box');
      }
      window.scrollTo(0, 0);
      await step('page');
      while (window.scrollY + window.innerHeight < document.documentElement.scrollHeight - 1) {
        window.scrollBy(0, window.innerHeight * 0.8);
        await step('page');
      }
      await step('page');
      const worst = (part) => Math.max(...gaps[part]);
      return { box: worst('box'), page: worst('page'), frames: gaps.box.length + gaps.page.length, longTasks: window.longTasks.splice(0), elements: document.getElementsByTagName('*').length };
    });
    await page.waitForFunction(() => Array.from(document.querySelectorAll('figure.chart')).every((f) => f.querySelector('canvas')), null, { timeout: 30_000 });
    const rested = await page.evaluate(() => ({ longTasks: window.longTasks.splice(0), elements: document.getElementsByTagName('*').length }));
    const memory = await rendererMemory(browser, page);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const heap = metrics.find((m) => m.name === 'JSHeapUsedSize').value / 2 ** 20;
    const toFirst = built.firstEnclosureAt - built.answerEnd;
    const longest = Math.max(0, ...built.longTasks, ...scrolled.longTasks, ...rested.longTasks);
    const most = Math.max(built.elements, scrolled.elements, rested.elements);
    const tasks = (found) => `${Math.round(Math.max(0, ...found))} ms (${found.length} over 50 ms)`;
    console.log(
      `100 years by month: first enclosure ${Math.round(toFirst)} ms after the answer; ` +
        `worst frame while scrolled ${Math.round(Math.max(scrolled.box, scrolled.page))} ms of ${scrolled.frames} (through the table ${Math.round(scrolled.box)}, down the page ${Math.round(scrolled.page)}); ` +
        `renderer memory ${memory ? `${Math.round(memory.pss)} MB PSS (${Math.round(memory.rss)} MB RSS)` : 'not known here'}, JS heap ${Math.round(heap)} MB; ` +
        `longest main-thread task ${Math.round(longest)} ms: ${tasks(built.longTasks)} while built, ${tasks(scrolled.longTasks)} while scrolled, ${tasks(rested.longTasks)} drawing the charts; ` +
        `elements ${most} at most (${built.elements} built, ${scrolled.elements} after scrolling, ${rested.elements} with every chart)`,
    );
    // The aims are 1 s, 100 ms and 20,000 elements. How soon the first
    // enclosure comes depends on what else the machine does, so it is only
    // printed (the measuring scripts compare it); the limits on the tasks
    // and the elements leave room for a busy machine, and still catch a
    // page that builds or draws all at once.
    assert.ok(longest < 200, `no main-thread task of 200 ms or more (${Math.round(longest)} ms)`);
    assert.ok(most < 20_000, `fewer than 20,000 elements (${most})`);

    // Asked again, Cancel once the first enclosure is on the page stops the
    // building there and keeps what is built.
    await page.evaluate(() => window.scrollTo(0, 0));
    assert.ok(await showThenCancel(page), 'Cancel is on screen while the report is built');
    await page.locator('#busy').waitFor({ state: 'hidden' });
    assert.equal(await page.locator('#results').getAttribute('data-building'), null);
    const sections = await page.locator('#results section.enclosure').count();
    assert.ok(sections > 0, 'what was built stays');
    await page.waitForTimeout(500);
    assert.equal(await page.locator('#results section.enclosure').count(), sections, 'and nothing more is built');
    // The report says it is partial, every link leads somewhere on the page,
    // the address names the view shown, and its charts' buttons save images.
    const whole = ((await serviceAnswer(`/T?${query}`)).text.match(/<Recinto>/g) ?? []).length;
    assert.match(await page.locator('.partial').textContent(), new RegExp(`stopped after ${sections} of ${whole} enclosures`));
    const links = await page.locator('.enclosure-nav a').evaluateAll((as) => as.map((a) => Boolean(document.getElementById(a.hash.slice(1)))));
    assert.deepEqual(links, links.map(() => true), 'every link has its part');
    assert.equal(new URL(page.url()).search, `?report=T&${query}`);
    const name = (await page.locator('section.enclosure h2').first().textContent()).replace(/^\d+\s*/, '');
    const [png] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: `Download the entries and exits chart of ${name} as PNG` }).click()]);
    assert.deepEqual([...(await readFile(await png.path())).subarray(1, 4)], [0x50, 0x4e, 0x47]);
    await view.finish();
  });
});

describe('phone, colours and hovering', () => {
  test('at phone width the page scrolls to the answer when a report is asked for', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openPage(browser, { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const page = view.page;
    await page.goto(VIEWER_URL);
    await page.locator('#data-span').filter({ hasText: 'The data runs from' }).waitFor();
    await page.getByRole('button', { name: 'Show report' }).tap();
    await settled(page);
    const top = await page.locator('#busy, #results').first().evaluate((e) => e.getBoundingClientRect().top);
    assert.ok(await page.evaluate(() => window.scrollY > 0), 'the page scrolled');
    assert.ok(top < 844, 'the answer is on screen');
    await screenshot(page, 'viewer-phone-asked.png');
    await view.finish();
  });

  test('a shared link on a phone opens at its report, and a swipe brings every table\'s numbers into view', { timeout: 180_000 }, async () => {
    for (const kind of ['T', 'C']) {
      const view = await openPage(browser, { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
      const page = view.page;
      await page.goto(`${VIEWER_URL}?report=${kind}&${YEAR}`);
      await settled(page);
      const top = await page.locator('#results').evaluate((e) => e.getBoundingClientRect().top);
      assert.ok(top >= 0 && top < 200, `${kind}: the report starts on the first screen (${Math.round(top)} px)`);
      await page.evaluate(() => document.querySelectorAll('#results details').forEach((d) => { d.open = true; }));
      const cdp = await page.context().newCDPSession(page);
      const boxes = page.locator('#results .table-scroll');
      const count = await boxes.count();
      assert.ok(count >= 5, `${kind}: ${count} tables`);
      // The number cells of the box's first rows wholly in view, beside the
      // row names that stay.
      const seen = (box) =>
        box.evaluate((element) => {
          const frame = element.getBoundingClientRect();
          const rows = Array.from(element.querySelectorAll('tbody tr:not(.opening)')).filter((tr) => tr.querySelector('td.n')).slice(0, 3);
          return rows.map((tr) => {
            const names = tr.querySelector('th')?.getBoundingClientRect().right ?? frame.left;
            const cells = Array.from(tr.querySelectorAll('td.n'));
            const whole = cells.map((td) => td.getBoundingClientRect()).map((r) => r.left >= Math.max(names, frame.left) - 1 && r.right <= frame.right + 1);
            return { first: whole.indexOf(true), last: whole.lastIndexOf(true), cells: cells.length, wide: element.scrollWidth > element.clientWidth, left: element.scrollLeft };
          });
        });
      for (let i = 0; i < count; i += 1) {
        const box = boxes.nth(i);
        await box.scrollIntoViewIfNeeded();
        const label = `${kind}: table ${i + 1} (${await box.getAttribute('aria-label') ?? await box.locator('caption').textContent()})`;
        const before = await seen(box);
        assert.ok(before.length > 0, `${label} has rows of numbers`);
        for (const row of before) assert.ok(row.first >= 0, `${label}: a number is in view before a swipe`);
        if (!before[0].wide) continue;
        const frame = await box.boundingBox();
        for (let swipe = 0; swipe < 8; swipe += 1) {
          // A finger drawn from right to left across the table.
          const y = Math.round(Math.max(frame.y, 0) + Math.min(frame.height, 300) / 2);
          const x = Math.round(frame.x + frame.width * 0.85);
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
          for (let step = 1; step <= 10; step += 1) {
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: Math.round(x - step * frame.width * 0.07), y }] });
          }
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
          await page.waitForTimeout(100);
          const now = await seen(box);
          if (now[0].last === now[0].cells - 1) break;
        }
        const after = await seen(box);
        assert.ok(after[0].left > 0, `${label}: the swipe moved the table`);
        for (const row of after) assert.equal(row.last, row.cells - 1, `${label}: the last number is in view after swiping`);
      }
      await screenshot(page, `viewer-phone-${kind}-swiped.png`);
      await view.finish();
    }
  });

  test('no two deposits of an enclosure share a colour and dash, and legends and tables show the dash', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${YEAR}`);
    await drawCharts(view.page);
    const enclosures = await view.page.locator('section.enclosure').evaluateAll((sections) =>
      sections.map((section) => ({
        swatches: Array.from(section.querySelectorAll('table.deposits tbody .swatch'), (s) => {
          const style = getComputedStyle(s);
          return `${style.borderTopColor} ${style.borderTopStyle}`;
        }),
        markers: Array.from(section.querySelectorAll('[data-chart="balance"] .u-series:not(:first-child) .u-marker'), (m) => {
          const style = getComputedStyle(m);
          return `${style.borderTopColor} ${style.borderTopStyle}`;
        }),
        hues: Array.from(section.querySelectorAll('table.deposits tbody .swatch'), (s) => getComputedStyle(s).borderTopColor),
      })),
    );
    for (const [i, { swatches, markers, hues }] of enclosures.entries()) {
      assert.equal(new Set(swatches).size, swatches.length, `enclosure ${i + 1}: every deposit its own colour and dash (${swatches.join('; ')})`);
      if (hues.length <= 10) assert.equal(new Set(hues).size, hues.length, `enclosure ${i + 1}: up to ten deposits, ten hues`);
      assert.deepEqual(markers, swatches, `enclosure ${i + 1}: the legend marks each line as its table does`);
    }
    await view.finish();
  });

  test('every series colour has at least 3:1 contrast on white and a deposit keeps its colour from one report to the next', { timeout: TEST_TIMEOUT }, async () => {
    const coloursOf = (page) =>
      page.evaluate(() =>
        Object.fromEntries(Array.from(document.querySelectorAll('table.deposits tbody'), (body) => [body.dataset.deposito, getComputedStyle(body.querySelector('.swatch')).borderTopColor])),
      );
    const first = await openReport(`report=T&${YEAR}`);
    const all = await coloursOf(first.page);
    await first.finish();
    const second = await openReport(`report=T&${YEAR}&depo=7,2`);
    const some = await coloursOf(second.page);
    await second.finish();
    for (const [code, colour] of Object.entries(some)) assert.equal(colour, all[code], `deposit ${code} keeps its colour`);
    const luminance = (rgb) => {
      const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((v) => {
        const c = Number(v) / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    for (const colour of Object.values(all)) {
      const contrast = 1.05 / (luminance(colour) + 0.05);
      assert.ok(contrast >= 3, `${colour} has ${contrast.toFixed(2)}:1 on white`);
    }
  });

  test('the lines of an enclosure of up to five deposits stay apart with normal sight and red-green colour blindness; the least differences are printed', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${YEAR}`);
    // Per enclosure, the colours of its deposits drawn with the same line.
    const enclosures = await view.page.locator('section.enclosure').evaluateAll((sections) =>
      sections.map((section) => {
        const lines = new Map();
        for (const s of section.querySelectorAll('table.deposits tbody .swatch')) {
          const style = getComputedStyle(s);
          lines.set(style.borderTopStyle, [...(lines.get(style.borderTopStyle) ?? []), style.borderTopColor]);
        }
        return { name: section.querySelector('h2').textContent, deposits: section.querySelectorAll('table.deposits tbody .swatch').length, lines: [...lines.values()] };
      }),
    );
    const least = (colours, vision) => Math.min(...colours.flatMap((a, i) => colours.slice(i + 1).map((b) => seenDifference(a, b, vision))));
    const report = [];
    for (const { name, deposits, lines } of enclosures) {
      const seen = Object.fromEntries(Object.keys(VISIONS).map((vision) => [vision, Math.min(...lines.map((colours) => least(colours, vision)))]));
      report.push(`${name} (${deposits}): ${Object.entries(seen).map(([vision, d]) => `${vision} ${Number.isFinite(d) ? d.toFixed(1) : '–'}`).join(', ')}`);
      if (deposits > 5) continue;
      for (const vision of ['normal', 'deuteranopia', 'protanopia']) assert.ok(seen[vision] >= 8, `${name}, ${vision}: the least CIEDE2000 between its lines is ${seen[vision].toFixed(1)}`);
    }
    console.log(`Least CIEDE2000 between the lines of one enclosure (deposits): ${report.join('; ')}`);
    assert.ok(enclosures.some((e) => e.deposits > 1 && e.deposits <= 5), 'an enclosure of two to five deposits was checked');
    await view.finish();
  });

  test('hovering over a chart does not move the page', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openReport(`report=T&${YEAR}`);
    const page = view.page;
    await page.locator('section.enclosure [data-chart="balance"]').first().scrollIntoViewIfNeeded();
    const chart = page.locator('section.enclosure [data-chart="balance"] .u-over').first();
    await chart.scrollIntoViewIfNeeded();
    // What hovering could move: the charts' legends and figures, and so the
    // text below them.
    const layout = () =>
      page.evaluate(() => {
        const section = document.querySelector('section.enclosure');
        const top = section.getBoundingClientRect().top;
        return Array.from(section.querySelectorAll('figure.chart, .u-legend, .chart-hint'), (e) => {
          const box = e.getBoundingClientRect();
          return [Math.round(box.top - top), Math.round(box.height), Math.round(box.width)];
        });
      });
    const before = await layout();
    const box = await chart.boundingBox();
    for (const x of [0.2, 0.5, 0.8]) await page.mouse.move(box.x + box.width * x, box.y + box.height / 2);
    assert.deepEqual(await layout(), before);
    await view.finish();
  });
});

describe('accessibility', () => {
  // The service's reports (not its catalogue), for answering in the test's
  // own words.
  const isReport = (url) => url.pathname.startsWith(new URL(SERVICE_URL).pathname) && !url.pathname.endsWith('/catalogo');
  const phone = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
  const BIG = 'report=T&desde=20180101&hasta=21171231&meses=1';
  // Each state: its name, the address opened, the page's options, and what
  // is done on the page before axe-core looks (after the report is shown).
  const states = [
    ['the form', '', {}, null],
    ['a tonnage report, its charts drawn and zoomed', `report=T&${YEAR}`, {}, async (page) => {
      await drawCharts(page);
      await page.locator('section.enclosure [data-zoom="in"]').first().click();
    }],
    ['a container report', `report=C&${YEAR}&teus=2`, {}, drawCharts],
    ['a refused address', 'report=T&desde=20241231&hasta=20240101&meses=1', {}, null],
    ['a report on a phone', `report=T&${YEAR}`, phone, drawCharts],
    ['the pivots, the years and the enclosures compared period by period', 'report=T&desde=20220101&hasta=20241231&meses=3', {}, async (page) => {
      await page.getByLabel('Deposits by year show').selectOption('tot');
      await page.getByLabel('The enclosures by period show').selectOption('net');
    }],
    ['the enclosures compared on a phone', 'report=C&desde=20220101&hasta=20241231&meses=6', phone, async (page) => {
      await page.locator('table.enclosure-periods').scrollIntoViewIfNeeded();
    }],
    ['a failure kept above the report shown', `report=T&${YEAR}`, {}, async (page) => {
      await page.route(isReport, (route) => route.fulfill({ status: 500, contentType: 'text/html', body: '<html><body><p>Message: the database refused the statement</p></body></html>' }));
      await page.getByLabel('From', { exact: true }).fill('2023-01-01');
      await page.getByRole('button', { name: 'Show report' }).click();
      await page.getByRole('alert').filter({ hasText: 'The report shown before stays' }).waitFor();
    }],
    ['a busy service on a phone', `report=T&${YEAR}`, phone, async (page) => {
      await page.route(isReport, (route) => route.fulfill({ status: 503, headers: { 'Retry-After': '5' }, contentType: 'text/html', body: '<p>Busy</p>' }));
      await page.getByLabel('From', { exact: true }).fill('2023-01-01');
      await page.getByRole('button', { name: 'Show report' }).tap();
      await page.getByRole('alert').filter({ hasText: 'The service is busy' }).waitFor();
    }],
    ['a partial report after Cancel', BIG, {}, async (page) => {
      await showThenCancel(page, 'click');
      await page.locator('.partial').waitFor();
      await page.locator('#busy').waitFor({ state: 'hidden' });
    }],
    ['a partial report on a phone', BIG, phone, async (page) => {
      await showThenCancel(page, 'tap');
      await page.locator('.partial').waitFor();
      await page.locator('#busy').waitFor({ state: 'hidden' });
      await page.locator('.partial').scrollIntoViewIfNeeded();
    }],
  ];
  test('axe-core finds no violation on the form, reports with their charts, pivots and comparisons, failures, a partial report, and a phone', { timeout: 300_000 }, async () => {
    for (const [name, query, options, prepare] of states) {
      // axe-core goes in as a script of the test's own, which the page's CSP
      // would refuse.
      const view = await openPage(browser, { bypassCSP: true, ...options });
      await view.page.goto(`${VIEWER_URL}${query ? `?${query}` : ''}`, { timeout: 120_000 });
      if (query.includes('desde=20241231')) await view.page.getByRole('alert').waitFor();
      else if (query) {
        await view.page.locator('#results section.enclosure').first().waitFor({ timeout: 120_000 });
        await settled(view.page);
      } else await view.page.locator('#data-span').filter({ hasText: 'The data runs from' }).waitFor();
      await prepare?.(view.page);
      await view.page.addScriptTag({ path: AXE_SOURCE });
      const violations = await view.page.evaluate(async () => {
        const result = await window.axe.run(document, { resultTypes: ['violations'] });
        return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.length}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join('; ')})`);
      });
      assert.deepEqual(violations, [], name);
      await view.finish({ allowed: [/status of 50[03]/] });
    }
  });
});
