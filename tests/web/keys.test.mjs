// The page's key names (kverti-keys.js, with the table of keys the build
// puts before it) read as kvtool reads a key script's words: every name of
// the table gives its key's browser code, in any case and under the
// modifiers, and words that are no key give nothing. Whether the codes then
// send the program's scan codes is the browser host's and the replays' tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';
import { WEB_DIR } from './harness.mjs';

const file = join(WEB_DIR, 'kverti-keys.js');

// The script as a page runs it, with a window of its own.
function load() {
  globalThis.window = {};
  vm.runInThisContext(readFileSync(file, 'utf8'), { filename: file });
  return globalThis.window.kvertiKeys;
}

test('the page\'s key words', { skip: existsSync(file) ? false : `no ${file} (make web)` }, () => {
  const { codesOf, eventsOf, table } = load();
  const named = table.filter((k) => k.kind === 'key');
  const modifiers = table.filter((k) => k.kind === 'modifier');
  assert.ok(named.length >= 26 + 10 + 12);
  assert.equal(modifiers.length, 3);
  for (const key of named) {
    assert.ok(key.code, `${key.name} has a browser code`);
    for (const word of [key.name, key.name.toLowerCase(), key.name.toUpperCase()]) {
      assert.deepEqual(codesOf(word), { modifiers: [], code: key.code }, word);
    }
    for (const m of modifiers) {
      assert.deepEqual(codesOf(`${m.name}+${key.name}`), { modifiers: [m.code], code: key.code });
    }
  }
  // The modifiers in the order written, each held once, released in the
  // opposite order.
  const ctrl = modifiers.find((m) => m.name === 'Ctrl').code;
  const shift = modifiers.find((m) => m.name === 'Shift').code;
  const kp = named.find((k) => k.name === 'KP+').code;
  assert.deepEqual(codesOf('ctrl+SHIFT+Ctrl+kp+'), { modifiers: [ctrl, shift], code: kp });
  assert.deepEqual(eventsOf(codesOf('Ctrl+Shift+KP+')), [
    { kind: 1, code: ctrl }, { kind: 1, code: shift }, { kind: 1, code: kp }, { kind: 3, code: kp },
    { kind: 3, code: shift }, { kind: 3, code: ctrl }]);
  for (const word of ['', '+', 'Shift+', 'Shift', 'KP', 'KP++', 'Foo+A', 'A+B', 'Escape', 'KeyA', ' A', '-',
                      'constructor', '__proto__', 'toString']) {
    assert.equal(codesOf(word), null, `'${word}'`);
  }
});
