// What the viewer says when no report comes: the service's own message of a
// failure, a busy service, a request that takes long (and its cancelling),
// no answer, and an answer that is no report.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SERVICE_URL, TEST_TIMEOUT, VIEWER_URL, launchBrowser, openPage, serviceAnswer, settled } from './viewer.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const QUERY = 'desde=20190101&hasta=20191231&meses=3';
// The service's reports; the catalogue, asked for when the page opens, is
// left to the service.
const isService = (url) => url.href.startsWith(`${SERVICE_URL}/`) && !url.pathname.endsWith('/catalogo');

// The message of the service's error page, as its HTML means it.
function errorMessage(html) {
  const match = /<p>Message: (.*?)<\/p>/s.exec(html);
  assert.ok(match, `an error page with a message: ${html}`);
  return match[1]
    .replace(/&#(\d+);/g, (_, code) => String.fromCodePoint(Number(code)))
    .replaceAll('&quot;', '"')
    .replaceAll('&#39;', "'")
    .replaceAll('&lt;', '<')
    .replaceAll('&gt;', '>')
    .replaceAll('&amp;', '&');
}

async function problem(page) {
  const box = page.getByRole('alert');
  await box.waitFor();
  return { title: await box.locator('h2').textContent(), message: await box.locator('.message').textContent() };
}

describe('a failed report shows the service\'s message', () => {
  const cases = [
    { rule: 'a range cut into too many periods', path: '/T?hasta=99991231&meses=1', report: 'T' },
    { rule: 'enclosures without deposits', path: '/C?desde=20190101&hasta=20191231&meses=1&aduana=999', report: 'C' },
  ];
  for (const c of cases) {
    test(c.rule, { timeout: TEST_TIMEOUT }, async () => {
      const answer = await serviceAnswer(c.path);
      assert.equal(answer.status, 500);
      const expected = errorMessage(answer.text);

      const view = await openPage(browser);
      await view.page.goto(`${VIEWER_URL}?report=${c.report}&${c.path.split('?')[1]}`);
      await settled(view.page);
      assert.deepEqual(await problem(view.page), { title: 'The service could not make this report', message: expected });
      assert.equal(await view.page.locator('#results').textContent(), '', 'no report is shown');
      await view.finish({ allowed: [/status of 500/] });
    });
  }
});

describe('answers other than a report or a failure', () => {
  const cases = [
    {
      rule: 'a 503 says the service is busy and when to try again',
      answer: (route) =>
        route.fulfill({ status: 503, headers: { 'Retry-After': '30' }, contentType: 'text/html', body: '<p>Busy</p>' }),
      title: 'The service is busy',
      message: /Try again in 30 seconds\.$/,
      console: /status of 503/,
    },
    {
      rule: 'no answer at all says that the service could not be reached',
      answer: (route) => route.abort('connectionrefused'),
      title: 'The report could not be fetched',
      message: /could not be reached/,
      console: /ERR_CONNECTION_REFUSED/,
    },
    {
      rule: 'another status is named',
      answer: (route) => route.fulfill({ status: 404, contentType: 'text/plain', body: 'No such page' }),
      title: 'The report could not be fetched',
      message: /^HTTP 404 Not Found: No such page$/,
      console: /status of 404/,
    },
    {
      rule: 'an answer that is no report document says so',
      answer: (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<html><body>Hello</body></html>' }),
      title: 'The answer could not be read',
      message: /not a report document/,
      console: null,
    },
  ];
  for (const c of cases) {
    test(`${c.rule}; trying again then shows the report`, { timeout: TEST_TIMEOUT }, async () => {
      const view = await openPage(browser);
      const page = view.page;
      await page.route(isService, c.answer);
      await page.goto(`${VIEWER_URL}?report=T&${QUERY}`);
      await settled(page);
      const shown = await problem(page);
      assert.equal(shown.title, c.title);
      assert.match(shown.message, c.message);

      await page.unroute(isService);
      if (await page.getByRole('button', { name: 'Try again' }).count()) {
        await page.getByRole('button', { name: 'Try again' }).click();
      } else {
        await page.getByRole('button', { name: 'Show report' }).click();
      }
      await page.getByRole('heading', { name: 'Tonnage report' }).waitFor();
      assert.equal(await page.getByRole('alert').count(), 0, 'the problem is gone');
      await view.finish({ allowed: c.console ? [c.console] : [] });
    });
  }
});

describe('a request that takes long', () => {
  test('shows that it is working, and Cancel stops it', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openPage(browser);
    const page = view.page;
    const held = [];
    let reached;
    const requestReached = new Promise((resolve) => {
      reached = resolve;
    });
    await page.route(isService, (route) => {
      held.push(route);
      reached();
    });
    await page.goto(`${VIEWER_URL}?report=T&${QUERY}`);
    const busy = page.locator('#busy');
    await busy.waitFor();
    assert.match(await busy.textContent(), /Making the report/);
    assert.equal(await page.locator('#results').getAttribute('aria-busy'), 'true');

    // The page says it is working before its worker has sent the request;
    // Cancel is pressed once the request is on its way to the service.
    await requestReached;
    await page.getByRole('button', { name: 'Cancel' }).click();
    await busy.waitFor({ state: 'hidden' });
    const note = page.locator('#problem');
    await note.waitFor();
    assert.equal(await note.locator('h2').textContent(), 'Cancelled');
    assert.equal(await page.locator('#results').textContent(), '');
    assert.equal(held.length, 1, 'one request was made');
    await Promise.all(held.map((route) => route.abort().catch(() => {})));
    await view.finish({ allowed: [/ERR_FAILED|ERR_ABORTED/] });
  });
});

describe('a request that shows nothing leaves the view shown as it was', () => {
  const SHOWN = 'desde=20240101&hasta=20241231&meses=3';
  const ASKED = { desde: '2023-01-01', hasta: '2023-12-31' };

  // A page showing the report of SHOWN, its form then changed to ASKED.
  async function shownThenAsked() {
    const view = await openPage(browser);
    const page = view.page;
    await page.goto(`${VIEWER_URL}?report=T&${SHOWN}`);
    await settled(page);
    await page.getByLabel('From', { exact: true }).fill(ASKED.desde);
    await page.getByLabel('To', { exact: true }).fill(ASKED.hasta);
    return view;
  }

  async function assertShown(page) {
    assert.equal(new URL(page.url()).search, `?report=T&${SHOWN}`, 'the address names the view shown');
    assert.match(await page.locator('.report-head .range').textContent(), /^2024-01-01 to 2024-12-31/, 'the report shown stays');
    assert.equal(await page.locator('#results.stale').count(), 0, 'and is not marked stale');
  }

  test('Cancel while the report is fetched', { timeout: TEST_TIMEOUT }, async () => {
    const view = await shownThenAsked();
    const page = view.page;
    const held = [];
    await page.route(isService, (route) => held.push(route));
    await page.getByRole('button', { name: 'Show report' }).click();
    await page.locator('#busy').waitFor();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.locator('#busy').waitFor({ state: 'hidden' });
    assert.equal(await page.locator('#problem h2').textContent(), 'Cancelled');
    await assertShown(page);
    // Back then leaves the page: no step of the history names the
    // cancelled view.
    assert.equal(await page.evaluate(() => history.length), 2);
    await Promise.all(held.map((route) => route.abort().catch(() => {})));
    await view.finish({ allowed: [/ERR_FAILED|ERR_ABORTED/] });
  });

  test('a failure says what happened above the report shown', { timeout: TEST_TIMEOUT }, async () => {
    const view = await shownThenAsked();
    const page = view.page;
    await page.route(isService, (route) => route.fulfill({ status: 503, headers: { 'Retry-After': '5' }, contentType: 'text/html', body: '<p>Busy</p>' }));
    await page.getByRole('button', { name: 'Show report' }).click();
    await page.getByRole('alert').waitFor();
    assert.equal(await page.getByRole('alert').locator('h2').textContent(), 'The service is busy');
    assert.match(await page.getByRole('alert').textContent(), /The report shown before stays/);
    await assertShown(page);
    // Trying again shows the report asked for, and only then names it.
    await page.unroute(isService);
    await page.getByRole('button', { name: 'Try again' }).click();
    await settled(page);
    assert.match(await page.locator('.report-head .range').textContent(), /^2023-01-01 to 2023-12-31/);
    assert.equal(new URL(page.url()).search, '?report=T&desde=20230101&hasta=20231231&meses=3');
    await view.finish({ allowed: [/status of 503/] });
  });
});

describe('the catalogue', () => {
  test('a busy service at load is asked again, and the form then opens on the data', { timeout: TEST_TIMEOUT }, async () => {
    const view = await openPage(browser);
    const page = view.page;
    let refused = 0;
    await page.route(
      (url) => url.pathname.endsWith('/catalogo'),
      (route) => {
        if (refused < 2) {
          refused += 1;
          return route.fulfill({ status: 503, contentType: 'text/html', body: '<p>Busy</p>' });
        }
        return route.continue();
      },
    );
    await page.goto(VIEWER_URL);
    await page.locator('#data-span').filter({ hasText: 'The data runs from' }).waitFor();
    assert.equal(refused, 2, 'asked three times');
    assert.equal(await page.getByLabel('From', { exact: true }).inputValue(), '2024-01-01');
    assert.equal(await page.getByLabel('To', { exact: true }).inputValue(), '2024-12-31');
    await page.getByText('Choose enclosures').click();
    assert.ok((await page.locator('#aduana-picker .choice').count()) > 0, 'the enclosures are listed');
    await view.finish({ allowed: [/status of 503/] });
  });
});
