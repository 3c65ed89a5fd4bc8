// SPDX-License-Identifier: MIT
// Builds the inspector page into a folder: its own files and one classic
// script, tagweft.bundle.js, that holds the package (index.js, inspect.js,
// notation.js) and both modules. A page opened from a local folder may not
// load ES modules or fetch files, so nothing is loaded but that script.
// Usage: node build.mjs PACKAGE_DIR OUT_DIR
import { readFileSync, writeFileSync, mkdirSync, copyFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const [packageDir, outDir] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
mkdirSync(outDir, { recursive: true });

// Each package file's body without its imports, its exports made plain
// declarations: the three share one scope in the bundle.
const body = (file) => readFileSync(join(packageDir, file), 'utf8')
    .replace(/^import .*;$/gm, '')
    .replace(/^export (const|function|async function|class) /gm, '$1 ')
    .replaceAll('import.meta.url', 'document.baseURI');
const base64 = (file) => readFileSync(join(packageDir, 'wasm', file)).toString('base64');

const bundle = `// Generated from the tagweft package; see web/inspector/build.mjs.
'use strict';
window.tagweft = (() => {
${body('index.js')}
${body('inspect.js')}
${body('notation.js')}
const fromBase64 = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
const MODULES = { scalar: fromBase64('${base64('tagweft.wasm')}'), simd128: fromBase64('${base64('tagweft-simd128.wasm')}') };
return {
    load: (options = {}) => load({ ...options, modules: { ...MODULES, ...options.modules } }),
    simdSupported, toBytes, toLatin1, check, at, widen, constructs, place, markerInfo, tagOf, kindName, KINDS, MARKERS, render, pack,
};
})();
`;
writeFileSync(join(outDir, 'tagweft.bundle.js'), bundle);
for (const file of ['index.html', 'inspector.js', 'inspector.css']) copyFileSync(join(here, file), join(outDir, file));
