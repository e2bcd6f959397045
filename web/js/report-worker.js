// Fetches and reads a report off the page's thread, so that neither the
// answer's bytes coming in nor their reading hold it: given { url, kind },
// it answers { packed, bytes, answeredAt } (packReport; its numbers and the
// answer's bytes moved, not copied; answeredAt the time the answer was
// whole, in milliseconds since the epoch), or { answered } (requestAnswer)
// for an answer other than 200, or { documentError } with the message when
// the bytes are not such a document, or { network } with the message when
// no answer came.

import { DocumentError, packReport, readReport } from './report.js';
import { answerText, requestAnswer, ServiceError } from './service.js';

self.addEventListener('message', async ({ data }) => {
  let answered;
  try {
    answered = await requestAnswer(data.url);
  } catch (error) {
    if (!(error instanceof ServiceError)) throw error;
    self.postMessage({ network: error.message });
    return;
  }
  if (!answered.ok) {
    self.postMessage({ answered }, [answered.bytes.buffer]);
    return;
  }
  const answeredAt = performance.timeOrigin + performance.now();
  try {
    const packed = packReport(readReport(answerText(answered.bytes), data.kind));
    self.postMessage({ packed, bytes: answered.bytes, answeredAt }, [packed.numbers.buffer, answered.bytes.buffer]);
  } catch (error) {
    if (!(error instanceof DocumentError)) throw error;
    self.postMessage({ documentError: error.message });
  }
});
