// The pages as a pupil who cannot see the screen meets them: axe-core finds
// no violation of the WCAG 2.1 A and AA rules on the program's page (at the
// start, in a task, after a move) and on the editor; the page's log says
// exactly what kvtool play --describe prints for the same keys; F6 leaves
// the screen without reaching the program.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { browserKey, compareCanvas, KVTOOL, launch, missingTools, openPage, pressKeys, scriptWords, serve, SOURCE_DIR,
  untilKeyWait, WEB_DIR } from './harness.mjs';

const missing = missingTools();
const AXE = fileURLToPath(new URL('node_modules/axe-core/axe.min.js', import.meta.url));

// The WCAG 2.1 A and AA violations on the page as it stands: rule and the
// elements, one a line.
export async function axeViolations(page) {
  await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
    });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

// kvtool serve on 127.0.0.1 for a class folder: its address and the
// teacher's key, from what it prints.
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

// A pupil's page that has joined the class and waits in the first task's
// opening screen.
async function joinClass(browser, url, name) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.fill('#name', name);
  await page.fill('#class', '7Б');
  await page.click('#join');
  await page.waitForURL(/index\.html/);
  await page.waitForFunction(() => window.kvertiClass && window.kverti.running, null, { timeout: 90000 });
  await untilKeyWait(page, 1);
  return { context, page };
}

// The first leg of the demo lesson, with the repeat key before and after.
const SCRIPT = "Space Esc F9 A A A ' Space Esc F9 Z / Space Esc";

