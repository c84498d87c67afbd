// The replay in the teacher's report: kvtool report puts the program built
// for the browser and the recorded keys into the page, which opens alone
// from the disk with no network; each attempt's replay, run in the page,
// ends on the screen that kvtool replay of the same keys ends on, and
// stepping gives one key at a time.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { compareCanvas, KVTOOL, launch, missingTools, SOURCE_DIR, WEB_DIR } from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# web tests skipped: ${missing}`);

// The prediction lesson's first task. Attempt 1: a launch refused (the
// pencil still at its start), the help, the pencil put right and the launch
// taken, F10. Attempt 2: both engines, the pencil at its start, refused.
// The pupil takes two seconds over each key; the first cuts the opening
// screen short, found by the program's second key test there rather than
// waited for.
const KEYS = 'Esc Esc  A Space Esc  F1 Esc  S . Space Esc  F10 Esc  A \' Space Esc'.split(/\s+/)
  .map((key, i) => `@+${2 * (i + 1)} ${i === 0 ? 'test:2 ' : ''}${key}`).join('\n');

function kvtool(folder, ...args) {
  const run = spawnSync(KVTOOL, args, { cwd: folder, encoding: 'utf8' });
  assert.equal(run.error, undefined);
  return run;
}

describe('the replay in the report', { skip: missing !== null }, () => {
  let browser;
  let folder;
  before(async () => {
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kverti-web-report-'));
    mkdirSync(join(folder, 'lessons'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/lessons/aids.kve'), join(folder, 'lessons/aids.kve'));
    writeFileSync(join(folder, 'keys.txt'), KEYS);
    const play = kvtool(folder, 'play', '--start', '2026-03-05 09:07:02', '--keys', 'keys.txt', 'lessons/aids.kve',
                        'Петров.txt');
    assert.equal(play.status, 1, play.stdout + play.stderr);
    assert.match(readFileSync(join(folder, 'Петров.keys'), 'latin1'), /\n@\+2\.00 test:2 Esc\n/);
    const report = kvtool(folder, 'report', 'lessons/aids.kve', 'Петров.txt', '-o', 'r.html', '--web', WEB_DIR);
    assert.equal(report.status, 0, report.stdout + report.stderr);
  });
  after(async () => {
    await browser?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('each attempt replays in the page, offline, to the screen kvtool replay ends on', async (t) => {
    const html = readFileSync(join(folder, 'r.html'), 'utf8');
    assert.match(html, /отказ, прогноз неверен: указана точка \(0; 1\), корабль пошёл бы в \(1; 0\)/);

    const context = await browser.newContext({ offline: true });
    const requests = [];
    context.on('request', (request) => { if (!/^(file|data|blob):/.test(request.url())) requests.push(request.url()); });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(join(folder, 'r.html')).href);
    const buttons = await page.$$eval('button.replay', (all) => all.map((b) => ({
      attempt: b.dataset.attempt, session: Number(b.dataset.session), from: Number(b.dataset.from),
      to: Number(b.dataset.to),
    })));
    assert.equal(buttons.length, 2, 'both attempts can be replayed');
    const keys = await page.evaluate(() => JSON.parse(document.getElementById('kv-replays').textContent).sessions);

    for (const [n, b] of buttons.entries()) {
      await page.click(`button.replay[data-attempt="${b.attempt}"]`);
      if (n === 0) {
        // Paused on the way, the replay stops at the attempt's start; there
        // a step gives one key and stops at the program's next wait.
        await page.click('#replay-play');
        await page.waitForFunction(() => !window.kvertiReplay.forwarding, null, { timeout: 60000 });
        const given = await page.evaluate(() => window.kvertiReplay.given);
        assert.equal(given, b.from);
        await page.click('#replay-step');
        await page.waitForFunction((g) => window.kvertiReplay.given === g + 1, given, { timeout: 60000 });
        await new Promise((resolve) => setTimeout(resolve, 500));
        assert.equal(await page.evaluate(() => window.kvertiReplay.given), given + 1, 'one key a step');
        await page.click('#replay-play');
      }
      await page.selectOption('#replay-speed', '8');
      await page.waitForFunction(() => window.kvertiReplay.done || window.kvertiReplay.ended ||
                                       window.kvertiReplay.problem !== null, null, { timeout: 120000 });
      const state = await page.evaluate(() => ({ ...window.kvertiReplay }));
      assert.equal(state.problem, null);
      assert.ok(state.done, `attempt ${b.attempt} shown to its end`);
      assert.equal(state.given, b.to);

      // kvtool replay of the keys up to the attempt's last: its shot at the
      // wait after that key.
      const until = (keys[b.session].keys[b.to - 1][1] / 1000).toFixed(3);
      const shots = `shots-${n + 1}`;
      const replay = kvtool(folder, 'replay', 'Петров.keys', '--until', until, '--shots', shots, '--every-key');
      assert.ok(replay.status === 0 || replay.status === 1, replay.stdout + replay.stderr);
      const png = readFileSync(join(folder, shots, `key-${String(b.to + 1).padStart(4, '0')}.png`));
      const compared = await compareCanvas(page, png, 'replay-screen');
      assert.equal(compared.size, '640x480');
      assert.equal(compared.differing, 0, `attempt ${b.attempt}: first difference at ${JSON.stringify(compared.first)}`);
      t.diagnostic(`attempt ${b.attempt}: keys ${b.from + 1} to ${b.to} of the session, the last screen as kvtool's`);
      await page.click('#replay form button');
    }
    assert.deepEqual(requests, [], 'nothing fetched from a network');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// One attempt of three launches over a route of two legs: the first leg
// flown right, the second with the engines swapped (2 and 1 for 1 and 2),
// then the ship brought to the leg's end. kvtool play shoots the screen at
// the program's wait before the swapped launch, at the wait right after it
// (where its replay button stops) and after the last launch.
const LEGS = `title = "Повтор до запуска"

[[task]]
conditions = "Задача 1.\\n"
thrust_range = 3
route = [[3, 1], [4, 3]]
`;
const LAUNCH_KEYS = "Esc Esc  A A A ' Space Esc  Z shot:before.png Space shot:launch.png Esc  Z Z Z Space shot:end.png " +
                    'Esc Esc';

describe('the replay up to a launch in the report', { skip: missing !== null }, () => {
  let browser;
  let folder;
  before(async () => {
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kverti-web-report-launch-'));
    copyFileSync(join(SOURCE_DIR, 'build/bin/KVERTI.PCD'), join(folder, 'KVERTI.PCD'));
    writeFileSync(join(folder, 'legs.toml'), LEGS);
    writeFileSync(join(folder, 'keys.txt'), LAUNCH_KEYS);
    const play = kvtool(folder, 'play', '--start', '2026-03-05 09:07:02', '--keys', 'keys.txt', 'legs.toml',
                        'Иванов.txt');
    assert.equal(play.status, 1, play.stdout + play.stderr);
    const report = kvtool(folder, 'report', 'legs.toml', 'Иванов.txt', '-o', 'r.html', '--web', WEB_DIR);
    assert.equal(report.status, 0, report.stdout + report.stderr);
  });
  after(async () => {
    await browser?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('a launch that missed replays up to just after its key, and «Сначала» replays the same', async () => {
    const shot = (name) => readFileSync(join(folder, name));
    // The screens differ, so that a replay that gave one key too few or went
    // on to the attempt's end cannot match.
    assert.notDeepEqual(shot('before.png'), shot('launch.png'));
    assert.notDeepEqual(shot('end.png'), shot('launch.png'));

    const context = await browser.newContext({ offline: true });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(join(folder, 'r.html')).href);
    const findings = await page.$$eval('ol.launches li', (all) => all.map((li) => ({
      findings: li.querySelector('.findings').dataset.findings,
      to: li.querySelector('button.replay-launch')?.dataset.to ?? null,
    })));
    assert.deepEqual(findings.map((f) => f.findings), ['exact', 'engines-swapped', 'exact']);
    assert.deepEqual(findings.map((f) => f.to !== null), [false, true, false], 'a button for the launch that missed');
    const attemptEnd = await page.$eval('button.replay', (b) => Number(b.dataset.to));
    // The swapped launch is the 10th key of the session, the attempt has more.
    assert.equal(Number(findings[1].to), 10);
    assert.ok(attemptEnd > 10);

    // The launches are folded away with the recording's summary: the teacher opens it.
    await page.click('details.recorded:has(button.replay-launch) > summary');
    await page.click('button.replay-launch');
    await page.selectOption('#replay-speed', '8');
    for (const round of ['the launch\'s button', '«Сначала»']) {
      await page.waitForFunction(() => window.kvertiReplay.done || window.kvertiReplay.ended ||
                                       window.kvertiReplay.problem !== null, null, { timeout: 120000 });
      const state = await page.evaluate(() => ({ ...window.kvertiReplay }));
      assert.equal(state.problem, null, round);
      assert.ok(state.done && state.launch, round);
      assert.equal(state.given, 10, round);
      assert.match(await page.textContent('#replay-status'), /Показано до этого запуска/, round);
      const compared = await compareCanvas(page, shot('launch.png'), 'replay-screen');
      assert.equal(compared.size, '640x480');
      assert.equal(compared.differing, 0, `${round}: first difference at ${JSON.stringify(compared.first)}`);
      if (round === 'the launch\'s button') {
        await page.click('#replay-again');
        await page.waitForFunction(() => !window.kvertiReplay.done, null, { timeout: 60000 });
      }
    }
    await page.click('#replay form button');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
