// The service's catalogue (SERVICE/catalogo, when the service has it turned
// on): the enclosures, their deposits and the days each report's movements
// span. Without it the form learns the names from the reports shown.
//
// Document shape:
//   <catalogo>
//     <Movimientos> <Reporte>T|C</Reporte> <Primero/> <Ultimo/> </Movimientos>...
//     <Recinto> <Codigo/> <Nombre/>
//       <Deposito> <Codigo/> <Nombre/> <Portuario/> <Toneladas/> <Contenedores/> <Mostrar/> </Deposito>...
//     </Recinto>...
//   </catalogo>

import { fetchAnswer, ServiceError } from './service.js';

function children(element, name) {
  return Array.from(element.children).filter((child) => child.localName === name);
}

function text(element, name) {
  return children(element, name)[0]?.textContent ?? '';
}

const DATE_TEXT = /^\d{8}$/;

// The catalogue of a document's text: { recintos: [{ codigo, nombre,
// depositos: [{ codigo, nombre, portuario, toneladas, contenedores, mostrar }] }],
// fechas: { T: { primero, ultimo }, C: ... } } with dates "yyyyMMdd" or "";
// null when the text is not a catalogue.
export function readCatalogue(xmlText) {
  const doc = new DOMParser().parseFromString(xmlText, 'application/xml');
  const root = doc.documentElement;
  if (doc.getElementsByTagName('parsererror').length > 0 || root.localName !== 'catalogo') return null;
  const fechas = { T: { primero: '', ultimo: '' }, C: { primero: '', ultimo: '' } };
  for (const movimientos of children(root, 'Movimientos')) {
    const reporte = text(movimientos, 'Reporte');
    if (!(reporte in fechas)) continue;
    const date = (name) => (DATE_TEXT.test(text(movimientos, name)) ? text(movimientos, name) : '');
    fechas[reporte] = { primero: date('Primero'), ultimo: date('Ultimo') };
  }
  const flag = (element, name) => text(element, name) === '1';
  return {
    fechas,
    recintos: children(root, 'Recinto').map((recinto) => ({
      codigo: text(recinto, 'Codigo'),
      nombre: text(recinto, 'Nombre'),
      depositos: children(recinto, 'Deposito').map((deposito) => ({
        codigo: text(deposito, 'Codigo'),
        nombre: text(deposito, 'Nombre'),
        portuario: flag(deposito, 'Portuario'),
        toneladas: flag(deposito, 'Toneladas'),
        contenedores: flag(deposito, 'Contenedores'),
        mostrar: flag(deposito, 'Mostrar'),
      })),
    })),
  };
}

// Asks the service for its catalogue; null when it has none to give (turned
// off: its path then answers as a report that fails, or an answer that is
// not a catalogue). A busy service, no answer or another status is worth
// asking again: they raise the ServiceError of service.js.
export async function fetchCatalogue(service, signal) {
  let answer;
  try {
    answer = await fetchAnswer(`${service.replace(/\/+$/, '')}/catalogo`, signal);
  } catch (error) {
    if (error instanceof ServiceError && error.reason === 'failed') return null;
    throw error;
  }
  return readCatalogue(answer.text);
}

// The waits before asking again, in milliseconds: doubling, then steady.
export function retryWaits(tries, first = 1000, longest = 16000) {
  return Array.from({ length: tries }, (_, i) => Math.min(first * 2 ** i, longest));
}

// The days the movements of both reports span: { primero, ultimo }, either
// "" when unknown.
export function dataSpan(catalogue) {
  if (!catalogue) return { primero: '', ultimo: '' };
  const known = (values) => values.filter((v) => v !== '').sort();
  const firsts = known([catalogue.fechas.T.primero, catalogue.fechas.C.primero]);
  const lasts = known([catalogue.fechas.T.ultimo, catalogue.fechas.C.ultimo]);
  return { primero: firsts[0] ?? '', ultimo: lasts.at(-1) ?? '' };
}
