// The lesson editor (editor.html) in headless Chromium, against kvtool: a
// lesson built by clicks and typing compiles to the bytes kvtool makes of
// its text, opened lessons save back as kvtool writes them, the picture is
// kvtool preview's, and the check's warnings stand on the chart.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { KVTOOL, launch, missingTools, serve, SOURCE_DIR } from './harness.mjs';

const missing = missingTools();
if (missing !== null) console.log(`# editor tests skipped: ${missing}`);

const BIN = join(SOURCE_DIR, 'build/bin');
// Where the editor's screenshots go to be looked at, when it is set.
const SHOTS = process.env.KV_EDITOR_SHOTS || null;
async function shot(page, name) {
  if (SHOTS !== null) await page.screenshot({ path: join(SHOTS, name), fullPage: true });
}

function kvtool(args, cwd) {
  const run = spawnSync(KVTOOL, args, { cwd, encoding: 'utf8' });
  if (run.error) throw run.error;
  assert.equal(run.status, 0, run.stdout + run.stderr);
  return run.stdout;
}

// The editor on an empty browser storage, once the program is loaded.
async function openEditor(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url + 'editor.html');
  await page.waitForFunction(() => window.kvEditor && window.kvEditor.ready, null, { timeout: 60000 });
  return { context, page, errors };
}

// Clicks the chart at a screen pixel of the program's picture.
async function clickScreen(page, point) {
  const box = await page.locator('#overlay').boundingBox();
  await page.mouse.click(box.x + point.x + 0.5, box.y + point.y + 0.5);
}
async function clickWorld(page, x, y) {
  await clickScreen(page, await page.evaluate(([a, b]) => window.kvEditor.worldToScreen(a, b), [x, y]));
}
async function drag(page, from, to) {
  const box = await page.locator('#overlay').boundingBox();
  await page.mouse.move(box.x + from.x + 0.5, box.y + from.y + 0.5);
  await page.mouse.down();
  await page.mouse.move(box.x + (from.x + to.x) / 2 + 0.5, box.y + (from.y + to.y) / 2 + 0.5);
  await page.mouse.move(box.x + to.x + 0.5, box.y + to.y + 0.5);
  await page.mouse.up();
}
const toScreen = (page, kind, x, y) =>
  page.evaluate(([k, a, b]) => (k === 'chart' ? window.kvEditor.chartToScreen(a, b) : window.kvEditor.worldToScreen(a, b)),
                [kind, x, y]);

async function typeInto(page, selector, text) {
  await page.locator(selector).fill('');
  await page.locator(selector).pressSequentially(text);
}

// What a button saves, as bytes.
async function saved(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

async function openFile(page, name, bytes) {
  await page.locator('#open').setInputFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
}

// The canvas's pixels against a PNG's: how many differ.
async function differingPixels(page, pngBytes) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height);
    scratch.getContext('2d').drawImage(bitmap, 0, 0);
    const expected = scratch.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height).data;
    const canvas = document.getElementById('preview');
    const actual = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    if (expected.length !== actual.length) return -1;
    let differing = 0;
    for (let i = 0; i < actual.length; i += 4) {
      if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) ++differing;
    }
    return differing;
  }, Buffer.from(pngBytes).toString('base64'));
}

// kvtool preview of the editor's lesson as it stands.
function previewOf(folder, bytes, task, conditions) {
  writeFileSync(join(folder, 'edited.kve'), bytes);
  const args = ['preview', 'edited.kve', '--task', String(task), 'shot.png', '--pcd', BIN];
  if (conditions) args.push('--conditions');
  kvtool(args, folder);
  return readFileSync(join(folder, 'shot.png'));
}

// Once the check that a change started has answered.
const checked = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

const lessonBytes = (page) => page.evaluate(() => Array.from(window.kvEditor.lessonBytes()));

