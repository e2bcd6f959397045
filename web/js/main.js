// The viewer: the form's choices live in the page's URL; each view fetches
// its report from the service and shows it. The address names the view
// shown: it changes when a report is shown, and a request that is
// cancelled or fails leaves it (and the report shown) as they were.

import { dataSpan, fetchCatalogue, retryWaits } from './catalogue.js';
import { QueryForm } from './form.js';
import { isoDate } from './format.js';
import { defaultState, pageQuery, presetRange, readPageQuery, readViewChoices, serviceUrl, stateProblems, viewQuery } from './query.js';
import { clearReport, markPartial, showReport } from './render.js';
import { DocumentError, fetchReportAside } from './report.js';
import { ServiceError } from './service.js';
import { el } from './dom.js';

// The service's address: the page's <meta name="wsxml-service">.
const SERVICE = document.querySelector('meta[name="wsxml-service"]')?.content?.trim() || '/cgi-bin/wsxmldorvik';
const PAGE_TITLE = document.title;
const CATALOGUE_WAIT_MS = 3000;
const CATALOGUE_TRIES = 6;
const SPAN_KEY = 'wsxmldorvik-viewer-span';

const form = document.querySelector('#query');
const queryForm = new QueryForm(form);
const results = document.querySelector('#results');
const busy = document.querySelector('#busy');
const elapsed = document.querySelector('#elapsed');
const problem = document.querySelector('#problem');
const announce = document.querySelector('#announce');
const intro = document.querySelector('#intro');
const spanHint = document.querySelector('#data-span');
const busyText = document.querySelector('#busy-text');

let current = null;
// The view on the page: { key, choices } (its report's pageQuery and the
// view's own choices, query.js), null before a report is shown.
let shown = null;
// The report being built on the page (a Schedule), until it is whole.
let building = null;
let ticker = null;
// The days the data spans, once the catalogue says (catalogue.js); until
// then what it said last time.
let span = storedSpan();
// Whether the form still holds what the page put there.
let formUntouched = true;

function storedSpan() {
  try {
    const stored = JSON.parse(localStorage.getItem(SPAN_KEY) ?? 'null');
    if (/^\d{8}$/.test(stored?.primero) && /^\d{8}$/.test(stored?.ultimo)) return stored;
  } catch {
    // Nothing stored, or storage unavailable.
  }
  return { primero: '', ultimo: '' };
}

function showSpan() {
  if (span.primero && span.ultimo) spanHint.textContent = `The data runs from ${isoDate(span.primero)} to ${isoDate(span.ultimo)}.`;
}

// The catalogue, asked for again after a busy service or no answer, with
// waits that double (or the service's Retry-After); null when the service
// has none or never gave it.
async function askCatalogue() {
  for (const wait of [...retryWaits(CATALOGUE_TRIES - 1), null]) {
    try {
      return await fetchCatalogue(SERVICE);
    } catch (error) {
      if (wait == null) return null;
      spanHint.textContent = 'Asking the service where the data lies…';
      const after = error?.retryAfter != null ? Math.min(error.retryAfter * 1000, 30_000) : wait;
      await new Promise((resolve) => setTimeout(resolve, after));
    }
  }
  return null;
}

const catalogue = askCatalogue().then((found) => {
  if (!found) {
    spanHint.textContent = '';
    showSpan();
    return;
  }
  queryForm.useCatalogue(found);
  span = dataSpan(found);
  try {
    localStorage.setItem(SPAN_KEY, JSON.stringify(span));
  } catch {
    // Storage unavailable: the span lasts as long as the page.
  }
  spanHint.textContent = '';
  showSpan();
});
showSpan();
// The report (its pageQuery) shown or being fetched: moving to an
// enclosure's anchor, or a view's own choice, changes the address but not
// the report.
let wanted = null;

// While busy, the time the request has taken counts up each second. The
// report shown is stale while another is asked for, not while it is built.
function setBusy(on, words = 'Making the report…', stale = true) {
  busy.hidden = !on;
  busyText.textContent = words;
  results.setAttribute('aria-busy', on ? 'true' : 'false');
  results.classList.toggle('stale', on && stale);
  clearInterval(ticker);
  elapsed.textContent = '';
  if (!on) return;
  const started = Date.now();
  ticker = setInterval(() => {
    elapsed.textContent = `${Math.floor((Date.now() - started) / 1000)} s`;
  }, 1000);
}

function showProblem(title, message, actions = []) {
  const kept = shown && results.childElementCount > 0 ? el('p', { className: 'kept' }, 'The report shown before stays, and the address still names it.') : null;
  problem.replaceChildren(el('h2', {}, title), el('p', { className: 'message' }, message), kept, ...actions);
  problem.hidden = false;
}

function clearProblem() {
  problem.hidden = true;
  problem.replaceChildren();
}

