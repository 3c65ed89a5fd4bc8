// SPDX-License-Identifier: MIT
/** A text: the topic's 8-bit bytes, or a string taken as Latin-1. */
export type Text = Uint8Array | string;
export type Implementation = 'scalar' | 'simd128';
type ModuleSource = BufferSource | WebAssembly.Module | URL | string;

export interface LoadOptions {
    /** The module to run; 'auto' (the default) takes SIMD128 where the
     *  engine runs it. Under Node, TAGWEFT_WASM_SCAN may name one too. */
    implementation?: Implementation | 'auto';
    /** Each module's bytes, compiled module or URL, in place of the files
     *  shipped beside the package's index.js. */
    modules?: Partial<Record<Implementation, ModuleSource>>;
}

type In16 = number;
/** A rewritten text comes back as it went in: a Uint8Array rewritten in
 *  place, or a new string. */
type Rewritten<T extends Text | null> = T extends Uint8Array ? Uint8Array : T extends string ? string : null;

/** The functions of the C interface, with its semantics and 1-based
 *  positions; in/out integers come back by name beside `result`. */
export interface Tagweft {
    readonly implementation: Implementation;
    /** The bytes of the module's memory: it grows to hold the largest
     *  call's texts and is reused by every later call. */
    memorySize(): number;
    LibMain(hModule: number, wDataSeg: number, cbHeapSize: number, lpszCmdLine: Text): number;
    WEP(nParameter: In16): number;
    MarkerType(strng: Text, start: In16): number;
    InsideMarker(strng: Text, start: In16): number;
    GetMarkers(strng: Text, start: In16, TextType: In16, FontPos: In16): { result: number; TextType: number; FontPos: number };
    MarkerFindStart(strng: Text, start: In16, mode: In16): { result: number; start: number; mode: number };
    MarkerFindEnd(strng: Text, end: In16, mode: In16): { result: number; end: number };
    FindNextMarker(strng: Text, position: In16, marker: In16): { result: number; position: number };
    AnyMarker(strng: Text, start: In16, end: In16): number;
    MarkerCount(strng: Text, end: In16, MarkChar: In16): number;
    MarkerTotal(strng: Text, MarkChar: In16): number;
    MarkerBalance(strng: Text, start: In16, end: In16): number;
    WhereUnBalanced(strng: Text, start: In16, end: In16): number;
    ValidateJump(strng: Text, SelText: Text, start: In16, end: In16): { result: number; start: number; end: number };
    ValidatePopUp(strng: Text, SelText: Text, start: In16, end: In16): { result: number; start: number; end: number };
    ValidateBitMap(strng: Text, SelText: Text, start: In16, end: In16): { result: number; start: number; end: number };
    ValidateFont(strng: Text, SelText: Text, start: In16, end: In16): { result: number; start: number; end: number };
    ValidateIndent(strng: Text, SelText: Text, start: In16, end: In16): { result: number; start: number; end: number };
    ConvertMarkers<T extends Text | null>(strng: T, WhichMarker: In16, StartMarker: In16, EndMarker: In16): { result: number; strng: Rewritten<T> };
    RemoveMarkers<T extends Text | null>(strng: T): { result: number; strng: Rewritten<T> };
    ReplaceSpaces<T extends Text | null>(strng: T): { result: number; strng: Rewritten<T> };
    IsWordDelimiter(strng: Text | null): number;
    FindMatchingBrace(strng: Text, start: In16): number;
    GetParseStatus(strng: Text, start: In16, offset: In16): { result: number; offset: number };
    FindPrevInstr(strng: Text, strng2: Text, start: In16): number;
    CInstrExtAsc(position: In16, strng: Text): number;
    /** There is no file system in WebAssembly: always { result: -1, timestamp: null }. */
    GetFileTS(strng: Text, timestamp: string | null): { result: number; timestamp: string | null };
}

export function load(options?: LoadOptions): Promise<Tagweft>;
export function simdSupported(): boolean;
export const IMPLEMENTATIONS: readonly Implementation[];
export const FUNCTION_NAMES: readonly string[];
export function toBytes(text: Text): Uint8Array;
export function toLatin1(bytes: Uint8Array): string;
