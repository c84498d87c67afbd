// The browser page's frames during the opening fades, in headless Chromium
// (Debian's, driven by playwright-core from tests/web/):
//
// - how evenly the canvas gets its pictures: every put of the program's
//   picture into the canvas (a wrapper of putImageData) is placed in the
//   display frame that shows it: the animation frame in whose turn it was
//   put, or else the next one. The gaps between those frames' moments
//   should be whole numbers (at least one) of display intervals, within
//   1 ms; two pictures in one frame (one never seen) make a gap of none.
//   The display interval is the median gap of an animation frame loop of
//   the bench. The gaps between the moments of the puts themselves
//   (performance.now()) are given too: they add the browser's delay in
//   running a frame's callbacks, which nobody sees.
// - how busy the page's main thread is meanwhile: a trace of the
//   renderer's main thread, the time of its top-level tasks between the
//   pictures of the fades (two pictures at most four display intervals
//   apart), over that time: the thread's own processor time in them, and
//   their length on the clock, which grows when other programs take the
//   processor from the browser.
//
// The opening runs from the start of the work to its first key wait: a
// fade-out from the standard colours, a fade-in of a line of text, a
// delay, a fade-out, the picture's load and its fade-in. Usage, after make
// web:
//   node bench/web_frames.mjs [runs]      (or: make bench-web)
// KV_WEB_DIR chooses another build of the page (tests/web/harness.mjs).
import { launch, missingTools, openPage, serve } from '../tests/web/harness.mjs';

const RUNS = Number(process.argv[2] || 3);
const TOLERANCE_MS = 1;
// Pictures further apart than this many display intervals are not steps of
// one fade.
const FADE_STEP_FRAMES = 4;

const missing = missingTools();
if (missing !== null) {
  console.error(`web_frames: ${missing}`);
  process.exit(2);
}

// Installed into the page before its scripts: the pictures put into the
// canvas and the display frames that show them.
function hooks() {
  const bench = { presents: [], frames: [], inFrame: null, unplaced: [] };
  window.kvBench = bench;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const result = put.apply(this, args);
    if (this.canvas.id === 'screen') {
      const picture = { at: performance.now(), frame: bench.inFrame };
      bench.presents.push(picture);
      if (picture.frame === null) bench.unplaced.push(picture);
    }
    return result;
  };
  // The frame's turn ends with its rendering; a message posted in it comes
  // after that.
  const turnEnded = new MessageChannel();
  turnEnded.port1.onmessage = () => { bench.inFrame = null; };
  const frame = (moment) => {
    bench.frames.push(moment);
    bench.inFrame = moment;
    for (const picture of bench.unplaced) picture.frame = moment;
    bench.unplaced = [];
    turnEnded.port2.postMessage(0);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
}

function wholeIntervals(gap, interval) {
  const whole = Math.max(1, Math.round(gap / interval));
  return Math.abs(gap - whole * interval) <= TOLERANCE_MS;
}

// The renderer main thread's top-level tasks from a Chromium trace, as
// [start, end] in ms on the page's clock (placed by the bench's mark).
function tasksOf(trace, markAt) {
  const events = JSON.parse(trace.toString()).traceEvents;
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const mark = events.find((e) => e.name === 'kv-bench-clock');
  if (!main || !mark) throw new Error('the trace lacks the renderer main thread or the bench\'s mark');
  const offset = markAt - mark.ts / 1000;
  return events
    .filter((e) => e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask' && e.pid === main.pid && e.tid === main.tid)
    .map((e) => [e.ts / 1000 + offset, (e.ts + e.dur) / 1000 + offset, e.dur > 0 ? (e.tdur ?? e.dur) / e.dur : 0]);
}

// The processor time and the clock time of the tasks between two moments.
function busyWithin(tasks, from, to) {
  let cpu = 0;
  let clock = 0;
  for (const [start, end, share] of tasks) {
    const overlap = Math.max(0, Math.min(end, to) - Math.max(start, from));
    cpu += share * overlap;
    clock += overlap;
  }
  return { cpu, clock };
}

async function run(browser, server) {
  const context = await browser.newContext();
  await context.addInitScript(hooks);
  const { page } = await openPage(context, server.url);
  await page.fill('#protocol-name', 'bench.txt');
  await browser.startTracing(page, { categories: ['toplevel', 'blink.user_timing'] });
  const markAt = await page.evaluate(() => performance.mark('kv-bench-clock').startTime);
  await page.click('#start');
  // Asked now and then, not in every animation frame as the tests do: the
  // asking is work on the main thread too.
  await page.waitForFunction(() => window.kverti.ended || (window.kverti.waiting && window.kverti.keyWaits >= 1), null,
                             { polling: 100, timeout: 60000 });
  // One more display frame places the last picture.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const trace = await browser.stopTracing();
  const { presents, frames } = await page.evaluate(() => window.kvBench);
  await context.close();

  const interval = median(frames.slice(1).map((t, i) => t - frames[i]));
  const tasks = tasksOf(trace, markAt);
  const r = { interval, pictures: presents.length, gaps: 0, even: 0, evenPuts: 0, cpu: 0, clock: 0, length: 0 };
  for (let i = 1; i < presents.length; ++i) {
    const gap = presents[i].frame - presents[i - 1].frame;
    if (gap > (FADE_STEP_FRAMES + 0.5) * interval) continue;
    ++r.gaps;
    if (wholeIntervals(gap, interval)) ++r.even;
    if (wholeIntervals(presents[i].at - presents[i - 1].at, interval)) ++r.evenPuts;
    const busy = busyWithin(tasks, presents[i - 1].at, presents[i].at);
    r.cpu += busy.cpu;
    r.clock += busy.clock;
    r.length += presents[i].at - presents[i - 1].at;
  }
  return r;
}

const percent = (part, whole) => `${(100 * part / whole).toFixed(1)} %`;

const server = await serve();
const browser = await launch();
try {
  for (let i = 1; i <= RUNS; ++i) {
    const r = await run(browser, server);
    console.log(`run ${i}: display interval ${r.interval.toFixed(2)} ms, ${r.pictures} pictures, ${r.gaps} gaps in ` +
                `the fades; within ${TOLERANCE_MS} ms of whole intervals: display frames ${r.even} ` +
                `(${percent(r.even, r.gaps)}), puts ${r.evenPuts} (${percent(r.evenPuts, r.gaps)}); main thread ` +
                `busy ${r.cpu.toFixed(0)} ms of ${r.length.toFixed(0)} ms (${percent(r.cpu, r.length)}; its tasks ` +
                `on the clock ${percent(r.clock, r.length)})`);
  }
} finally {
  await browser.close();
  await server.close();
}