function retryButton(state) {
  const button = el('button', { type: 'button', className: 'button' }, 'Try again');
  button.addEventListener('click', () => load(state, { push: true }));
  return button;
}

// After a request that showed nothing, the address goes back to the view
// shown (a page that shows none keeps the address it was opened with).
function restoreAddress() {
  if (!shown) return;
  const query = viewQuery(shown.key, shown.choices);
  if (pageQuery(readPageQuery(location.search)) !== shown.key || location.search !== query) history.replaceState(null, '', query + location.hash);
  wanted = shown.key;
}

function showFailure(error, state) {
  restoreAddress();
  if (error instanceof ServiceError && error.reason === 'cancelled') {
    announce.textContent = 'The request was cancelled.';
    showProblem('Cancelled', 'The report was not made. Press "Show report" to ask for it again.');
    problem.classList.add('quiet');
    return;
  }
  problem.classList.remove('quiet');
  if (error instanceof ServiceError && error.reason === 'busy') {
    const wait = error.retryAfter != null ? `Try again in ${error.retryAfter} seconds.` : 'Try again in a moment.';
    showProblem('The service is busy', `The service is making other reports and could not take this one now. ${wait}`, [retryButton(state)]);
  } else if (error instanceof ServiceError && error.reason === 'failed') {
    showProblem('The service could not make this report', error.message);
  } else if (error instanceof ServiceError) {
    showProblem('The report could not be fetched', error.message, [retryButton(state)]);
  } else if (error instanceof DocumentError) {
    showProblem('The answer could not be read', error.message);
  } else {
    showProblem('The report could not be shown', String(error?.message ?? error));
  }
}

function titleOf(state) {
  const kind = state.report === 'C' ? 'Containers' : 'Tonnage';
  return `${kind} ${state.desde || ''}–${state.hasta || ''} · ${PAGE_TITLE}`;
}

// Fetches and shows the report of STATE; with PUSH (a view the reader
// asked for) the address then names it as a new step of the history, else
// (a view the address names already) it stays.
async function load(state, { push = false, choices = { scale: '', sort: null, hide: [], zoom: [] } } = {}) {
  current?.abort();
  wanted = pageQuery(state);
  const controller = new AbortController();
  current = controller;
  clearProblem();
  intro.hidden = true;
  announce.textContent = 'Making the report…';
  setBusy(true);
  try {
    const { report, bytes } = await fetchReportAside(serviceUrl(SERVICE, state), state.report, controller.signal);
    // The data's span marks the periods after it; a catalogue that is slow
    // to come is not waited for long.
    await Promise.race([catalogue, new Promise((resolve) => setTimeout(resolve, CATALOGUE_WAIT_MS))]);
    // A large report took long to take over from the worker: the page
    // gets its turn before the report is shown.
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (controller !== current) return;
    stopBuilding();
    const key = pageQuery(state);
    shown = { key, choices: { ...choices } };
    const schedule = showReport(results, report, bytes, {
      state,
      hasta: state.hasta,
      ultimo: span.ultimo,
      depositOrder: (codigo) => queryForm.depositOrder(codigo),
      sameScale: choices.scale === 'same',
      onSameScale: (on) => keepChoice({ scale: on ? 'same' : '' }),
      portSort: choices.sort,
      onSort: (index, descending) => keepChoice({ sort: { index, descending } }),
      charts: { hide: choices.hide, zoom: choices.zoom },
      onCharts: (charts) => keepChoice(charts),
    });
    const query = viewQuery(key, shown.choices);
    if (push && location.search !== query) history.pushState(null, '', query);
    else if (location.search !== query) history.replaceState(null, '', query + location.hash);
    followBuilding(schedule);
    queryForm.learn(report);
    document.title = titleOf(state);
    // On a phone the form fills the first screen: a view opened from its
    // address is brought into view.
    if (!push && !location.hash && window.scrollY === 0 && matchMedia('(max-width: 40rem)').matches) results.scrollIntoView({ block: 'start' });
    const count = report.recintos.length;
    announce.textContent = `${report.kind.title} shown: ${count} ${count === 1 ? 'enclosure' : 'enclosures'}.`;
  } catch (error) {
    if (controller !== current) return;
    announce.textContent = '';
    const aborted = error?.name === 'AbortError';
    showFailure(aborted ? new ServiceError('cancelled', 'The request was cancelled.') : error, state);
  } finally {
    if (controller === current) {
      current = null;
      if (building) setBusy(true, 'Showing the report…', false);
      else setBusy(false);
    }
  }
}

// A choice of the view shown (the charts' scale, the port's sort order)
// goes into its address, in place: it is the same view.
function keepChoice(choice) {
  if (!shown) return;
  Object.assign(shown.choices, choice);
  history.replaceState(null, '', viewQuery(shown.key, shown.choices) + location.hash);
}

