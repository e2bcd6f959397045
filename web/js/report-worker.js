// Reads a report off the page's thread: given { bytes, kind } (the answer's
// bytes), it answers { report } or, when they are not such a document,
// { documentError } with the message.

import { DocumentError, readReport } from './report.js';
import { answerText } from './service.js';

self.addEventListener('message', ({ data }) => {
  try {
    self.postMessage({ report: readReport(answerText(data.bytes), data.kind) });
  } catch (error) {
    if (!(error instanceof DocumentError)) throw error;
    self.postMessage({ documentError: error.message });
  }
});
