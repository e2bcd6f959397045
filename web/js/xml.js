// A small reader of the service's XML documents: elements and text only
// (no attributes, no namespaces, no DTD), which is all the service writes.
// It makes plain objects, { name, children, text }, so that it runs where
// there is no DOM (a worker) and is quick on a large report. Raises
// XmlError for anything else, markup that is not well-formed included.

export class XmlError extends Error {}

const TOKEN = /<(\/?)([A-Za-z_][\w.-]*)>|<\?[^>]*\?>|<!--[\s\S]*?-->|([^<]+)|</g;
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

// The root element of TEXT. An element's text is the text directly in it
// (between its child elements), entities decoded.
export function parseXml(text) {
  const stack = [];
  let root = null;
  for (const match of text.matchAll(TOKEN)) {
    const [token, closing, name, chars] = match;
    if (chars !== undefined) {
      if (stack.length > 0) stack.at(-1).text += decode(chars);
      else if (chars.trim() !== '') throw new XmlError('text outside the root element');
    } else if (name !== undefined) {
      if (closing) {
        const open = stack.pop();
        if (!open || open.name !== name) throw new XmlError(`</${name}> closes no open element`);
      } else {
        if (stack.length === 0 && root) throw new XmlError('a second root element');
        const element = { name, children: [], text: '' };
        if (stack.length > 0) stack.at(-1).children.push(element);
        else root = element;
        stack.push(element);
      }
    } else if (token === '<') {
      throw new XmlError('markup that is not an element');
    }
  }
  if (!root) throw new XmlError('no root element');
  if (stack.length > 0) throw new XmlError(`<${stack.at(-1).name}> is not closed`);
  return root;
}
