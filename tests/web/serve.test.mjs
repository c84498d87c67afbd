// A class on kvtool serve: thirty pupils, each in a browser of their own,
// join by name and play a key script of their own; the protocols the server
// collects are those kvtool play writes for the same lesson and keys (but for
// the times), and the teacher's page shows every pupil at the task. The same
// with the server killed twice in the middle and started again on its folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { browserKey, compareCanvas, KVTOOL, kvtoolPlay, launch, linesWithoutTimes, missingTools, pressKeys, scriptWords, SOURCE_DIR,
         untilKeyWait, WEB_DIR } from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# class server tests skipped: ${missing}`);

const PUPILS = Number(process.env.KV_CLASS_PUPILS || 30);
// make test-windows names the Windows folder; Wine keeps its Windows in the build.
const WINDOWS_DIR = process.env.KV_WINDOWS_DIR || null;
const WINE_ENV = { ...process.env, WINEPREFIX: process.env.WINEPREFIX || join(SOURCE_DIR, 'build/windows-wine'),
                   WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=' };
const LESSON = join(SOURCE_DIR, 'build/bin/lessons/demo.kve');

// Pupil i's keys: into the first task, a launch of levels that differ from
// pupil to pupil, then either the whole route (the second task begins), a
// restart of the task, or another launch.
function script(i) {
  const words = ['Space', 'Esc'];
  if (i % 3 === 0) {
    words.push(...'A A A \' Space Esc Z Z Z Z \' Space Esc Z / / / / / Space Esc Esc'.split(' '));
  } else {
    for (let k = 0; k < 1 + (i % 4); ++k) words.push('A');
    for (let k = 0; k < i % 5; ++k) words.push('\'');
    words.push('Space', 'Esc');
    if (i % 3 === 1) words.push('F10', 'Esc');
    else words.push('Z', '/', 'Space', 'Esc');
  }
  return words.join(' ');
}

// kvtool serve as the teacher starts it; its address and key from what it prints.
// `wine`: kvtool.exe of that Windows folder under Wine instead, its paths
// given as Wine names them.
async function startServer(folder, port = 0, lesson = LESSON, wine = null) {
  const place = wine ? (path) => 'Z:' + path : (path) => path;
  const args = ['serve', place(lesson), '--class', place(folder), '--listen', `127.0.0.1:${port}`, '--web', place(WEB_DIR)];
  const child = wine ? spawn('wine', [join(wine, 'kvtool.exe'), ...args], { stdio: ['ignore', 'pipe', 'inherit'], env: WINE_ENV })
    : spawn(KVTOOL, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  let text = '';
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('Ctrl+C')) resolve();
    });
    child.on('exit', (code) => reject(new Error(`kvtool serve ended with ${code}: ${text}`)));
  });
  // The first address printed is the pupils'.
  const url = /(http:\/\/\S+\/)/.exec(text)[1];
  const key = /#key=([0-9a-f]+)/.exec(text)[1];
  const ended = new Promise((resolve) => child.on('exit', resolve));
  return { url, key, port: Number(new URL(url).port), stop: (signal = 'SIGTERM') => { child.kill(signal); return ended; } };
}

// A pupil's browser: the join page, the name, and the lesson's page once
// the program waits for its first key.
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

// The keys of a recording, without their times.
function keyWords(text) {
  return text.split('\n').map((line) => /^@\+\S+\s+(?:test:\d+\s+)?(\S+)/.exec(line.trim())).filter(Boolean).map((m) => m[1]);
}

// The last task begun in a protocol's lines.
function lastTask(lines) {
  const starts = lines.filter((l) => l.startsWith('Начало задачи '));
  return Number(starts[starts.length - 1].slice('Начало задачи '.length));
}

