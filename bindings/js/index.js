// SPDX-License-Identifier: MIT
// The library's WebAssembly module behind the functions of its C interface.
//
// Texts are Uint8Arrays of the topic's 8-bit bytes, or strings taken as
// Latin-1 (one byte per character, U+0000 to U+00FF). Each call copies its
// texts into the module's memory with a terminator, calls the function and
// reads back what it wrote; the memory above the module's data is reused by
// the next call, so nothing is kept between calls.

const WASM_PAGE = 65536;

// Each function's parameters, in the header's order and names:
//   i16   a 16-bit integer (uint16 for LibMain's first three)
//   text  a text only read;  rw  a text rewritten in place (may be null)
//   io    an in/out integer;  out  an out integer;  in  an integer passed by
//         pointer and only read (MarkerFindEnd's mode)
//   stamp GetFileTS's 11-byte output buffer
const SIGNATURES = {
    LibMain: [['hModule', 'u16'], ['wDataSeg', 'u16'], ['cbHeapSize', 'u16'], ['lpszCmdLine', 'text']],
    WEP: [['nParameter', 'i16']],
    MarkerType: [['strng', 'text'], ['start', 'i16']],
    InsideMarker: [['strng', 'text'], ['start', 'i16']],
    GetMarkers: [['strng', 'text'], ['start', 'i16'], ['TextType', 'out'], ['FontPos', 'out']],
    MarkerFindStart: [['strng', 'text'], ['start', 'io'], ['mode', 'io']],
    MarkerFindEnd: [['strng', 'text'], ['end', 'io'], ['mode', 'in']],
    FindNextMarker: [['strng', 'text'], ['position', 'io'], ['marker', 'i16']],
    AnyMarker: [['strng', 'text'], ['start', 'i16'], ['end', 'i16']],
    MarkerCount: [['strng', 'text'], ['end', 'i16'], ['MarkChar', 'i16']],
    MarkerTotal: [['strng', 'text'], ['MarkChar', 'i16']],
    MarkerBalance: [['strng', 'text'], ['start', 'i16'], ['end', 'i16']],
    WhereUnBalanced: [['strng', 'text'], ['start', 'i16'], ['end', 'i16']],
    ValidateJump: [['strng', 'text'], ['SelText', 'text'], ['start', 'io'], ['end', 'io']],
    ValidatePopUp: [['strng', 'text'], ['SelText', 'text'], ['start', 'io'], ['end', 'io']],
    ValidateBitMap: [['strng', 'text'], ['SelText', 'text'], ['start', 'io'], ['end', 'io']],
    ValidateFont: [['strng', 'text'], ['SelText', 'text'], ['start', 'io'], ['end', 'io']],
    ValidateIndent: [['strng', 'text'], ['SelText', 'text'], ['start', 'io'], ['end', 'io']],
    ConvertMarkers: [['strng', 'rw'], ['WhichMarker', 'i16'], ['StartMarker', 'i16'], ['EndMarker', 'i16']],
    RemoveMarkers: [['strng', 'rw']],
    ReplaceSpaces: [['strng', 'rw']],
    IsWordDelimiter: [['strng', 'nullable']],
    FindMatchingBrace: [['strng', 'text'], ['start', 'i16']],
    GetParseStatus: [['strng', 'text'], ['start', 'i16'], ['offset', 'io']],
    FindPrevInstr: [['strng', 'text'], ['strng2', 'text'], ['start', 'i16']],
    CInstrExtAsc: [['position', 'i16'], ['strng', 'text']],
    GetFileTS: [['strng', 'text'], ['timestamp', 'stamp']],
};

export const FUNCTION_NAMES = Object.freeze(Object.keys(SIGNATURES));

const STAMP_SIZE = 11;
const int16 = (v) => (Number(v) << 16) >> 16;

// The bytes of a text: a Uint8Array as it is, a string as Latin-1.
export function toBytes(text) {
    if (text instanceof Uint8Array) return text;
    if (typeof text !== 'string') throw new TypeError('a text is a Uint8Array or a string');
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
        const c = text.charCodeAt(i);
        if (c > 0xff) throw new RangeError(`character U+${c.toString(16).toUpperCase().padStart(4, '0')} at index ${i} is not Latin-1`);
        bytes[i] = c;
    }
    return bytes;
}

// A string of the bytes, each as the Latin-1 character of its value.
export function toLatin1(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return s;
}

// The bytes before the first NUL: the text as the C functions see it.
function terminated(bytes) {
    const nul = bytes.indexOf(0);
    return nul < 0 ? bytes : bytes.subarray(0, nul);
}

class Arena {
    constructor(exports) {
        this.memory = exports.memory;
        this.base = exports.__heap_base.value;
        this.top = this.base;
    }
    reset() { this.top = this.base; }
    alloc(size, align = 1) {
        const at = Math.ceil(this.top / align) * align;
        const need = at + size - this.memory.buffer.byteLength;
        if (need > 0) this.memory.grow(Math.ceil(need / WASM_PAGE));
        this.top = at + size;
        return at;
    }
    bytes(ptr, length) { return new Uint8Array(this.memory.buffer, ptr, length); }
    view() { return new DataView(this.memory.buffer); }
}

