// The teacher's page read at a glance, against kvtool serve: the counts of
// the class at the top, the pupil who waits first and marked, the others in
// the class list's order, the answers only where one applies; and the
// projector, whose chart is every pupil's track of the current task drawn
// exactly as kvtool report draws each of them.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { browserKey, KVTOOL, launch, missingTools, pressKeys, scriptWords, SOURCE_DIR, untilKeyWait, WEB_DIR }
  from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# teacher's page tests skipped: ${missing}`);

// The first task's route goes out and back to the start, so that every
// pupil's ship below ends where it began and the report's pictures of the
// attempts differ from the task's first screen by the tracks alone.
const LESSON = 'title = "Туда и обратно"\n[[task]]\nconditions = "Туда и обратно."\nroute = [[1, 0], [0, 0]]\n' +
  '[[task]]\nconditions = "Один шаг вправо."\nroute = [[1, 0]]\n';
const PUPILS = [
  // Up and back: at work in task 1.
  { name: 'Антонов Саша', keys: "Space Esc ' Space / / Space" },
  // Two to the right and back: at work in task 1.
  { name: 'Борисов Петя', keys: 'Space Esc A A Space Z Z Z Z Space' },
  // Both tasks solved: waits at the congratulation for the teacher.
  { name: 'Власов Коля', keys: 'Space Esc A Space Esc Z Z Space Esc Esc A Space Esc' },
  // In task 1, then the teacher ends the work.
  { name: 'Григорьев Миша', keys: 'Space Esc' },
  // In task 1, then its network is gone: out of reach.
  { name: 'Дмитриев Лёша', keys: 'Space Esc' },
  // Still at the opening screen: no task yet, so no answer applies.
  { name: 'Жуков Олег', keys: '' },
];

async function startServer(folder, lesson) {
  const child = spawn(KVTOOL, ['serve', lesson, '--class', folder, '--listen', '127.0.0.1:0', '--web', WEB_DIR],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  let text = '';
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('Ctrl+C')) resolve();
    });
    child.on('exit', (code) => reject(new Error(`kvtool serve ended with ${code}: ${text}`)));
  });
  const ended = new Promise((resolve) => child.on('exit', resolve));
  return { url: /(http:\/\/\S+\/)/.exec(text)[1], key: /#key=([0-9a-f]+)/.exec(text)[1],
           stop: () => { child.kill('SIGTERM'); return ended; } };
}

async function joinClass(browser, url, name) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.fill('#name', name);
  await page.fill('#class', '7Б');
  await page.click('#join');
  await page.waitForURL(/index\.html/);
  await page.waitForFunction(() => window.kvertiClass && window.kverti.running, null, { timeout: 90000 });
  await untilKeyWait(page, 1);
  return { context, page, errors };
}

async function allSent(page) {
  await page.waitForFunction(() => {
    const s = window.kvertiClass.state;
    return s.written.protocol > 0 && s.acked.protocol === s.written.protocol && s.acked.keys === s.written.keys;
  }, null, { timeout: 90000, polling: 200 });
}