describe('a class on kvtool serve', { skip: missing !== null }, () => {
  let browser;
  let playFolder;
  const expected = [];
  const expectedKeys = [];
  before(async () => {
    browser = await launch();
    // kvtool play on the lesson under the name the pages give it.
    playFolder = mkdtempSync(join(tmpdir(), 'kverti-serve-play-'));
    mkdirSync(join(playFolder, 'class'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(playFolder, 'KVERTI.PCD'));
    copyFileSync(LESSON, join(playFolder, 'class/demo.kve'));
    for (let i = 0; i < PUPILS; ++i) {
      rmSync(join(playFolder, 'protocol.txt'), { force: true });
      rmSync(join(playFolder, 'protocol.keys'), { force: true });
      expected.push(linesWithoutTimes(kvtoolPlay(playFolder, 'class/demo.kve', `${script(i)} shot:${playFolder}/end-${i}.png`).protocol));
      expectedKeys.push(keyWords(readFileSync(join(playFolder, 'protocol.keys'), 'latin1')));
    }
  });
  after(async () => {
    await browser?.close();
    if (playFolder) rmSync(playFolder, { recursive: true, force: true });
  });

  // Plays the class; `interrupt(server, folder)` is called between the
  // pupils' keys (at a third and two thirds of each script) to do to the
  // server what the test wants; it gives what starts the server again,
  // called after the next third of the keys.
  async function playClass(t, interrupt) {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-class-'));
    let server = await startServer(folder);
    const pupils = [];
    try {
      const started = Date.now();
      for (let i = 0; i < PUPILS; i += 10) {
        const batch = [];
        for (let k = i; k < Math.min(PUPILS, i + 10); ++k) batch.push(joinClass(browser, server.url, `Ученик ${k}`));
        pupils.push(...await Promise.all(batch));
      }
      t.diagnostic(`${PUPILS} pupils joined and waiting in ${Date.now() - started} ms`);
      const keys = Array.from({ length: PUPILS }, (_, i) => scriptWords(script(i)).map(browserKey));
      const thirds = [1, 2, 3].map((n) => (words) => Math.ceil(words.length * n / 3));
      const from = keys.map(() => 0);
      let restarted = null;
      for (let step = 0; step < 3; ++step) {
        await Promise.all(pupils.map(({ page }, i) => {
          const to = thirds[step](keys[i]);
          const part = keys[i].slice(from[i], to);
          from[i] = to;
          return pressKeys(page, part);
        }));
        if (restarted) {
          // The pages kept what they could not send.
          const failures = await Promise.all(pupils.map(({ page }) => page.evaluate(() => window.kvertiClass.state.failures)));
          assert.ok(failures.some((n) => n > 0), 'no page met the server away');
          server = await restarted();
        }
        // The next third of the keys is played while the server is away.
        if (step < 2 && interrupt) restarted = await interrupt(server, folder);
      }
      await Promise.all(pupils.map(async ({ page }) => {
        await page.click('#end-work');
        await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
        await allSent(page);
      }));

      for (let i = 0; i < PUPILS; ++i) {
        const collected = linesWithoutTimes(readFileSync(join(folder, `Ученик ${i} 7Б.txt`)));
        assert.deepEqual(collected, expected[i], `pupil ${i}'s protocol on the server`);
        assert.deepEqual(keyWords(readFileSync(join(folder, `Ученик ${i} 7Б.keys`), 'latin1')), expectedKeys[i],
                         `pupil ${i}'s recording on the server`);
        assert.deepEqual(pupils[i].errors, [], `pupil ${i}'s page`);
      }

      // The teacher's page: every pupil with the task the protocol ends in.
      const teacher = await browser.newPage();
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      await teacher.waitForFunction((n) => window.kvertiTeacher.table && window.kvertiTeacher.table.pupils.length === n
        && document.querySelectorAll('#class tbody tr').length === n, PUPILS, { timeout: 30000 });
      const rows = await teacher.$$eval('#class tbody tr', (all) => all.map((r) => [...r.children].map((c) => c.textContent)));
      const shown = new Map(rows.map((cells) => [cells[0], { task: Number(cells[1]), state: cells[5] }]));
      for (let i = 0; i < PUPILS; ++i) {
        assert.deepEqual(shown.get(`Ученик ${i} 7Б`), { task: lastTask(expected[i]), state: 'Закончил работу' }, `pupil ${i} on the teacher's page`);
      }
      // A pupil's screen, replayed in the teacher's browser from the
      // recording that pupil's page sent: where kvtool play's run ends.
      const watched = 1;
      await teacher.locator('#class tbody tr', { hasText: `Ученик ${watched} 7Б` }).locator('button.watch').click();
      const frame = await (await teacher.waitForSelector('#screen-frame')).contentFrame();
      await frame.waitForFunction((n) => window.kvertiWatch && window.kvertiWatch.state.given === n && window.kverti.waiting,
                                  expectedKeys[watched].length, { timeout: 60000, polling: 100 });
      assert.deepEqual(await compareCanvas(frame, readFileSync(join(playFolder, `end-${watched}.png`))),
                       { size: '640x480', differing: 0, first: null }, 'the watched screen');
      await teacher.close();
    } finally {
      await Promise.all(pupils.map(({ context }) => context.close()));
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  }

  test('thirty pupils: the protocols on the server are kvtool play\'s, the teacher sees them all', async (t) => {
    await playClass(t, null);
  });

  test('the server killed twice amid the lesson and started again: nothing lost, nothing doubled', async (t) => {
    await playClass(t, async (server, folder) => {
      await server.stop('SIGKILL');
      return () => startServer(folder, server.port);
    });
  });

  test('a pupil at the lesson\'s end is marked for the teacher, whose answers the program takes', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-answer-'));
    // One task of one leg: its solution brings the congratulation.
    writeFileSync(join(folder, 'one.toml'), 'title = "Один шаг"\n[[task]]\nconditions = "Один шаг вправо."\nroute = [[1, 0]]\n');
    const classFolder = join(folder, 'class');
    const server = await startServer(classFolder, 0, join(folder, 'one.toml'));
    let pupil = null;
    try {
      pupil = await joinClass(browser, server.url, 'Сидоров Коля');
      const { page } = pupil;
      await pressKeys(page, ['Space', 'Escape', 'KeyA', 'Space', 'Escape', 'Escape']);
      const teacher = await browser.newPage();
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      await teacher.waitForSelector('#class tbody tr.waiting', { timeout: 30000 });
      assert.match(await teacher.textContent('#class tbody tr.waiting'), /Ждёт учителя/);
      // The final menu's first choice: the lesson again from its start.
      await teacher.click('#class tbody tr.waiting button[data-choice="again"]');
      await teacher.waitForSelector('#class tbody tr:not(.waiting) button[data-choice="next"]', { timeout: 30000 });
      // In the task again: the teacher's menu ends the work.
      await teacher.click('#class tbody tr button[data-choice="end"]');
      await page.waitForFunction(() => window.kverti.ended, null, { timeout: 30000 });
      await allSent(page);
      await teacher.close();

      spawnSync(KVTOOL, ['lesson', 'compile', join(folder, 'one.toml'), join(playFolder, 'class/one.kve')]);
      rmSync(join(playFolder, 'protocol.txt'), { force: true });
      const played = kvtoolPlay(playFolder, 'class/one.kve',
                                'Space Esc A Space Esc Esc  Alt+Q Enter  Esc Alt+Q Down Down Down Enter');
      assert.deepEqual(linesWithoutTimes(readFileSync(join(classFolder, 'Сидоров Коля 7Б.txt'))),
                       linesWithoutTimes(played.protocol));
      assert.deepEqual(pupil.errors, []);
    } finally {
      await pupil?.context.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe('a pupil\'s tab closed in the middle of the work', { skip: missing !== null }, () => {
  test('brings the protocol\'s closing lines to the server', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-close-'));
    const server = await startServer(folder);
    const browser = await launch();
    try {
      const { page } = await joinClass(browser, server.url, 'Ученик');
      await pressKeys(page, ['Space', 'Escape', 'KeyA', 'Space', 'Escape']);
      await allSent(page);
      await page.close();
      const file = join(folder, 'Ученик 7Б.txt');
      const deadline = Date.now() + 20000;
      let lines = linesWithoutTimes(readFileSync(file));
      while (lines[lines.length - 1] !== '---------------------------------' && Date.now() < deadline) {
        await new Promise((resume) => setTimeout(resume, 100));
        lines = linesWithoutTimes(readFileSync(file));
      }
      assert.deepEqual(lines.slice(-2), ['Закончили работу', '---------------------------------']);
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

// Another class's server on the address (one started on another folder):
// the page is told its token is unknown, and keeps it and its lines for the
// pupil or the teacher to decide; the class's own server back, they go.
describe('a pupil\'s page that the server does not know', { skip: missing !== null }, () => {
  test('keeps its token and its lines, and sends them when the class\'s server is back', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-unknown-'));
    const other = mkdtempSync(join(tmpdir(), 'kverti-serve-other-'));
    let server = await startServer(folder);
    const browser = await launch();
    try {
      const { page, errors } = await joinClass(browser, server.url, 'Ученик');
      await pressKeys(page, ['Space', 'Escape']);
      await allSent(page);
      const port = server.port;
      await server.stop();
      server = await startServer(other, port);
      await pressKeys(page, ['KeyA', 'Space', 'Escape']);
      await page.waitForFunction(() => window.kvertiClass.state.unknown, null, { timeout: 30000, polling: 100 });
      const kept = await page.evaluate(() => JSON.parse(window.localStorage.getItem('kverti.class')));
      assert.ok(kept && kept.token, 'the page threw its token away');
      assert.match(page.url(), /index\.html/);
      assert.ok(await page.$('#class-join-again'), 'no way to join anew');
      await server.stop();
      server = await startServer(folder, port);
      await allSent(page);
      assert.equal(await page.evaluate(() => window.kvertiClass.state.unknown), false);
      const written = await page.evaluate(() => window.kvertiClass.state.written.protocol);
      const stored = readFileSync(join(folder, 'Ученик 7Б.txt'), 'latin1').split('\n').length - 1;
      assert.equal(stored, written, 'lines on the server');
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
      rmSync(other, { recursive: true, force: true });
    }
  });
});

// The teacher's view of a pupil's screen: the recording's keys, as the
// server receives them, replayed in the teacher's browser. The recording is
// posted here as a pupil's page posts it, in two parts; after each the view
// shows what kvtool play shows after the same keys.
describe('a pupil\'s screen on the teacher\'s page', { skip: missing !== null }, () => {
  test('is drawn from the pupil\'s keys as they arrive', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-watch-'));
    mkdirSync(join(folder, 'play/class'), { recursive: true });
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'play/KVERTI.PCD'));
    copyFileSync(LESSON, join(folder, 'play/class/demo.kve'));
    const words = scriptWords(script(0));
    const half = Math.ceil(words.length / 2);
    kvtoolPlay(join(folder, 'play'), 'class/demo.kve',
               [...words.slice(0, half), `shot:${folder}/half.png`, ...words.slice(half), `shot:${folder}/end.png`].join(' '));
    const server = await startServer(join(folder, 'class'));
    const browser = await launch();
    try {
      const post = (path, body) => fetch(server.url + path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                                             body: JSON.stringify(body) });
      const { token } = await (await post('api/join', { name: 'Ученик', class: '7Б' })).json();
      const lines = ['session:2026-01-02T10:00:00.00 lesson:class/demo.kve fnv1a64:0000000000000000', 'clock@+0.00',
                     ...words.map((w, i) => `@+${i + 1}.00 ${w}`)].map((l) => Buffer.from(l + '\n').toString('base64'));
      const send = async (first, part) => {
        const r = await post('api/append', { token, keys: { first, lines: part } });
        assert.equal(r.status, 200);
      };
      await send(0, lines.slice(0, half + 2));

      const teacher = await browser.newPage();
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      await teacher.click('#class tbody tr[data-pupil="0"] button.watch');
      const frame = await (await teacher.waitForSelector('#screen-frame')).contentFrame();
      const shows = async (count, shot) => {
        await frame.waitForFunction((n) => window.kvertiWatch && window.kvertiWatch.state.given === n
          && window.kverti.waiting && window.kverti.keyWaits > 0, count, { timeout: 60000, polling: 100 });
        assert.deepEqual(await compareCanvas(frame, readFileSync(join(folder, shot))),
                         { size: '640x480', differing: 0, first: null }, shot);
      };
      await shows(half, 'half.png');
      await send(half + 2, lines.slice(half + 2));
      await shows(words.length, 'end.png');
      await teacher.close();

      // A key that the program found by a key test: here the first one,
      // which cuts the opening screen short.
      const quick = ['session:2026-01-02T10:00:00.00 lesson:class/demo.kve fnv1a64:2c9054804851e41d', 'clock@+0.00',
                     '@+0.50 test:1 Space', '@+2.00 Esc', '@+3.00 A', '@+3.50 Space', '@+4.00 Esc'];
      writeFileSync(join(folder, 'play/quick.keys'), [...quick, `shot:${folder}/quick.png`].join('\n') + '\n');
      spawnSync(KVTOOL, ['play', '--keys', join(folder, 'play/quick.keys'), 'class/demo.kve'], { cwd: join(folder, 'play') });
      const second = await (await post('api/join', { name: 'Ученик 2', class: '7Б' })).json();
      const r = await post('api/append', { token: second.token, keys: { first: 0, lines: quick.map((l) => Buffer.from(l + '\n').toString('base64')) } });
      assert.equal(r.status, 200);
      const watching = await browser.newPage();
      await watching.goto(`${server.url}index.html?watch=1&lesson=demo.kve#key=${server.key}`);
      await watching.waitForFunction(() => window.kvertiWatch && window.kvertiWatch.state.given === 5 && window.kverti.waiting,
                                     null, { timeout: 60000, polling: 100 });
      assert.deepEqual(await compareCanvas(watching, readFileSync(join(folder, 'quick.png'))),
                       { size: '640x480', differing: 0, first: null }, 'a key found by a key test');
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe('kvtool.exe serve under Wine', { skip: missing !== null || WINDOWS_DIR === null }, () => {
  test('a pupil plays through a task on the Windows server, and its protocol is kvtool play\'s', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-wine-'));
    mkdirSync(join(folder, 'play/class'), { recursive: true });
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'play/KVERTI.PCD'));
    copyFileSync(LESSON, join(folder, 'play/class/demo.kve'));
    const keys = script(0);
    const played = linesWithoutTimes(kvtoolPlay(join(folder, 'play'), 'class/demo.kve', keys).protocol);
    const server = await startServer(join(folder, 'class'), 0, LESSON, WINDOWS_DIR);
    const browser = await launch();
    try {
      const { page, errors } = await joinClass(browser, server.url, 'Ученик Wine');
      await pressKeys(page, scriptWords(keys).map(browserKey));
      await page.click('#end-work');
      await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
      await allSent(page);
      assert.deepEqual(linesWithoutTimes(readFileSync(join(folder, 'class/Ученик Wine 7Б.txt'))), played);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
