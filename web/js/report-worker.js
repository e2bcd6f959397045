// Reads a report off the page's thread: given { bytes, kind } (the answer's
// bytes), it answers { packed, bytes } (packReport; its numbers and the
// bytes moved back, not copied) or, when they are not such a document,
// { documentError } with the message.

import { DocumentError, packReport, readReport } from './report.js';
import { answerText } from './service.js';

self.addEventListener('message', ({ data }) => {
  try {
    const packed = packReport(readReport(answerText(data.bytes), data.kind));
    self.postMessage({ packed, bytes: data.bytes }, [packed.numbers.buffer, data.bytes.buffer]);
  } catch (error) {
    if (!(error instanceof DocumentError)) throw error;
    self.postMessage({ documentError: error.message });
  }
});
