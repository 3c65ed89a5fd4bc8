// SPDX-License-Identifier: MIT
// What the tagweft tool's check, at and widen commands report about a topic,
// for hosts and the inspector page: each answer is asked of the library
// (WhereUnBalanced, MarkerFindStart, MarkerFindEnd, GetMarkers, the
// validators, ...); this layer only combines the calls and words the result,
// as the tool does. Every function takes the library from load() and the
// topic's bytes (a Uint8Array or a Latin-1 string, at most 32,766 bytes,
// with no NUL). Positions are 1-based, as in the C interface.
import { toBytes } from './index.js';

export const LONGEST_TEXT = 32766;

// Each marker: its code, whether it opens, the name in its tag, what it is,
// and the construct a start marker opens.
export const MARKERS = Object.freeze([
    [1, true, 'jump', 'jump link start', 'a jump link'],
    [2, true, 'popup', 'pop-up link start', 'a pop-up link'],
    [3, true, 'font', 'font change start', 'a font change'],
    [4, true, 'bitmap1', 'bitmap reference start, variant 1', 'a bitmap reference (variant 1)'],
    [5, true, 'bitmap2', 'bitmap reference start, variant 2', 'a bitmap reference (variant 2)'],
    [6, true, 'bitmap3', 'bitmap reference start, variant 3', 'a bitmap reference (variant 3)'],
    [7, true, 'indent', 'indented passage start', 'an indented passage'],
    [28, false, 'end font', 'font change end', ''],
    [29, false, 'end indent', 'indented passage end', ''],
    [31, false, 'end link|bitmap', 'link or bitmap reference end', ''],
].map(([code, opens, tag, description, construct]) => Object.freeze({ code, opens, tag, description, construct })));

export const markerInfo = (byte) => MARKERS.find((m) => m.code === byte) ?? null;
export const tagOf = (m) => (m.opens ? `{${m.code}:${m.tag}>` : `<${m.code}:${m.tag}}`);
const markerWords = (code) => `marker ${code} (${markerInfo(code)?.description ?? 'no marker'})`;
export const kindName = (code) => ({ 1: 'jump', 2: 'popup', 3: 'font', 7: 'indent' })[code] ?? 'bitmap';
const kindOf = (code) => (code === 5 || code === 6 ? 4 : code);
const endMarkerOf = (kind) => (kind === 3 ? 28 : kind === 7 ? 29 : 31);

// A topic's bytes checked as the tool reads a file.
export function topicBytes(text) {
    const bytes = toBytes(text);
    if (bytes.length > LONGEST_TEXT) throw new RangeError(`longer than ${LONGEST_TEXT} bytes: a topic holds at most that many`);
    const nul = bytes.indexOf(0);
    if (nul >= 0) throw new RangeError(`NUL byte at position ${nul + 1}: topic text cannot hold one`);
    return bytes;
}

// Line and column of a position: lines counted at each line feed, columns
// in bytes, both from 1.
export function place(bytes, position) {
    let line = 1, column = 1;
    for (let i = 0; i < position - 1; i++) {
        if (bytes[i] === 10) { line++; column = 1; } else column++;
    }
    return { position, line, column };
}
const describePlace = (bytes, position) => { const p = place(bytes, position); return `line ${p.line}, column ${p.column}`; };
const describePosition = (bytes, position) => `position ${position} (${describePlace(bytes, position)})`;

// The nearest start marker `code` at or before `position`, by MarkerFindStart.
function findStart(tw, bytes, code, position) {
    const r = tw.MarkerFindStart(bytes, Math.min(position, bytes.length), code);
    return r.result === 0 ? r.start + 1 : null;
}

// The first line break (10 or 13) at or after `from`.
function lineBreakFrom(tw, bytes, from) {
    let found = bytes.length + 1;
    for (const b of [10, 13]) {
        const r = tw.FindNextMarker(bytes, from, b);
        if (r.result !== 0) found = Math.min(found, r.position);
    }
    return found;
}

// Whether the 31 at `end` closes the start marker at `start`: it does when
// the 31s from after `start` to `end` outnumber the link and bitmap starts
// between them, counted by MarkerCount.
function closes(tw, bytes, start, end) {
    const count = (upto, code) => tw.MarkerCount(bytes, upto, code);
    const ends = count(end, 31) - count(start, 31);
    let starts = 0;
    for (const code of [1, 2, 4, 5, 6]) starts += count(end - 1, code) - count(start, code);
    return ends > starts;
}

