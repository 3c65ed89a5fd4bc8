// SPDX-License-Identifier: MIT
// The package's inspect layer against the tagweft tool's JSON for the same
// files, positions and selections.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { load, toLatin1 } from 'tagweft';
import { check, at, widen } from 'tagweft/inspect';
import { render, pack } from 'tagweft/notation';
import { topicFiles, expectedFor } from './tool_cases.mjs';

const tw = await load();

// The widened text as the tool's JSON gives it: a Latin-1 string.
export const asToolJson = (w) => ({ ...w, text: w.text === null ? null : toLatin1(w.text) });
// Each enclosing construct's text likewise.
export const atAsToolJson = (a) => ({ ...a, constructs: a.constructs.map((c) => ({ ...c, text: toLatin1(c.text) })) });

for (const file of topicFiles()) {
    const expected = expectedFor(file);
    if (expected === null) continue;
    test(file.replace(/.*\/(samples|tests)\//, '$1/'), () => {
        const { bytes } = expected;
        assert.deepEqual(check(tw, bytes), expected.findings, 'check');
        for (const { position, answer } of expected.at) assert.deepEqual(atAsToolJson(at(tw, bytes, position)), answer, `at ${position}`);
        for (const { kind, start, end, answer } of expected.widen)
            assert.deepEqual(asToolJson(widen(tw, bytes, kind, start, end)), answer, `widen ${kind} ${start} ${end}`);
        assert.deepEqual(pack(render(bytes)), bytes, 'notation round trip');
    });
}
