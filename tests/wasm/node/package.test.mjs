// SPDX-License-Identifier: MIT
// The package's own behaviour: choosing and forcing a module, texts as bytes
// or Latin-1 strings, rewriting in place, memory reused across calls.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { load, simdSupported, IMPLEMENTATIONS } from 'tagweft';

const bytes = (...v) => Uint8Array.from(v);

test('the module is chosen by the SIMD probe, the option or TAGWEFT_WASM_SCAN', async () => {
    assert.equal(simdSupported(), true); // Node 20 runs SIMD128
    assert.equal((await load()).implementation, 'simd128');
    for (const implementation of IMPLEMENTATIONS) assert.equal((await load({ implementation })).implementation, implementation);
    await assert.rejects(load({ implementation: 'sse2' }), RangeError);
    const script = "import('tagweft').then(async (m) => console.log((await m.load()).implementation))";
    // An engine without SIMD128, as the probe sees it: validate refuses it.
    const noSimd = "const v = WebAssembly.validate; WebAssembly.validate = (b) => b.length > 40 && v(b);";
    for (const [value, expected, prelude] of [['scalar', 'scalar', ''], ['simd128', 'simd128', ''], ['', 'simd128', ''], ['', 'scalar', noSimd]]) {
        const r = spawnSync(process.execPath, ['-e', prelude + script], { env: { ...process.env, TAGWEFT_WASM_SCAN: value }, encoding: 'utf8' });
        assert.equal(r.stdout.trim(), expected, `TAGWEFT_WASM_SCAN=${value} ${prelude}: ${r.stderr}`);
    }
});

test('texts: Uint8Array or Latin-1 string, read to the first NUL', async () => {
    const tw = await load();
    assert.equal(tw.CInstrExtAsc(1, 'ab\u00e9'), 3);
    assert.equal(tw.CInstrExtAsc(1, bytes(97, 98, 0xe9)), 3);
    assert.equal(tw.MarkerTotal(bytes(1, 0, 1), 1), 1);
    assert.throws(() => tw.MarkerTotal('\u20ac', 1), RangeError);
    assert.throws(() => tw.MarkerTotal('x'), TypeError);
    assert.deepEqual(tw.ValidateJump('see the topic', 'the', 5, 8), { result: 0, start: 4, end: 8 });
    assert.deepEqual(tw.GetFileTS('/', ''), { result: -1, timestamp: null });
});

test('rewriting: a Uint8Array in place up to its NUL, a string as a new string, null as empty', async () => {
    const tw = await load();
    const text = bytes(97, 1, 98, 31, 0, 1);
    const r = tw.RemoveMarkers(text);
    assert.equal(r.strng, text);
    assert.deepEqual(text, bytes(97, 98, 32, 32, 0, 1));
    assert.deepEqual(tw.ConvertMarkers('a\x01b\x1f', 1, 1, 31), { result: 0, strng: 'a@b@' });
    assert.deepEqual(tw.ReplaceSpaces('a b'), { result: 0, strng: 'a_b' });
    assert.deepEqual(tw.ReplaceSpaces(null), { result: 0, strng: null });
    assert.equal(tw.IsWordDelimiter(null), 0);
});

test('long texts: the window of 32,766 bytes, the rewriting functions on all of it', async () => {
    const tw = await load();
    const text = new Uint8Array(100000).fill(120);
    text[50000] = 1;
    assert.equal(tw.MarkerTotal(text, 1), 0);
    tw.RemoveMarkers(text);
    assert.equal(text.indexOf(1), -1);
    assert.equal(text[99999], 32);
});

test('memory is reused: many calls on a large text do not grow it', async () => {
    const tw = await load({ implementation: 'scalar' });
    const text = new Uint8Array(200000).fill(97);
    tw.ValidateFont(text, text, 1, 2);
    const size = tw.memorySize();
    for (let i = 0; i < 500; i++) tw.ValidateFont(text, text, 1, 2);
    assert.equal(tw.memorySize(), size);
});
