// SPDX-License-Identifier: MIT
// The topic inspector: shows a topic's markers as tags and its constructs
// as coloured spans, and what the library says about it. Every answer is
// asked of the library through the tagweft package (window.tagweft, from
// tagweft.bundle.js); this file only lays the answers out.
'use strict';

(() => {
    const tg = window.tagweft;
    const $ = (id) => document.getElementById(id);
    const state = { tw: null, name: '', bytes: new Uint8Array(0), caret: 1, anchor: 1, elements: [] };

    const el = (tag, attrs = {}, ...children) => {
        const e = document.createElement(tag);
        for (const [k, v] of Object.entries(attrs)) {
            if (k === 'class') e.className = v;
            else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
            else e.setAttribute(k, v);
        }
        e.append(...children);
        return e;
    };
    const where = (p) => `position ${p.position} (line ${p.line}, column ${p.column})`;
    const latin1Json = (answer) => JSON.stringify(answer, (k, v) => (v instanceof Uint8Array ? tg.toLatin1(v) : v));

    // A button that moves the caret to a position and tells what is there.
    const goTo = (position, label = null) => el('button', {
        type: 'button', class: 'goto', 'data-position': position,
        onclick: () => { setCaret(position, position); $('text').focus(); },
    }, label ?? `position ${position}`);

    // The byte at a position as the notation shows it.
    function byteView(bytes, i) {
        const b = bytes[i];
        const m = tg.markerInfo(b);
        if (m) return [tg.tagOf(m), `tag t-${tg.kindName(m.opens ? m.code : m.code === 28 ? 3 : m.code === 29 ? 7 : 1)}`];
        if (b === 13 && bytes[i + 1] === 10) return ['', 'crlf'];
        if (b === 10) return [bytes[i - 1] === 13 ? '\n' : '\\n\n', bytes[i - 1] === 13 ? '' : 'esc'];
        if (b === 13) return ['\\r', 'esc'];
        if (b === 9) return ['\\t', 'esc'];
        if (b < 32 || b > 126) return [`\\x${b.toString(16).padStart(2, '0')}`, 'esc'];
        return [String.fromCharCode(b), ''];
    }

    // The text with a span for each construct the library bounds; spans that
    // cross are closed and opened again around each other.
    function renderText() {
        const { tw, bytes } = state;
        const root = $('text');
        root.replaceChildren();
        const strays = new Set(state.findings.filter((f) => f.kind === 'unclosed' || f.kind === 'closes_nothing').map((f) => f.place.position));
        const list = tg.constructs(tw, bytes).map((c) => ({ ...c, last: c.end ?? Math.max(c.start, c.stop - 1) }));
        const opening = new Map();
        for (const c of list) opening.set(c.start, [...(opening.get(c.start) ?? []), c]);
        const stack = []; // [construct, element]
        const top = () => (stack.length ? stack[stack.length - 1][1] : root);
        const open = (c) => {
            const span = el('span', { class: `c c-${c.kind}${c.end === null ? ' c-open' : ''}`, title: `${c.kind}, start marker ${c.code} at position ${c.start}` });
            top().append(span);
            stack.push([c, span]);
        };
        state.elements = [];
        for (let p = 1; p <= bytes.length + 1; p++) {
            for (const c of opening.get(p) ?? []) open(c);
            const [text, cls] = p <= bytes.length ? byteView(bytes, p - 1) : ['\u2003', 'end'];
            const b = el('span', { class: `b ${cls}${strays.has(p) ? ' stray' : ''}`, 'data-position': p }, text);
            top().append(b);
            state.elements[p] = b;
            while (stack.some(([c]) => c.last === p)) {
                const reopen = [];
                while (stack.length) {
                    const [c] = stack.pop();
                    if (c.last === p) break;
                    reopen.unshift(c);
                }
                reopen.forEach(open);
            }
        }
    }

    function renderFindings() {
        const list = $('findings');
        list.replaceChildren();
        for (const f of state.findings) {
            const p = f.place;
            list.append(el('li', { class: f.severity, 'data-answer': JSON.stringify(f) },
                el('button', { type: 'button', class: 'finding', onclick: () => { setCaret(p.position, p.position); $('text').focus(); } },
                    el('span', { class: 'sev' }, f.severity), ` line ${p.line}, column ${p.column}: ${f.message}`)));
        }
        const errors = state.findings.filter((f) => f.severity === 'error').length;
        $('findings-summary').textContent = `${errors} error${errors === 1 ? '' : 's'}, ${state.findings.length - errors} warning${state.findings.length - errors === 1 ? '' : 's'}`;
        if (state.findings.length === 0) list.append(el('li', { class: 'quiet' }, 'none: every marker is paired'));
    }

    function showAt(position) {
        const answer = tg.at(state.tw, state.bytes, position);
        const panel = $('at-panel');
        panel.setAttribute('data-answer', latin1Json(answer));
        $('at-place').textContent = where(answer.place);
        const items = answer.constructs.map((c) => el('p', {},
            `inside ${c.construct}${c.font_number ? ` (number ${c.font_number} in the text)` : ''}: start marker ${c.start_marker} at `,
            goTo(c.start.position, where(c.start)), ', ',
            ...(c.end_found === 'found' ? [`end marker ${c.end_marker} at `, goTo(c.end.position, where(c.end))]
                : c.end_found === 'line break' ? [`no end marker ${c.end_marker} before the line break at `, goTo(c.line_break.position, where(c.line_break))]
                    : [`no end marker ${c.end_marker}: the text ends first`])));
        panel.replaceChildren(...(items.length ? items : [el('p', {}, 'not inside any construct')]));
    }

    function showWiden(start, end) {
        const panel = $('widen-panel');
        panel.replaceChildren();
        $('selection-place').textContent = end > start ? `positions ${start} to ${end - 1}` : `the byte at position ${start}`;
        for (const kind of tg.KINDS) {
            const w = tg.widen(state.tw, state.bytes, kind.name, start, end);
            const li = el('li', { 'data-kind': kind.name, 'data-answer': latin1Json(w) }, el('strong', {}, `${kind.name}: `));
            if (w.widened) {
                li.append(w.first ? `widened to ${where(w.first)} – ${where(w.last)} ` : 'an empty selection ',
                    el('button', { type: 'button', onclick: () => highlight(w.first?.position, w.last?.position) }, 'show'));
                for (const t of w.takes_in) li.append(el('br'), `takes in marker ${t.marker} at `, goTo(t.place.position, where(t.place)));
            } else {
                li.classList.add('refused');
                li.append(`refused: ${w.refusal.reason}`);
                if (w.refusal.place) li.append(' at ', goTo(w.refusal.place.position, where(w.refusal.place)));
            }
            panel.append(li);
        }
    }

    function highlight(first, last) {
        state.elements.forEach((e, p) => e && e.classList.toggle('widened', first !== undefined && p >= first && p <= last));
    }

    // The caret (and, when it differs, the selection's other end) as
    // positions; a selection runs from the lower up to the higher + 1.
    function setCaret(caret, anchor) {
        const last = state.bytes.length + 1;
        state.caret = Math.min(Math.max(caret, 1), last);
        state.anchor = Math.min(Math.max(anchor, 1), last);
        const lo = Math.min(state.caret, state.anchor), hi = Math.max(state.caret, state.anchor);
        state.elements.forEach((e, p) => {
            if (!e) return;
            e.classList.toggle('caret', p === state.caret);
            e.classList.toggle('selected', lo !== hi && p >= lo && p <= hi);
            e.classList.remove('widened');
        });
        state.elements[state.caret]?.scrollIntoView({ block: 'nearest' });
        showAt(state.caret);
        showWiden(lo, lo === hi ? hi : Math.min(hi + 1, last));
    }

    // A selection given as the C interface takes it: from `start` up to
    // `end`, an `end` not above `start` naming the single byte at `start`.
    function select(start, end) {
        setCaret(start, Math.max(start, end - 1));
        showWiden(start, end);
    }

    function open(name, bytes) {
        try {
            state.bytes = tg.toBytes(bytes);
            state.findings = tg.check(state.tw, state.bytes);
        } catch (e) {
            $('file-name').textContent = `${name}: ${e.message}`;
            $('file-name').className = 'error';
            return false;
        }
        state.name = name;
        $('file-name').textContent = `${name}: ${state.bytes.length} bytes`;
        $('file-name').className = '';
        renderText();
        renderFindings();
        const link = $('download-raw');
        if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
        link.href = URL.createObjectURL(new Blob([state.bytes], { type: 'application/octet-stream' }));
        link.download = name.replace(/.*[\\/]/, '') || 'topic.topic';
        setCaret(1, 1);
        return true;
    }

    const positionOf = (node) => {
        const e = node?.nodeType === Node.TEXT_NODE ? node.parentElement : node;
        const b = e?.closest?.('[data-position]');
        return b && $('text').contains(b) ? Number(b.dataset.position) : null;
    };

    function wire() {
        $('file').addEventListener('change', async (ev) => {
            const f = ev.target.files[0];
            if (f) open(f.name, new Uint8Array(await f.arrayBuffer()));
        });
        document.addEventListener('dragover', (ev) => ev.preventDefault());
        document.addEventListener('drop', async (ev) => {
            ev.preventDefault();
            const f = ev.dataTransfer.files[0];
            if (f) open(f.name, new Uint8Array(await f.arrayBuffer()));
        });
        $('use-notation').addEventListener('click', () => {
            try {
                $('notation-error').textContent = '';
                open('typed text', tg.pack($('notation').value));
            } catch (e) { $('notation-error').textContent = e.message; }
        });
        $('text').addEventListener('mouseup', () => {
            const sel = window.getSelection();
            const a = positionOf(sel.anchorNode), f = positionOf(sel.focusNode);
            if (a !== null && f !== null) setCaret(f, a);
        });
        $('text').addEventListener('keydown', (ev) => {
            const moves = { ArrowLeft: state.caret - 1, ArrowRight: state.caret + 1, Home: 1, End: state.bytes.length + 1 };
            if (!(ev.key in moves)) return;
            ev.preventDefault();
            setCaret(moves[ev.key], ev.shiftKey ? state.anchor : moves[ev.key]);
        });
        $('copy-notation').addEventListener('click', async () => {
            const text = tg.render(state.bytes);
            try { await navigator.clipboard.writeText(text); } catch { $('notation').value = text; $('notation-entry').open = true; }
        });
    }

    // For the page's tests and for scripting it from the console.
    window.inspector = {
        ready: tg.load().then((tw) => {
            state.tw = tw;
            $('implementation').textContent = `library: WebAssembly, ${tw.implementation}`;
            wire();
            open('typed text', tg.pack($('notation').value));
        }),
        open: (name, bytes) => open(name, Uint8Array.from(bytes)),
        select,
        at: (position) => setCaret(position, position),
    };
})();
