// The pages' helpers: the bytes helpers against Node's own base64 and byte
// strings, and the browser's storage reached by kverti-storage.js alone (its
// keys named there once). The storage's work in the pages is the page tests'.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';
import { SOURCE_DIR } from './harness.mjs';

const PAGES = join(SOURCE_DIR, 'src/web/page');
const CLASS_PAGES = join(SOURCE_DIR, 'tools/class_server/web');

function load(name) {
  globalThis.window = {};
  vm.runInThisContext(readFileSync(join(PAGES, name), 'utf8'), { filename: name });
  return globalThis.window;
}

test('the bytes helpers', () => {
  const { bytesToString, stringToBytes, toBase64, fromBase64 } = load('kverti-bytes.js').kvertiBytes;
  // Every byte value, and more bytes than one step of the conversion takes.
  const all = Uint8Array.from({ length: 256 }, (_, i) => i);
  const long = Uint8Array.from({ length: 20000 }, (_, i) => (i * 7919) & 0xff);
  for (const bytes of [new Uint8Array(0), all, long]) {
    const text = bytesToString(bytes);
    assert.equal(text, Buffer.from(bytes).toString('latin1'));
    assert.deepEqual(stringToBytes(text), bytes);
    assert.equal(toBase64(bytes), Buffer.from(bytes).toString('base64'));
    assert.deepEqual(fromBase64(toBase64(bytes)), bytes);
  }
  // Base64 broken into lines, as a report's page holds it.
  const wrapped = Buffer.from(long).toString('base64').replace(/(.{76})/g, '$1\n');
  assert.deepEqual(fromBase64(wrapped), long);
});

test('the storage is reached through its module alone', () => {
  const { keys } = load('kverti-storage.js').kvertiStorage;
  const named = Object.values(keys).map((k) => (typeof k === 'function' ? k('') : k));
  assert.equal(new Set(named).size, named.length, 'each key once');
  for (const [folder, file] of [...readdirSync(PAGES).map((f) => [PAGES, f]), ...readdirSync(CLASS_PAGES).map((f) => [CLASS_PAGES, f])]) {
    if (!file.endsWith('.js') || file === 'kverti-storage.js') continue;
    const text = readFileSync(join(folder, file), 'utf8');
    assert.doesNotMatch(text, /localStorage|sessionStorage/, `${file} reaches the storage itself`);
    for (const key of named) {
      assert.ok(!text.includes(`'${key}`) && !text.includes(`"${key}`), `${file} spells the key ${key}`);
    }
  }
});