describe('the pages for a pupil who cannot see the screen', { skip: missing !== null }, () => {
  let server;
  let browser;
  let folder;
  before(async () => {
    server = await serve();
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kverti-web-a11y-'));
    mkdirSync(join(folder, 'lessons'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/lessons/demo.kve'), join(folder, 'lessons/demo.kve'));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('the program page passes axe, and its log says what kvtool play --describe prints', async () => {
    const run = spawnSync(KVTOOL, ['play', '--describe', '--start', '2026-01-02 10:00:00', '--keys-text', SCRIPT,
                                   'lessons/demo.kve', 'protocol.txt'], { cwd: folder, encoding: 'utf8' });
    assert.equal(run.status, 1, run.stderr);
    const described = run.stdout.split('\n').filter((line) => line !== '' && line !== 'Ok.');
    assert.ok(described.some((line) => line.startsWith('Запуск: левый 3, правый 1: 3·(1; 0) + 1·(0; 1) = (3; 1).')),
              described.join('\n'));

    const { page, errors } = await openPage(browser, server.url);
    assert.deepEqual(await axeViolations(page), [], 'at the start');
    await page.fill('#protocol-name', 'a11y.txt');
    await page.click('#start');
    await untilKeyWait(page, 1);
    let inTask = false;
    for (const word of scriptWords(SCRIPT)) {
      const before = await page.$$eval('#description-log p', (all) => all.length);
      if (word === 'F9') {
        // The page's own key: the program waits on, and the log grows.
        await page.keyboard.press('F9');
        await page.waitForFunction((n) => document.querySelectorAll('#description-log p').length > n, before);
      } else {
        await pressKeys(page, [browserKey(word)]);
      }
      if (!inTask && word === 'Esc') {
        inTask = true;
        assert.deepEqual(await axeViolations(page), [], 'in a task');
        assert.match(await page.textContent('#conditions-text'), /^Условия: Задача 1\. Маршрут\./);
      }
      if (word === 'Space') {
        assert.deepEqual(await axeViolations(page), [], 'after a move');
      }
    }
    const logged = await page.$$eval('#description-log p', (all) => all.map((p) => p.textContent));
    assert.deepEqual(logged, described);
    // As the accessibility tree exposes them: a log named for the work, one
    // paragraph a text; the screen an application with its name.
    const tree = await page.locator('#description-log').ariaSnapshot();
    assert.match(tree, /^- log "Ход работы":/);
    assert.equal(tree.split('\n').filter((line) => /^\s+- paragraph/.test(line)).length, described.length, tree);
    assert.match(await page.locator('#screen').ariaSnapshot(), /^- '?application "Экран программы: карта и приборы"/);
    // The last message box's text is in the alert.
    const alert = await page.textContent('[role=alert]#message-alert');
    assert.equal(alert, described.filter((line) => line.startsWith('Сообщение: ')).at(-1));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('F6 leaves the screen for the log and never reaches the program', async () => {
    const { page, errors } = await openPage(browser, server.url);
    await page.click('#start');
    await untilKeyWait(page, 1);
    await page.focus('#screen');
    const outline = await page.$eval('#screen', (c) => getComputedStyle(c).outlineStyle);
    assert.notEqual(outline, 'none', 'the screen shows its focus');
    assert.equal(await page.getAttribute('#screen', 'aria-label'), 'Экран программы: карта и приборы');
    assert.match(await page.textContent('#screen-keys'), /F6 — уйти с экрана/);
    const waits = await page.evaluate(() => window.kverti.keyWaits);
    await page.keyboard.press('F6');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'description-log');
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => window.kverti.keyWaits), waits);
    // The screen told the program that the keyboard went elsewhere; no key came.
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the page\'s options for the pupil give the screens kvtool play gives with them', async () => {
    const keys = "Space Esc A A ' Space Esc Z Z Z Z";
    const shot = join(folder, 'options.png');
    const wav = join(folder, 'options.wav');
    const run = spawnSync(KVTOOL, ['play', '--high-contrast', '--thrust-numbers', '--sounds-wav', wav,
                                   '--start', '2026-01-02 10:00:00',
                                   '--keys-text', `${keys} shot:${shot}`, 'lessons/demo.kve'], { cwd: folder, encoding: 'utf8' });
    assert.equal(run.status, 1, run.stderr);
    const { page, errors } = await openPage(browser, server.url);
    await page.check('#access input[data-option="high-contrast"]');
    await page.check('#access input[data-option="thrust-numbers"]');
    await page.check('#access input[data-option="sounds"]');
    // Kept for the next visit.
    await page.reload();
    await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
    assert.equal(await page.isChecked('#access input[data-option="high-contrast"]'), true);
    assert.equal(await page.isChecked('#access input[data-option="dashed-steps"]'), false);
    assert.deepEqual(await axeViolations(page), [], 'with the options');
    await page.fill('#protocol-name', 'options.txt');
    await page.click('#start');
    await untilKeyWait(page, 1);
    await pressKeys(page, scriptWords(keys).map(browserKey));
    assert.deepEqual(await compareCanvas(page, readFileSync(shot)), { size: '640x480', differing: 0, first: null });
    // The page played the sounds that kvtool wrote, sample for sample.
    const samples = (readFileSync(wav).length - 44) / 2;
    assert.ok(samples > 0);
    assert.equal(await page.evaluate(() => window.kverti.soundSamples), samples);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('F8 turns the speech on, remembered; the page says what kvtool play --describe --spoken prints', async () => {
    const keys = "Space Esc F9 A ' Space";
    const run = spawnSync(KVTOOL, ['play', '--describe', '--spoken', '--start', '2026-01-02 10:00:00', '--keys-text', keys,
                                   'lessons/demo.kve'], { cwd: folder, encoding: 'utf8' });
    assert.equal(run.status, 1, run.stderr);
    const spoken = run.stdout.split('\n').filter((line) => line !== '' && line !== 'Ok.');
    assert.ok(spoken.some((line) => line.includes('клавиша A, клавиша Z')), spoken.join('\n'));

    const { page, errors } = await openPage(browser, server.url);
    await page.fill('#protocol-name', 'speech.txt');
    await page.click('#start');
    await untilKeyWait(page, 1);
    await page.focus('#screen');
    await page.keyboard.press('F8');
    assert.match(await page.textContent('#status'), /Озвучивание включено/);
    for (const word of scriptWords(keys)) {
      if (word === 'F9') {
        const before = await page.evaluate(() => (window.kverti.spoken || []).length);
        await page.keyboard.press('F9');
        await page.waitForFunction((n) => (window.kverti.spoken || []).length > n, before);
      } else {
        await pressKeys(page, [browserKey(word)]);
      }
    }
    assert.deepEqual(await page.evaluate(() => window.kverti.spoken), spoken);
    // Remembered for the next visit.
    await page.reload();
    await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
    assert.equal(await page.isChecked('#access input[data-option="speak"]'), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the picture is sized in CSS pixels, so the browser\'s zoom enlarges it', async () => {
    // A window of 1050 device pixels at a zoom of 150 %: 700 CSS pixels.
    const widths = [];
    for (const deviceScaleFactor of [1, 1.5]) {
      const context = await browser.newContext({ viewport: { width: 700, height: 900 }, deviceScaleFactor });
      const page = await context.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => window.kverti.ready, null, { timeout: 60000 });
      await page.click('#start');
      await untilKeyWait(page, 1);
      widths.push(await page.$eval('#screen', (c) => c.getBoundingClientRect().width));
      await context.close();
    }
    assert.deepEqual(widths, [640, 640]);
  });

  test('the report page passes axe', async () => {
    const play = spawnSync(KVTOOL, ['play', '--start', '2026-01-02 10:00:00', '--keys-text', SCRIPT, 'lessons/demo.kve',
                                    'report-protocol.txt'], { cwd: folder, encoding: 'utf8' });
    assert.equal(play.status, 1, play.stderr);
    const report = spawnSync(KVTOOL, ['report', 'lessons/demo.kve', 'report-protocol.txt', '-o', 'r.html', '--web',
                                      WEB_DIR], { cwd: folder, encoding: 'utf8' });
    assert.equal(report.status, 0, report.stdout + report.stderr);
    const page = await browser.newPage();
    await page.goto(pathToFileURL(join(folder, 'r.html')).href);
    assert.deepEqual(await axeViolations(page), []);
    await page.close();
  });

  test('the join page and the teacher\'s page pass axe; a call is said, and the focus survives updates', async () => {
    const classDir = mkdtempSync(join(tmpdir(), 'kverti-web-a11y-class-'));
    writeFileSync(join(classDir, 'one.toml'), 'title = "Один шаг"\n[[task]]\nconditions = "Один шаг вправо."\nroute = [[1, 0]]\n');
    const server = await startServer(join(classDir, 'class'), join(classDir, 'one.toml'));
    const contexts = [];
    try {
      const join_ = await browser.newPage();
      await join_.goto(server.url);
      assert.deepEqual(await axeViolations(join_), [], 'the join page');
      await join_.close();

      const first = await joinClass(browser, server.url, 'Сидоров Коля');
      contexts.push(first.context);
      // The one leg solved: the congratulation, then the final menu calls the teacher.
      await pressKeys(first.page, ['Space', 'Escape', 'KeyA', 'Space', 'Escape', 'Escape']);
      const teacher = await browser.newPage();
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      await teacher.waitForSelector('#class tbody tr.waiting', { timeout: 30000 });
      assert.equal(await teacher.textContent('#calls'), 'Сидоров Коля 7Б зовёт учителя');
      assert.equal(await teacher.getAttribute('#calls', 'aria-live'), 'polite');
      assert.deepEqual(await axeViolations(teacher), [], 'the teacher\'s page');
      // The teacher picks a task number; another pupil joins meanwhile, and
      // the list keeps the focus.
      await teacher.focus('#class tbody tr.waiting select');
      const second = await joinClass(browser, server.url, 'Петрова Аня');
      contexts.push(second.context);
      await teacher.waitForFunction(() => document.querySelectorAll('#class tbody tr').length === 2, null,
                                    { timeout: 30000 });
      assert.deepEqual(await teacher.evaluate(() => [document.activeElement.tagName,
                                                     document.activeElement.getAttribute('aria-label')]),
                       ['SELECT', 'Номер задачи для ученика Сидоров Коля 7Б']);
      await teacher.close();
    } finally {
      for (const context of contexts) await context.close();
      await server.stop();
      rmSync(classDir, { recursive: true, force: true });
    }
  });

  test('the editor passes axe', async () => {
    const page = await browser.newPage();
    await page.goto(server.url + 'editor.html');
    await page.waitForFunction(() => window.kvEditor && window.kvEditor.ready, null, { timeout: 60000 });
    assert.deepEqual(await axeViolations(page), []);
    await page.close();
  });
});
