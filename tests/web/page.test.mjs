// The program in the browser, against the same program headless: the page
// in headless Chromium plays the demo lesson from typed keys, and its
// protocol and its canvas at the key waits must equal what kvtool play
// writes for the same keys. Where Chromium or the browser build is missing,
// the tests are skipped with the reason.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { browserKey, kvtoolPlay, launch, linesWithoutTimes, missingTools, openPage, scriptWords, serve, SOURCE_DIR,
  untilKeyWait } from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# web tests skipped: ${missing}`);

// The demo lesson solved task by task, as the end-to-end test of the
// desktop plays it, with shots at the key waits that show the most: the
// opening screen, a task's conditions, the ship after a launch, the
// oblique chart, the pupils' steps, the congratulation and the final menu.
const DEMO_SCRIPT = `
shot:opening.png
Space shot:conditions.png Esc  A A A ' Space shot:launched.png Esc  Z Z Z Z ' Space Esc  Z / / / / / Space Esc
Esc shot:oblique.png A A A ' ' Space Esc  Z Z Z Z Z Z Z / Space  A A A Space Esc  A A A A A / / / / / Space  Z Z ' Space Esc
Esc  A ' shot:steps.png Esc  / / Esc  ' ' Esc ' Esc
Esc shot:congratulation.png Enter Alt+Q shot:final-menu.png Down Down Enter
`;

// The canvas's pixels against a PNG's, in the page: how many differ, and the first.
async function compareCanvas(page, pngBytes) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = scratch.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const expected = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const screen = document.getElementById('screen');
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
  }, Buffer.from(pngBytes).toString('base64'));
}

