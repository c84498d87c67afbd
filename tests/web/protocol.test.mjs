// The protocol in the browser loses no line: two tabs on one name, a full
// storage before and during the work, a tab reloaded in the middle of a task,
// a lesson that does not load. Every check reads what a pupil or a teacher
// would get: the storage the next session appends to, the downloaded file,
// the notice over the picture.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { launch, linesWithoutTimes, missingTools, openPage, pressKeys, serve, untilKeyWait } from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# web tests skipped: ${missing}`);

const CLOSING = ['Закончили работу', '---------------------------------'];
// Into the first task of the demo lesson and back to its start twice (F10):
// each step but the Escapes writes lines, and none waits for the ship.
const FIRST_LEG = ['Space', 'Escape', 'F10', 'Escape', 'F10', 'Escape'];

// The storage's protocol of that name and the program's own copy, as the
// lines a teacher reads.
async function protocols(page, name) {
  return page.evaluate((key) => {
    const stored = window.localStorage.getItem('kverti.protocol:' + key);
    let program = null;
    try { program = String.fromCharCode(...Module.FS.readFile('/kverti/protocols/' + key)); } catch (error) { /* none */ }
    return { stored, program };
  }, name).then(({ stored, program }) => ({
    stored: stored === null ? null : linesWithoutTimes(Buffer.from(stored, 'latin1')),
    program: program === null ? null : linesWithoutTimes(Buffer.from(program, 'latin1')),
  }));
}

// Starts the lesson on that protocol; the program then shows its opening
// screen for a while before it waits for the first key.
async function startLesson(page, protocol, { wait = true } = {}) {
  await page.fill('#protocol-name', protocol);
  await page.click('#start');
  await page.waitForFunction(() => window.kverti.protocolWritten);
  if (wait) await untilKeyWait(page, 1);
}

async function endWork(page) {
  await page.click('#end-work');
  await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
}

async function downloadedLines(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-protocol')]);
  return linesWithoutTimes(readFileSync(await download.path()));
}

// Fills the page's storage until not one more character fits; gives back
// how to empty it again.
async function fillStorage(page) {
  await page.evaluate(() => {
    let n = 0;
    for (let size = 1 << 20; size >= 1; size = Math.floor(size / 2)) {
      for (;;) {
        try { window.localStorage.setItem('filler.' + n++, 'x'.repeat(size)); } catch (error) { break; }
      }
    }
  });
  return () => page.evaluate(() => {
    for (const key of Object.keys(window.localStorage)) if (key.startsWith('filler.')) window.localStorage.removeItem(key);
  });
}

async function noticeText(page) {
  return (await page.isVisible('#notice')) ? page.textContent('#notice-text') : null;
}

