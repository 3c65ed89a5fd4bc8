// SPDX-License-Identifier: MIT
// The modules against the native library: every call that the native
// make_cases program wrote (TAGWEFT_WASM_CASES) must give the same result,
// the same values in its in/out integers and the same bytes written, under
// each implementation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { load, IMPLEMENTATIONS, FUNCTION_NAMES } from 'tagweft';

const casesFile = process.env.TAGWEFT_WASM_CASES;
const fromHex = (h) => Uint8Array.from(h.match(/../g) ?? [], (b) => parseInt(b, 16));
const toHex = (bytes) => Buffer.from(bytes).toString('hex');

const cases = readFileSync(casesFile, 'latin1').split('\n').filter(Boolean).map((line) => JSON.parse(line));

for (const implementation of IMPLEMENTATIONS) {
    test(`${cases.length} native calls, ${implementation}`, async () => {
        assert.ok(cases.length >= 100000, `only ${cases.length} calls in ${casesFile}`);
        const tw = await load({ implementation });
        assert.equal(tw.implementation, implementation);
        const differences = [];
        const called = new Set();
        for (const c of cases) {
            const args = c.a.map((a) => (typeof a === 'string' ? fromHex(a) : a));
            const got = tw[c.f](...args);
            called.add(c.f);
            const result = typeof got === 'number' ? got : got.result;
            const problems = [];
            if (result !== c.r) problems.push(`result ${result}, native ${c.r}`);
            for (const [name, value] of Object.entries(c.o ?? {}))
                if (got[name] !== value) problems.push(`${name} ${got[name]}, native ${value}`);
            if (c.w !== undefined && toHex(args[0]) !== c.w) problems.push(`wrote ${toHex(args[0])}, native ${c.w}`);
            if (problems.length > 0) differences.push(`${c.f}(${JSON.stringify(c.a).slice(0, 200)}): ${problems.join('; ')}`);
        }
        assert.deepEqual(differences.slice(0, 10), [], `${differences.length} differences`);
        // GetFileTS has no file system to ask; every other export is called.
        assert.deepEqual([...called].sort(), FUNCTION_NAMES.filter((f) => f !== 'GetFileTS').sort());
    });
}