// The tests are independent of each other (a page and a browser context
// each), and run at once: most of their time is the program's opening screen.
describe('the program in the browser', { skip: missing !== null, concurrency: true }, () => {
  let server;
  let browser;
  let folder;
  before(async () => {
    server = await serve();
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kverti-web-'));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('the page loads and offers the bundled lessons and a protocol name', async (t) => {
    const { page, errors, loadMs } = await openPage(browser, server.url);
    t.diagnostic(`page ready ${loadMs} ms after it was asked for`);
    const lessons = await page.$$eval('#lesson option', (options) => options.map((o) => o.value));
    assert.ok(lessons.includes('demo.kve'), `lessons offered: ${lessons}`);
    assert.equal(await page.inputValue('#protocol-name'), 'protocol.txt');
    assert.equal(await page.isDisabled('#start'), false);
    assert.equal(await page.isHidden('#screen'), true, 'no screen before the lesson starts');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the demo lesson typed into the page gives kvtool play\'s protocol and pictures', async (t) => {
    // The headless run, in a folder laid out as the page's program folder.
    mkdirSync(join(folder, 'lessons'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/lessons/demo.kve'), join(folder, 'lessons/demo.kve'));
    const headless = kvtoolPlay(folder, 'lessons/demo.kve', DEMO_SCRIPT.replace(/shot:/g, `shot:${folder}/`));
    assert.equal(headless.output, 'Ok.\n');

    const { page, errors } = await openPage(browser, server.url);
    await page.fill('#protocol-name', 'demo-protocol.txt');
    await page.click('#start');
    let waits = 1;
    await untilKeyWait(page, waits);
    for (const word of scriptWords(DEMO_SCRIPT)) {
      assert.equal(await page.evaluate(() => window.kverti.ended), false, `the program ended before ${word}`);
      if (word.startsWith('shot:')) {
        const name = word.slice(5);
        const result = await compareCanvas(page, readFileSync(join(folder, name)));
        assert.deepEqual(result, { size: '640x480', differing: 0, first: null }, `the canvas at ${name}`);
        continue;
      }
      waits = (await page.evaluate(() => window.kverti.keyWaits)) + 1;
      await page.keyboard.press(browserKey(word));
      await untilKeyWait(page, waits);
    }
    await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.kverti.exitCode), 1);
    assert.equal((await page.textContent('#console')).trim(), 'Ok.');

    // The protocol as the page offers it for download: code page 866, the
    // lines of the headless run but for the times.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-protocol')]);
    assert.equal(download.suggestedFilename(), 'demo-protocol.txt');
    const downloaded = readFileSync(await download.path());
    assert.deepEqual(linesWithoutTimes(downloaded), linesWithoutTimes(headless.protocol));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the protocol is in the browser\'s storage as soon as a line is written, and is appended to', async () => {
    const { page } = await openPage(browser, server.url);
    await page.fill('#protocol-name', 'kept.txt');
    const stored = () => page.evaluate(() => window.localStorage.getItem('kverti.protocol:kept.txt'));
    await page.click('#start');
    await untilKeyWait(page, 1);
    // Past the opening screen, into the first task: its first lines are written.
    const waits = (await page.evaluate(() => window.kverti.keyWaits)) + 1;
    await page.keyboard.press('Space');
    await untilKeyWait(page, waits);
    const first = await stored();
    assert.ok(first !== null && first.includes('\r\n'), 'the session\'s first lines are kept');
    const inFiles = await page.evaluate(() => {
      const bytes = Module.FS.readFile(window.kverti.protocolPath);
      return String.fromCharCode(...bytes);
    });
    assert.equal(first, inFiles, 'what is kept is what the program wrote');

    // A new page on the same protocol: the next session's lines come after
    // the kept ones, as the desktop appends to its file.
    await page.click('#end-work');
    await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
    const ended = await stored();
    assert.ok(ended.startsWith(first) && ended.length > first.length, 'the closing lines are kept too');
    await page.reload();
    await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
    assert.equal(await page.inputValue('#protocol-name'), 'kept.txt', 'the last protocol name is offered');
    await page.click('#start');
    await untilKeyWait(page, 1);
    await page.click('#end-work');
    await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
    const both = await stored();
    assert.ok(both.startsWith(ended) && both.length > ended.length, 'the second session is appended');
    await page.close();
  });

  test('the program\'s keys do not do what the browser would do with them', async () => {
    const { page } = await openPage(browser, server.url);
    await page.click('#start');
    await untilKeyWait(page, 1);
    await page.evaluate(() => {
      window.prevented = [];
      window.addEventListener('keydown', (e) => window.prevented.push([e.code, e.defaultPrevented]));
    });
    for (const key of ['F1', 'Escape', 'F10', 'Tab', 'ArrowDown', 'Space', 'Alt+KeyQ', 'Escape', 'F12', 'Space']) {
      await page.keyboard.press(key);
    }
    const seen = await page.evaluate(() => window.prevented);
    assert.deepEqual(seen.filter(([, prevented]) => !prevented), [], 'keys the browser still took');
    assert.ok(seen.some(([code]) => code === 'AltLeft') && seen.some(([code]) => code === 'KeyQ'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'Tab left the focus on the screen');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    await page.close();
  });

  test('an idle page at a key wait does not wake the program at all', async (t) => {
    const { page } = await openPage(browser, server.url);
    await page.click('#start');
    await untilKeyWait(page, 1);
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    const metric = async () => {
      const { metrics } = await session.send('Performance.getMetrics');
      return metrics.find((m) => m.name === 'TaskDuration').value;
    };
    const before = await page.evaluate(() => ({ ...window.kverti }));
    const busyBefore = await metric();
    await page.waitForTimeout(2000);
    const busy = (await metric()) - busyBefore;
    const afterIdle = await page.evaluate(() => ({ ...window.kverti }));
    t.diagnostic(`main thread busy ${(busy * 1000).toFixed(1)} ms in 2 s at a key wait`);
    // Every wake-up of a wait asks the page for events; none came, so
    // nothing asked and nothing was drawn.
    assert.equal(afterIdle.eventsTaken, before.eventsTaken);
    assert.equal(afterIdle.presented, before.presented);
    assert.equal(afterIdle.waiting, true);
    // And the program still answers a key at once.
    await page.keyboard.press('Space');
    await untilKeyWait(page, before.keyWaits + 1);
    assert.ok((await page.evaluate(() => window.kverti.eventsTaken)) > before.eventsTaken);
    await page.close();
  });
});
