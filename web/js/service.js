// One request to the service: the answer's bytes and their text, or a
// ServiceError that says plainly what went wrong.
//
// A report is answered 200 with a Windows-1252 body; a failure 500 with a
// small HTML page whose "Message: ..." paragraph says what failed; a busy
// host 503, perhaps with Retry-After.

export class ServiceError extends Error {
  // reason: "failed" (500), "busy" (503), "status" (another status),
  // "network" (no answer), "cancelled"
  constructor(reason, message, details = {}) {
    super(message);
    this.reason = reason;
    this.status = details.status ?? null;
    this.retryAfter = details.retryAfter ?? null;
  }
}

function charsetOf(contentType, fallback) {
  const match = /;\s*charset\s*=\s*"?([^";\s]+)"?/i.exec(contentType ?? '');
  return match ? match[1] : fallback;
}

// Error pages name their charset, or are ASCII with character references.
function decodeErrorPage(bytes, contentType) {
  try {
    return new TextDecoder(charsetOf(contentType, 'utf-8')).decode(bytes);
  } catch {
    return new TextDecoder('utf-8').decode(bytes);
  }
}

// The message of the service's error page: the text after "Message:" of its
// paragraph; else the page's first paragraph or heading.
export function errorPageMessage(html) {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const paragraphs = Array.from(doc.querySelectorAll('p'), (p) => p.textContent.trim());
  const message = paragraphs.find((p) => /^Message\s*:/i.test(p));
  if (message) return message.replace(/^Message\s*:\s*/i, '');
  const first = paragraphs.find((p) => p !== '') ?? doc.querySelector('h1')?.textContent.trim();
  return first || '';
}

// Retry-After in seconds from now (delta seconds or an HTTP date); null when
// absent or unreadable.
export function retryAfterSeconds(value, now = Date.now()) {
  if (value == null || value.trim() === '') return null;
  if (/^\d+$/.test(value.trim())) return Number(value.trim());
  const when = Date.parse(value);
  return Number.isNaN(when) ? null : Math.max(0, Math.ceil((when - now) / 1000));
}

// The text of an answer's bytes: Windows-1252, the code page of every
// report.
export function answerText(bytes) {
  return new TextDecoder('windows-1252').decode(bytes);
}

// Fetches URL: the answer as it came, { ok, status, statusText,
// contentType, retryAfter (the header's text), bytes }. Raises ServiceError
// ("cancelled", "network") when no answer came. Runs in a worker too.
export async function requestAnswer(url, signal) {
  try {
    const response = await fetch(url, { signal, headers: { Accept: 'text/xml' }, cache: 'no-store' });
    const bytes = new Uint8Array(await response.arrayBuffer());
    return {
      ok: response.ok,
      status: response.status,
      statusText: response.statusText,
      contentType: response.headers.get('Content-Type'),
      retryAfter: response.headers.get('Retry-After'),
      bytes,
    };
  } catch (error) {
    if (error.name === 'AbortError') throw new ServiceError('cancelled', 'The request was cancelled.');
    throw new ServiceError('network', 'The service could not be reached. Check the connection and try again.');
  }
}

// The answer ANSWERED (requestAnswer): { bytes, text } of a 200 answer, the
// text decoded by answerText when it is first asked for; else raises the
// ServiceError that says what went wrong.
export function answerOf(answered) {
  const { bytes, contentType, status } = answered;
  if (answered.ok) {
    return {
      bytes,
      get text() {
        return answerText(bytes);
      },
    };
  }
  if (status === 503) {
    throw new ServiceError('busy', 'The service is busy with other reports.', { status, retryAfter: retryAfterSeconds(answered.retryAfter) });
  }
  const body = decodeErrorPage(bytes, contentType);
  const message = /html/i.test(contentType ?? '') ? errorPageMessage(body) : body.trim();
  if (status === 500) {
    throw new ServiceError('failed', message || 'The service failed to make the report.', { status });
  }
  const statusText = `${status} ${answered.statusText}`.trim();
  throw new ServiceError('status', message ? `HTTP ${statusText}: ${message}` : `The service answered HTTP ${statusText}.`, {
    status,
  });
}

// Fetches URL: answerOf its answer.
export async function fetchAnswer(url, signal) {
  return answerOf(await requestAnswer(url, signal));
}
