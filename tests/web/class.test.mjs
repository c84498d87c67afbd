// The page for a class: the lessons listed under their titles, a class's
// own lessons served beside the page, a lesson text compiled in the page,
// and a link that chooses the lesson and the protocol.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { kvtoolPlay, launch, linesWithoutTimes, missingTools, openPage, pressKeys, serve, SOURCE_DIR, untilKeyWait }
  from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# web tests skipped: ${missing}`);

const DEMO_TEXT = readFileSync(join(SOURCE_DIR, 'lessons/demo.toml'));
// A lesson text with a fault on its third line.
const FAULTY_TEXT = Buffer.from('title = "Урок 7Б"\n[[task]]\nfuel = "много"\n');
const KEYS = ['Space', 'Escape', 'KeyA', 'KeyA', 'KeyA', 'Quote', 'Space', 'Escape'];

async function endWork(page) {
  await page.click('#end-work');
  await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
}

async function storedLines(page, name) {
  const text = await page.evaluate((key) => window.localStorage.getItem('kverti.protocol:' + key), name);
  return linesWithoutTimes(Buffer.from(text, 'latin1'));
}

describe('the page for a class', { skip: missing !== null }, () => {
  let server;
  let browser;
  let folder;
  before(async () => {
    server = await serve(undefined, {
      '/lessons.txt': Buffer.from('# 7Б\n7b/Первый урок.toml\n7b/faulty.toml\n../secret.toml\n7b/missing.kve\n'),
      '/7b/Первый урок.toml': DEMO_TEXT,
      '/7b/faulty.toml': FAULTY_TEXT,
    });
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kverti-class-'));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('the list shows the titles, the class\'s lessons first; a link chooses lesson and protocol', async (t) => {
    const { page, errors, loadMs } = await openPage(browser, server.url);
    t.diagnostic(`page ready ${loadMs} ms after it was asked for`);
    const groups = await page.$$eval('#lesson optgroup', (all) => all.map((g) => ({
      label: g.label, options: [...g.children].map((o) => [o.value, o.textContent]),
    })));
    assert.deepEqual(groups, [
      { label: 'Уроки класса', options: [['class/Первый урок.toml', 'Демонстрационный урок (Первый урок.toml)'],
                                         ['class/faulty.toml', 'faulty.toml']] },
      { label: 'Уроки программы', options: [['aids.kve', 'Предсказание (aids.kve)'],
                                            ['demo.kve', 'Демонстрационный урок (demo.kve)'],
                                            ['submarines.kve', 'Подводные лодки (submarines.kve)']] },
    ]);
    assert.equal(await page.inputValue('#lesson'), 'class/Первый урок.toml');
    assert.equal(await page.textContent('#status'), 'Не взяты из lessons.txt: ../secret.toml, 7b/missing.kve');

    // The link a teacher hands out.
    const link = new URL(server.url);
    link.searchParams.set('lesson', 'submarines');
    link.searchParams.set('protocol', 'Иванов Петя 7Б.txt');
    await page.goto(link.href);
    await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
    assert.equal(await page.inputValue('#lesson'), 'submarines.kve');
    assert.equal(await page.inputValue('#protocol-name'), 'Иванов Петя 7Б.txt');
    link.searchParams.set('lesson', 'Первый урок.toml');
    await page.goto(link.href);
    await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
    assert.equal(await page.inputValue('#lesson'), 'class/Первый урок.toml');
    await page.click('#start');
    await untilKeyWait(page, 1);
    await endWork(page);
    assert.equal((await storedLines(page, 'Иванов Петя 7Б.txt'))[0],
                 'Сеанс работы начался DATE в TIME с уроком class/Первый урок.toml');

    link.searchParams.set('lesson', 'nothing');
    await page.goto(link.href);
    await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
    assert.equal(await page.textContent('#status'), 'Урока «nothing» из ссылки среди уроков страницы нет; выберите урок');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a lesson text in the file picker runs as kvtool play runs it; a faulty one is not started', async () => {
    mkdirSync(join(folder, 'own'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
    copyFileSync(join(SOURCE_DIR, 'lessons/demo.toml'), join(folder, 'own/demo.toml'));
    const headless = kvtoolPlay(folder, 'own/demo.toml', 'Space Esc A A A \' Space Esc');

    const { page, errors } = await openPage(browser, server.url);
    await page.setInputFiles('#own-lesson', { name: 'faulty.toml', mimeType: 'text/plain', buffer: FAULTY_TEXT });
    await page.fill('#protocol-name', 'own.txt');
    await page.click('#start');
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('не собран'));
    assert.equal(await page.evaluate(() => window.kverti.running), false);
    assert.match(await page.textContent('#console'), /^own\/faulty\.toml:3: task 1, key 'fuel': /m);

    await page.setInputFiles('#own-lesson', { name: 'demo.toml', mimeType: 'text/plain', buffer: DEMO_TEXT });
    await page.click('#start');
    await untilKeyWait(page, 1);
    await pressKeys(page, KEYS);
    await endWork(page);
    assert.deepEqual(await storedLines(page, 'own.txt'), linesWithoutTimes(headless.protocol));
    assert.deepEqual(errors, []);
    await page.close();
  });
});
