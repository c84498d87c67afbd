// The pages in both languages, in headless Chromium: chosen from the
// browser's language, switched with the page's switch and kept; in English
// the program's page, the lesson editor and the class pages show no
// Cyrillic letter (the protocol's lines and the pupils' names aside, which
// these pages do not show before a lesson); in Russian no English word but
// the names of files and keys; and the program's screens speak the page's
// language, as kvtool play --language en draws them.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { compareCanvas, KVTOOL, launch, missingTools, serve, SOURCE_DIR, untilKeyWait, WEB_DIR } from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# web tests skipped: ${missing}`);

const PAGES = ['index.html', 'editor.html', 'join.html', 'teacher.html'];

// Every text a reader meets on the page as it stands: its visible text,
// the title, and the titles, placeholders and labels of its elements. The
// lessons' own titles (in the lesson choice) are the lessons' texts, as
// their conditions are, and are left out.
async function pageTexts(page) {
  return page.evaluate(() => {
    for (const option of document.querySelectorAll('#lesson option')) option.remove();
    const texts = [document.title, document.body.innerText];
    for (const element of document.querySelectorAll('*')) {
      for (const name of ['title', 'placeholder', 'aria-label', 'alt']) {
        const value = element.getAttribute(name);
        if (value) texts.push(value);
      }
      if (element.tagName === 'OPTGROUP') texts.push(element.label);
    }
    return texts.join('\n');
  });
}

// Waits until the page has done what it does by itself on opening.
async function settled(page, name) {
  if (name === 'index.html') await page.waitForFunction(() => window.kverti && window.kverti.ready, null, { timeout: 60000 });
  else if (name === 'editor.html') await page.waitForFunction(() => !document.getElementById('editor').hidden, null, { timeout: 60000 });
  else if (name.startsWith('teacher.html')) {
    await page.waitForFunction(() => ['На связи', 'Connected'].includes(document.getElementById('status').textContent),
                               null, { timeout: 60000 });
  } else await page.waitForLoadState('networkidle');
}