// The tests are independent of each other (a browser context each), and run
// at once: most of their time is the program's opening screen.
describe('the protocol in the browser', { skip: missing !== null, concurrency: true }, () => {
  let server;
  let browser;
  before(async () => {
    server = await serve();
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('a second tab on the same name is told and offered another; the first tab keeps every line', async (t) => {
    const context = await browser.newContext();
    const { page: first } = await openPage(context, server.url);
    await startLesson(first, 'shared.txt', { wait: false });

    const { page: second, errors } = await openPage(context, server.url);
    await second.fill('#protocol-name', 'shared.txt');
    await second.click('#start');
    await second.waitForFunction(() => !document.getElementById('notice').hidden);
    assert.match(await noticeText(second), /Протокол «shared\.txt» уже пишется в другой вкладке.*«shared-2\.txt»/);
    assert.equal(await second.evaluate(() => window.kverti.running), false, 'the second tab did not start');
    assert.equal(await second.inputValue('#protocol-name'), 'shared-2.txt');
    if (process.env.KV_WEB_SHOTS) await second.screenshot({ path: `${process.env.KV_WEB_SHOTS}/name-taken.png` });
    // The offered name is free.
    await second.click('#start');
    await Promise.all([untilKeyWait(first, 1), untilKeyWait(second, 1)]);
    assert.equal(await second.evaluate(() => window.kverti.protocolName), 'shared-2.txt');

    await pressKeys(first, FIRST_LEG);
    await endWork(first);
    await endWork(second);
    const { stored, program } = await protocols(first, 'shared.txt');
    t.diagnostic(`${stored.length} lines stored`);
    assert.deepEqual(stored, program, 'the storage holds every line of the first tab');
    assert.ok(stored.includes('Задача приведена в исходное состояние'));
    assert.deepEqual(stored.slice(-2), CLOSING);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('without the browser\'s locks two tabs on one name append, and neither loses a line', async () => {
    const context = await browser.newContext();
    // As a page served over plain http from another machine finds it.
    await context.addInitScript(() => { delete Navigator.prototype.locks; });
    const { page: first } = await openPage(context, server.url);
    const { page: second } = await openPage(context, server.url);
    await startLesson(first, 'both.txt', { wait: false });
    // The second tab's program finds the first one's opening line in its file.
    const kept = (await protocols(first, 'both.txt')).stored;
    await startLesson(second, 'both.txt', { wait: false });
    await Promise.all([untilKeyWait(first, 1), untilKeyWait(second, 1)]);
    for (const key of FIRST_LEG) {
      await pressKeys(first, [key]);
      await pressKeys(second, [key]);
    }
    await endWork(first);
    await endWork(second);
    const ofFirst = (await protocols(first, 'both.txt')).program;
    const { stored, program: withKept } = await protocols(second, 'both.txt');
    assert.deepEqual(withKept.slice(0, kept.length), kept);
    const ofSecond = withKept.slice(kept.length);
    assert.equal(stored.length, ofFirst.length + ofSecond.length, 'every line of both tabs is stored');
    // Each tab's lines stand in the storage in their own order.
    for (const lines of [ofFirst, ofSecond]) {
      let at = 0;
      for (const line of stored) if (at < lines.length && line === lines[at]) ++at;
      assert.equal(at, lines.length, 'a tab\'s lines are in the storage in order');
    }
    await context.close();
  });

  test('a storage full before the start: the work starts, the pupil is warned, the download has every line',
       async () => {
    const context = await browser.newContext();
    const { page, errors } = await openPage(context, server.url);
    await fillStorage(page);
    await startLesson(page, 'full.txt');
    assert.equal(await page.evaluate(() => window.kverti.running), true, 'the work started');
    assert.match(await noticeText(page), /Протокол не сохраняется в браузере: в его хранилище нет места/);
    await pressKeys(page, FIRST_LEG);
    if (process.env.KV_WEB_SHOTS) await page.screenshot({ path: `${process.env.KV_WEB_SHOTS}/storage-full.png` });
    // The notice's own button gives the protocol as the program holds it.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#notice-download')]);
    const running = linesWithoutTimes(readFileSync(await download.path()));
    assert.deepEqual(running.slice(0, 2), ['Сеанс работы начался DATE в TIME с уроком lessons/demo.kve',
                                           'Начало задачи 1']);
    await endWork(page);
    assert.match(await page.textContent('#status'), /нет места/);
    const { stored, program } = await protocols(page, 'full.txt');
    assert.equal(stored, null, 'nothing went into the storage');
    const downloaded = await downloadedLines(page);
    assert.deepEqual(downloaded, program);
    assert.deepEqual(downloaded.slice(0, running.length), running);
    assert.deepEqual(downloaded.slice(-2), CLOSING);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a storage that fills during the work: the pupil is warned, the download has every line, and the lines' +
       ' not stored go in once there is room', async () => {
    const context = await browser.newContext();
    const { page } = await openPage(context, server.url);
    await startLesson(page, 'filling.txt');
    await pressKeys(page, FIRST_LEG.slice(0, 2));
    const empty = await fillStorage(page);
    assert.equal(await noticeText(page), null, 'no warning while the lines are kept');
    await pressKeys(page, FIRST_LEG.slice(2));
    assert.match(await noticeText(page), /нет места/);
    let { stored, program } = await protocols(page, 'filling.txt');
    assert.ok(stored.length < program.length, 'the storage lacks lines');
    assert.deepEqual(await downloadedLines(page), program);

    // Room again: the closing lines take the lines not stored with them.
    await empty();
    await endWork(page);
    ({ stored, program } = await protocols(page, 'filling.txt'));
    assert.deepEqual(stored, program, 'the storage holds every line again');
    assert.deepEqual(stored.slice(-2), CLOSING);
    assert.equal(await noticeText(page), null);
    assert.match(await page.textContent('#status'), /можно скачать/);
    await context.close();
  });

  test('a tab reloaded or closed in the middle of a task gives the stored protocol its closing lines', async () => {
    const context = await browser.newContext();
    const leave = async (how) => {
      const { page } = await openPage(context, server.url);
      const name = `${how}.txt`;
      await startLesson(page, name);
      await pressKeys(page, FIRST_LEG.slice(0, 3));
      const { program } = await protocols(page, name);
      if (how === 'reload') {
        await page.reload();
        await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
      } else {
        await page.close({ runBeforeUnload: false });
      }
      const { page: later } = how === 'reload' ? { page } : await openPage(context, server.url);
      const { stored } = await protocols(later, name);
      assert.deepEqual(stored, [...program, ...CLOSING], `after the ${how}`);
      await later.close();
    };
    await Promise.all([leave('reload'), leave('close')]);
    await context.close();
  });

  test('a lesson that does not load claims no protocol', async () => {
    const context = await browser.newContext();
    const { page } = await openPage(context, server.url);
    await page.setInputFiles('#own-lesson', { name: 'broken.kve', mimeType: 'application/octet-stream',
                                              buffer: Buffer.alloc(100, 'not a lesson ') });
    await page.fill('#protocol-name', 'never.txt');
    await page.click('#start');
    await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
    assert.equal((await page.textContent('#console')).trim(), 'Плохой файл урока');
    const status = await page.textContent('#status');
    assert.doesNotMatch(status, /можно скачать/);
    assert.match(status, /не записан/);
    await page.click('#download-protocol');
    assert.equal(await page.textContent('#status'), 'Протокола «never.txt» в этом браузере нет');
    await context.close();
  });
});
