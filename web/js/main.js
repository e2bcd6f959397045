// The viewer: the form's choices live in the page's URL; each view fetches
// its report from the service and shows it.

import { dataSpan, fetchCatalogue } from './catalogue.js';
import { QueryForm } from './form.js';
import { isoDate } from './format.js';
import { defaultState, pageQuery, readPageQuery, serviceUrl, stateProblems } from './query.js';
import { clearReport, showReport } from './render.js';
import { DocumentError, readReportAside } from './report.js';
import { fetchAnswer, ServiceError } from './service.js';
import { el } from './dom.js';

// The service's address: the page's <meta name="wsxml-service">.
const SERVICE = document.querySelector('meta[name="wsxml-service"]')?.content?.trim() || '/cgi-bin/wsxmldorvik';
const PAGE_TITLE = document.title;
const CATALOGUE_WAIT_MS = 3000;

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
// The report being built on the page (a Schedule), until it is whole.
let building = null;
let ticker = null;
// The days the data spans, once the catalogue says (catalogue.js).
let span = { primero: '', ultimo: '' };
// Whether the form still holds what the page put there.
let formUntouched = true;
const catalogue = fetchCatalogue(SERVICE).then((found) => {
  if (!found) return;
  queryForm.useCatalogue(found);
  span = dataSpan(found);
  if (span.primero && span.ultimo) spanHint.textContent = `The data runs from ${isoDate(span.primero)} to ${isoDate(span.ultimo)}.`;
});
// The query of the view shown or being fetched: moving to an enclosure's
// anchor changes the address but not the view.
let shownQuery = null;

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
  problem.replaceChildren(el('h2', {}, title), el('p', { className: 'message' }, message), ...actions);
  problem.hidden = false;
}

function clearProblem() {
  problem.hidden = true;
  problem.replaceChildren();
}

function retryButton(state) {
  const button = el('button', { type: 'button', className: 'button' }, 'Try again');
  button.addEventListener('click', () => load(state));
  return button;
}

function showFailure(error, state) {
  if (error instanceof ServiceError && error.reason === 'cancelled') {
    announce.textContent = 'The request was cancelled.';
    const kept = results.childElementCount > 0 ? ' The report shown before stays.' : '';
    showProblem('Cancelled', `The report was not made.${kept} Press "Show report" to ask for it again.`);
    problem.classList.add('quiet');
    return;
  }
  stopBuilding();
  clearReport(results);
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

async function load(state) {
  current?.abort();
  const controller = new AbortController();
  current = controller;
  clearProblem();
  intro.hidden = true;
  announce.textContent = 'Making the report…';
  setBusy(true);
  try {
    const answer = await fetchAnswer(serviceUrl(SERVICE, state), controller.signal);
    const report = await readReportAside(answer.bytes, state.report, controller.signal);
    // The data's span marks the periods after it; a catalogue that is slow
    // to come is not waited for long.
    await Promise.race([catalogue, new Promise((resolve) => setTimeout(resolve, CATALOGUE_WAIT_MS))]);
    // A large report took long to take over from the worker: the page
    // gets its turn before the report is shown.
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (controller !== current) return;
    stopBuilding();
    const schedule = showReport(results, report, answer.bytes, { state, hasta: state.hasta, ultimo: span.ultimo });
    followBuilding(schedule);
    queryForm.learn(report);
    document.title = titleOf(state);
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

// Ends the building of the report on the page where it is: what is built
// stays.
function stopBuilding() {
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
    schedule.add(() => document.getElementById(anchor)?.scrollIntoView());
  }
}

// Shows the view that the page's URL holds (nothing to fetch when it names
// no report).
function followUrl() {
  if (location.search === shownQuery) return;
  shownQuery = location.search;
  const state = readPageQuery(location.search);
  if (state.report == null) {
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
    intro.hidden = true;
    problem.classList.remove('quiet');
    showProblem('The address asks for a report that cannot be made', problems.join(' '));
    return;
  }
  load(state);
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
  const state = queryForm.read();
  const query = pageQuery(state);
  if (query === location.search) history.replaceState(null, '', query);
  else history.pushState(null, '', query);
  shownQuery = query;
  load(state);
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
    announce.textContent = 'Building the report was stopped; what is shown stays.';
  }
});
window.addEventListener('popstate', followUrl);

followUrl();