// kvtool serve on the demo lesson: its address and the teacher's key.
async function startClassServer(folder) {
  const child = spawn(KVTOOL, ['serve', join(SOURCE_DIR, 'build/bin/lessons/demo.kve'), '--class', folder,
    '--listen', '127.0.0.1:0', '--web', WEB_DIR], { stdio: ['ignore', 'pipe', 'inherit'] });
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

// Latin words allowed in the Russian pages: names of files, formats, keys,
// of coordinates and of the other language's switch.
const LATIN_ALLOWED = new Set(['dx', 'dy', 'txt', 'protocol', 'toml', 'TOML', 'KVE', 'kve', 'Tab', 'Delete', 'Home', 'English',
  'This', 'page', 'in', 'demo', 'aids', 'submarines', 'x', 'y', 'F', 'KVERTI', 'PCD']);

describe('the pages in both languages', { skip: missing !== null, concurrency: true }, () => {
  let server;
  let classServer;
  let browser;
  let folder;
  before(async () => {
    server = await serve();
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kverti-language-'));
    mkdirSync(join(folder, 'class'));
    classServer = await startClassServer(join(folder, 'class'));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    await classServer?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  for (const name of PAGES) {
    test(`${name} in English has no Cyrillic, in Russian no English but names`, async () => {
      for (const locale of ['en-US', 'ru-RU']) {
        const context = await browser.newContext({ locale });
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        // The class pages from the class server, the others as a web server serves them.
        if (name === 'join.html') await page.goto(classServer.url + name);
        else if (name === 'teacher.html') await page.goto(`${classServer.url}teacher.html#key=${classServer.key}`);
        else await page.goto(server.url + name);
        await settled(page, name);
        const texts = await pageTexts(page);
        const language = await page.evaluate(() => document.documentElement.lang);
        if (locale === 'en-US') {
          assert.equal(language, 'en');
          const cyrillic = texts.split('\n').filter((line) => /[\u0400-\u04FF]/.test(line) && line !== 'Русский' &&
            line !== 'Страница по-русски');
          assert.deepEqual(cyrillic, [], `${name}: Cyrillic in English`);
        } else {
          assert.equal(language, 'ru');
          const latin = [...texts.matchAll(/[A-Za-z]+/g)].map((m) => m[0]).filter((word) => !LATIN_ALLOWED.has(word));
          assert.deepEqual(latin, [], `${name}: English words in Russian`);
        }
        assert.deepEqual(errors, [], `${name} ${locale}`);
        await context.close();
      }
    });
  }

  test('the class at work in English: the teacher\'s page and the pupil\'s', async () => {
    // A class of its own, which the other pages' tests do not see.
    mkdirSync(join(folder, 'at-work'));
    const classServer = await startClassServer(join(folder, 'at-work'));
    try {
      const context = await browser.newContext({ locale: 'en-US' });
      const pupil = await context.newPage();
      const errors = [];
      pupil.on('pageerror', (error) => errors.push(error.message));
      await pupil.goto(classServer.url + 'join.html');
      await pupil.fill('#name', 'Smith John');
      await pupil.fill('#class', '7B');
      await pupil.click('#join');
      await pupil.waitForURL(/index\.html/);
      await pupil.waitForFunction(() => window.kvertiClass && window.kverti.running, null, { timeout: 90000 });
      await untilKeyWait(pupil, 1);
      for (const key of ['Space', 'Escape']) {
        const waits = (await pupil.evaluate(() => window.kverti.keyWaits)) + 1;
        await pupil.keyboard.press(key);
        await untilKeyWait(pupil, waits);
      }
      const teacher = await context.newPage();
      teacher.on('pageerror', (error) => errors.push(error.message));
      await teacher.goto(`${classServer.url}teacher.html#key=${classServer.key}`);
      await settled(teacher, 'teacher.html');
      const row = teacher.locator('#class tbody tr', { hasText: 'Smith John' });
      await row.locator('button[data-choice="next"]').waitFor({ timeout: 30000 });
      await teacher.click('#projector-open');
      await teacher.waitForFunction(() => document.getElementById('projector-status').textContent !== '' ||
                                    document.querySelector('#projector-chart img') !== null, null, { timeout: 30000 });
      // The last event is the protocol's own line, which stays Russian.
      await teacher.evaluate(() => { for (const cell of document.querySelectorAll('td[data-cell="last"]')) cell.remove(); });
      const texts = await pageTexts(teacher);
      const cyrillic = texts.split('\n').filter((line) => /[\u0400-\u04FF]/.test(line) && line !== 'Русский' &&
        line !== 'Страница по-русски');
      assert.deepEqual(cyrillic, [], 'the teacher\'s page: Cyrillic in English');
      assert.match(texts, /Working: /);
      const pupilTexts = (await pageTexts(pupil)).split('\n').filter((line) => /[\u0400-\u04FF]/.test(line) &&
        line !== 'Русский' && line !== 'Страница по-русски' && !line.startsWith('Conditions: '));
      assert.deepEqual(pupilTexts, [], 'the pupil\'s page: Cyrillic in English');
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      await classServer.stop();
    }
  });

  test('the switch changes the language and the page keeps it', async () => {
    const context = await browser.newContext({ locale: 'ru-RU' });
    const page = await context.newPage();
    await page.goto(server.url + 'join.html');
    assert.equal(await page.textContent('#language-switch'), 'English');
    await Promise.all([page.waitForNavigation(), page.click('#language-switch')]);
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await page.textContent('#language-switch'), 'Русский');
    // Another page of the same browser opens in the chosen language.
    await page.goto(server.url + 'editor.html');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    await context.close();
  });

  test('an English teacher\'s report and its replay speak English', async () => {
    const reportFolder = join(folder, 'report');
    mkdirSync(join(reportFolder, 'lessons'), { recursive: true });
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(reportFolder, 'KVERTI.PCD'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/lessons/aids.kve'), join(reportFolder, 'lessons/aids.kve'));
    const play = spawnSync(KVTOOL, ['play', '--start', '2026-01-02 10:00:00', '--keys-text', 'Space Esc A Space Esc F10',
      'lessons/aids.kve', 'Smith.txt'], { cwd: reportFolder, encoding: 'utf8' });
    assert.equal(play.stdout + play.stderr, 'Ok.\n');
    const report = spawnSync(KVTOOL, ['report', 'lessons/aids.kve', 'Smith.txt', '-o', 'r.html', '--web', WEB_DIR],
      { cwd: reportFolder, encoding: 'utf8', env: { ...process.env, LANGUAGE: 'en' } });
    assert.equal(report.status, 0, report.stdout + report.stderr);

    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto('file://' + join(reportFolder, 'r.html'));
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.match(await page.textContent('h2'), /Class results by task/);
    await page.click('button.replay');
    await page.waitForFunction(() => /shown to its end/.test(document.getElementById('replay-status').textContent),
                               null, { timeout: 60000 });
    const dialog = await page.evaluate(() => document.getElementById('replay').innerText);
    assert.doesNotMatch(dialog, /[\u0400-\u04FF]/, dialog);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the program on the English page shows its screens in English', async () => {
    mkdirSync(join(folder, 'lessons'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/lessons/demo.kve'), join(folder, 'lessons/demo.kve'));
    const run = spawnSync(KVTOOL, ['play', '--language', 'en', '--start', '2026-01-02 10:00:00', '--keys-text',
      `Space shot:${folder}/conditions.png Esc F1 shot:${folder}/help.png`, 'lessons/demo.kve', 'protocol.txt'],
    { cwd: folder, encoding: 'utf8' });
    assert.equal(run.stdout + run.stderr, 'Ok.\n');

    const context = await browser.newContext({ locale: 'en-GB' });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.kverti && window.kverti.ready, null, { timeout: 60000 });
    await page.click('#start');
    await untilKeyWait(page, 1);
    for (const [key, shot] of [['Space', 'conditions.png'], ['Escape', null], ['F1', 'help.png']]) {
      const waits = (await page.evaluate(() => window.kverti.keyWaits)) + 1;
      await page.keyboard.press(key);
      await untilKeyWait(page, waits);
      if (shot === null) continue;
      const result = await compareCanvas(page, readFileSync(join(folder, shot)));
      assert.deepEqual(result, { size: '640x480', differing: 0, first: null }, `the canvas at ${shot}`);
    }
    // The chart told in words speaks English too, as kvtool play --language en
    // --describe does; the conditions are the lesson's own text.
    const described = await page.evaluate(() => [...document.querySelectorAll('#description-log p')].map((p) => p.textContent));
    assert.ok(described.some((line) => line.startsWith('Task 1. ')), described.join('\n'));
    assert.deepEqual(described.filter((line) => /[\u0400-\u04FF]/.test(line) && !line.startsWith('Conditions: ')), [],
                     described.join('\n'));
    await context.close();
  });
});
