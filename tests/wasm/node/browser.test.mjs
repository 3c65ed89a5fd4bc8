// SPDX-License-Identifier: MIT
// The inspector page in headless Chromium, opened from its folder
// (TAGWEFT_INSPECTOR) and driven over the DevTools protocol on a pipe: for
// the samples and the tool's fixtures, the findings it lists, what it says
// is at each position and what each validator does with each selection must
// equal the tagweft tool's JSON. A screenshot of each sample and of a fixture with findings, in the light
// and the dark scheme, goes to TAGWEFT_SCREENSHOTS.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, delimiter, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { topicFiles, expectedFor, KIND_NAMES } from './tool_cases.mjs';

// Chromium: the CHROMIUM setting, else the first of its usual names on PATH.
function findChromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const dir of (process.env.PATH ?? '').split(delimiter))
        for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
            try { accessSync(join(dir, name), constants.X_OK); return join(dir, name); } catch { /* next */ }
        }
    throw new Error('no chromium on PATH; set CHROMIUM to its path');
}

// A DevTools protocol client on Chromium's --remote-debugging-pipe: JSON
// messages ended by NUL, written to its fd 3 and read from its fd 4.
function startBrowser() {
    const profile = mkdtempSync(join(tmpdir(), 'tagweft-chromium-'));
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-pipe'];
    if (process.getuid?.() === 0) flags.push('--no-sandbox');
    const child = spawn(findChromium(), [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const pending = new Map();
    const listeners = new Set();
    let nextId = 1;
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
        buffered += chunk.toString('utf8');
        let nul;
        while ((nul = buffered.indexOf('\0')) >= 0) {
            const message = JSON.parse(buffered.slice(0, nul));
            buffered = buffered.slice(nul + 1);
            if (message.id !== undefined && pending.has(message.id)) {
                const { resolve, reject, method } = pending.get(message.id);
                pending.delete(message.id);
                if (message.error) reject(new Error(`${method}: ${message.error.message}`));
                else resolve(message.result);
            } else for (const l of listeners) l(message);
        }
    });
    child.on('exit', (code) => {
        for (const { reject } of pending.values()) reject(new Error(`chromium exited (${code}): ${stderr.slice(-2000)}`));
    });
    const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject, method });
        child.stdio[3].write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    });
    const once = (method) => new Promise((resolve) => {
        const l = (m) => { if (m.method === method) { listeners.delete(l); resolve(m.params); } };
        listeners.add(l);
    });
    const exited = new Promise((resolve) => child.once('exit', resolve));
    // Chromium's child processes write to the profile until they have gone.
    const close = async () => {
        await send('Browser.close').catch(() => child.kill());
        await exited;
        rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    };
    return { send, once, close };
}

const browser = startBrowser();
after(() => browser.close());

async function openPage() {
    const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
    const send = (method, params) => browser.send(method, params, sessionId);
    await send('Page.enable');
    const loaded = browser.once('Page.loadEventFired');
    await send('Page.navigate', { url: pathToFileURL(join(process.env.TAGWEFT_INSPECTOR, 'index.html')).href });
    await loaded;
    // The value of an expression in the page, promises awaited.
    const evaluate = async (expression) => {
        const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
        if (r.exceptionDetails) throw new Error(`${expression.slice(0, 80)}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
        return r.result.value;
    };
    await evaluate('inspector.ready');
    return { send, evaluate };
}

const answers = (selector) => `[...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => JSON.parse(e.dataset.answer))`;
const page = await openPage();
const screenshots = process.env.TAGWEFT_SCREENSHOTS;

test('the page runs the library from its folder', async () => {
    assert.match(await page.evaluate("document.getElementById('implementation').textContent"), /WebAssembly, simd128/);
    // The text typed in the notation box is inspected at once.
    assert.ok((await page.evaluate("document.querySelectorAll('#text .c').length")) >= 4);
});

test('a file opened with the file chooser, then moved through with the keyboard', async () => {
    const { evaluate, send } = page;
    const sample = topicFiles().find((f) => f.includes('/samples/'));
    const { root } = await send('DOM.getDocument', {});
    const { nodeId } = await send('DOM.querySelector', { nodeId: root.nodeId, selector: '#file' });
    await send('DOM.setFileInputFiles', { nodeId, files: [sample] });
    const named = `new Promise((done) => { const t = setInterval(() => {
        if (document.getElementById('file-name').textContent.startsWith(${JSON.stringify(basename(sample))})) { clearInterval(t); done(true); } }, 20); })`;
    assert.equal(await evaluate(named), true);
    await evaluate("document.getElementById('text').focus()");
    const key = (code, shift = false) => send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: code, code, windowsVirtualKeyCode: code === 'ArrowRight' ? 39 : 35, modifiers: shift ? 8 : 0 });
    await key('ArrowRight');
    await key('ArrowRight', true);
    await key('ArrowRight', true);
    assert.equal(await evaluate("document.getElementById('selection-place').textContent"), 'positions 2 to 4');
    assert.equal(await evaluate("JSON.parse(document.getElementById('at-panel').dataset.answer).place.position"), 4);
});

for (const file of topicFiles()) {
    const expected = expectedFor(file);
    if (expected === null) continue;
    test(`page: ${file.replace(/.*\/(samples|tests)\//, '$1/')}`, async () => {
        const { evaluate, send } = page;
        assert.equal(await evaluate(`inspector.open(${JSON.stringify(basename(file))}, ${JSON.stringify([...expected.bytes])})`), true);
        assert.deepEqual(await evaluate(answers('#findings li[data-answer]')), expected.findings, 'findings');
        for (const { position, answer } of expected.at)
            assert.deepEqual(await evaluate(`inspector.at(${position}), JSON.parse(document.getElementById('at-panel').dataset.answer)`), answer, `at ${position}`);
        const bySelection = new Map();
        for (const w of expected.widen) bySelection.set(`${w.start},${w.end}`, [...(bySelection.get(`${w.start},${w.end}`) ?? []), w]);
        for (const [key, list] of bySelection) {
            const [start, end] = key.split(',');
            const shown = await evaluate(`inspector.select(${start}, ${end}), ${answers('#widen-panel li')}`);
            assert.deepEqual(shown.map((w) => w.kind), KIND_NAMES);
            for (const w of list) assert.deepEqual(shown.find((s) => s.kind === w.kind), w.answer, `widen ${w.kind} ${key}`);
        }
        if (screenshots && (file.includes('/samples/') || file.endsWith('several-problems.topic'))) {
            mkdirSync(screenshots, { recursive: true });
            await send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 900, deviceScaleFactor: 1, mobile: false });
            await evaluate(expected.findings.length ? "document.querySelector('.finding').click()" : 'inspector.at(1)');
            for (const scheme of ['light', 'dark']) {
                await send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: scheme }] });
                const { data } = await send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true });
                writeFileSync(join(screenshots, `${basename(file, '.topic')}-${scheme}.png`), Buffer.from(data, 'base64'));
            }
        }
    });
}