function bind(name, fn, arena) {
    const params = SIGNATURES[name];
    const returnsObject = params.some(([, k]) => k !== 'i16' && k !== 'u16' && k !== 'text' && k !== 'nullable' && k !== 'in');
    const wrapper = (...args) => {
        if (args.length !== params.length) throw new TypeError(`${name} takes ${params.length} arguments`);
        arena.reset();
        const raw = [];
        const after = []; // reads after the call, for the returned object
        params.forEach(([pname, kind], i) => {
            const value = args[i];
            switch (kind) {
            case 'i16': raw.push(int16(value)); break;
            case 'u16': raw.push(Number(value) & 0xffff); break;
            case 'io': case 'out': case 'in': {
                const p = arena.alloc(2, 2);
                arena.view().setInt16(p, kind === 'out' ? 0 : int16(value), true);
                raw.push(p);
                if (kind !== 'in') after.push(() => [pname, arena.view().getInt16(p, true)]);
                break;
            }
            case 'stamp': {
                const p = arena.alloc(STAMP_SIZE);
                raw.push(p);
                after.push((result) => [pname, result === 0 ? toLatin1(terminated(arena.bytes(p, STAMP_SIZE))) : null]);
                break;
            }
            default: { // text, rw, nullable
                if (value === null && kind !== 'text') { raw.push(0); if (kind === 'rw') after.push(() => [pname, null]); break; }
                const bytes = terminated(toBytes(value));
                const p = arena.alloc(bytes.length + 1);
                arena.bytes(p, bytes.length).set(bytes);
                arena.bytes(p + bytes.length, 1)[0] = 0;
                raw.push(p);
                if (kind === 'rw') {
                    after.push(() => {
                        const written = arena.bytes(p, bytes.length);
                        // A Uint8Array is rewritten in place, as the C function
                        // rewrites its buffer; a string comes back as a new one.
                        if (value instanceof Uint8Array) { value.set(written); return [pname, value]; }
                        return [pname, toLatin1(written)];
                    });
                }
            }
            }
        });
        const result = int16(fn(...raw));
        if (!returnsObject) return result;
        const out = { result };
        for (const read of after) { const [k, v] = read(result); out[k] = v; }
        return out;
    };
    Object.defineProperty(wrapper, 'name', { value: name });
    return wrapper;
}

// Whether the engine runs SIMD128 code: the smallest function that uses a
// v128 value, validated.
const SIMD_PROBE = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // magic, version
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // type: () -> v128
    0x03, 0x02, 0x01, 0x00, // one function of that type
    0x0a, 0x0a, 0x01, 0x08, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0xfd, 0x62, 0x0b, // i32.const 0; i8x16.splat; i8x16.popcnt
]);

export function simdSupported() {
    return WebAssembly.validate(SIMD_PROBE);
}

export const IMPLEMENTATIONS = Object.freeze(['scalar', 'simd128']);
const MODULE_FILES = { scalar: 'tagweft.wasm', simd128: 'tagweft-simd128.wasm' };

const isNode = typeof process !== 'undefined' && process.versions?.node !== undefined;

// The implementation asked for: the option, else (under Node) the
// environment variable TAGWEFT_WASM_SCAN, else SIMD128 where it runs.
function chooseImplementation(asked) {
    let wanted = asked ?? (isNode ? process.env.TAGWEFT_WASM_SCAN : undefined);
    if (wanted === '' || wanted === 'auto') wanted = undefined;
    if (wanted !== undefined && !IMPLEMENTATIONS.includes(wanted))
        throw new RangeError(`implementation '${wanted}' is none of ${IMPLEMENTATIONS.join(', ')}, auto`);
    if (wanted === 'simd128' && !simdSupported()) throw new Error('this engine does not run SIMD128 code');
    return wanted ?? (simdSupported() ? 'simd128' : 'scalar');
}

async function moduleFrom(source) {
    if (source instanceof WebAssembly.Module) return source;
    if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return WebAssembly.compile(source);
    const url = source instanceof URL ? source : new URL(String(source), import.meta.url);
    if (isNode && url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return WebAssembly.compile(await readFile(url));
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return WebAssembly.compile(await response.arrayBuffer());
}

/**
 * Loads the library. options.implementation: 'scalar', 'simd128' or 'auto'
 * (the default); options.modules: { scalar, simd128 }, each the module's
 * bytes, a compiled WebAssembly.Module or its URL, in place of the files
 * beside this one.
 */
export async function load(options = {}) {
    const implementation = chooseImplementation(options.implementation);
    const source = options.modules?.[implementation] ?? new URL(`./wasm/${MODULE_FILES[implementation]}`, import.meta.url);
    const instance = await WebAssembly.instantiate(await moduleFrom(source), {});
    const arena = new Arena(instance.exports);
    // memorySize(): the bytes of the module's memory, which grows to hold the
    // largest call's texts and is reused by every later call.
    const library = { implementation, memorySize: () => arena.memory.buffer.byteLength };
    for (const name of FUNCTION_NAMES) library[name] = bind(name, instance.exports[name], arena);
    return Object.freeze(library);
}
