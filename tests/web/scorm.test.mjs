// A lesson's package for a learning platform (kvtool scorm) in a platform of
// its own: a parent page with a real SCORM 1.2 runtime (scorm-again from
// npm) opens the package's launch page in a frame or in a window of its
// own, as platforms do, and keeps what the page sends. Every value the
// runtime refuses is a fault of the test, and so is suspend data that grows
// to the runtime's limit. The package is the one kvtool scorm makes of the
// demo lesson and the real browser build.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { browserKey, KVTOOL, launch, linesWithoutTimes, missingTools, scriptWords, serve, SOURCE_DIR,
  WEB_DIR } from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# web tests skipped: ${missing}`);

// The demo lesson (three tasks): the first two solved as the page's own
// test solves them, the opening ended with Space first.
const OPENING = 'Space';
const TASK_1 = "Esc A A A ' Space Esc Z Z Z Z ' Space Esc Z / / / / / Space Esc";
const TASK_2 = "Esc A A A ' ' Space Esc Z Z Z Z Z Z Z / Space A A A Space Esc A A A A A / / / / / Space Z Z ' Space Esc";
// Task 3's conditions closed, then the work ended from the teacher's menu.
const END_IN_TASK_3 = 'Esc Alt+Q Down Down Down Enter';

// The platform: the runtime as window.API, every call that the runtime
// answers with an error kept in lms.refused, the suspend data's longest
// length in lms.longest; `open(url, how)` shows the package's page in a
// frame or in a window of its own.
const PLATFORM = `<!doctype html>
<meta charset="utf-8"><title>platform</title>
<script src="scorm12.js"></script>
<iframe id="sco" width="900" height="700"></iframe>
<script>
const Runtime = window.Scorm12API.Scorm12API || window.Scorm12API;
window.lms = { refused: [], calls: [], longest: 0 };
window.startRuntime = (initial) => {
  const api = new Runtime({ autocommit: false, logLevel: 5 });
  if (initial) api.loadFromJSON(initial, '');
  for (const method of ['LMSInitialize', 'LMSSetValue', 'LMSCommit', 'LMSFinish']) {
    const call = api[method].bind(api);
    api[method] = (...args) => {
      const answer = call(...args);
      lms.calls.push([method, ...args]);
      if (method === 'LMSSetValue' && args[0] === 'cmi.suspend_data') lms.longest = Math.max(lms.longest, args[1].length);
      if (String(answer) !== 'true') lms.refused.push([method, ...args, String(api.LMSGetLastError())]);
      return answer;
    };
  }
  window.API = api;
};
window.kept = () => JSON.parse(JSON.stringify(window.API.renderCMIToJSONObject().cmi));
window.openSco = (url, how) => {
  if (how === 'frame') document.getElementById('sco').src = url;
  else window.open(url, 'sco');
};
</script>`;

// The interactions the runtime keeps, in their order.
const interactionsOf = (cmi) => Object.values(cmi.interactions || {}).filter((i) => i && i.id);

