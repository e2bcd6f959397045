// The service's XML document as a plain object. Reading needs no DOM, so
// that a worker can read a large report off the page's thread
// (report-worker.js).
//
// Document shape (both reports):
//   <xml>
//     <Recinto> <Codigo/> <Nombre/>
//       <Deposito> <Codigo/> <Nombre/> <Bruto/> <Boxes/> <Teus/>   (opening balance)
//         <Periodo> <Desde/> <Hasta/>
//           <Movimiento> <Tipo>ENT|SAL|TOT</Tipo> quantities </Movimiento>...
//         </Periodo>...
//       </Deposito>...
//       <Totales> <Periodo> <Desde/> <Hasta/> totals </Periodo>... </Totales>
//     </Recinto>...
//     <json/> <Query1/> <Query2/>
//   </xml>
// The tonnage report (T) gives a movement's <Bruto> (tonnes) and the totals'
// <Ent>, <Sal>; the container report (C) a movement's <Boxes>, <Teus> and the
// totals' <EntBoxes>, <SalBoxes>, <EntTeus>, <SalTeus>.

import { answerOf, ServiceError } from './service.js';
import { scanXml, XmlError } from './xml.js';

// What each report measures: a measure's key names its quantity in the
// objects below; opening is the deposit's element of its opening balance,
// movement the movement's element, and ent and sal the totals' elements.
export const KINDS = {
  T: {
    code: 'T',
    name: 'Tonnage',
    title: 'Tonnage report',
    measures: [{ key: 'bruto', label: 'tonnes', unit: 't', opening: 'Bruto', movement: 'Bruto', ent: 'Ent', sal: 'Sal' }],
  },
  C: {
    code: 'C',
    name: 'Containers',
    title: 'Container report',
    measures: [
      { key: 'boxes', label: 'boxes', unit: 'boxes', opening: 'Boxes', movement: 'Boxes', ent: 'EntBoxes', sal: 'SalBoxes' },
      { key: 'teus', label: 'TEU', unit: 'TEU', opening: 'Teus', movement: 'Teus', ent: 'EntTeus', sal: 'SalTeus' },
    ],
  },
};

export class DocumentError extends Error {}

// The elements of KIND's document that the report is made of, as a tree
// from the root <xml>: each with the names of the children whose text it
// reads (the first of each name counts) and of those it holds as lists of
// such elements. Every other element is passed over, with all under it.
function shapeOf(kind) {
  const names = (pick) => kind.measures.map(pick);
  const movimiento = { texts: ['Tipo', ...names((m) => m.movement)], lists: [] };
  const periodo = { texts: ['Desde', 'Hasta'], lists: [['Movimiento', movimiento]] };
  const deposito = { texts: ['Codigo', 'Nombre', ...names((m) => m.opening)], lists: [['Periodo', periodo]] };
  const total = { texts: ['Desde', 'Hasta', ...names((m) => m.ent), ...names((m) => m.sal)], lists: [] };
  const totales = { texts: [], lists: [['Periodo', total]] };
  const recinto = { texts: ['Codigo', 'Nombre'], lists: [['Deposito', deposito], ['Totales', totales]] };
  return { texts: [], lists: [['Recinto', recinto]] };
}

// The document's root as a record of SHAPE (shapeOf), or null when the
// root is no <xml>: a record is an array, its texts first (undefined when
// missing), in the order of its shape's, then its lists of records. Read as
// scanXml goes, with no tree of every element: a report of a thousand
// periods has half a million of them.
function readRecords(xmlText, shape) {
  // Per element open, innermost last: its record and shape, or null for
  // an element passed over.
  const records = [];
  const shapes = [];
  let root = null;
  const make = (of) => {
    const record = new Array(of.texts.length + of.lists.length);
    for (let i = 0; i < of.lists.length; i += 1) record[of.texts.length + i] = [];
    return record;
  };
  scanXml(xmlText, {
    open(name) {
      if (records.length === 0) {
        root = name === 'xml' ? make(shape) : null;
        records.push(root);
        shapes.push(root && shape);
        return;
      }
      const parent = records[records.length - 1];
      const of = shapes[shapes.length - 1];
      const i = parent === null ? -1 : of.lists.findIndex((list) => list[0] === name);
      if (i < 0) {
        records.push(null);
        shapes.push(null);
        return;
      }
      const child = of.lists[i][1];
      const record = make(child);
      parent[of.texts.length + i].push(record);
      records.push(record);
      shapes.push(child);
    },
    close(name, text) {
      records.pop();
      const was = shapes.pop();
      const parent = records[records.length - 1];
      if (was !== null || !parent) return;
      const i = shapes[shapes.length - 1].texts.indexOf(name);
      if (i >= 0 && parent[i] === undefined) parent[i] = text;
    },
  });
  return root;
}

