// SPDX-License-Identifier: MIT
// The modules' speed beside the native library's on the benchmark's inputs:
// the byte-by-byte module against the native byte-by-byte build
// (TAGWEFT_SCAN=scalar), the SIMD128 module against native SSE2
// (TAGWEFT_SCAN=sse2), the same calls in the same run. The modules are
// called directly, the text placed in their memory once, as the native
// program calls the library; the package's copying is timed apart (the
// "package" column: the byte-by-byte module through the package).
// Usage: node bench.mjs BENCH_NATIVE MODULE_DIR
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [benchNative, moduleDir] = process.argv.slice(2);
const native = (scan) => JSON.parse(execFileSync(benchNative, { env: { ...process.env, TAGWEFT_SCAN: scan }, maxBuffer: 1 << 28 }));
const scalarRun = native('scalar');
const inputs = Object.fromEntries(Object.entries(scalarRun.inputs).map(([k, h]) => [k, Buffer.from(h, 'hex')]));

// Nanoseconds a call, the best of five runs of at least 20 ms each.
function time(call) {
    let best = Infinity;
    let sink = 0;
    for (let round = 0; round < 5; round++) {
        let n = 0;
        const begin = process.hrtime.bigint();
        let spent = 0;
        do {
            for (let i = 0; i < 16; i++) sink += call();
            n += 16;
            spent = Number(process.hrtime.bigint() - begin);
        } while (spent < 2e7);
        best = Math.min(best, spent / n);
    }
    if (sink === 0.5) console.log(sink); // keeps the calls
    return best;
}

async function moduleTimes(file) {
    const { instance } = await WebAssembly.instantiate(readFileSync(join(moduleDir, file)), {});
    const x = instance.exports;
    const base = x.__heap_base.value;
    const times = [];
    for (const c of scalarRun.cases) {
        const text = inputs[c.input];
        const need = base + text.length + 1 - x.memory.buffer.byteLength;
        if (need > 0) x.memory.grow(Math.ceil(need / 65536));
        new Uint8Array(x.memory.buffer).set(text, base);
        new Uint8Array(x.memory.buffer)[base + text.length] = 0;
        const fn = x[c.f];
        const args = c.f === 'CInstrExtAsc' ? [c.args[0], base] : [base, ...c.args];
        times.push(time(() => fn(...args)));
    }
    return times;
}

// Three rounds of the four, each case's best time kept: on a machine that
// other work shares, each side gets the quieter moments alike.
const min = (a, b) => a.map((x, i) => Math.min(x, b[i]));
let nativeScalar = scalarRun.cases.map((c) => c.ns);
let nativeSse2 = native('sse2').cases.map((c) => c.ns);
let wasmScalar = await moduleTimes('tagweft.wasm');
let wasmSimd = await moduleTimes('tagweft-simd128.wasm');
for (let round = 1; round < 3; round++) {
    nativeScalar = min(nativeScalar, native('scalar').cases.map((c) => c.ns));
    nativeSse2 = min(nativeSse2, native('sse2').cases.map((c) => c.ns));
    wasmScalar = min(wasmScalar, await moduleTimes('tagweft.wasm'));
    wasmSimd = min(wasmSimd, await moduleTimes('tagweft-simd128.wasm'));
}
// The built package, whose modules are those in MODULE_DIR.
const { load } = await import(pathToFileURL(join(moduleDir, '..', 'index.js')).href);
const tw = await load({ implementation: 'scalar' });
const packageTimes = scalarRun.cases.map((c) => {
    const text = inputs[c.input];
    return c.f === 'CInstrExtAsc' ? time(() => tw.CInstrExtAsc(c.args[0], text)) : time(() => tw[c.f](text, ...c.args));
});

const geomean = (xs) => Math.exp(xs.reduce((s, x) => s + Math.log(x), 0) / xs.length);
const rows = scalarRun.cases.map((c, i) => ({
    call: `${c.f} ${c.input}`,
    'native scalar ns': nativeScalar[i], 'wasm scalar ns': wasmScalar[i], 'scalar ratio': wasmScalar[i] / nativeScalar[i],
    'native sse2 ns': nativeSse2[i], 'wasm simd128 ns': wasmSimd[i], 'simd ratio': wasmSimd[i] / nativeSse2[i],
    'package ns': packageTimes[i],
}));
const fmt = (v) => (typeof v === 'number' ? (v < 10 ? v.toFixed(2) : v.toFixed(0)) : v);
console.log(`${scalarRun.cases.length} calls on ${Object.keys(inputs).length} inputs of ${Object.values(inputs)[0].length} bytes; nanoseconds a call`);
console.table(rows.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, fmt(v)]))));
const scalarRatio = geomean(rows.map((r) => r['scalar ratio']));
const simdRatio = geomean(rows.map((r) => r['simd ratio']));
console.log(`byte by byte: wasm / native = ${scalarRatio.toFixed(2)} (geometric mean; target 1.5): ${scalarRatio <= 1.5 ? 'within' : 'OUTSIDE'}`);
console.log(`SIMD128 / native SSE2 = ${simdRatio.toFixed(2)} (geometric mean; target 2): ${simdRatio <= 2 ? 'within' : 'OUTSIDE'}`);
