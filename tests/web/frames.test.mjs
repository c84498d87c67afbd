// The program's frames in the browser follow the display: during the
// opening's fades every picture goes into the canvas in the turn of an
// animation frame (before the browser draws that frame), and no two
// pictures share one, so none is lost. The page in headless Chromium; the
// tests are skipped with the reason where Chromium or the build is missing.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launch, missingTools, openPage, serve, untilKeyWait } from './harness.mjs';

const missing = missingTools();

// Installed before the page's scripts: each picture put into the canvas
// with the animation frame in whose turn it was put (null: outside one).
function watchPictures() {
  const seen = { pictures: [], turn: null };
  window.kvFrames = seen;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (this.canvas.id === 'screen') seen.pictures.push(seen.turn);
    return put.apply(this, args);
  };
  // A message posted in the turn arrives after the frame is drawn.
  const ended = new MessageChannel();
  ended.port1.onmessage = () => { seen.turn = null; };
  const frame = (moment) => {
    seen.turn = moment;
    ended.port2.postMessage(0);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

describe('the frames in the browser', { skip: missing !== null }, () => {
  let server;
  let browser;
  before(async () => {
    server = await serve();
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('the opening\'s pictures go into the canvas in animation frames, one a frame', async () => {
    const context = await browser.newContext();
    await context.addInitScript(watchPictures);
    const { page, errors } = await openPage(context, server.url);
    await page.click('#start');
    await untilKeyWait(page, 1);
    const { pictures } = await page.evaluate(() => window.kvFrames);
    // The pictures before the program's first wait for a frame come from
    // the start of the work; from then on each comes in a frame's turn.
    const first = pictures.findIndex((turn) => turn !== null);
    assert.ok(first >= 0 && first <= 3, `the first picture in a frame's turn is picture ${first}`);
    const inFrames = pictures.slice(first);
    assert.deepEqual(inFrames.filter((turn) => turn === null), [], 'pictures put outside a frame\'s turn');
    assert.equal(new Set(inFrames).size, inFrames.length, 'two pictures in one frame');
    // The four fades of the opening: a hundred steps and more.
    assert.ok(inFrames.length > 200, `${inFrames.length} pictures`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
