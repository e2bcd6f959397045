// What the browser tests share: the browser, a page that records what it
// asks of the network and what it logs, the service's own answers read
// independently of the page, and the page's tables read as a user sees them.
//
// The test runner (browser_test.sh) gives the addresses and folders:
//   WSXML_ORIGIN       the test server, http://127.0.0.1:PORT
//   WSXML_VIEWER_URL   the viewer's page
//   WSXML_SERVICE_URL  the service (its reports are .../T and .../C, its
//                      catalogue .../catalogo)
//   WSXML_CHROMIUM     Debian's chromium
//   WSXML_ARTIFACTS    where screenshots go

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const ORIGIN = process.env.WSXML_ORIGIN;
export const VIEWER_URL = process.env.WSXML_VIEWER_URL;
export const SERVICE_URL = process.env.WSXML_SERVICE_URL;
const ARTIFACTS = process.env.WSXML_ARTIFACTS;

// Every wait of a page is bounded by this (a report of the sanitizer build
// on a busy machine may take half a minute); a test by TEST_TIMEOUT.
const STEP_TIMEOUT = 60_000;
export const TEST_TIMEOUT = 90_000;

export async function launchBrowser() {
  return chromium.launch({ executablePath: process.env.WSXML_CHROMIUM ?? '/usr/bin/chromium', timeout: STEP_TIMEOUT });
}

// A page in a fresh context, recording every request and every console
// error. finish() checks that every request went to the test server and
// that nothing but ALLOWED (regular expressions) was logged as an error.
export async function openPage(browser, options = {}) {
  const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 900 }, ...options });
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT);
  const requests = [];
  const errors = [];
  context.on('request', (request) => requests.push(request.url()));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(`uncaught: ${error.message}`));
  return {
    page,
    context,
    requests,
    async finish({ allowed = [] } = {}) {
      await context.close();
      const away = requests.filter((url) => new URL(url.replace(/^blob:/, '')).origin !== ORIGIN);
      assert.deepEqual(away, [], 'the page asked for nothing but the test server');
      const unexpected = errors.filter((text) => !allowed.some((pattern) => pattern.test(text)));
      assert.deepEqual(unexpected, [], 'the console logged no error');
    },
  };
}

// The page's requests to the service for a report, as paths with queries;
// with `catalogue`, its requests for the catalogue too.
export function serviceRequests(requests, { catalogue = false } = {}) {
  const prefix = new URL(SERVICE_URL).pathname;
  return requests
    .map((url) => new URL(url))
    .filter((url) => url.origin === ORIGIN && url.pathname.startsWith(prefix))
    .map((url) => `${url.pathname.slice(prefix.length)}${url.search}`)
    .filter((path) => catalogue || path !== '/catalogo');
}

// A picture of the page; a full page's shows every enclosure, as print
// does: the page paints only those near the screen.
export async function screenshot(page, name, options = {}) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const path = join(ARTIFACTS, name);
  const everyEnclosure = (on) =>
    page.evaluate((visible) => {
      for (const section of document.querySelectorAll('section.enclosure')) section.style.contentVisibility = visible ? 'visible' : '';
    }, on);
  if (options.fullPage) await everyEnclosure(true);
  await page.screenshot({ path, ...options });
  if (options.fullPage) await everyEnclosure(false);
  return path;
}

// The memory of the renderer process that runs PAGE, in MB: { pss, rss }
// as Linux counts them (/proc/PID/smaps_rollup; PSS shares each shared page
// among the processes that map it), or null where there is no such file.
// The page's renderer is the one whose CPU time grows while the page spins.
export async function rendererMemory(browser, page) {
  const cdp = await browser.newBrowserCDPSession();
  const cpu = async () => new Map((await cdp.send('SystemInfo.getProcessInfo')).processInfo.filter((p) => p.type === 'renderer').map((p) => [p.id, p.cpuTime]));
  const before = await cpu();
  await page.evaluate(() => {
    const end = performance.now() + 300;
    while (performance.now() < end);
  });
  const after = await cpu();
  await cdp.detach();
  const grown = [...after].map(([id, time]) => [id, time - (before.get(id) ?? 0)]).sort((a, b) => b[1] - a[1]);
  const pid = grown[0]?.[0];
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const mb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]) / 1024;
    return { pss: mb('Pss'), rss: mb('Rss') };
  } catch {
    return null;
  }
}

// --- The service's answers, read without the page ---------------------------