// Where the construct opened by `code` at `start` ends, searching from
// `from` with MarkerFindEnd: { kind: 'found' | 'line break' | 'end of text', code, position }.
function findEnd(tw, bytes, code, start, from) {
    const kind = kindOf(code);
    const endCode = endMarkerOf(kind);
    for (;;) {
        const r = tw.MarkerFindEnd(bytes, from, kind);
        if (r.result === -10) return { kind: 'line break', code: endCode, position: lineBreakFrom(tw, bytes, from) };
        const found = r.end - 1;
        if (found < from || bytes[found - 1] !== endCode) return { kind: 'end of text', code: endCode, position: bytes.length + 1 };
        if (endCode !== 31 || closes(tw, bytes, start, found)) return { kind: 'found', code: endCode, position: found };
        from = r.end;
    }
}

// The 1-based positions of the markers out of balance, in text order:
// WhereUnBalanced is asked again with each marker it names blanked out.
function unbalancedMarkers(tw, bytes) {
    const copy = Uint8Array.from(bytes);
    const found = [];
    let from = 0;
    for (;;) {
        const index = tw.WhereUnBalanced(copy, from, bytes.length);
        if (index === -1) break;
        if (index < from || index >= bytes.length || !markerInfo(copy[index]))
            throw new Error(`WhereUnBalanced returned ${index}, which is no marker's index`);
        found.push(index + 1);
        copy[index] = 32;
        if (tw.WhereUnBalanced(copy, from, index + 1) === -1) from = index + 1;
    }
    return found.sort((a, b) => a - b);
}

// What the library does with a line end other than CR LF, as check warns of it.
const LINE_FEED_ALONE = 'line feed without a carriage return: the library takes it for a line break, '
    + 'but a selection widened up to it leaves out the byte before it';
const CARRIAGE_RETURN_ALONE = "carriage return without a line feed: the library ends a link and a selection's "
    + "end there, but widens a selection's start across it";

function oddLineEnds(bytes) {
    const odd = { lineFeeds: 0, firstLineFeed: 0, carriageReturns: 0, firstCarriageReturn: 0 };
    for (let p = 1; p <= bytes.length; p++) {
        const b = bytes[p - 1];
        if (b === 10 && (p === 1 || bytes[p - 2] !== 13)) {
            if (odd.lineFeeds++ === 0) odd.firstLineFeed = p;
        } else if (b === 13 && bytes[p] !== 10) {
            if (odd.carriageReturns++ === 0) odd.firstCarriageReturn = p;
        }
    }
    return odd;
}

/** check: the findings in text order, as `tagweft check --format=json` lists them. */
export function check(tw, text) {
    const bytes = topicBytes(text);
    const unbalanced = unbalancedMarkers(tw, bytes);
    const findings = [];
    const finding = (position, error, kind, marker, message, count = 1) =>
        findings.push({ severity: error ? 'error' : 'warning', kind, marker, count, place: place(bytes, position), message });
    for (const position of unbalanced) {
        const m = markerInfo(bytes[position - 1]);
        finding(position, true, m.opens ? 'unclosed' : 'closes_nothing', m.code, markerWords(m.code) + (m.opens ? ' unclosed' : ' closes nothing'));
    }
    for (const code of [1, 2]) {
        let position = 1;
        for (;;) {
            if (position > bytes.length) break;
            const r = tw.FindNextMarker(bytes, position, code);
            if (r.result !== code) break;
            position = r.position;
            if (!unbalanced.includes(position)) {
                const end = findEnd(tw, bytes, code, position, position);
                if (end.kind === 'line break')
                    finding(position, true, 'line_break_in_link', code,
                        `${markerWords(code)} unclosed: no end marker 31 before the line break at ${describePlace(bytes, end.position)}`);
            }
            position++;
        }
    }
    const odd = oddLineEnds(bytes);
    const more = (n) => (n > 1 ? ` (${n} such line ends in the text)` : '');
    if (odd.lineFeeds > 0)
        finding(odd.firstLineFeed, false, 'line_feed_alone', null, LINE_FEED_ALONE + more(odd.lineFeeds), odd.lineFeeds);
    if (odd.carriageReturns > 0)
        finding(odd.firstCarriageReturn, false, 'carriage_return_alone', null,
            CARRIAGE_RETURN_ALONE + more(odd.carriageReturns), odd.carriageReturns);
    // Stable: findings at one position keep the order they were made in.
    return findings.map((f, i) => [f, i]).sort((a, b) => a[0].place.position - b[0].place.position || a[1] - b[1]).map(([f]) => f);
}