// The number of a quantity's text; null when it is missing or not a number.
function number(text) {
  if (text === undefined) return null;
  const trimmed = text.trim();
  const value = Number(trimmed);
  return trimmed !== '' && Number.isFinite(value) ? value : null;
}

// The quantities of KIND in RECORD's texts from FROM on, one per measure.
function quantities(record, kind, from) {
  const values = {};
  kind.measures.forEach((m, i) => {
    values[m.key] = number(record[from + i]);
  });
  return values;
}

function readPeriod([desde = '', hasta = '', movimientos], kind) {
  const movements = {};
  for (const movement of movimientos) {
    const tipo = movement[0] ?? '';
    if (!(tipo in movements)) movements[tipo] = quantities(movement, kind, 1);
  }
  const none = Object.fromEntries(kind.measures.map((m) => [m.key, null]));
  return { desde, hasta, ent: movements.ENT ?? none, sal: movements.SAL ?? none, tot: movements.TOT ?? none };
}

function readDeposito(record, kind) {
  const count = kind.measures.length;
  return {
    codigo: record[0] ?? '',
    nombre: record[1] ?? '',
    apertura: quantities(record, kind, 2),
    periodos: record[2 + count].map((p) => readPeriod(p, kind)),
  };
}

function readTotal(record, kind) {
  return { desde: record[0] ?? '', hasta: record[1] ?? '', ent: quantities(record, kind, 2), sal: quantities(record, kind, 2 + kind.measures.length) };
}

function readRecinto([codigo = '', nombre = '', depositos, [totales]], kind) {
  return {
    codigo,
    nombre,
    depositos: depositos.map((d) => readDeposito(d, kind)),
    totales: totales ? totales[0].map((p) => readTotal(p, kind)) : [],
  };
}

// Reads the text of an answer (already decoded) as the report of KIND ("T"
// or "C"); raises DocumentError when it is not such a document.
export function readReport(xmlText, kindCode) {
  const kind = KINDS[kindCode];
  let root;
  try {
    root = readRecords(xmlText, shapeOf(kind));
  } catch (error) {
    if (!(error instanceof XmlError)) throw error;
    root = null;
  }
  if (!root) throw new DocumentError('The service answered something that is not a report document.');
  return { kind, recintos: root[0].map((r) => readRecinto(r, kind)) };
}

// The periods of an enclosure: its totals' periods, which every deposit
// shares.
export function periodsOf(recinto) {
  if (recinto.totales.length > 0) return recinto.totales.map(({ desde, hasta }) => ({ desde, hasta }));
  const first = recinto.depositos[0];
  return first ? first.periodos.map(({ desde, hasta }) => ({ desde, hasta })) : [];
}

// A report as a few transferable parts, so that handing it from a worker to
// the page costs the page next to nothing: every quantity in one
// Float64Array (NaN for a missing one), every text in one string joined by
// NUL (which no XML text holds), and the shape as counts. unpackReport
// rebuilds the very object that readReport made.
export function packReport(report) {
  const measures = report.kind.measures;
  const numbers = [];
  const texts = [];
  const put = (values) => {
    for (const m of measures) numbers.push(values[m.key] ?? Number.NaN);
  };
  const shape = report.recintos.map((recinto) => {
    texts.push(recinto.codigo, recinto.nombre);
    const depositos = recinto.depositos.map((deposito) => {
      texts.push(deposito.codigo, deposito.nombre);
      put(deposito.apertura);
      for (const periodo of deposito.periodos) {
        texts.push(periodo.desde, periodo.hasta);
        put(periodo.ent);
        put(periodo.sal);
        put(periodo.tot);
      }
      return deposito.periodos.length;
    });
    for (const total of recinto.totales) {
      texts.push(total.desde, total.hasta);
      put(total.ent);
      put(total.sal);
    }
    return { depositos, totales: recinto.totales.length };
  });
  return { kind: report.kind.code, shape, texts: texts.join('\0'), numbers: Float64Array.from(numbers) };
}