describe('the lesson editor', { skip: missing !== null, concurrency: true }, () => {
  let server;
  let browser;
  let folder;
  before(async () => {
    server = await serve();
    browser = await launch();
    folder = mkdtempSync(join(tmpdir(), 'kv-editor-'));
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('the demo lesson built by clicks and typing saves as the bytes kvtool compiles of its text', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    const text = readFileSync(join(SOURCE_DIR, 'lessons/demo.toml'), 'utf8');
    const conditions = [...text.matchAll(/conditions = """\n([^]*?)\n"""/g)].map((m) => m[1]);
    assert.equal(conditions.length, 3);

    await typeInto(page, '#title', 'Демонстрационный урок');
    // Task 1: a route on the default chart, with instruments and fuel.
    await typeInto(page, '#conditions', conditions[0]);
    await page.check('#instruments');
    await page.check('#fuel-on');
    await typeInto(page, '[data-field="fuelAmount"]', '10');
    await page.check('input[name="tool"][value="route"]');
    for (const [x, y] of [[3, 1], [2, 3], [0, 0]]) await clickWorld(page, x, y);

    // Task 2: floating bases on an oblique chart, its y step dragged there.
    await page.click('#task-add');
    await typeInto(page, '#conditions', conditions[1]);
    await page.check('input[name="tool"][value="chart"]');
    await drag(page, await toScreen(page, 'chart', 0, -20), await toScreen(page, 'chart', 10, -17));
    await typeInto(page, '[data-field="thrustRange"]', '4');
    await page.check('#instruments');
    await page.check('#fuel-on');
    await typeInto(page, '[data-field="fuelAmount"]', '8');
    await page.check('input[name="tool"][value="base"]');
    for (const [x, y] of [[3, 2], [-2, 4], [4, -3]]) await clickWorld(page, x, y);

    // Task 3: two pupils on paper, the engines' steps dragged by their tips.
    await page.click('#task-add');
    await typeInto(page, '#conditions', conditions[2]);
    await page.selectOption('#background', 'paper');
    await page.selectOption('#mode', 'pupils');
    await page.check('input[name="tool"][value="engines"]');
    await drag(page, await toScreen(page, 'world', 1, 0), await toScreen(page, 'world', 2, 1));
    await drag(page, await toScreen(page, 'world', 0, 1), await toScreen(page, 'world', 1, 2));
    await typeInto(page, '[data-field="thrustRange"]', '1');
    await page.check('[data-flag="instrumentFlags:grid"]');
    await page.check('[data-flag="trackFlags:rightPupilColour"]');
    await page.check('input[name="tool"][value="base"]');
    for (const [x, y] of [[3, 3], [1, -1], [4, 5]]) await clickWorld(page, x, y);
    await shot(page, 'demo-task3.png');

    kvtool(['lesson', 'compile', join(SOURCE_DIR, 'lessons/demo.toml'), join(folder, 'demo.kve')], folder);
    const expected = readFileSync(join(folder, 'demo.kve'));
    const kve = await saved(page, '#save-kve');
    assert.deepEqual(kve.bytes, expected);
    const toml = await saved(page, '#save-toml');
    assert.equal(toml.name.endsWith('.toml'), true);
    assert.equal(toml.bytes.toString('utf8'), kvtool(['lesson', 'decompile', join(folder, 'demo.kve')], folder));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('each sample lesson text opens and saves back as kvtool writes it, and again unchanged', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    const samples = readdirSync(join(SOURCE_DIR, 'lessons')).filter((n) => n.endsWith('.toml'));
    assert.ok(samples.length >= 3);
    for (const name of samples) {
      const out = join(folder, name.replace('.toml', '.kve'));
      kvtool(['lesson', 'compile', join(SOURCE_DIR, 'lessons', name), out], folder);
      const decompiled = kvtool(['lesson', 'decompile', out], folder);
      await openFile(page, name, readFileSync(join(SOURCE_DIR, 'lessons', name)));
      await page.waitForFunction((n) => document.getElementById('status').textContent.includes(n), name);
      const text = (await saved(page, '#save-toml')).bytes;
      assert.equal(text.toString('utf8'), decompiled, name);
      assert.deepEqual((await saved(page, '#save-kve')).bytes, readFileSync(out), name);
      // The saved text opened again saves byte for byte as it is.
      await openFile(page, 'again-' + name, text);
      await page.waitForFunction((n) => document.getElementById('status').textContent.includes(n), 'again-' + name);
      assert.deepEqual((await saved(page, '#save-toml')).bytes, text, name);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a change shows in the picture at the next frame, and the picture is kvtool preview\'s', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    await openFile(page, 'aids.toml', readFileSync(join(SOURCE_DIR, 'lessons/aids.toml')));
    await page.click('#task-2');
    assert.equal(await differingPixels(page, previewOf(folder, Buffer.from(await lessonBytes(page)), 2, false)), 0);
    // The first animation frame after the keystroke's input event finds the
    // new picture in the canvas already.
    await page.locator('[data-field="thrustRange"]').fill('');
    await page.evaluate(() => {
      window.frameAfterInput = new Promise((resolve) => {
        window.addEventListener('input', () => {
          const before = window.kvEditor.renders;
          requestAnimationFrame(() => {
            const canvas = document.getElementById('preview');
            resolve({ renders: window.kvEditor.renders - before, url: canvas.toDataURL() });
          });
        }, { once: true });
      });
    });
    const drawn = await page.evaluate(() => document.getElementById('preview').toDataURL());
    await page.locator('[data-field="thrustRange"]').pressSequentially('5');
    const frame = await page.evaluate(() => window.frameAfterInput);
    assert.equal(frame.renders, 0, 'drawn in the input handler itself, before the frame');
    assert.notEqual(frame.url, drawn);
    const bytes = Buffer.from(await lessonBytes(page));
    assert.equal(bytes[34 + 61 + bytes.readUInt16LE(34 + 57) + 3 * bytes[34 + 59] + 2 * bytes[34 + 60] + 50], 5);
    assert.equal(await differingPixels(page, previewOf(folder, bytes, 2, false)), 0);
    // While the conditions are edited, the program's box shows them.
    await page.locator('#conditions').focus();
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    assert.equal(await differingPixels(page, previewOf(folder, Buffer.from(await lessonBytes(page)), 2, true)), 0);
    await shot(page, 'conditions.png');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a base that no move reaches is marked on the chart where it stands', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    // Steps of two units: only even points are reached.
    await typeInto(page, '[data-field="leftStepX"]', '2');
    await typeInto(page, '[data-field="rightStepY"]', '2');
    await page.check('input[name="tool"][value="base"]');
    await clickWorld(page, 2, 2);
    await clickWorld(page, 1, 3);
    await checked(page);
    const mark = page.locator('#overlay .warning[data-warning="base-2"]');
    assert.equal(await page.locator('#overlay .warning').count(), 1);
    const at = await toScreen(page, 'world', 1, 3);
    assert.deepEqual([Number(await mark.getAttribute('data-x')), Number(await mark.getAttribute('data-y'))], [at.x, at.y]);
    // The warning in the page's language, word for word as kvtool lesson check gives it.
    writeFileSync(join(folder, 'unreachable.kve'), Buffer.from(await lessonBytes(page)));
    const run = spawnSync(KVTOOL, ['lesson', 'check', 'unreachable.kve'], { cwd: folder, encoding: 'utf8',
                                                                          env: { ...process.env, LANG: 'ru_RU.UTF-8' } });
    const told = run.stdout.split('\n').filter((l) => l.startsWith('unreachable.kve: ')).map((l) => l.slice(17));
    assert.equal(told.length, 1, run.stdout + run.stderr);
    assert.match(told[0], /^задача 1, база 2 \(1, 3\)/);
    assert.deepEqual(await page.locator('#warnings li').allTextContents(), told);
    assert.equal(await mark.locator('title').textContent(), told[0]);
    await shot(page, 'unreachable.png');
    // Moved by the keyboard, it is still out of reach.
    await page.locator('#overlay [data-id="base-1"]').focus();
    await page.keyboard.press('ArrowRight');
    await checked(page);
    assert.equal(await page.locator('#overlay .warning').count(), 1);
    // Dragged onto an even point, it is reachable: the check comes when the drag ends.
    await drag(page, await toScreen(page, 'world', 2, 3), await toScreen(page, 'world', 2, 4));
    await checked(page);
    assert.equal(await page.locator('#overlay .warning').count(), 0);
    assert.match(await page.locator('#warnings').textContent(), /Замечаний нет/);
    // Deleted from its list by the keyboard, the base leaves the chart too.
    await page.locator('#base-list button').nth(1).focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#base-list li').count(), 1);
    assert.equal(await page.locator('#overlay .handle.base').count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'base-add');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('what the editor does not show is saved back as it was', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    const text = [
      'reserved = [65, 0, 66]', '', '[[task]]', 'conditions_bytes = [65, 10, 66, 0]', 'background = 5',
      'aid = "pencil"', 'thrust_range = 2', 'fuel = 3', 'unchecked_fuel_out_task = 7',
      'bases = [{ at = [2, 1], unused_bits = 6 }]', 'reserved = [1, 2, 3]', 'reserved_byte = 7',
      'unused_track_bits = 1', 'unused_mode_bits = 64', 'unused_instrument_bits = 4', 'unused_fuel_bits = 2', '',
    ].join('\n');
    await openFile(page, 'extra.toml', Buffer.from(text));
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('extra.toml'));
    assert.equal(await page.locator('#title').isDisabled(), true);
    assert.equal(await page.locator('#conditions').getAttribute('readonly'), '');
    // Three edits: the thrust range typed, the aid chosen, the base moved.
    await typeInto(page, '[data-field="thrustRange"]', '5');
    await page.selectOption('#aid', 'axes');
    await page.locator('#overlay [data-id="base-0"]').focus();
    await page.keyboard.press('ArrowRight');
    const edited = text.replace('thrust_range = 2', 'thrust_range = 5').replace('"pencil"', '"axes"')
      .replace('at = [2, 1]', 'at = [3, 1]');
    writeFileSync(join(folder, 'edited.toml'), edited);
    kvtool(['lesson', 'compile', 'edited.toml', 'edited-expected.kve'], folder);
    assert.deepEqual((await saved(page, '#save-kve')).bytes, readFileSync(join(folder, 'edited-expected.kve')));
    assert.equal((await saved(page, '#save-toml')).bytes.toString('utf8'),
                 kvtool(['lesson', 'decompile', 'edited-expected.kve'], folder));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a lesson holds 99 tasks and a task 32 route points or bases', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    const points = Array.from({ length: 32 }, (_, i) => `[${i % 4}, ${Math.floor(i / 4)}]`).join(', ');
    const bases = Array.from({ length: 32 }, (_, i) => `{ at = [${i % 8}, ${-Math.floor(i / 8)}] }`).join(', ');
    const text = `[[task]]\nconditions = ""\nroute = [${points}]\n` +
      `[[task]]\nconditions = ""\nbases = [${bases}]\n` + '[[task]]\nconditions = ""\n'.repeat(97);
    await openFile(page, 'full.toml', Buffer.from(text));
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('full.toml'));
    assert.equal(await page.locator('#task-list li').count(), 99);
    for (const id of ['#task-add', '#task-copy', '#route-add']) assert.equal(await page.locator(id).isDisabled(), true, id);
    const work = await lessonBytes(page);
    await page.check('input[name="tool"][value="route"]');
    await clickWorld(page, -3, -3);
    assert.match(await page.locator('#field-message').textContent(), /не больше 32 точек/);
    await page.click('#task-2');
    assert.equal(await page.locator('#base-add').isDisabled(), true);
    await page.check('input[name="tool"][value="hidden"]');
    await clickWorld(page, -3, -3);
    assert.match(await page.locator('#field-message').textContent(), /Баз не больше 32/);
    assert.deepEqual(await lessonBytes(page), work);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('limits are kept as the teacher types, and a bad file leaves the work as it was', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    await clickWorld(page, 2, 1);
    const work = await lessonBytes(page);
    const refused = [
      ['[data-field="leftStepX"]', '128', /от -128 до 127/],
      ['[data-field="fuelAmount"]', '256', /от 0 до 255/],
      ['#title', 'Б'.repeat(33), /не больше 32/],
      ['#conditions', 'Ж'.repeat(40), /длиннее 39/],
      ['#conditions', 'строка\n'.repeat(28), /не больше 28 строк/],
      ['#conditions', 'знак ☺', /нет в кодовой странице/],
    ];
    await page.check('#fuel-on');
    const withFuel = await lessonBytes(page);
    for (const [selector, text, message] of refused) {
      await typeInto(page, selector, text);
      assert.match(await page.locator('#field-message').textContent(), message, selector + ' ' + text);
      if (selector !== '#conditions' && selector !== '#title') await page.locator(selector).blur();
      await page.locator(selector).fill('');
    }
    // What was typed within the limits stands; the rest was refused.
    assert.equal((await page.locator('#conditions').inputValue()).split('\n').length <= 28, true);
    await page.locator('#conditions').fill('');
    await page.locator('#title').fill('');
    await page.locator('[data-field="leftStepX"]').fill('1');
    await page.locator('[data-field="fuelAmount"]').fill('0');
    assert.deepEqual(await lessonBytes(page), withFuel);
    await page.uncheck('#fuel-on');
    assert.deepEqual(await lessonBytes(page), work);

    const bad = [
      // The compiler's faults in the page's language, as kvtool gives them.
      ['broken.toml', '[[task]]\nconditions = ""\nfuel = 300\n', /broken\.toml:3: задача 1, ключ 'fuel': 300 вне пределов 0\.\.255/],
      ['unknown.toml', '[[task]]\nconditions = ""\nspeed = 1\n', /unknown\.toml:3: задача 1, ключ 'speed': неизвестный ключ/],
      ['empty.KVE', '', /empty\.KVE: /],
      ['picture.KVE', '\x89PNG\r\n\x1a\n', /picture\.KVE: /],
      ['empty.toml', '', /empty\.toml: ключ 'task'/],
      ['header.KVE', 'KV' + '\0'.repeat(32), /header\.KVE: в уроке нет ни одной задачи/],
      // Bytes that are no UTF-8, in a comment and in a text, as kvtool lesson compile refuses them.
      ['comment.toml', Buffer.concat([Buffer.from('# '), Buffer.from([0xff, 0xfe]), Buffer.from('\n[[task]]\nconditions = ""\n')]),
       /comment\.toml:1: .*UTF-8/],
      ['text.toml', Buffer.concat([Buffer.from('[[task]]\nconditions = "'), Buffer.from([0xd0]), Buffer.from('"\n')]),
       /text\.toml:2: .*UTF-8/],
    ];
    for (const [name, content, message] of bad) {
      await openFile(page, name, Buffer.isBuffer(content) ? content : Buffer.from(content, 'utf8'));
      await page.waitForFunction((n) => document.getElementById('status').textContent.includes(n), name);
      assert.match(await page.locator('#status').textContent(), message);
      assert.match(await page.locator('#status').textContent(), /Урок не открыт, работа осталась как была/);
      assert.deepEqual(await lessonBytes(page), work, name);
    }
    // Conditions from a file that go beyond the box may be shortened, not lengthened.
    await openFile(page, 'long.toml', Buffer.from(`[[task]]\nconditions = "${'Ж'.repeat(45)}"\n`));
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('long.toml'));
    await page.locator('#conditions').focus();
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    assert.equal(await page.locator('#conditions').inputValue(), 'Ж'.repeat(44));
    await page.keyboard.type('Ж');
    assert.equal(await page.locator('#conditions').inputValue(), 'Ж'.repeat(44));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('tasks are added, copied, moved and deleted from the keyboard, the fuel-out task following its task', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    // Task 1 goes on with itself when the fuel runs out.
    await page.check('#fuel-on');
    await typeInto(page, '#conditions', 'первая');
    await page.locator('#task-copy').focus();
    await page.keyboard.press('Enter');          // task 2: a copy, going on with itself
    await page.locator('#task-add').focus();
    await page.keyboard.press('Enter');          // task 3: a new one
    await typeInto(page, '#conditions', 'третья');
    await page.locator('#task-up').focus();
    await page.keyboard.press('Enter');          // task 3 becomes task 2
    const labels = async () => (await page.locator('#task-list li').allTextContents()).map((t) => t.split(' —')[0]);
    assert.deepEqual(await labels(), ['1. первая', '2. третья', '3. первая']);
    const fuelOut = async () => {
      const b = await lessonBytes(page);
      const out = [];
      for (let at = 34; at < b.length;) {
        out.push(b[at + 49]);
        at += 61 + (b[at + 57] | (b[at + 58] << 8)) + 3 * b[at + 59] + 2 * b[at + 60];
      }
      return out;
    };
    assert.deepEqual(await fuelOut(), [1, 0, 3]);
    await page.locator('#task-list').focus();
    await page.keyboard.press('Home');
    await page.locator('#task-delete').focus();
    await page.keyboard.press('Enter');          // the first goes
    assert.deepEqual(await labels(), ['1. третья', '2. первая']);
    assert.deepEqual(await fuelOut(), [0, 2]);
    // The work survives a closed tab.
    const work = await lessonBytes(page);
    await page.reload();
    await page.waitForFunction(() => window.kvEditor && window.kvEditor.ready);
    assert.deepEqual(await lessonBytes(page), work);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('"Попробовать" plays the task in the program\'s page, which leads back to the editor', async () => {
    const { context, page, errors } = await openEditor(browser, server.url);
    await page.click('#task-add');
    await typeInto(page, '#conditions', 'Проба второй задачи');
    await clickWorld(page, 1, 1);
    const work = await lessonBytes(page);
    await page.click('#try');
    await page.waitForURL(/index\.html\?editor=try/);
    await page.waitForFunction(() => window.kverti && window.kverti.running && window.kverti.keyWaits >= 1,
                               null, { timeout: 60000 });
    assert.match(await page.locator('#lesson option:checked').textContent(), /Задача из редактора/);
    // The lesson played is the second task alone.
    const first = 61 + (work[34 + 57] | (work[34 + 58] << 8)) + 3 * work[34 + 59] + 2 * work[34 + 60];
    const played = await page.evaluate(() => Array.from(window.Module.FS.readFile('/kverti/own/Задача из редактора.kve')));
    assert.deepEqual(played, [...work.slice(0, 34), ...work.slice(34 + first)]);
    await page.click('#end-work');
    await page.waitForFunction(() => window.kverti.ended, null, { timeout: 60000 });
    await page.click('#back-to-editor');
    await page.waitForFunction(() => window.kvEditor && window.kvEditor.ready, null, { timeout: 60000 });
    assert.deepEqual(await lessonBytes(page), work);
    assert.equal(await page.evaluate(() => window.kvEditor.currentTask()), 2);

    // Tried again: the recording and the protocol go on from the first
    // session, which each holds once.
    const kept = () => page.evaluate(() => ({ keys: localStorage.getItem('kverti.recording:проба.keys'),
                                               protocol: localStorage.getItem('kverti.protocol:проба.txt') }));
    const once = await kept();
    assert.equal(once.keys.split('\n').filter((l) => l.startsWith('session:')).length, 1);
    await page.click('#try');
    await page.waitForURL(/index\.html\?editor=try/);
    await page.waitForFunction(() => window.kverti && window.kverti.running && window.kverti.keyWaits >= 1,
                               null, { timeout: 60000 });
    await page.keyboard.press('Space');
    await page.click('#back-to-editor');
    await page.waitForFunction(() => window.kvEditor && window.kvEditor.ready, null, { timeout: 60000 });
    const both = await kept();
    assert.ok(both.keys.startsWith(once.keys), both.keys);
    assert.deepEqual(both.keys.split('\n').filter((l) => l.startsWith('session:')).length, 2, both.keys);
    assert.ok(both.protocol.startsWith(once.protocol), both.protocol);
    assert.ok(!both.protocol.slice(once.protocol.length).includes(once.protocol), both.protocol);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
