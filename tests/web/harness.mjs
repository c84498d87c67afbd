// What the browser tests share: the page served from localhost, headless
// Chromium (Debian's, never a downloaded one) driven by playwright-core, the
// key script's words as the browser's key codes, kvtool play for the runs to
// compare with, and the protocol's lines without their times.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SOURCE_DIR = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const WEB_DIR = process.env.KV_WEB_DIR || join(SOURCE_DIR, 'build/web');
export const KVTOOL = process.env.KV_KVTOOL || join(SOURCE_DIR, 'build/bin/kvtool');
export const CHROMIUM = process.env.KV_CHROMIUM || '/usr/bin/chromium';

// Why the browser tests cannot run here, or null when they can.
export function missingTools() {
  let missing = null;
  if (!existsSync(CHROMIUM)) missing = `no Chromium at ${CHROMIUM} (install the Debian package chromium)`;
  else if (!existsSync(join(WEB_DIR, 'kverti.wasm'))) missing = `no browser build in ${WEB_DIR} (make web)`;
  else if (!existsSync(KVTOOL)) missing = `no kvtool at ${KVTOOL} (make build)`;
  // The CI's run (KV_NO_SKIPS) fails where the tests would be skipped.
  if (missing !== null && process.env.KV_NO_SKIPS) throw new Error(`${missing}, and nothing may be skipped here`);
  return missing;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// The page's folder over HTTP on a free port of 127.0.0.1; `extra` maps
// further paths (as "/lessons.txt") to their contents, served beside it.
export async function serve(folder = WEB_DIR, extra = {}) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (Object.hasOwn(extra, path)) {
      response.writeHead(200, { 'Content-Type': TYPES[extname(path)] || 'application/octet-stream' }).end(extra[path]);
      return;
    }
    const file = normalize(join(folder, path === '/' ? 'index.html' : path));
    if (!file.startsWith(folder) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((done) => server.close(done)) };
}

export async function launch() {
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  // A Russian browser, as the schools' are: the pages speak the browser's
  // language, and a test of another one asks for it in its own context.
  const newContext = browser.newContext.bind(browser);
  const newPage = browser.newPage.bind(browser);
  browser.newContext = (options = {}) => newContext({ locale: 'ru-RU', ...options });
  browser.newPage = (options = {}) => newPage({ locale: 'ru-RU', ...options });
  return browser;
}

// A script key's name (as kvtool play reads it) as the browser's key code,
// modifiers first: "Alt+Q" is "Alt+KeyQ".
const CODES = {
  "'": 'Quote', '/': 'Slash', ';': 'Semicolon', '.': 'Period', 'SPACE': 'Space', 'ENTER': 'Enter',
  'ESC': 'Escape', 'BACKSPACE': 'Backspace', 'TAB': 'Tab', 'CAPSLOCK': 'CapsLock', 'INS': 'Insert',
  'DEL': 'Delete', 'HOME': 'Home', 'END': 'End', 'PGUP': 'PageUp', 'PGDN': 'PageDown', 'UP': 'ArrowUp',
  'DOWN': 'ArrowDown', 'LEFT': 'ArrowLeft', 'RIGHT': 'ArrowRight', 'KP+': 'NumpadAdd',
};
export function browserKey(word) {
  const parts = [];
  let rest = word;
  for (;;) {
    const m = /^(Shift|Ctrl|Alt)\+(.+)$/i.exec(rest);
    if (!m) break;
    parts.push({ shift: 'Shift', ctrl: 'Control', alt: 'Alt' }[m[1].toLowerCase()]);
    rest = m[2];
  }
  const upper = rest.toUpperCase();
  let code = CODES[upper];
  if (!code && /^[A-Z]$/.test(upper)) code = 'Key' + upper;
  if (!code && /^[0-9]$/.test(upper)) code = 'Digit' + upper;
  if (!code && /^F([1-9]|1[0-2])$/.test(upper)) code = upper;
  if (!code) throw new Error(`no browser key for '${word}'`);
  return [...parts, code].join('+');
}

// The words of a key script: blanks between them, '#' to the end of a line
// a comment.
export function scriptWords(text) {
  return text.split('\n').flatMap((line) => line.replace(/#.*/, '').split(/\s+/)).filter((w) => w !== '');
}

// Runs kvtool play on a lesson in `folder` (which holds KVERTI.PCD); the
// protocol's bytes come back.
export function kvtoolPlay(folder, lesson, script) {
  const run = spawnSync(KVTOOL, ['play', '--start', '2026-01-02 10:00:00', '--keys-text', script, lesson,
                                 'protocol.txt'], { cwd: folder, encoding: 'utf8' });
  if (run.error) throw run.error;
  return { code: run.status, output: run.stdout + run.stderr, protocol: readFileSync(join(folder, 'protocol.txt')) };
}

// The protocol's lines with the times and the date taken out: the first
// line names the session's start, every other line begins "hh:mm:ss - ".
export function linesWithoutTimes(bytes) {
  return new TextDecoder('ibm866').decode(bytes).split('\r\n').filter((line, i, all) => !(i === all.length - 1 && line === ''))
    .map((line) => line.replace(/\d\d\.\d\d\.\d{4} в \d\d:\d\d:\d\d/, 'DATE в TIME').replace(/^\d\d:\d\d:\d\d - /, ''));
}

// Waits until the program sleeps in a key wait after the `count`th began,
// or has ended.
export async function untilKeyWait(page, count) {
  await page.waitForFunction((n) => window.kverti.ended || (window.kverti.waiting && window.kverti.keyWaits >= n),
                             count, { timeout: 60000 });
}

// Presses the keys one after another, each once the program waits for it.
export async function pressKeys(page, keys) {
  for (const key of keys) {
    const waits = (await page.evaluate(() => window.kverti.keyWaits)) + 1;
    await page.keyboard.press(key);
    await untilKeyWait(page, waits);
  }
}

// A new page of the browser (or of a browser context) at the url, once the
// program is loaded; the page's script errors are collected.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const started = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
  return { page, errors, loadMs: Date.now() - started };
}

// The canvas's pixels (the page's screen, or the canvas of that id) against
// a PNG's, in the page (or frame): how many differ, and the first.
export async function compareCanvas(page, pngBytes, canvasId = 'screen') {
  return page.evaluate(async ({ base64, canvasId }) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = scratch.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const expected = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const screen = document.getElementById(canvasId);
    const actual = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let differing = 0;
    let first = null;
    if (bitmap.width === screen.width && bitmap.height === screen.height) {
      for (let i = 0; i < actual.length; i += 4) {
        if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) {
          if (first === null) first = { x: (i / 4) % screen.width, y: Math.floor(i / 4 / screen.width) };
          ++differing;
        }
      }
    }
    return { size: `${bitmap.width}x${bitmap.height}`, differing, first };
  }, { base64: Buffer.from(pngBytes).toString('base64'), canvasId });
}