describe('the lesson in a learning platform', { skip: missing !== null, concurrency: true }, () => {
  let server;
  let browser;
  let folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kverti-scorm-'));
    // The package with a pass mark of 2 tasks, and one without, each in a
    // folder of the platform's.
    mkdirSync(join(folder, 'platform'));
    for (const [name, options] of [['package', ['--pass', '2']], ['free', []]]) {
      const zip = join(folder, `${name}.zip`);
      const made = spawnSync(KVTOOL, ['scorm', join(SOURCE_DIR, 'build/bin/lessons/demo.kve'), '-o', zip, ...options,
                                      '--web', WEB_DIR], { encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
      const unpacked = spawnSync('unzip', ['-q', zip, '-d', join(folder, 'platform', name)], { encoding: 'utf8' });
      assert.equal(unpacked.status, 0, unpacked.stderr);
    }
    server = await serve(join(folder, 'platform'), {
      '/platform.html': Buffer.from(PLATFORM),
      '/scorm12.js': readFileSync(new URL('node_modules/scorm-again/dist/scorm12.js', import.meta.url)),
    });
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // The platform's page, its runtime started with the values it keeps of
  // the pupil (and of an earlier session), and the package's page opened
  // in a frame or in a window; the package's page and its frame.
  async function openInPlatform(context, initial, how, launch = 'package/scorm.html') {
    const platform = await context.newPage();
    const errors = [];
    platform.on('pageerror', (error) => errors.push(error.message));
    await platform.goto(server.url + 'platform.html');
    await platform.evaluate((values) => window.startRuntime(values), initial);
    let sco;
    let scoPage = platform;
    if (how === 'frame') {
      await platform.evaluate((url) => window.openSco(url, 'frame'), launch);
      const handle = await platform.waitForSelector('#sco');
      sco = await handle.contentFrame();
    } else {
      [scoPage] = await Promise.all([context.waitForEvent('page'), platform.evaluate((url) => window.openSco(url, 'window'), launch)]);
      scoPage.on('pageerror', (error) => errors.push(error.message));
      sco = scoPage.mainFrame();
    }
    await sco.waitForFunction(() => window.kverti && window.kverti.running && window.kverti.waiting, null, { timeout: 60000 });
    await sco.click('#screen');
    return { platform, sco, scoPage, errors };
  }

  // Types the keys into the package's page, each once the program waits.
  async function press(scoPage, sco, words) {
    for (const word of scriptWords(words)) {
      const waits = (await sco.evaluate(() => window.kverti.keyWaits)) + 1;
      await scoPage.keyboard.press(browserKey(word));
      await sco.waitForFunction((n) => window.kverti.ended || (window.kverti.waiting && window.kverti.keyWaits >= n),
                                waits, { timeout: 60000 });
    }
  }

  const pupil = { core: { student_name: 'Иванов, Петя', student_id: '7b-12' } };

  test('a pupil who solves 2 of 3 tasks passes with --pass 2 and scores 67', async () => {
    const context = await browser.newContext();
    const { platform, sco, scoPage, errors } = await openInPlatform(context, pupil, 'frame');
    assert.match(await sco.textContent('#scorm-status'), /отправляются на платформу/);
    assert.equal(await sco.isHidden('#protocol-name'), true, 'the protocol is named after the pupil');
    await press(scoPage, sco, `${OPENING} ${TASK_1}`);
    // The first task's end is committed at once.
    let cmi = await platform.evaluate(() => window.kept());
    assert.equal(cmi.core.score.raw, '33');
    assert.equal(cmi.core.lesson_status, 'incomplete');
    await press(scoPage, sco, TASK_2);
    cmi = await platform.evaluate(() => window.kept());
    assert.equal(cmi.core.lesson_status, 'passed', 'passed as soon as two tasks are solved');
    await press(scoPage, sco, END_IN_TASK_3);
    await sco.waitForFunction(() => window.kverti.ended);

    cmi = await platform.evaluate(() => window.kept());
    assert.equal(cmi.core.lesson_status, 'passed');
    assert.deepEqual(cmi.core.score, { raw: '67', min: '0', max: '100' });
    assert.equal(cmi.core.exit, '');
    assert.match(cmi.core.session_time, /^\d{2,4}:\d\d:\d\d(\.\d\d?)?$/);
    const interactions = interactionsOf(cmi);
    assert.deepEqual(interactions.map((i) => [i.id, i.result]),
                     [['task-1-attempt-1', 'correct'], ['task-2-attempt-1', 'correct'], ['task-3-attempt-1', 'neutral']]);
    for (const i of interactions) assert.match(i.latency, /^\d{2,4}:\d\d:\d\d(\.\d\d?)?$/);
    const lms = await platform.evaluate(() => window.lms);
    assert.deepEqual(lms.refused, [], 'values the runtime refused');
    assert.equal(lms.calls.filter(([method]) => method === 'LMSFinish').length, 1);
    assert.ok(lms.calls.filter(([method]) => method === 'LMSCommit').length >= 3, 'a commit at each task\'s end');

    // The protocol, in the browser's storage under the pupil's name, says
    // what the platform was told.
    const protocol = await sco.evaluate(() => localStorage.getItem('kverti.protocol:Иванов, Петя (demo).txt'));
    assert.ok(protocol !== null, 'the protocol is kept under the pupil\'s name');
    const lines = linesWithoutTimes(Uint8Array.from(protocol, (c) => c.charCodeAt(0)));
    assert.equal(lines.filter((l) => l === 'Задача решена').length, 2);
    assert.match(await sco.textContent('#scorm-status'), /закончена.*решено задач 2 из 3/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a pupil who ends the work after one task fails with --pass 2 and completes without it', async () => {
    const context = await browser.newContext();
    const endAfterOne = async (launch) => {
      const { platform, sco, scoPage, errors } = await openInPlatform(context, pupil, 'frame', launch);
      await press(scoPage, sco, `${OPENING} ${TASK_1} Esc Alt+Q Down Down Down Enter`);
      await sco.waitForFunction(() => window.kverti.ended);
      const cmi = await platform.evaluate(() => window.kept());
      assert.deepEqual(await platform.evaluate(() => window.lms.refused), []);
      assert.deepEqual(errors, []);
      await platform.close();
      return [cmi.core.lesson_status, cmi.core.score.raw, interactionsOf(cmi).map((i) => i.result)];
    };
    assert.deepEqual(await endAfterOne('package/scorm.html'), ['failed', '33', ['correct', 'neutral']]);
    assert.deepEqual(await endAfterOne('free/scorm.html'), ['completed', '33', ['correct', 'neutral']]);
    await context.close();
  });

  test('a pupil who closes the tab mid-task leaves incomplete and goes on from there the next time', async () => {
    const context = await browser.newContext();
    const first = await openInPlatform(context, pupil, 'window');
    await press(first.scoPage, first.sco, `${OPENING} ${TASK_1} Esc A A`);
    await first.scoPage.close({ runBeforeUnload: false });
    await first.platform.waitForFunction(() => window.lms.calls.some(([method]) => method === 'LMSFinish'));
    const kept = await first.platform.evaluate(() => window.kept());
    assert.equal(kept.core.lesson_status, 'incomplete');
    assert.equal(kept.core.exit, 'suspend');
    assert.equal(kept.core.score.raw, '33');
    assert.deepEqual(interactionsOf(kept).map((i) => [i.id, i.result]),
                     [['task-1-attempt-1', 'correct'], ['task-2-attempt-1', 'neutral']]);
    assert.deepEqual(await first.platform.evaluate(() => window.lms.refused), []);
    await first.platform.close();

    // The next session: the platform gives back what it kept.
    const resumed = { core: { ...pupil.core, entry: 'resume', lesson_status: kept.core.lesson_status },
                      suspend_data: kept.suspend_data };
    const second = await openInPlatform(context, resumed, 'window');
    // The program is taken to task 2 and shows its conditions; solving it
    // passes.
    const protocolLines = async () => linesWithoutTimes(Uint8Array.from(
      await second.sco.evaluate(() => localStorage.getItem('kverti.protocol:Иванов, Петя (demo).txt')), (c) => c.charCodeAt(0)));
    for (let tries = 0; ; ++tries) {
      const lines = await protocolLines();
      if (lines.filter((l) => l === 'Начало задачи 2').length === 2 && await second.sco.evaluate(() => window.kverti.waiting)) break;
      assert.ok(tries < 200, `the second session does not reach task 2:\n${lines.join('\n')}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await press(second.scoPage, second.sco, TASK_2);
    const cmi = await second.platform.evaluate(() => window.kept());
    assert.equal(cmi.core.lesson_status, 'passed');
    assert.equal(cmi.core.score.raw, '67');
    assert.deepEqual(interactionsOf(cmi).map((i) => [i.id, i.result]), [['task-2-attempt-2', 'correct']]);
    assert.deepEqual(await second.platform.evaluate(() => window.lms.refused), []);
    // The protocol of both sessions: the second one reached task 2 through
    // the teacher's menu, which its recording holds.
    const lines = await protocolLines();
    assert.equal(lines.filter((l) => l === 'Задача решена').length, 2, lines.join('\n'));
    assert.equal(lines.filter((l) => l === 'Начало задачи 1').length, 2, lines.join('\n'));
    assert.deepEqual([...first.errors, ...second.errors], []);
    // The jump replays: kvtool replay plays the second session's keys as
    // they were taken.
    await second.scoPage.close({ runBeforeUnload: false });
    const recording = await second.platform.evaluate(() => localStorage.getItem('kverti.recording:Иванов, Петя (demo).keys'));
    const replayFolder = join(folder, 'replay');
    mkdirSync(join(replayFolder, 'class'), { recursive: true });
    copyFileSync(join(SOURCE_DIR, 'build/bin/lessons/demo.kve'), join(replayFolder, 'class/demo.kve'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(replayFolder, 'KVERTI.PCD'));
    writeFileSync(join(replayFolder, 'pupil.keys'), Buffer.from(recording, 'latin1'));
    const replay = spawnSync(KVTOOL, ['replay', 'pupil.keys', '--session', '2', '--protocol', 'replayed.txt'],
                             { cwd: replayFolder, encoding: 'utf8' });
    assert.equal(replay.status, 0, replay.stdout + replay.stderr);
    const replayed = linesWithoutTimes(readFileSync(join(replayFolder, 'replayed.txt')));
    assert.ok(replayed.includes('Начало задачи 2') && replayed.includes('Задача решена'), replayed.join('\n'));
    await context.close();
  });

  test('the suspend data stays far within 4,096 characters in a long random session', async () => {
    const context = await browser.newContext();
    const { platform, sco, scoPage, errors } = await openInPlatform(context, pupil, 'frame');
    // Seeded, so that a failure can be played again.
    let seed = 20270103;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const keys = ['A', 'Z', "'", '/', 'Space', 'S', 'X', ';', '.', 'Esc', 'Enter', 'Home', 'Del', 'Ins', 'F10', 'F10'];
    const words = [OPENING];
    for (let i = 0; i < 400; ++i) words.push(keys[Math.floor(random() * keys.length)]);
    await press(scoPage, sco, words.join(' '));
    const lms = await platform.evaluate(() => window.lms);
    assert.deepEqual(lms.refused, []);
    const cmi = await platform.evaluate(() => window.kept());
    assert.ok(interactionsOf(cmi).length > 10, `attempts told: ${interactionsOf(cmi).length}`);
    assert.ok(lms.longest > 0 && lms.longest < 100, `the longest suspend data: ${lms.longest} characters`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the package of the real browser build has a well formed manifest that lists every file', () => {
    const listing = spawnSync('unzip', ['-Z1', join(folder, 'package.zip')], { encoding: 'utf8' }).stdout.trim().split('\n');
    const manifest = join(folder, 'platform/package/imsmanifest.xml');
    const lint = spawnSync('xmllint', ['--noout', manifest], { encoding: 'utf8' });
    assert.equal(lint.status, 0, lint.stderr);
    const hrefs = [...readFileSync(manifest, 'utf8').matchAll(/<file href="([^"]+)"\/>/g)].map((m) => decodeURIComponent(m[1]));
    assert.deepEqual(hrefs.sort(), listing.filter((name) => name !== 'imsmanifest.xml').sort());
    for (const needed of ['scorm.html', 'kverti-scorm.js', 'kverti.wasm', 'index.html', 'demo.kve']) assert.ok(hrefs.includes(needed), needed);
  });

  test('opened alone, the page runs the lesson as the program\'s page does and says that nothing is sent', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url + 'package/scorm.html');
    await page.waitForFunction(() => window.kverti.ready);
    assert.match(await page.textContent('#scorm-status'), /Платформа обучения не найдена.*не отправляются/);
    assert.equal(await page.inputValue('#lesson'), 'class/demo.kve');
    assert.equal(await page.isVisible('#protocol-name'), true);
    await page.fill('#protocol-name', 'alone.txt');
    await page.click('#start');
    await page.waitForFunction(() => window.kverti.running && window.kverti.waiting, null, { timeout: 60000 });
    assert.deepEqual(errors, []);
    await context.close();
  });
});