/** at: every construct open at a position, outermost first, as `tagweft at
 *  --format=json` lists them: the innermost link, bitmap reference or
 *  indented passage as GetMarkers finds it, then, from the byte before each
 *  one's start marker, the one it lies in, as long as that still encloses
 *  the position; and the font change in effect. */
export function at(tw, text, position) {
    const bytes = topicBytes(text);
    if (!(position >= 1 && position <= bytes.length + 1)) throw new RangeError(`positions in this text run from 1 to ${bytes.length + 1}`);
    const startOf = (code, from) => {
        const start = findStart(tw, bytes, code, from);
        if (start === null) throw new Error(`MarkerFindStart finds no marker ${code} at or before position ${from}`);
        return start;
    };
    const found = [];
    const { FontPos: fontPos } = tw.GetMarkers(bytes, position, 0, 0);
    if (fontPos > 0) {
        const start = startOf(3, position);
        found.push({ code: 3, start, end: findEnd(tw, bytes, 3, start, position), fontNumber: fontPos });
    }
    for (let from = position; from >= 1;) {
        const { TextType: code } = tw.GetMarkers(bytes, from, 0, 0);
        if (!markerInfo(code)?.opens) break;
        const start = startOf(code, from);
        const end = findEnd(tw, bytes, code, start, position);
        if (!(end.kind === 'found' && end.position < position)) found.push({ code, start, end, fontNumber: 0 });
        from = start - 1;
    }
    found.sort((a, b) => a.start - b.start);
    const constructs = found.map(({ code, start, end, fontNumber }) => {
        // Its text: the bytes after its start marker, up to its end marker,
        // the line break that ends a link's search, or the end of the text.
        const upto = end.kind === 'end of text' ? bytes.length + 1 : end.position;
        const c = { kind: kindName(code), construct: fontNumber > 0 ? 'a font change' : markerInfo(code).construct,
            text: bytes.slice(start, upto - 1) };
        if (fontNumber > 0) c.font_number = fontNumber;
        return Object.assign(c, {
            start_marker: code, start: place(bytes, start), end_marker: end.code, end_found: end.kind,
            end: end.kind === 'found' ? place(bytes, end.position) : null,
            line_break: end.kind === 'line break' ? place(bytes, end.position) : null,
        });
    });
    return { place: place(bytes, position), constructs };
}

export const KINDS = Object.freeze([
    { name: 'jump', construct: 'a jump link', validator: 'ValidateJump', refused: [1, 2, 31] },
    { name: 'popup', construct: 'a pop-up link', validator: 'ValidatePopUp', refused: [1, 2, 31] },
    { name: 'bitmap', construct: 'a bitmap reference', validator: 'ValidateBitMap', refused: [4, 5, 6, 31] },
    { name: 'font', construct: 'a font change', validator: 'ValidateFont', refused: [3, 28] },
    { name: 'indent', construct: 'an indented passage', validator: 'ValidateIndent', refused: [7, 29] },
]);

function firstIn(bytes, from, to, wanted) {
    for (let p = from; p < to; p++) if (wanted(bytes[p - 1])) return p;
    return null;
}

// Where the scan that met a barrier marker met it, as the tool finds it. The
// start side (the leading-space skip, the start scan and the look-back) is
// scanned before the selected text is searched, the end side after: asked
// again with a selected text that the validator refuses, it still meets the
// barrier when that lies on the start side. ValidateIndent's last check
// looks for a 5 or 6 anywhere in the widened range.
function barrierPlace(tw, bytes, kind, result, start, end) {
    const code = -result;
    const at = (p) => (p >= 1 && p <= bytes.length ? bytes[p - 1] : 0);
    const firstAfter = (from) => firstIn(bytes, from, bytes.length + 1, (b) => b === code);
    const probe = tw[kind.validator](bytes, Uint8Array.of(kind.refused[kind.refused.length - 1]), start, end);
    if (probe.result === result) {
        let first = start;
        if (at(first) === 32) {
            while (first <= bytes.length && at(first) === 32) first++;
            if (first > bytes.length) first = start;
            else if (at(first) === 7 && ['jump', 'popup', 'bitmap'].includes(kind.name)) first++;
        }
        for (let p = Math.min(first, bytes.length); p >= 1; p--) if (at(p) === code) return p;
        return null;
    }
    const normalisedEnd = end > start ? end : start + 1;
    if (kind.name !== 'indent') return firstAfter(normalisedEnd);
    for (let p = normalisedEnd; p <= bytes.length; p++) {
        if (at(p) === code) return p;
        if (at(p) === 10 || at(p) === 13) break;
    }
    return firstAfter(Math.max(1, probe.start + 1));
}