describe('the teacher\'s page at a glance', { skip: missing !== null }, () => {
  let browser;
  let folder;
  before(async () => {
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kverti-teacher-'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
    writeFileSync(join(folder, 'lesson.toml'), LESSON);
  });
  after(async () => {
    await browser?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('the teacher\'s end of the work holds until the teacher allows a new start', async () => {
    const classFolder = join(folder, 'stopped');
    const server = await startServer(classFolder, join(folder, 'lesson.toml'));
    let pupil = null;
    try {
      pupil = await joinClass(browser, server.url, 'Егоров Ваня');
      const { page } = pupil;
      await pressKeys(page, ['Space', 'Escape']);
      await allSent(page);
      const teacher = await browser.newPage();
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      const row = teacher.locator('#class tbody tr', { hasText: 'Егоров' });
      await row.locator('button[data-choice="end"]').click();
      await page.waitForFunction(() => window.kverti.ended, null, { timeout: 30000 });
      await allSent(page);
      const sessions = () => new TextDecoder('ibm866').decode(readFileSync(join(classFolder, 'Егоров Ваня 7Б.txt')))
        .split('\r\n').filter((line) => line.startsWith('Сеанс работы начался')).length;
      assert.equal(sessions(), 1);

      // The page opened again says so and starts nothing, however long it stays.
      await page.reload();
      await page.waitForSelector('#class-stopped', { timeout: 30000 });
      assert.match(await page.textContent('#class-stopped'), /Учитель закончил вашу работу на этом уроке/);
      await page.waitForTimeout(3000);
      assert.equal(await page.evaluate(() => window.kverti.running || window.kverti.ended), false);
      assert.equal(await page.isDisabled('#start'), true);
      assert.equal(sessions(), 1);

      // Allowed by the teacher, the work begins anew: a second session.
      await row.locator('button[data-choice="allow"]').click();
      await page.waitForFunction(() => window.kverti.running && !document.getElementById('class-stopped'), null, { timeout: 30000 });
      await untilKeyWait(page, 1);
      await pressKeys(page, ['Space', 'Escape']);
      await page.click('#end-work');
      await page.waitForFunction(() => window.kverti.ended, null, { timeout: 30000 });
      await allSent(page);
      assert.equal(sessions(), 2);
      assert.equal(await row.locator('button[data-choice="allow"]').count(), 0);
      assert.deepEqual(pupil.errors, []);
      await teacher.close();
    } finally {
      await pupil?.context.close();
      await server.stop();
    }
  });

  test('counts, the waiting pupil first, the class list\'s order, and the projector\'s chart', async () => {
    const classFolder = join(folder, 'class');
    const server = await startServer(classFolder, join(folder, 'lesson.toml'));
    const pupils = [];
    try {
      // They join in an order of their own; the page lists them as a class list does.
      for (const i of [3, 5, 0, 4, 2, 1]) pupils[i] = await joinClass(browser, server.url, PUPILS[i].name);
      for (let i = 0; i < PUPILS.length; ++i) {
        await pressKeys(pupils[i].page, scriptWords(PUPILS[i].keys).map(browserKey));
        await allSent(pupils[i].page);
      }
      const teacher = await browser.newPage();
      const errors = [];
      teacher.on('pageerror', (error) => errors.push(error.message));
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      await teacher.waitForFunction((n) => document.querySelectorAll('#class tbody tr').length === n, PUPILS.length,
                                    { timeout: 30000 });
      // The teacher ends Григорьев's work from the teacher's menu; Дмитриев's computer loses the network.
      const row = (name) => teacher.locator('#class tbody tr', { hasText: name });
      await row('Григорьев').locator('button[data-choice="end"]').click();
      await pupils[3].page.waitForFunction(() => window.kverti.ended, null, { timeout: 30000 });
      await allSent(pupils[3].page);
      await pupils[4].context.setOffline(true);

      const counts = () => teacher.$$eval('#counts li', (all) => all.map((li) => [li.dataset.count, li.querySelector('strong').textContent]));
      await teacher.waitForFunction(() => document.querySelector('#counts [data-count="offline"] strong')?.textContent === '1',
                                    null, { timeout: 30000 }).catch(async (error) => {
        throw new Error(`${error.message}: ${JSON.stringify(await counts())}`);
      });
      assert.deepEqual(await counts(), [['working', '3'], ['waiting', '1'], ['fuel-out', '0'], ['offline', '1'],
                                        ['finished', '1']]);
      const rows = await teacher.$$eval('#class tbody tr', (all) => all.map((r) => ({
        name: r.querySelector('td[data-cell="name"]').textContent, state: r.dataset.state, marked: r.classList.contains('waiting'),
        answers: [...r.querySelectorAll('td[data-cell="answer"] button')].map((b) => b.dataset.choice),
      })));
      assert.deepEqual(rows, [
        { name: 'Власов Коля 7Б', state: 'waiting', marked: true, answers: ['again', 'task', 'end'] },
        { name: 'Антонов Саша 7Б', state: 'working', marked: false, answers: ['next', 'previous', 'task', 'end'] },
        { name: 'Борисов Петя 7Б', state: 'working', marked: false, answers: ['next', 'previous', 'task', 'end'] },
        { name: 'Григорьев Миша 7Б', state: 'finished', marked: false, answers: ['allow'] },
        { name: 'Дмитриев Лёша 7Б', state: 'offline', marked: false, answers: ['next', 'previous', 'task', 'end'] },
        { name: 'Жуков Олег 7Б', state: 'working', marked: false, answers: [] },
      ]);

      // The projector: no names, the chart of the current task (the one most
      // pupils at work are at) with every pupil's track.
      await teacher.click('#projector-open');
      await teacher.waitForFunction(() => window.kvertiTeacher.projected.count > 0, null, { timeout: 60000 });
      assert.equal(await teacher.evaluate(() => window.kvertiTeacher.projected.task), 1);
      assert.equal(await teacher.locator('#class').isVisible(), false);
      assert.equal(await teacher.locator('#projector-chart img').isVisible(), true);

      // What kvtool report draws: the task's first screen, and each pupil's
      // attempt at task 1 on it.
      const lesson = join(folder, 'lesson.toml');
      const preview = spawnSync(KVTOOL, ['preview', lesson, '--task', '1', join(folder, 'start.png')], { cwd: folder });
      assert.equal(preview.status, 0, String(preview.stderr));
      const attempts = [];
      for (const p of PUPILS.filter((pupil) => pupil.keys !== '')) {
        const png = join(folder, 'png-' + p.name);
        const report = spawnSync(KVTOOL, ['report', lesson, join(classFolder, `${p.name} 7Б.txt`), '-o', join(folder, 'r.html'),
                                          '--png', png, '--no-replay'], { cwd: folder });
        assert.equal(report.status, 0, String(report.stderr));
        attempts.push(readFileSync(join(png, 'session1-attempt1.png')).toString('base64'));
      }
      const compared = await teacher.evaluate(async ({ start, attempts }) => {
        const pixels = async (source) => {
          const bitmap = await createImageBitmap(source, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
          const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
          const context = canvas.getContext('2d');
          context.drawImage(bitmap, 0, 0);
          return { width: bitmap.width, height: bitmap.height, data: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
        };
        const png = (base64) => new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], { type: 'image/png' });
        const shown = await pixels(await (await fetch(document.querySelector('#projector-chart img').src)).blob());
        const first = await pixels(png(start));
        const tracks = await Promise.all(attempts.map((a) => pixels(png(a))));
        // The first screen with every pixel that some attempt's picture changed taken from it.
        let differing = 0, drawn = 0;
        for (let i = 0; i < first.data.length; i += 4) {
          const same = (a, b) => a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2];
          const changed = tracks.find((t) => !same(t.data, first.data));
          const expected = changed ? changed.data : first.data;
          if (changed) ++drawn;
          if (!same(shown.data, expected)) ++differing;
        }
        return { size: `${shown.width}x${shown.height}`, differing, drawn };
      }, { start: readFileSync(join(folder, 'start.png')).toString('base64'), attempts });
      assert.equal(compared.size, '640x480');
      assert.equal(compared.differing, 0);
      assert.ok(compared.drawn > 100, `the tracks changed ${compared.drawn} pixels`);
      assert.deepEqual(errors, []);
      await teacher.close();
    } finally {
      await Promise.all(pupils.filter(Boolean).map(({ context }) => context.close().catch(() => {})));
      await server.stop();
    }
  });
});
