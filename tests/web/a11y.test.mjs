// The pages as a pupil who cannot see the screen meets them: axe-core finds
// no violation of the WCAG 2.1 A and AA rules on the program's page (at the
// start, in a task, after a move) and on the editor; the page's log says
// exactly what kvtool play --describe prints for the same keys; F6 leaves
// the screen without reaching the program.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { browserKey, KVTOOL, launch, missingTools, openPage, pressKeys, scriptWords, serve, SOURCE_DIR,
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
        assert.match(await page.textContent('#conditions-text'), /^Задача 1\. Условия: Задача 1\. Маршрут\./);
      }
      if (word === 'Space') {
        assert.deepEqual(await axeViolations(page), [], 'after a move');
      }
    }
    const logged = await page.$$eval('#description-log p', (all) => all.map((p) => p.textContent));
    assert.deepEqual(logged, described);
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

  test('the editor passes axe', async () => {
    const page = await browser.newPage();
    await page.goto(server.url + 'editor.html');
    await page.waitForFunction(() => window.kvEditor && window.kvEditor.ready, null, { timeout: 60000 });
    assert.deepEqual(await axeViolations(page), []);
    await page.close();
  });
});
