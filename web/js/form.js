// The form: its fields to and from a view's state, and the lists of
// enclosures and deposits to choose from: the service's catalogue when it
// gives one, else what the reports shown have named.

import { el } from './dom.js';
import { dateInputValue, dateText } from './format.js';
import { codeList, normaliseCodes } from './query.js';

const CATALOGUE_KEY = 'wsxmldorvik-viewer-catalogue';
const CODE = /^-?\d+$/;

export class QueryForm {
  constructor(form) {
    this.form = form;
    this.fields = form.elements;
    this.catalogue = loadCatalogue();
    this.pickers = [
      new Picker(form.querySelector('#aduana-picker'), this.fields.aduana, () => this.enclosureChoices()),
      new Picker(form.querySelector('#depo-picker'), this.fields.depo, () => this.depositChoices()),
    ];
    for (const radio of form.querySelectorAll('input[name="report"]')) {
      radio.addEventListener('change', () => this.followReportKind());
    }
    this.refreshPickers();
  }

  read() {
    const f = this.fields;
    return {
      report: f.report.value === 'C' ? 'C' : 'T',
      desde: dateText(f.desde.value),
      hasta: dateText(f.hasta.value),
      meses: f.meses.value.trim(),
      depo: normaliseCodes(f.depo.value),
      aduana: normaliseCodes(f.aduana.value),
      IP: f.IP.checked ? 'S' : '',
      teus: f.report.value === 'C' ? f.teus.value : '',
    };
  }

  write(state) {
    const f = this.fields;
    f.report.value = state.report ?? 'T';
    f.desde.value = dateInputValue(state.desde);
    f.hasta.value = dateInputValue(state.hasta);
    f.meses.value = state.meses;
    f.depo.value = state.depo;
    f.aduana.value = state.aduana;
    f.IP.checked = state.IP === 'S';
    f.teus.value = state.teus ?? '';
    this.followReportKind();
    this.refreshPickers();
  }

  // The container size applies to the container report only.
  followReportKind() {
    this.form.querySelector('#teus-set').disabled = this.fields.report.value !== 'C';
  }

  // Lists the enclosures and deposits of the service's catalogue (see
  // catalogue.js), with the deposits' names as the reports write them.
  useCatalogue(catalogue) {
    this.catalogue = { recintos: {}, depositos: {} };
    for (const recinto of catalogue.recintos.filter((r) => CODE.test(r.codigo))) {
      this.catalogue.recintos[recinto.codigo] = recinto.nombre;
      for (const deposito of recinto.depositos.filter((d) => CODE.test(d.codigo))) {
        this.catalogue.depositos[deposito.codigo] = { nombre: `(${deposito.codigo}) ${deposito.nombre}`, recinto: recinto.codigo };
      }
    }
    this.fromService = true;
    this.refreshPickers();
  }

  // Adds the enclosures and deposits of REPORT to the lists of choices,
  // unless the service's catalogue gives them.
  learn(report) {
    if (this.fromService) return;
    for (const recinto of report.recintos.filter((r) => CODE.test(r.codigo))) {
      if (recinto.nombre.trim() !== '') this.catalogue.recintos[recinto.codigo] = recinto.nombre;
      for (const deposito of recinto.depositos.filter((d) => CODE.test(d.codigo))) {
        this.catalogue.depositos[deposito.codigo] = { nombre: deposito.nombre, recinto: recinto.codigo };
      }
    }
    saveCatalogue(this.catalogue);
    this.refreshPickers();
  }

  // The deposits of the enclosure CODIGO that the lists know, by code: the
  // lasting order that gives each its colour (charts.js).
  depositOrder(codigo) {
    return sortedByCode(this.catalogue.depositos)
      .filter(([, deposito]) => deposito.recinto === codigo)
      .map(([code]) => code);
  }

  refreshPickers() {
    for (const picker of this.pickers) picker.refresh();
  }

  enclosureChoices() {
    return [{ title: null, items: sortedByCode(this.catalogue.recintos).map(([codigo, nombre]) => ({ codigo, label: `${codigo} · ${nombre}` })) }];
  }

  depositChoices() {
    const groups = new Map();
    for (const [codigo, deposito] of sortedByCode(this.catalogue.depositos)) {
      if (!groups.has(deposito.recinto)) groups.set(deposito.recinto, []);
      groups.get(deposito.recinto).push({ codigo, label: deposito.nombre });
    }
    return [...groups]
      .sort(([a], [b]) => Number(a) - Number(b))
      .map(([recinto, items]) => ({ title: this.catalogue.recintos[recinto] ?? `Enclosure ${recinto}`, items }));
  }
}

// Check boxes over a text field of codes: the text is what counts; a box
// adds or removes its code, and typing checks the boxes of the codes typed.
// A search field shows only the choices whose label holds its words.
class Picker {
  constructor(details, input, choices) {
    this.details = details;
    this.list = details.querySelector('.picker-list');
    this.search = details.querySelector('input[type="search"]');
    this.input = input;
    this.choices = choices;
    input.addEventListener('input', () => this.followText());
    this.search.addEventListener('input', () => this.filter());
  }

  filter() {
    const words = foldText(this.search.value).split(/\s+/).filter(Boolean);
    for (const group of this.list.querySelectorAll('.choices')) {
      let shown = 0;
      for (const choice of group.querySelectorAll('.choice')) {
        const label = foldText(choice.textContent);
        choice.hidden = !words.every((word) => label.includes(word));
        if (!choice.hidden) shown += 1;
      }
      group.hidden = shown === 0;
    }
  }

  refresh() {
    const groups = this.choices().filter((g) => g.items.length > 0);
    const name = this.input.name;
    if (groups.length === 0) {
      this.list.replaceChildren(el('p', { className: 'hint' }, 'Show a report first: its names are then listed here.'));
      this.search.hidden = true;
      return;
    }
    this.search.hidden = false;
    this.list.replaceChildren(
      ...groups.map((group) => {
        const boxes = group.items.map(({ codigo, label }) => {
          const box = el('input', { type: 'checkbox', value: codigo, name: `${name}-choice` });
          box.addEventListener('change', () => this.toggle(codigo, box.checked));
          return el('label', { className: 'choice' }, box, ' ', label);
        });
        return group.title == null ? el('div', { className: 'choices' }, boxes) : el('fieldset', { className: 'choices' }, el('legend', {}, group.title), boxes);
      }),
    );
    this.followText();
    this.filter();
  }

  toggle(codigo, checked) {
    const codes = codeList(this.input.value).filter((c) => c !== codigo);
    if (checked) codes.push(codigo);
    this.input.value = codes.join(',');
  }

  followText() {
    const codes = new Set(codeList(this.input.value));
    for (const box of this.list.querySelectorAll('input[type="checkbox"]')) box.checked = codes.has(box.value);
  }
}

// Lower case without accents, for searching.
function foldText(text) {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

function sortedByCode(record) {
  return Object.entries(record).sort(([a], [b]) => Number(a) - Number(b) || a.localeCompare(b));
}

function loadCatalogue() {
  try {
    const stored = JSON.parse(localStorage.getItem(CATALOGUE_KEY) ?? 'null');
    if (stored && typeof stored.recintos === 'object' && typeof stored.depositos === 'object') return stored;
  } catch {
    // Nothing stored, or storage unavailable: start empty.
  }
  return { recintos: {}, depositos: {} };
}

function saveCatalogue(catalogue) {
  try {
    localStorage.setItem(CATALOGUE_KEY, JSON.stringify(catalogue));
  } catch {
    // Storage full or unavailable: the lists last as long as the page.
  }
}
