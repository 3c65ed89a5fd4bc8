// SPDX-License-Identifier: MIT
import type { Text } from './index.js';
export function render(text: Text): string;
export function pack(notation: string): Uint8Array;