export function unpackReport(packed) {
  const steps = unpackSteps(packed);
  let step = steps.next();
  while (!step.done) step = steps.next();
  return step.value;
}

// unpackReport a deposit at a time: yields after each, returns the report.
function* unpackSteps({ kind: kindCode, shape, texts, numbers }) {
  const kind = KINDS[kindCode];
  const measures = kind.measures;
  const words = texts === '' ? [] : texts.split('\0');
  let w = 0;
  let n = 0;
  const take = () => {
    const values = {};
    for (const m of measures) {
      const v = numbers[n];
      n += 1;
      values[m.key] = Number.isNaN(v) ? null : v;
    }
    return values;
  };
  const recintos = [];
  for (const { depositos, totales } of shape) {
    const recinto = { codigo: words[w], nombre: words[w + 1], depositos: [], totales: [] };
    w += 2;
    recintos.push(recinto);
    for (const count of depositos) {
      const deposito = { codigo: words[w], nombre: words[w + 1], apertura: take(), periodos: new Array(count) };
      w += 2;
      for (let i = 0; i < count; i += 1) {
        deposito.periodos[i] = { desde: words[w], hasta: words[w + 1], ent: take(), sal: take(), tot: take() };
        w += 2;
      }
      recinto.depositos.push(deposito);
      yield;
    }
    for (let i = 0; i < totales; i += 1) {
      recinto.totales.push({ desde: words[w], hasta: words[w + 1], ent: take(), sal: take() });
      w += 2;
    }
    yield;
  }
  return { kind, recintos };
}

// unpackReport in turns of the page's thread of at most about SLICE_MS, so
// that a large report does not hold it for long; a small one takes one.
const SLICE_MS = 25;
async function unpackAside(packed) {
  const steps = unpackSteps(packed);
  let start = performance.now();
  for (let step = steps.next(); ; step = steps.next()) {
    if (step.done) return step.value;
    if (performance.now() - start < SLICE_MS) continue;
    await new Promise((resolve) => setTimeout(resolve, 0));
    start = performance.now();
  }
}

// Fetches the report of KIND_CODE at URL and reads it as readReport reads
// its text, both in a worker (report-worker.js), so that a large report
// does not hold the page's thread; answers { report, bytes } (the answer's
// bytes as sent). The page's performance mark "wsxml-answer" says when the
// answer was whole. SIGNAL aborting ends the worker and the promise with an
// AbortError. Raises ServiceError as fetchAnswer, DocumentError as
// readReport.
export function fetchReportAside(url, kindCode, signal) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./report-worker.js', import.meta.url), { type: 'module' });
    const end = () => {
      worker.terminate();
      signal?.removeEventListener('abort', abort);
    };
    const abort = () => {
      end();
      reject(new DOMException('The report was not read.', 'AbortError'));
    };
    signal?.addEventListener('abort', abort);
    worker.addEventListener('message', ({ data }) => {
      end();
      try {
        if (data.network) throw new ServiceError('network', data.network);
        if (data.answered) answerOf(data.answered);
        if (data.documentError) throw new DocumentError(data.documentError);
      } catch (error) {
        reject(error);
        return;
      }
      performance.mark('wsxml-answer', { startTime: Math.max(0, data.answeredAt - performance.timeOrigin) });
      resolve(unpackAside(data.packed).then((report) => ({ report, bytes: data.bytes })));
    });
    worker.addEventListener('error', (event) => {
      end();
      event.preventDefault();
      reject(new Error(event.message || 'The report could not be read.'));
    });
    worker.postMessage({ url: new URL(url, document.baseURI).href, kind: kindCode });
  });
}
