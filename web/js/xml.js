// A small reader of the service's XML documents: elements and text only
// (no attributes, no namespaces, no DTD), which is all the service writes.
// It needs no DOM, so that it runs in a worker: scanXml makes nothing and
// tells of each element as it starts and ends, for a reader that keeps only
// what it needs of a large report. It raises XmlError for anything else,
// markup that is not well-formed included.

export class XmlError extends Error {}

const ENTITY = /&(?:(lt|gt|amp|quot|apos)|#(\d+)|#x([0-9A-Fa-f]+));|&/g;
const NAMED = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

// The character that a reference names: one that XML allows (tab, line
// ends, and the code points from U+0020 up, less the surrogates, U+FFFE and
// U+FFFF).
function character(code, reference) {
  const allowed =
    code === 0x9 || code === 0xa || code === 0xd || (code >= 0x20 && code <= 0xd7ff) || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
  if (!allowed) throw new XmlError(`${reference} names no character that XML allows`);
  return String.fromCodePoint(code);
}

function decode(text) {
  if (!text.includes('&')) return text;
  return text.replace(ENTITY, (match, name, decimal, hex) => {
    if (name) return NAMED[name];
    if (decimal || hex) return character(Number.parseInt(decimal ?? hex, decimal ? 10 : 16), match);
    throw new XmlError('an "&" that starts no entity');
  });
}

// Reads TEXT a tag at a time, building nothing: OPEN(name) hears of each
// element as it starts, CLOSE(name, text) as it ends, TEXT the text
// directly in it (between its child elements), entities decoded. Raises
// XmlError for a document it does not read, perhaps after some calls.
//
// Markup is found by indexOf rather than by one regular expression over the
// whole text, and a reader that needs no tree builds none: a report of a
// thousand periods holds half a million elements.
export function scanXml(text, { open, close }) {
  const names = [];
  const texts = [];
  let root = false;
  let at = 0;
  while (at < text.length) {
    const lt = text.indexOf('<', at);
    const stop = lt < 0 ? text.length : lt;
    if (stop > at) {
      const chars = text.slice(at, stop);
      if (names.length > 0) texts[texts.length - 1] += decode(chars);
      else if (chars.trim() !== '') throw new XmlError('text outside the root element');
    }
    if (lt < 0) break;
    at = markup(text, lt);
    const next = text.charCodeAt(lt + 1);
    if (next === QUESTION || next === BANG) continue;
    const closing = next === SLASH;
    const name = text.slice(lt + (closing ? 2 : 1), at - 1);
    if (closing) {
      if (names.length === 0 || names[names.length - 1] !== name) throw new XmlError(`</${name}> closes no open element`);
      names.pop();
      close(name, texts.pop());
    } else {
      if (names.length === 0 && root) throw new XmlError('a second root element');
      root = true;
      names.push(name);
      texts.push('');
      open(name);
    }
  }
  if (!root) throw new XmlError('no root element');
  if (names.length > 0) throw new XmlError(`<${names.at(-1)}> is not closed`);
}

const SLASH = 0x2f;
const QUESTION = 0x3f;
const BANG = 0x21;
const NAME = /^\/?[A-Za-z_][\w.-]*$/;

// The end (one past its ">") of the markup that starts at LT, a "<": an
// element's tag (no attributes), a processing instruction or a comment.
function markup(text, lt) {
  if (text.startsWith('<!--', lt)) {
    const close = text.indexOf('-->', lt + 4);
    if (close < 0) throw new XmlError('a comment that is not closed');
    return close + 3;
  }
  const gt = text.indexOf('>', lt + 1);
  if (gt < 0) throw new XmlError('markup that is not an element');
  if (text.charCodeAt(lt + 1) === QUESTION) {
    if (gt < lt + 3 || text.charCodeAt(gt - 1) !== QUESTION) throw new XmlError('markup that is not an element');
  } else if (!NAME.test(text.slice(lt + 1, gt))) {
    throw new XmlError('markup that is not an element');
  }
  return gt + 1;
}