// Ends the building of the report on the page where it is: what is built
// stays, marked as partial.
function stopBuilding() {
  if (building) markPartial(results);
  building?.stop();
  building = null;
  results.removeAttribute('data-building');
}

// While SCHEDULE builds the report, the page says so and Cancel stops it;
// the part the address names (#recinto-...) is shown once the report is
// built.
function followBuilding(schedule) {
  building = schedule;
  results.setAttribute('data-building', '');
  schedule.finished.then(() => {
    if (building !== schedule) return;
    building = null;
    results.removeAttribute('data-building');
    if (!current) setBusy(false);
  });
  if (location.hash.length > 1) {
    const anchor = location.hash.slice(1);
    schedule.add(() => bringIntoView(document.getElementById(anchor)));
  }
}

// Scrolls to ELEMENT, and again whenever it moves, until it has stayed put
// for STILL_MS (at most TRY_MS in all): the enclosures above it that were
// away from the screen keep a guessed height until they are laid out
// (viewer.css), and the tables near the screen draw their rows over several
// frames, so what stands above it may change after the first scroll. The
// reader's own scrolling (wheel, touch, keys, a pointer) ends it at once.
const STILL_MS = 500;
const TRY_MS = 5000;

async function bringIntoView(element) {
  if (!element) return;
  let readerMoved = false;
  const stop = () => { readerMoved = true; };
  const inputs = ['wheel', 'touchstart', 'keydown', 'pointerdown'];
  for (const input of inputs) addEventListener(input, stop, { passive: true });
  try {
    const start = performance.now();
    let stillSince = start;
    let target = 0;
    const scroll = () => {
      element.scrollIntoView();
      target = element.getBoundingClientRect().top;
      stillSince = performance.now();
    };
    scroll();
    while (performance.now() - start < TRY_MS && performance.now() - stillSince < STILL_MS) {
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      if (readerMoved) return;
      if (Math.abs(element.getBoundingClientRect().top - target) >= 1) scroll();
    }
  } finally {
    for (const input of inputs) removeEventListener(input, stop);
  }
}

// Shows the view that the page's URL holds (nothing to fetch when it names
// no report, or the report shown or being fetched).
function followUrl() {
  const state = readPageQuery(location.search);
  const key = state.report == null ? null : pageQuery(state);
  if (key != null && key === wanted) return;
  wanted = key;
  if (state.report == null) {
    shown = null;
    const running = current;
    current = null;
    running?.abort();
    setBusy(false);
    stopBuilding();
    queryForm.write(defaultState(new Date(), span));
    formUntouched = true;
    clearReport(results);
    clearProblem();
    intro.hidden = false;
    document.title = PAGE_TITLE;
    return;
  }
  queryForm.write(state);
  const problems = stateProblems(state);
  if (problems.length > 0) {
    current?.abort();
    current = null;
    setBusy(false);
    stopBuilding();
    clearReport(results);
    shown = null;
    intro.hidden = true;
    problem.classList.remove('quiet');
    showProblem('The address asks for a report that cannot be made', problems.join(' '));
    return;
  }
  load(state, { choices: readViewChoices(location.search) });
}

// The form's first values wait for the catalogue: the last whole year with
// data, unless the reader has changed them meanwhile.
catalogue.then(() => {
  if (formUntouched && readPageQuery(location.search).report == null) queryForm.write(defaultState(new Date(), span));
});
form.addEventListener('input', () => {
  formUntouched = false;
});

function checkRange() {
  const { desde, hasta } = form.elements;
  hasta.setCustomValidity(desde.value && hasta.value && hasta.value < desde.value ? 'The last day comes before the first.' : '');
}

form.elements.desde.addEventListener('input', checkRange);
form.elements.hasta.addEventListener('input', checkRange);

form.addEventListener('submit', (event) => {
  event.preventDefault();
  load(queryForm.read(), { push: true });
  // On a narrow screen the form fills it: bring the answer into view.
  busy.scrollIntoView({ block: 'nearest' });
});

form.addEventListener('reset', (event) => {
  event.preventDefault();
  queryForm.write(defaultState(new Date(), span));
  checkRange();
});

document.querySelector('#cancel').addEventListener('click', () => {
  current?.abort();
  if (building) {
    stopBuilding();
    if (!current) setBusy(false);
    announce.textContent = 'Building the report was stopped; what is shown stays, marked as partial.';
  }
});

// Ranges the reader often wants, from the data's last day (else today).
for (const button of form.querySelectorAll('.presets button')) {
  button.addEventListener('click', () => {
    const { desde, hasta, meses } = presetRange(button.dataset.preset, span.ultimo, new Date());
    form.elements.desde.value = isoDate(desde);
    form.elements.hasta.value = isoDate(hasta);
    if (meses) form.elements.meses.value = meses;
    formUntouched = false;
    checkRange();
  });
}
window.addEventListener('popstate', followUrl);

followUrl();
