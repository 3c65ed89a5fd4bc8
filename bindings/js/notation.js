// SPDX-License-Identifier: MIT
// The tag notation of `tagweft show`: markers as tags such as {1:jump> and
// <31:end link|bitmap}, CR LF as a line break, other control bytes and bytes
// outside printable ASCII as escapes (\t \r \n \\ \{ \} \xHH).
import { MARKERS, markerInfo, tagOf, topicBytes } from './inspect.js';

const hex2 = (b) => b.toString(16).padStart(2, '0');

/** The notation of a text: what `tagweft show` prints for it. */
export function render(text) {
    const bytes = topicBytes(text);
    let out = '';
    for (let i = 0; i < bytes.length; i++) {
        const b = bytes[i];
        const m = markerInfo(b);
        if (m) out += tagOf(m);
        else if (b === 13 && bytes[i + 1] === 10) { out += '\n'; i++; }
        else if (b === 10) out += '\\n\n';
        else if (b === 13) out += '\\r';
        else if (b === 9) out += '\\t';
        else if (b === 92 || b === 123 || b === 125) out += '\\' + String.fromCharCode(b);
        else if (b < 32 || b > 126) out += '\\x' + hex2(b);
        else out += String.fromCharCode(b);
    }
    return bytes.length > 0 ? out + '\n' : out;
}

/** The bytes of a notation; throws a SyntaxError that names the line and
 *  column where it goes wrong. */
export function pack(notation) {
    let end = notation.length;
    if (notation.endsWith('\r\n')) end -= 2;
    else if (notation.endsWith('\n')) end -= 1;
    const out = [];
    let i = 0;
    let afterLineFeed = false;
    const fail = (at, expected) => {
        const lines = notation.slice(0, at).split('\n');
        throw new SyntaxError(`line ${lines.length}, column ${lines[lines.length - 1].length + 1}: expected ${expected}`);
    };
    const matches = (what) => notation.startsWith(what, i) && i + what.length <= end;
    while (i < end) {
        const was = afterLineFeed;
        afterLineFeed = false;
        const c = notation[i];
        if (c === '\n' || (c === '\r' && notation[i + 1] === '\n' && i + 1 < end)) {
            i += c === '\n' ? 1 : 2;
            if (!was) out.push(13, 10);
            continue;
        }
        if (c === '\\') {
            const e = i + 1 < end ? notation[i + 1] : '';
            if (e === '\\' || e === '{' || e === '}') { out.push(e.charCodeAt(0)); i += 2; }
            else if (e === 't') { out.push(9); i += 2; }
            else if (e === 'r') { out.push(13); i += 2; }
            else if (e === 'n') { out.push(10); i += 2; afterLineFeed = true; }
            else if (e === 'x' && /^[0-9a-fA-F]{2}$/.test(notation.slice(i + 2, Math.min(i + 4, end)))) {
                const v = parseInt(notation.slice(i + 2, i + 4), 16);
                if (v === 0) fail(i, '\\xHH of a byte other than 00: topic text cannot hold a NUL byte');
                out.push(v); i += 4;
            } else fail(i, e === 'x' ? 'two hex digits after \\x' : 'one of \\\\ \\{ \\} \\t \\r \\n or \\xHH after a backslash');
        } else if (c === '{') {
            const m = MARKERS.find((k) => k.opens && matches(tagOf(k)));
            if (!m) fail(i, "a start tag such as {1:jump>, or \\{ for a brace");
            out.push(m.code); i += tagOf(m).length;
        } else if (c === '}') {
            fail(i, "\\} for a brace: an unescaped '}' only ends an end tag such as <31:end link|bitmap}");
        } else if (c === '<') {
            const m = MARKERS.find((k) => !k.opens && matches(tagOf(k)));
            out.push(m ? m.code : 60); i += m ? tagOf(m).length : 1;
        } else {
            const v = c.charCodeAt(0);
            if (v === 0) fail(i, '\\xHH or text: topic text cannot hold a NUL byte');
            if (v > 255) fail(i, 'a Latin-1 character or \\xHH');
            out.push(v); i += 1;
        }
    }
    return topicBytes(Uint8Array.from(out));
}
