// The recording in the browser: the page keeps P.keys beside the protocol
// in its storage and offers it for download, and kvtool replay of the
// downloaded recording writes the page's protocol byte for byte, times
// included, and shows the screens the page showed.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { KVTOOL, launch, missingTools, openPage, serve, SOURCE_DIR, untilKeyWait } from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# web tests skipped: ${missing}`);

// Into the demo lesson's first task, two launches with the gauges set, a
// look at the help and at the conditions, a restart; `true` marks the waits
// at which the canvas is kept to compare.
const KEYS = [['Space', true], ['Escape', false], ['KeyA', false], ['KeyA', true], ['Quote', false], ['Space', true],
  ['Escape', false], ['F1', true], ['Escape', false], ['F2', false], ['Escape', false], ['F10', true],
  ['Escape', true]];

// The keys the program has taken so far, by its recording.
const keysTaken = (page) => page.evaluate(() => {
  try {
    return String.fromCharCode(...Module.FS.readFile(window.kverti.recordingPath)).split('\n')
      .filter((line) => line.startsWith('@')).length;
  } catch (error) {
    return 0;
  }
});

async function downloaded(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

describe('the recording in the browser', { skip: missing !== null }, () => {
  let server;
  let browser;
  let folder;
  before(async () => {
    server = await serve();
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kverti-web-recording-'));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('a session played in the page replays in kvtool to the page\'s protocol and screens', async (t) => {
    const { page, errors } = await openPage(browser, server.url);
    await page.fill('#protocol-name', 'Петров.txt');
    await page.click('#start');
    await untilKeyWait(page, 1);
    // The canvas at a wait is the screen on which the next key is taken.
    const kept = [];
    for (const [key, keep] of KEYS) {
      if (keep) {
        const next = (await keysTaken(page)) + 1;
        await page.evaluate((n) => {
          const screen = document.getElementById('screen');
          (window.keptScreens ||= {})[n] = Array.from(screen.getContext('2d').getImageData(0, 0, 640, 480).data);
        }, next);
        kept.push(next);
      }
      const waits = (await page.evaluate(() => window.kverti.keyWaits)) + 1;
      await page.keyboard.press(key);
      await untilKeyWait(page, waits);
    }
    await page.click('#end-work');
    await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });

    // Kept in the storage as written, and offered beside the protocol.
    const stored = await page.evaluate(() => window.localStorage.getItem('kverti.recording:Петров.keys'));
    const recording = await downloaded(page, '#download-recording');
    assert.equal(recording.name, 'Петров.keys');
    assert.equal(recording.bytes.toString('latin1'), stored);
    assert.match(stored, /^session:\S+ lesson:lessons\/demo\.kve fnv1a64:[0-9a-f]{16}\n/);
    const protocol = await downloaded(page, '#download-protocol');

    // The desktop's replay, in a folder laid out as the page's program folder.
    mkdirSync(join(folder, 'lessons'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/lessons/demo.kve'), join(folder, 'lessons/demo.kve'));
    writeFileSync(join(folder, 'Петров.keys'), recording.bytes);
    const run = spawnSync(KVTOOL, ['replay', 'Петров.keys', '--protocol', 'replayed.txt', '--shots', 'shots',
                                   '--every-key'], { cwd: folder, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    assert.ok(readFileSync(join(folder, 'replayed.txt')).equals(protocol.bytes),
              'the replay wrote the page\'s protocol, times included');

    for (const n of kept) {
      const png = readFileSync(join(folder, 'shots', `key-${String(n).padStart(4, '0')}.png`));
      const differing = await page.evaluate(async ({ base64, key }) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                               { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        const scratch = new OffscreenCanvas(bitmap.width, bitmap.height);
        scratch.getContext('2d').drawImage(bitmap, 0, 0);
        const expected = scratch.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height).data;
        const actual = window.keptScreens[key];
        if (bitmap.width !== 640 || bitmap.height !== 480) return -1;
        let count = 0;
        for (let i = 0; i < actual.length; i += 4) {
          if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) ++count;
        }
        return count;
      }, { base64: png.toString('base64'), key: n });
      assert.equal(differing, 0, `the screen of key ${n}`);
    }
    t.diagnostic(`screens compared at keys ${kept.join(', ')}`);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
