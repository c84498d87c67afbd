// A class on kvtool serve: thirty pupils, each in a browser of their own,
// join by name and play a key script of their own; the protocols the server
// collects are those kvtool play writes for the same lesson and keys (but for
// the times), and the teacher's page shows every pupil at the task. The same
// with the server killed twice in the middle and started again on its folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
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

// A Windows program with its manifest's UTF-8 code page taken out: the
// setting's element renamed in place, so that the resource keeps its length
// and the system takes it for a setting it does not know.
function withoutCodePage(program) {
  const copy = Buffer.from(program);
  let renamed = 0;
  for (let at = copy.indexOf('activeCodePage'); at >= 0; at = copy.indexOf('activeCodePage', at)) {
    copy.write('unknownSetting', at, 'latin1');
    ++renamed;
  }
  assert.equal(renamed, 2, 'the manifest names the code page');
  return copy;
}

// kvtool serve as the teacher starts it; its address and key from what it prints.
// `wine`: kvtool.exe of that Windows folder under Wine instead, its paths
// given as Wine names them.
// `extra`: further arguments.
async function startServer(folder, port = 0, lesson = LESSON, wine = null, extra = []) {
  const place = wine ? (path) => 'Z:' + path : (path) => path;
  const args = ['serve', place(lesson), '--class', place(folder), '--listen', `127.0.0.1:${port}`, '--web', place(WEB_DIR),
                ...extra];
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
  // With a class list the class is the list's, and the page asks for none.
  if (await page.isVisible('#class')) await page.fill('#class', '7Б');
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
    // The class comes with its class list, as a spreadsheet saves it.
    const roster = join(folder, '..', `${basename(folder)}-roster.csv`);
    writeFileSync(roster, '\ufeff' + Array.from({ length: PUPILS }, (_, i) => `Ученик ${i};7Б\r\n`).join(''));
    const withRoster = ['--roster', roster];
    let server = await startServer(folder, 0, LESSON, null, withRoster);
    // The class folder keeps its class list, where kvtool progress finds it.
    assert.equal(readFileSync(join(folder, '.kverti-class/roster.txt'), 'utf8'), readFileSync(roster, 'utf8'));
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
      rmSync(roster, { force: true });
    }
  }

  test('thirty pupils of a class list: the protocols on the server are kvtool play\'s, the teacher sees them all', async (t) => {
    await playClass(t, null);
  });

  test('the server killed twice amid the lesson and started again: nothing lost, nothing doubled', async (t) => {
    await playClass(t, async (server, folder) => {
      await server.stop('SIGKILL');
      return () => startServer(folder, server.port, LESSON, null, ['--roster', join(folder, '..', `${basename(folder)}-roster.csv`)]);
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

// A reload, the tab closed and opened again, or another computer with the
// pupil's token, in the middle of the work:
// the page plays the open session again from its recording, nothing drawn,
// and hands the keys back where the pupil was; the server's protocol is
// that of one session without a break, as kvtool play writes it for the
// same keys, and its recording holds that one session.
describe('a pupil\'s tab reloaded, or closed and opened again, in the middle of the work', { skip: missing !== null }, () => {
  test('carries on the same session where it stood, on another computer too', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-carry-'));
    const server = await startServer(join(folder, 'class'));
    const browser = await launch();
    try {
      const { context, page, errors } = await joinClass(browser, server.url, 'Ученик');
      const address = page.url();
      const words = scriptWords("Space Esc A A A ' Space Esc F10 Esc Z Z ' Space Esc A Space Esc");
      const keys = words.map(browserKey);
      const carriedOn = async (p) => {
        await p.waitForFunction(() => window.kvertiClass?.state.carried?.done && window.kverti.waiting, null,
                                { timeout: 90000, polling: 100 });
        return p.evaluate(() => window.kvertiClass.state.carried);
      };
      await pressKeys(page, keys.slice(0, 7));
      await allSent(page);
      await page.reload();
      assert.deepEqual(await carriedOn(page), { keys: 7, of: 7, done: true });
      // The screen where the pupil left it, drawn once the keys are the pupil's again.
      copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
      copyFileSync(LESSON, join(folder, 'class', 'demo.kve'));
      kvtoolPlay(folder, 'class/demo.kve', `${words.slice(0, 7).join(' ')} shot:${folder}/left.png`);
      rmSync(join(folder, 'protocol.txt'));
      rmSync(join(folder, 'protocol.keys'));
      assert.deepEqual(await compareCanvas(page, readFileSync(join(folder, 'left.png'))), { size: '640x480', differing: 0, first: null });
      await pressKeys(page, keys.slice(7, 13));
      await allSent(page);
      await page.close();
      const again = await context.newPage();
      again.on('pageerror', (error) => errors.push(error.message));
      await again.goto(address);
      assert.deepEqual(await carriedOn(again), { keys: 13, of: 13, done: true });
      await pressKeys(again, keys.slice(13, 16));
      await allSent(again);
      // Another computer, with the pupil's token and nothing else: the
      // session comes from the server's copies.
      const joined = await again.evaluate(() => window.localStorage.getItem('kverti.class'));
      await again.close();
      const other = await browser.newContext();
      await other.addInitScript((value) => {
        if (!window.localStorage.getItem('kverti.class')) window.localStorage.setItem('kverti.class', value);
      }, joined);
      const elsewhere = await other.newPage();
      elsewhere.on('pageerror', (error) => errors.push(error.message));
      await elsewhere.goto(address);
      assert.deepEqual(await carriedOn(elsewhere), { keys: 16, of: 16, done: true });
      await pressKeys(elsewhere, keys.slice(16));
      await elsewhere.click('#end-work');
      await elsewhere.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
      await allSent(elsewhere);

      const played = kvtoolPlay(folder, 'class/demo.kve', words.join(' '));
      assert.deepEqual(linesWithoutTimes(readFileSync(join(folder, 'class', 'Ученик 7Б.txt'))), linesWithoutTimes(played.protocol));
      const recording = readFileSync(join(folder, 'class', 'Ученик 7Б.keys'), 'latin1');
      assert.equal(recording.split('\n').filter((l) => l.startsWith('session:')).length, 1, recording);
      assert.deepEqual(keyWords(recording), words);
      assert.deepEqual(errors, []);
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

describe('a pupil who erases the protocol in the browser and begins anew', { skip: missing !== null }, () => {
  test('goes on from the server\'s copies: its recording there holds both sessions whole', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-anew-'));
    const server = await startServer(folder);
    const browser = await launch();
    try {
      const { page, errors } = await joinClass(browser, server.url, 'Ученик');
      const play = async (keys) => {
        await pressKeys(page, keys);
        await page.click('#end-work');
        await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
        await allSent(page);
      };
      await play(['Space', 'Escape', 'KeyA', 'Space', 'Escape']);
      const first = readFileSync(join(folder, 'Ученик 7Б.keys'), 'latin1');
      page.on('dialog', (dialog) => dialog.accept());
      await page.click('#clear-protocol');
      await page.click('#start');
      await page.waitForFunction(() => window.kvertiClass && window.kverti.running, null, { timeout: 90000 });
      await untilKeyWait(page, 1);
      await play(['Space', 'Escape', 'KeyZ']);
      const both = readFileSync(join(folder, 'Ученик 7Б.keys'), 'latin1');
      assert.ok(both.startsWith(first), both);
      assert.equal(both.split('\n').filter((l) => l.startsWith('session:')).length, 2, both);
      assert.deepEqual(keyWords(both), ['Space', 'Esc', 'A', 'Space', 'Esc', 'Space', 'Esc', 'Z']);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

// The teacher's view of a pupil's screen: the recording's keys, as the
// server receives them, replayed in the teacher's browser. The recording is
// posted here as a pupil's page posts it, in two parts; after each the view
// shows what kvtool play shows after the same keys. The view opens on the
// screen the keys so far lead to, takes none of the teacher's keys, and
// follows the pupil's last session.
describe('a pupil\'s screen on the teacher\'s page', { skip: missing !== null }, () => {
  test('is drawn from the pupil\'s keys as they arrive, read-only, whole, from the last session', async () => {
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

      // A page narrower than the picture.
      const WIDTH = 560;
      const teacher = await browser.newPage({ viewport: { width: WIDTH, height: 900 } });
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
      // At once: the keys so far given with nothing drawn (no picture of the
      // opening or of the moves before them was presented).
      const caught = await frame.evaluate(() => window.kvertiWatch.state.caughtUp);
      assert.equal(caught.given, half);
      assert.equal(caught.presented, 0);
      // The whole picture, in the frame and the page, without the pupil's own toolbar.
      assert.equal(await frame.locator('#start-form').isVisible(), false);
      assert.equal(await frame.locator('#end-work').isVisible(), false);
      const screen = await frame.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: innerWidth, height: innerHeight };
      });
      assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= screen.width + 0.5 &&
                screen.bottom <= screen.height + 0.5 && screen.right - screen.left > 0.9 * screen.width, JSON.stringify(screen));
      const box = await teacher.evaluate(() => {
        const r = document.getElementById('screen-frame').getBoundingClientRect();
        return { left: r.left + window.scrollX, right: r.right + window.scrollX, width: document.documentElement.clientWidth };
      });
      assert.ok(box.left >= 0 && box.right <= box.width, JSON.stringify(box));
      // Read-only: the teacher's keys do not reach the program, and Tab
      // leaves the screen.
      await teacher.locator('#screen-frame').click();
      for (const k of ['KeyA', 'KeyA', 'Space', 'Escape', 'ArrowUp', 'Enter']) await teacher.keyboard.press(k);
      await teacher.keyboard.press('Tab');
      assert.notEqual(await frame.evaluate(() => document.activeElement?.id), 'screen');
      await shows(half, 'half.png');
      if (process.env.KV_WATCH_SHOT) await teacher.screenshot({ path: process.env.KV_WATCH_SHOT, fullPage: true });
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
      await watching.close();

      // A pupil who began anew: the view follows the last session, and
      // begins anew with a session that comes while it follows.
      const third = await (await post('api/join', { name: 'Ученик 3', class: '7Б' })).json();
      const appendKeys = async (first, part) => {
        const answer = await post('api/append', { token: third.token, keys: { first, lines: part.map((l) => Buffer.from(l + '\n').toString('base64')) } });
        assert.equal(answer.status, 200);
      };
      const earlier = lines.slice(0, half + 2).map((l) => Buffer.from(l, 'base64').toString().trimEnd());
      await appendKeys(0, [...earlier, ...quick]);
      const again = await browser.newPage();
      let loads = 0;
      again.on('load', () => { ++loads; });
      await again.goto(`${server.url}index.html?watch=2&lesson=demo.kve#key=${server.key}`);
      const follows = async (sessions, given, shot) => {
        await again.waitForFunction(([s, n]) => window.kvertiWatch && window.kvertiWatch.state.sessions === s &&
          window.kvertiWatch.state.given === n && window.kverti.waiting, [sessions, given], { timeout: 60000, polling: 100 });
        assert.deepEqual(await compareCanvas(again, readFileSync(join(folder, shot))),
                         { size: '640x480', differing: 0, first: null }, shot);
      };
      await follows(2, 5, 'quick.png');
      assert.equal(loads, 1);
      await appendKeys(earlier.length + quick.length, lines.slice(0, half + 2).map((l) => Buffer.from(l, 'base64').toString().trimEnd()));
      await follows(3, half, 'half.png');
      assert.equal(loads, 2);
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

// The teacher's page open while the server stops and starts again on its
// folder: it goes on with the folder's key, takes a new key from its address
// in the same tab at once, keeps the focus and a chosen task number while
// rows change, says so when an answer could not be sent, and opens the
// report where it cannot reach back to the page and its key.
describe('the teacher\'s page', { skip: missing !== null }, () => {
  test('goes on across restarts, keeps the focus, says when an answer is not sent', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-teacher-'));
    mkdirSync(join(folder, 'play/class'), { recursive: true });
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'play/KVERTI.PCD'));
    copyFileSync(LESSON, join(folder, 'play/class/demo.kve'));
    const played = kvtoolPlay(join(folder, 'play'), 'class/demo.kve', script(0)).protocol;
    const lines = [];
    for (let at = 0; at < played.length;) {
      const end = played.indexOf('\n', at) + 1;
      lines.push(played.subarray(at, end).toString('base64'));
      at = end;
    }
    const classFolder = join(folder, 'class');
    let server = await startServer(classFolder);
    const browser = await launch();
    try {
      const post = (path, body) => fetch(server.url + path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                                             body: JSON.stringify(body) });
      const { token } = await (await post('api/join', { name: 'Иванов Петя', class: '7Б' })).json();
      let sent = 0;
      const send = async (count) => {
        const r = await post('api/append', { token, protocol: { first: sent, lines: lines.slice(sent, sent + count) } });
        assert.equal(r.status, 200);
        sent += count;
      };
      await send(3);
      const teacher = await browser.newPage();
      const errors = [];
      teacher.on('pageerror', (error) => errors.push(error.message));
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      const row = 'tr[data-pupil="0"]';
      const lastShown = () => teacher.textContent(`${row} td.last`);
      const shows = async (n) => {
        const last = new TextDecoder('ibm866').decode(Buffer.from(lines[n - 1], 'base64')).replace(/\r?\n$/, '');
        await teacher.waitForFunction(([r, text]) => document.querySelector(r + ' td.last')?.textContent === text,
                                      [row, last], { timeout: 30000 });
      };
      await shows(3);

      // A row that changes keeps the focus and the task number chosen in it.
      await teacher.selectOption(`${row} select`, '2');
      await teacher.focus(`${row} button[data-choice="next"]`);
      const focused = await teacher.evaluateHandle(() => document.activeElement);
      await send(2);
      await shows(5);
      await teacher.waitForTimeout(1500);  // the clock's own updates of the row, once a second
      assert.equal(await teacher.evaluate((f) => f === document.activeElement && f.isConnected, focused), true);
      assert.equal(await teacher.inputValue(`${row} select`), '2');

      // The server stops: an answer is not sent, and the page says so.
      await server.stop();
      await teacher.click(`${row} button[data-choice="next"]`);
      await teacher.waitForFunction(() => /не отправлен: нет связи с сервером/.test(document.getElementById('answer-status').textContent),
                                    null, { timeout: 30000 });
      // Started again on its folder: the page goes on with the same key.
      server = await startServer(classFolder, server.port);
      await send(1);
      await shows(6);
      assert.equal(await teacher.locator('#login').isHidden(), true);
      assert.equal(await teacher.textContent('#status'), 'На связи');
      await teacher.click(`${row} button[data-choice="next"]`);
      await teacher.waitForFunction(() => /^Ответ ученику «Иванов Петя 7Б» отправлен$/.test(document.getElementById('answer-status').textContent),
                                    null, { timeout: 30000 });

      // A new key: the page says its key is not the server's, asks no
      // password that was never set, and takes the new address at once.
      const oldKey = server.key;
      await server.stop();
      server = await startServer(classFolder, server.port, LESSON, null, ['--new-key']);
      assert.notEqual(server.key, oldKey);
      await teacher.waitForFunction(() => /Ключ в адресе страницы не тот/.test(document.getElementById('status').textContent),
                                    null, { timeout: 30000 });
      assert.equal(await teacher.locator('#login').isHidden(), true);
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      await send(1);
      await shows(7);
      assert.equal(await teacher.textContent('#status'), 'На связи');

      // The report, in a tab that has no way back to this page.
      const [report] = await Promise.all([teacher.context().waitForEvent('page', { timeout: 60000 }), teacher.click('#report')]);
      await report.waitForLoadState();
      assert.equal(await report.evaluate(() => window.opener === null), true);
      assert.match(await report.textContent('body'), /Иванов Петя 7Б/);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

// A pupil who reads the chart one wrong way: the teacher's page names the
// pattern as the pupil's launches arrive, in the report's own words, and
// only once it is one (two launches at least).
describe('the pupils\' patterns on the teacher\'s page', { skip: missing !== null }, () => {
  test('follow the launches and say what the report says', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-patterns-'));
    const server = await startServer(folder);
    const browser = await launch();
    try {
      const { page, errors } = await joinClass(browser, server.url, 'Петров Вася');
      const teacher = await browser.newPage();
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      const cell = 'tr[data-pupil="0"] td.pattern';
      await teacher.waitForSelector(cell, { timeout: 30000 });
      // The engines swapped (1 and 3 where 3 and 1 land), the task begun
      // anew after each miss, then the right levels.
      const swapped = "A ' ' ' Space Esc F10 Esc";
      const launches = ['Space Esc ' + swapped, swapped, "A A A ' Space Esc"];
      const shown = [];
      for (const keys of launches) {
        await pressKeys(page, scriptWords(keys).map(browserKey));
        await allSent(page);
        // A round of the server's patterns, and the table's next event.
        await teacher.waitForTimeout(2500);
        shown.push(await teacher.textContent(cell));
      }
      const report = spawnSync(KVTOOL, ['report', LESSON, join(folder, 'Петров Вася 7Б.txt'), '-o', join(folder, 'r.html'),
                                        '--no-replay'], { encoding: 'utf8' });
      assert.equal(report.status, 0, report.stderr);
      const said = /<p class="patterns">[^<]*задача 1: ([^<;]*)\./.exec(readFileSync(join(folder, 'r.html'), 'utf8'));
      assert.ok(said, 'the report names a pattern');
      assert.equal(said[1], 'путает двигатели, 2 из 2');
      assert.deepEqual(shown, ['', said[1], said[1]]);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

// A class list: the join page offers its names and typing filters them, a
// name not on it is refused, and a second join under a name at work waits
// until the teacher lets it in, then carries on as that pupil.
describe('a class list', { skip: missing !== null }, () => {
  test('offers its names, refuses others, holds a second join for the teacher', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-roster-'));
    const list = join(folder, 'list.csv');
    writeFileSync(list, '\uFEFFИванов Петя;7Б\r\nИванова Ольга;7Б\r\nСидоров Ваня;7Б\r\n');
    const classFolder = join(folder, 'class');
    const server = await startServer(classFolder, 0, LESSON, null, ['--roster', list]);
    const browser = await launch();
    try {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(server.url);
      const offered = () => page.$$eval('#roster button', (all) => all.map((b) => b.textContent));
      await page.waitForFunction(() => document.querySelectorAll('#roster button').length === 3);
      assert.equal(await page.locator('#class-label').isHidden(), true);
      await page.type('#name', 'иванов');
      assert.deepEqual(await offered(), ['Иванов Петя, 7Б', 'Иванова Ольга, 7Б']);
      await page.fill('#name', 'Петров Вася');
      await page.dispatchEvent('#name', 'input');
      assert.deepEqual(await offered(), []);
      await page.click('#join');
      await page.waitForFunction(() => /нет в списке класса/.test(document.getElementById('message').textContent));
      assert.equal(existsSync(join(classFolder, 'Петров Вася.txt')), false);
      await page.fill('#name', 'петя');
      await page.dispatchEvent('#name', 'input');
      await page.click('#roster button');
      assert.equal(await page.inputValue('#name'), 'Иванов Петя');
      await page.click('#join');
      await page.waitForURL(/index\.html/);
      await page.waitForFunction(() => window.kvertiClass && window.kverti.running, null, { timeout: 90000 });

      // The same name on another computer: held, told so, no second file.
      const other = await (await browser.newContext()).newPage();
      await other.goto(server.url);
      await other.waitForSelector('#roster button');
      await other.fill('#name', 'Иванов Петя');
      await other.click('#join');
      await other.waitForFunction(() => /позовите учителя/.test(document.getElementById('message').textContent));
      const teacher = await browser.newPage();
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      await teacher.click('tr[data-pupil="0"] button.admit', { timeout: 30000 });
      await teacher.waitForFunction(() => /впущен на новом компьютере/.test(document.getElementById('answer-status').textContent));
      await other.waitForURL(/index\.html/, { timeout: 30000 });
      assert.equal(await teacher.locator('tr[data-pupil="0"] button.admit').count(), 0);
      const joined = await other.evaluate(() => JSON.parse(localStorage.getItem(window.kvertiStorage.keys.joined)));
      assert.equal(joined.name, 'Иванов Петя 7Б');
      const files = readdirSync(classFolder).filter((f) => f.endsWith('.txt'));
      assert.deepEqual(files, ['Иванов Петя 7Б.txt']);
    } finally {
      await browser.close();
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

// The class folder on a small disk of its own (a tmpfs, which wants root),
// filled up while the server stands: the pupil's page says that the work
// cannot be saved yet, the teacher's page says why, and once there is room
// again the lines go to the server without a restart.
describe('a full disk on the server', { skip: missing !== null }, () => {
  test('is told to the pupil and the teacher, and the lines are stored once there is room', async (t) => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-disk-'));
    const disk = join(folder, 'disk');
    mkdirSync(disk);
    if (spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', disk]).status !== 0) {
      rmSync(folder, { recursive: true, force: true });
      t.skip('cannot mount a small disk (root wants to)');
      return;
    }
    const browser = await launch();
    let server = null;
    let pupil = null;
    try {
      server = await startServer(disk);
      pupil = await joinClass(browser, server.url, 'Петров Вася');
      const { page } = pupil;
      await pressKeys(page, ['Space', 'Escape']);
      await allSent(page);
      // Stopped, the server empties its journal; started again on a full
      // disk, its first line has no room.
      await server.stop();
      const filler = join(disk, 'filler');
      try {
        for (;;) writeFileSync(filler, Buffer.alloc(65536), { flag: 'a' });
      } catch (error) {
        for (;;) {
          try { writeFileSync(filler, Buffer.alloc(1), { flag: 'a' }); } catch (full) { break; }
        }
      }
      server = await startServer(disk, server.port);
      const teacher = await browser.newPage();
      await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
      await pressKeys(page, ['KeyA', 'KeyA']);
      await page.waitForFunction(() => /не может сохранить работу/.test(document.getElementById('class-status').textContent),
                                 null, { timeout: 30000 });
      assert.doesNotMatch(await page.textContent('#class-status'), /нет связи/);
      await teacher.waitForSelector('#disk-problem:not([hidden])', { timeout: 30000 });
      assert.match(await teacher.textContent('#disk-problem'), /освободите место/);

      rmSync(filler);
      await page.waitForFunction(() => /всё отправлено учителю/.test(document.getElementById('class-status').textContent),
                                 null, { timeout: 30000 });
      await allSent(page);
      await teacher.waitForSelector('#disk-problem[hidden]', { state: 'attached', timeout: 30000 });
      assert.equal(keyWords(readFileSync(join(disk, 'Петров Вася 7Б.keys'), 'latin1')).slice(-2).join(' '), 'A A');
      assert.deepEqual(pupil.errors, []);
    } finally {
      await pupil?.context.close();
      await server?.stop();
      await browser.close();
      spawnSync('umount', ['-l', disk]);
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

  // The programs, the lesson and the class folder in folders of odd names,
  // pupils named with Cyrillic letters, blanks, an apostrophe, «ё», and more
  // than the 48 characters a name keeps: the teacher's "Отчёт по классу"
  // opens the report of every pupil. kvtool.exe as built, and without its
  // manifest's UTF-8 code page, as Windows before 10 version 1903 runs it
  // (every narrow name through the ANSI code page, here Wine's Western one).
  test('the report of a class whose names are of every kind', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kverti-serve-wine-'));
    const lesson = join(folder, 'Уроки ё', "Урок O'Brien ё.kve");
    mkdirSync(join(folder, 'Уроки ё'));
    copyFileSync(LESSON, lesson);
    const names = ['Иванов Петя', "O'Brien", 'Ёлкина Алёна', 'Ёж ' + 'а'.repeat(60)];
    const built = readFileSync(join(WINDOWS_DIR, 'kvtool.exe'));
    const variants = [['as built', built], ['without the UTF-8 code page', withoutCodePage(built)]];
    const browser = await launch();
    try {
      for (const [what, program] of variants) {
        const programs = join(folder, `Программы O'Brien ё ${what}`);
        mkdirSync(programs);
        writeFileSync(join(programs, 'kvtool.exe'), program);
        copyFileSync(join(WINDOWS_DIR, 'KVERTI.PCD'), join(programs, 'KVERTI.PCD'));
        const server = await startServer(join(folder, `Класс 7Б O'Brien ё ${what}`), 0, lesson, programs);
        try {
          for (const name of names) {
            const { page, context, errors } = await joinClass(browser, server.url, name);
            await pressKeys(page, scriptWords("Space Esc A A A ' Space Esc").map(browserKey));
            await page.click('#end-work');
            await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
            await allSent(page);
            assert.deepEqual(errors, [], `${what}: ${name}'s page`);
            await context.close();
          }
          const teacher = await browser.newPage();
          await teacher.goto(`${server.url}teacher.html#key=${server.key}`);
          await teacher.waitForFunction((n) => document.querySelectorAll('#class tbody tr').length === n, names.length,
                                        { timeout: 30000 });
          const opened = teacher.waitForEvent('popup', { timeout: 180000 }).catch(() => null);
          await teacher.click('#report');
          await teacher.waitForFunction(() => !document.getElementById('status').textContent.startsWith('Отчёт готовится'),
                                        null, { timeout: 180000, polling: 200 });
          assert.equal(await teacher.textContent('#status'), 'Отчёт открыт в новой вкладке', what);
          const report = await opened;
          await report.waitForLoadState();
          const text = await report.textContent('body');
          // Each pupil under the name of the file the server made: the name
          // and the class, cut to the 48 characters a name keeps.
          for (const name of names) assert.ok(text.includes(`${name} 7Б`.slice(0, 48).trim()), `${what}: ${name} in the report`);
          await report.close();
          await teacher.close();
        } finally {
          await server.stop();
        }
      }
    } finally {
      await browser.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
