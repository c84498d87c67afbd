// What the page knows of the program it runs: its state, shown to whoever
// drives the page from outside (the tests) as window.kverti; the program's
// clock; the key events that wait for the program; and its wait for a
// display frame.
'use strict';

(function () {
  // What the page knows of the program, for the page itself and its tests.
  const state = {
    ready: false,      // the program is loaded and can be started
    running: false,    // it runs a lesson
    ended: false,
    exitCode: null,
    keyWaits: 0,       // how many times it has waited for a key
    waiting: false,    // it sleeps for want of an event, with none left to take
    presented: 0,      // pictures put into the canvas
    eventsTaken: 0,    // calls for the next event: every wake-up of a wait makes one
    protocolPath: null,
    protocolName: null,
    protocolWritten: false,  // the program wrote to the protocol in this page
    recordingPath: null,     // the recording beside the protocol, or null
    recordingName: null,
    recordingWritten: false,
    storageBehind: false,    // the storage lacks lines that the program wrote
  };
  window.kverti = state;

  // The program's clock: the browser's own, unless the watch view runs it
  // many times faster to catch up with the pupil's screen, the picture not
  // drawn meanwhile. Its readings go on from where they stood when its
  // rate changes; at the rate of 1 from the start, they are the browser's.
  const clock = { rate: 1, base: 0, since: 0 };
  const clockAt = (moment) => clock.base + (moment - clock.since) * clock.rate;
  const forwarding = () => clock.rate !== 1;
  // The browser's next turn, without the wait that nested timers get.
  const turns = new MessageChannel();
  const afterTurn = [];
  turns.port1.onmessage = () => afterTurn.shift()();
  const nextTurn = () => new Promise((resolve) => {
    afterTurn.push(resolve);
    turns.port2.postMessage(null);
  });
  function setClockRate(rate) {
    const now = performance.now();
    clock.base = clockAt(now);
    clock.since = now;
    clock.rate = rate;
  }

  // The program's clock is the browser's; its sleeps are the browser's
  // timers, shortened by the clock's rate while it runs fast.
  function now() { return clockAt(performance.now()); }
  function sleep(milliseconds) {
    if (!forwarding()) return new Promise((resolve) => setTimeout(resolve, milliseconds));
    const deadline = clockAt(performance.now()) + milliseconds;
    return (async () => {
      for (;;) {
        const left = deadline - clockAt(performance.now());
        if (left <= 0) return;
        const real = left / clock.rate;
        await (real < 1 ? nextTurn() : new Promise((resolve) => setTimeout(resolve, real)));
      }
    })();
  }

  // Key events wait here until the program takes them; `wake` resumes a
  // program that sleeps for want of one.
  const events = [];
  let wake = null;
  function push(event) {
    events.push(event);
    state.waiting = false;
    if (wake !== null) {
      const resume = wake;
      wake = null;
      resume();
    }
  }
  function takeEvent() {
    ++state.eventsTaken;
    return events.shift();
  }
  function nextEvent() {
    if (events.length > 0) return Promise.resolve();
    state.waiting = true;
    return new Promise((resolve) => { wake = resolve; });
  }

  // The program's wait for a display frame, while it waits for one.
  let frameWait = null;
  // A page hidden meanwhile gets no display frame: the wait ends now.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && frameWait !== null) {
      const resume = frameWait;
      frameWait = null;
      resume(performance.now());
    }
  });

  // The moment of the next display frame. A hidden page gets no display
  // frames: its program's frames then come from the timer, at the pace
  // the browser allows a hidden page. While the clock runs fast nothing
  // is shown: a frame ends at the browser's next turn.
  function nextFrame() {
    return new Promise((resolve) => {
      if (forwarding()) {
        nextTurn().then(() => resolve(clockAt(performance.now())));
        return;
      }
      if (document.hidden) {
        setTimeout(() => resolve(clockAt(performance.now())), 1000 / 60);
        return;
      }
      frameWait = (moment) => resolve(clockAt(moment));
      const waiting = frameWait;
      requestAnimationFrame((moment) => {
        if (frameWait !== waiting) return;
        frameWait = null;
        waiting(moment);
      });
    });
  }

  window.kvertiPageModel = {
    state, setClockRate, forwarding, now, sleep, push, takeEvent, nextEvent, nextFrame,
  };
})();