export async function serviceAnswer(path) {
  const response = await fetch(`${SERVICE_URL}${path}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  return { status: response.status, bytes, text: new TextDecoder('windows-1252').decode(bytes) };
}

function unescapeXml(text) {
  return text.replaceAll('&lt;', '<').replaceAll('&gt;', '>').replaceAll('&amp;', '&');
}

function blocks(text, tag) {
  return [...text.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))].map((m) => m[1]);
}

// The first leaf TAG of a block: the block's own, since a block's leaves
// come before its children.
function leaf(text, tag) {
  const match = new RegExp(`<${tag}>([^<]*)</${tag}>`).exec(text);
  return match ? unescapeXml(match[1]) : null;
}

export const MEASURES = { T: ['Bruto'], C: ['Boxes', 'Teus'] };
const TOTALS = { T: [['Ent'], ['Sal']], C: [['EntBoxes', 'EntTeus'], ['SalBoxes', 'SalTeus']] };

// The document of a report: enclosures with their deposits (opening
// balance; per period from, to and the ENT, SAL and TOT quantities, each a
// list in the order of MEASURES) and totals (from, to, entries, exits).
export function readDocument(text, kind) {
  const measures = MEASURES[kind];
  const numbers = (block, tags) => tags.map((tag) => Number(leaf(block, tag)));
  const movement = (periodo, tipo) => {
    const found = blocks(periodo, 'Movimiento').find((m) => leaf(m, 'Tipo') === tipo);
    return found ? numbers(found, measures) : null;
  };
  return blocks(text, 'Recinto').map((recinto) => ({
    codigo: leaf(recinto, 'Codigo'),
    nombre: leaf(recinto, 'Nombre'),
    depositos: blocks(recinto, 'Deposito').map((deposito) => ({
      codigo: leaf(deposito, 'Codigo'),
      nombre: leaf(deposito, 'Nombre'),
      apertura: numbers(deposito, measures),
      periodos: blocks(deposito, 'Periodo').map((periodo) => ({
        desde: leaf(periodo, 'Desde'),
        hasta: leaf(periodo, 'Hasta'),
        ent: movement(periodo, 'ENT'),
        sal: movement(periodo, 'SAL'),
        tot: movement(periodo, 'TOT'),
      })),
    })),
    totales: blocks(blocks(recinto, 'Totales')[0] ?? '', 'Periodo').map((periodo) => ({
      desde: leaf(periodo, 'Desde'),
      hasta: leaf(periodo, 'Hasta'),
      ent: numbers(periodo, TOTALS[kind][0]),
      sal: numbers(periodo, TOTALS[kind][1]),
    })),
  }));
}

// "20190131" -> "2019-01-31", as the page writes dates.
export function isoDate(text) {
  return `${text.slice(0, 4)}-${text.slice(4, 6)}-${text.slice(6, 8)}`;
}

// A number as the page shows it in en-US ("12,345", "-7"); NaN for anything
// else, an empty cell included.
export function shownNumber(text) {
  return /^-?\d{1,3}(,\d{3})*$/.test(text) ? Number(text.replaceAll(',', '')) : Number.NaN;
}

// --- The page as a user reads it --------------------------------------------

// Waits until the page shows a report (or a problem), no request is
// running and the report is built whole.
export async function settled(page) {
  await page.locator('#busy').waitFor({ state: 'hidden' });
  await page.locator('#results .report-head, #problem:not([hidden])').first().waitFor();
  await page.locator('#results:not([data-building])').waitFor({ state: 'attached' });
}

// Brings every chart of the page into view in turn, as a reader scrolling
// down would: a chart is drawn when it comes into view.
export async function drawCharts(page) {
  await page.evaluate(async () => {
    for (const figure of document.querySelectorAll('figure.chart')) {
      figure.scrollIntoView();
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }
  });
  await page.waitForFunction(() => Array.from(document.querySelectorAll('figure.chart')).every((f) => f.querySelector('canvas')));
}

// Every enclosure of the page: its heading, its deposits table (per deposit
// the name and the rows' cells) and its totals table, and the series of its
// charts as their legends name them (the charts drawn first).
export async function shownEnclosures(page) {
  await drawCharts(page);
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('section.enclosure'), (section) => {
      const cells = (row) => Array.from(row.cells, (cell) => cell.textContent.trim());
      const legend = (name) =>
        Array.from(section.querySelectorAll(`[data-chart="${name}"] .u-legend .u-series .u-label`), (l) => l.textContent);
      return {
        heading: section.querySelector('h2').textContent,
        depositos: Array.from(section.querySelectorAll('table.deposits tbody'), (body) => ({
          nombre: body.querySelector('tr.deposit-head').textContent,
          rows: Array.from(body.querySelectorAll('tr:not(.deposit-head)'), cells),
        })),
        totales: Array.from(section.querySelectorAll('table.totals tbody tr'), cells),
        balanceSeries: legend('balance'),
        movementSeries: legend('movements'),
      };
    }),
  );
}

// A CSV text as rows of fields (RFC 4180: quoted fields, "" for a quote).
export function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i += 1;
      } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(field);
      field = '';
    } else if (c === '\r' && text[i + 1] === '\n') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      i += 1;
    } else field += c;
  }
  if (field !== '' || row.length > 0) rows.push([...row, field]);
  return rows;
}

// --- Colours as people with a colour vision deficiency see them ------------

// Machado, Oliveira and Fernandes (2009), "A physiologically-based model
// for simulation of color vision deficiency", severity 1: linear RGB as a
// dichromat sees it.
export const VISIONS = {
  normal: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
  protanopia: [[0.152286, 1.052583, -0.204868], [0.114503, 0.786281, 0.099216], [-0.003882, -0.048116, 1.051998]],
  deuteranopia: [[0.367322, 0.860646, -0.227968], [0.280085, 0.672501, 0.047413], [-0.01182, 0.04294, 0.968881]],
  tritanopia: [[1.255528, -0.076749, -0.178779], [-0.078411, 0.930809, 0.147602], [0.004733, 0.691367, 0.3039]],
};

// "rgb(47, 102, 144)" as CIELAB (D65) as VISION (a key of VISIONS) sees it.
function seenLab(css, vision) {
  const linear = css.match(/\d+/g).slice(0, 3).map((v) => {
    const c = Number(v) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  const [r, g, b] = VISIONS[vision].map((row) => Math.min(1, Math.max(0, row[0] * linear[0] + row[1] * linear[1] + row[2] * linear[2])));
  const f = (t) => (t > 216 / 24389 ? Math.cbrt(t) : ((24389 / 27) * t + 16) / 116);
  const x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
  const y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
  const z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
  return [116 * y - 16, 500 * (x - y), 200 * (y - z)];
}

// The CIEDE2000 difference of two CSS colours as VISION sees them (about 1:
// just told apart side by side; lines of a chart want several times that).
export function seenDifference(first, second, vision) {
  const [L1, a1, b1] = seenLab(first, vision);
  const [L2, a2, b2] = seenLab(second, vision);
  const rad = Math.PI / 180;
  const Cbar = (Math.hypot(a1, b1) + Math.hypot(a2, b2)) / 2;
  const G = 0.5 * (1 - Math.sqrt(Cbar ** 7 / (Cbar ** 7 + 25 ** 7)));
  const [ap1, ap2] = [(1 + G) * a1, (1 + G) * a2];
  const [Cp1, Cp2] = [Math.hypot(ap1, b1), Math.hypot(ap2, b2)];
  const hue = (b, a) => (Math.atan2(b, a) / rad + 360) % 360;
  const [hp1, hp2] = [hue(b1, ap1), hue(b2, ap2)];
  let dh = Cp1 * Cp2 === 0 ? 0 : hp2 - hp1;
  if (dh > 180) dh -= 360;
  else if (dh < -180) dh += 360;
  const dH = 2 * Math.sqrt(Cp1 * Cp2) * Math.sin((dh * rad) / 2);
  const Lbar = (L1 + L2) / 2;
  const Cpbar = (Cp1 + Cp2) / 2;
  let hbar = hp1 + hp2;
  if (Cp1 * Cp2 !== 0) hbar = (Math.abs(hp1 - hp2) > 180 ? hbar + (hbar < 360 ? 360 : -360) : hbar) / 2;
  const T = 1 - 0.17 * Math.cos((hbar - 30) * rad) + 0.24 * Math.cos(2 * hbar * rad) + 0.32 * Math.cos((3 * hbar + 6) * rad) - 0.2 * Math.cos((4 * hbar - 63) * rad);
  const SL = 1 + (0.015 * (Lbar - 50) ** 2) / Math.sqrt(20 + (Lbar - 50) ** 2);
  const SC = 1 + 0.045 * Cpbar;
  const SH = 1 + 0.015 * Cpbar * T;
  const RT = -Math.sin(2 * 30 * Math.exp(-(((hbar - 275) / 25) ** 2)) * rad) * 2 * Math.sqrt(Cpbar ** 7 / (Cpbar ** 7 + 25 ** 7));
  const [dL, dC] = [(L2 - L1) / SL, (Cp2 - Cp1) / SC];
  return Math.sqrt(dL ** 2 + dC ** 2 + (dH / SH) ** 2 + RT * dC * (dH / SH));
}
