// What a report's period means against what was asked and what the data
// holds. The service cuts whole periods from "desde" on, so the last one may
// run past the requested last day ("hasta"), though it holds no movement
// after it; and periods after the last day with movements hold none.

import { isoDate } from './format.js';

// CONTEXT: { hasta, ultimo } ("yyyyMMdd" or ""): the requested last day and
// the last day with movements. Answers { desde, hasta } as shown (hasta
// the requested last day when the period runs past it), cutShort and
// afterData.
export function periodFacts(period, context) {
  const cutShort = context.hasta !== '' && period.hasta > context.hasta && period.desde <= context.hasta;
  const afterData = context.ultimo !== '' && period.desde > context.ultimo;
  return { desde: period.desde, hasta: cutShort ? context.hasta : period.hasta, cutShort, afterData };
}

// "2024-10-01 – 2024-11-15", the end being the one shown.
export function shownPeriodLabel(period, context) {
  const facts = periodFacts(period, context);
  return `${isoDate(facts.desde)} – ${isoDate(facts.hasta)}`;
}

// The words that mark a period, or "" for an ordinary one.
export function periodMark(period, context) {
  const facts = periodFacts(period, context);
  if (facts.afterData) return 'after the last movement';
  if (facts.cutShort) return 'cut short by the last day asked for';
  return '';
}