function explain(tw, bytes, kind, result, start, end) {
    if (result === -10) return { reason: 'the selection starts at the end of the text', at: start };
    if (result === -8)
        return { reason: `the selected text holds a line break, which may not stand in ${kind.construct}`, at: firstIn(bytes, start, end, (b) => b === 10 || b === 13) };
    if (result === -9) {
        const p = firstIn(bytes, start, end, (b) => kind.refused.includes(b));
        return { reason: `the selected text holds a marker that may not stand in ${kind.construct}${p ? ', ' + markerWords(bytes[p - 1]) : ''}`, at: p };
    }
    const m = markerInfo(-result);
    if (m?.opens)
        return { reason: `the selection would cut into, or lies inside, ${m.construct}: its start marker ${m.code} stands in the way`, at: barrierPlace(tw, bytes, kind, result, start, end) };
    return { reason: 'the library gave a result it does not document', at: null };
}

/** widen: what the validator of `kindName` does with the selection from
 *  `start` up to `end`, as `tagweft widen --format=json` reports it. */
export function widen(tw, text, kindName, start, end) {
    const bytes = topicBytes(text);
    const kind = KINDS.find((k) => k.name === kindName);
    if (!kind) throw new RangeError(`kind '${kindName}' is none of ${KINDS.map((k) => k.name).join(', ')}`);
    for (const p of [start, end]) if (!(p >= 1 && p <= bytes.length + 1)) throw new RangeError(`positions in this text run from 1 to ${bytes.length + 1}`);
    const selected = end > start ? bytes.subarray(start - 1, end - 1) : new Uint8Array(0);
    const r = tw[kind.validator](bytes, selected, start, end);
    const out = {
        kind: kind.name, selection: { start: place(bytes, start), end: place(bytes, end) },
        result: r.result, library: { start: r.start, end: r.end }, widened: r.result === 0,
    };
    if (r.result !== 0) {
        const why = explain(tw, bytes, kind, r.result, start, end);
        return Object.assign(out, { refusal: { reason: why.reason, place: why.at === null ? null : place(bytes, why.at) }, first: null, last: null, text: null, takes_in: [],
            odd_line_ends: false, left_out: null });
    }
    const first = r.start + 1, last = r.end - 1;
    const some = first <= last;
    const takesIn = [];
    for (let p = first; p <= last; p++) {
        const m = markerInfo(bytes[p - 1]);
        if (m) takesIn.push({ marker: m.code, place: place(bytes, p) });
    }
    const odd = oddLineEnds(bytes);
    // An end scan stopped by a line feed leaves the selection's end on the
    // byte before it, which is then left out unless it is the carriage
    // return of a CR LF.
    const after = r.end;
    const leftOut = after >= 1 && after < bytes.length && bytes[after] === 10 && bytes[after - 1] !== 13 ? after : null;
    return Object.assign(out, {
        refusal: null, first: some ? place(bytes, first) : null, last: some ? place(bytes, last) : null,
        text: some ? bytes.slice(first - 1, last) : new Uint8Array(0), takes_in: takesIn,
        odd_line_ends: odd.lineFeeds + odd.carriageReturns > 0, left_out: leftOut === null ? null : place(bytes, leftOut),
    });
}

/** Every construct the text opens, in text order: its start marker's code
 *  and position and where it ends, as `at` bounds it (the end marker's
 *  position, or null with the place its search stopped). */
export function constructs(tw, text) {
    const bytes = topicBytes(text);
    const found = [];
    let position = 1;
    while (position <= bytes.length) {
        const r = tw.FindNextMarker(bytes, position, -1);
        if (r.result === 0) break;
        const m = markerInfo(r.result);
        if (m.opens) {
            const end = findEnd(tw, bytes, m.code, r.position, r.position);
            found.push({ code: m.code, kind: kindName(m.code), start: r.position, end_found: end.kind, end: end.kind === 'found' ? end.position : null, stop: end.position });
        }
        position = r.position + 1;
    }
    return found;
}
