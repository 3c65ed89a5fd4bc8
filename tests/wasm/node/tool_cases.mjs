// SPDX-License-Identifier: MIT
// What the native tagweft tool (TAGWEFT_TOOL) answers for the samples and
// the tool's test fixtures: check's findings, at for positions around each
// marker, and widen for each kind on selections around them. The package's
// inspect layer and the inspector page must give the same.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const tool = process.env.TAGWEFT_TOOL;
const sourceDir = process.env.TAGWEFT_SOURCE_DIR;

function run(args) {
    const r = spawnSync(tool, [...args, '--format=json'], { encoding: 'latin1' });
    if (r.status === 2 || r.error) return null; // not a topic the tool reads
    return JSON.parse(r.stdout);
}

export function topicFiles() {
    const dirs = [join(sourceDir, 'samples'), join(sourceDir, 'tests/tool/fixtures')];
    return dirs.flatMap((d) => readdirSync(d).filter((f) => f.endsWith('.topic')).sort().map((f) => join(d, f)));
}

const isMarker = (b) => (b >= 1 && b <= 7) || b === 28 || b === 29 || b === 31;

// Positions worth asking about: the ends of the text and each marker with
// the bytes beside it, at most 40.
export function positionsFor(bytes) {
    const set = new Set([1, bytes.length + 1, Math.ceil((bytes.length + 1) / 2)]);
    bytes.forEach((b, i) => { if (isMarker(b)) for (const p of [i, i + 1, i + 2]) set.add(p); });
    return [...set].filter((p) => p >= 1 && p <= bytes.length + 1).sort((a, b) => a - b).slice(0, 40);
}

// Selections: a caret, a few bytes, the whole text, and short spans over and
// beside markers.
export function selectionsFor(bytes) {
    const last = bytes.length + 1;
    const pairs = [[1, 1], [1, last], [Math.ceil(last / 2), Math.min(last, Math.ceil(last / 2) + 3)]];
    for (const p of positionsFor(bytes).slice(0, 12)) pairs.push([Math.max(1, p - 2), Math.min(last, p + 2)]);
    const seen = new Set();
    return pairs.filter(([s, e]) => !seen.has(`${s},${e}`) && seen.add(`${s},${e}`));
}

export const KIND_NAMES = ['jump', 'popup', 'bitmap', 'font', 'indent'];

// The tool's answers for one file, or null when it does not read it.
export function expectedFor(file) {
    const checked = run(['check', file]);
    if (checked === null) return null;
    const bytes = new Uint8Array(readFileSync(file));
    const at = positionsFor(bytes).map((position) => {
        const { file: _f, ...answer } = run(['at', file, String(position)]).files[0];
        return { position, answer };
    });
    const widen = [];
    for (const [start, end] of selectionsFor(bytes))
        for (const kind of KIND_NAMES) {
            const { command: _c, file: _f, ...answer } = run(['widen', file, kind, String(start), String(end)]);
            widen.push({ kind, start, end, answer });
        }
    return { file, bytes, findings: checked.files[0].findings, at, widen };
}
