// SPDX-License-Identifier: MIT
import type { Tagweft, Text } from './index.js';

export interface Place { position: number; line: number; column: number }
export interface Marker { code: number; opens: boolean; tag: string; description: string; construct: string }
export interface Finding {
    severity: 'error' | 'warning';
    kind: 'unclosed' | 'closes_nothing' | 'line_break_in_link' | 'line_feed_alone' | 'carriage_return_alone';
    marker: number | null;
    count: number;
    place: Place;
    message: string;
}
export interface Construct {
    kind: string; construct: string; text: Uint8Array; font_number?: number; start_marker: number; start: Place;
    end_marker: number; end_found: 'found' | 'line break' | 'end of text'; end: Place | null; line_break: Place | null;
}
export interface Widening {
    kind: string; selection: { start: Place; end: Place }; result: number; library: { start: number; end: number };
    widened: boolean; refusal: { reason: string; place: Place | null } | null; first: Place | null; last: Place | null;
    text: Uint8Array | null; takes_in: { marker: number; place: Place }[]; odd_line_ends: boolean;
    left_out: Place | null;
}
export const LONGEST_TEXT: number;
export const MARKERS: readonly Marker[];
export const KINDS: readonly { name: string; construct: string; validator: string; refused: number[] }[];
export function markerInfo(byte: number): Marker | null;
export function tagOf(marker: Marker): string;
export function kindName(code: number): string;
export function topicBytes(text: Text): Uint8Array;
export function place(bytes: Uint8Array, position: number): Place;
export function check(tw: Tagweft, text: Text): Finding[];
export function at(tw: Tagweft, text: Text, position: number): { place: Place; constructs: Construct[] };
export function widen(tw: Tagweft, text: Text, kind: string, start: number, end: number): Widening;
export function constructs(tw: Tagweft, text: Text): {
    code: number; kind: string; start: number; end_found: 'found' | 'line break' | 'end of text'; end: number | null; stop: number;
}[];
