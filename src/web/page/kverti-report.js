// The replay of an attempt in the teacher's report (kvtool report puts this
// script, the program's WebAssembly and the recorded keys into the page, so
// that the page opens alone, offline).
//
// The program runs in the page as it ran for the pupil, on the lesson it was
// recorded with, and takes the pupil's keys one at each of its waits, as it
// took them: what it draws is what the pupil saw. It begins at the start of
// the session, so the keys before the attempt are given at once, on a clock
// that runs many times faster, with the picture hidden; from the attempt's
// first key on, each key comes after the pause the pupil made before it (a
// long pause shortened), on a clock that runs at the speed chosen, and the
// teacher can stop it, step from key to key, and start the attempt again.
//
// Every replay runs a new instance of the program: the runtime's script is
// evaluated afresh in a scope of its own with the module compiled once. The
// instance left behind gets no event, no frame and no timer any more, and
// goes with the garbage.
'use strict';

(function () {
  // The page's language: an English report carries the pages' English texts
  // and kvertiLanguage; a Russian one has neither.
  const t = window.kvertiLanguage ? window.kvertiLanguage.t
    : (text, ...values) => text.replace(/\{(\d)\}/g, (whole, k) => (Number(k) < values.length ? String(values[Number(k)]) : whole));
  const ROOT = '/kverti';
  // The clock's rate while the replay runs up to the attempt.
  const FAST_FORWARD = 50000;
  // A pupil's pause before a key longer than this (ms) is shortened to it.
  const LONGEST_PAUSE = 3000;

  const $ = (id) => document.getElementById(id);
  const data = JSON.parse($('kv-replays').textContent);
  const { codesOf, eventsOf } = window.kvertiKeys;
  const { fromBase64 } = window.kvertiBytes;
  const dialog = $('replay');
  const canvas = $('replay-screen');
  const context = canvas.getContext('2d', { alpha: false });

  // The bytes that the page holds in the element as base64.
  function bytesOf(id) { return fromBase64($(id).textContent); }

  // The program's runtime script and its compiled module, made once.
  let program = null;
  function loadProgram() {
    if (program === null) {
      program = WebAssembly.compile(bytesOf('kv-wasm')).then((module) => ({
        module,
        runtime: new Function('Module', new TextDecoder().decode(bytesOf('kv-program'))),
        lesson: bytesOf('kv-lesson'),
      }));
    }
    return program;
  }

  // A clock that the teacher can stop and run faster or slower; its
  // readings go on from where they stood.
  class Clock {
    constructor(rate) {
      this.rate = rate;
      this.paused = false;
      this.base = 0;
      this.since = performance.now();
      this.changed = null;
      this.resumed = null;
      this.newTurn();
    }
    now() { return this.paused ? this.base : this.base + (performance.now() - this.since) * this.rate; }
    // Whoever waits on the clock looks again when it changes.
    newTurn() {
      const previous = this.wake;
      this.changed = new Promise((resolve) => { this.wake = resolve; });
      if (previous) previous();
    }
    setRate(rate) {
      this.base = this.now();
      this.since = performance.now();
      this.rate = rate;
      this.newTurn();
    }
    pause() {
      if (this.paused) return;
      this.base = this.now();
      this.paused = true;
      this.resumed = new Promise((resolve) => { this.resume_ = resolve; });
      this.newTurn();
    }
    resume() {
      if (!this.paused) return;
      this.since = performance.now();
      this.paused = false;
      this.resume_();
      this.newTurn();
    }
    running() { return this.paused ? this.resumed : Promise.resolve(); }
  }

  // A promise that never settles, a new one each time: one kept for all
  // would keep every program that awaits it, and so every instance left
  // behind, alive.
  const never = () => new Promise(() => {});
  const timeout = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // The browser's turn, without the wait that timers get when they nest.
  const turns = new MessageChannel();
  const afterTurn = [];
  turns.port1.onmessage = () => afterTurn.shift()();
  const nextTurn = () => new Promise((resolve) => {
    afterTurn.push(resolve);
    turns.port2.postMessage(null);
  });

  // What the replay does, for the page and its tests.
  const state = {
    attempt: null,      // the attempt's id on the page
    running: false,     // a replay is open
    forwarding: false,  // it runs up to the attempt's start
    given: 0,           // keys given, from the session's start
    from: 0,
    to: 0,
    paused: false,
    done: false,        // the attempt's last key is given and the program waits again
    ended: false,       // the program ended
    problem: null,
    launch: false,      // it stops right after a launch, not at the attempt's end
  };
  window.kvertiReplay = state;

  let run = null;
  let started = null;  // the button of the replay shown, for "Сначала"

  function speed() { return Number($('replay-speed').value) || 1; }

  function setStatus(text) { $('replay-status').textContent = text; }

  function showState() {
    $('replay-play').textContent = state.paused || state.done ? t('Дальше') : t('Пауза');
    // Paused while it runs up to the attempt, the replay stops at the attempt's start.
    $('replay-play').disabled = state.done || state.ended || state.problem !== null;
    $('replay-step').disabled = $('replay-play').disabled || state.forwarding;
    $('replay-again').disabled = state.forwarding;
    canvas.style.visibility = state.forwarding ? 'hidden' : 'visible';
    $('replay-forward').hidden = !state.forwarding;
    if (state.problem !== null) {
      setStatus(state.problem);
    } else if (state.forwarding) {
      setStatus(t('Перемотка к началу попытки: клавиша {0} из {1}', state.given, state.from));
    } else {
      const keys = run ? run.keys : [];
      const shown = state.given - state.from;
      let text = t('Клавиша {0} из {1}', shown, state.to - state.from);
      if (shown > 0) text += ': ' + keys[state.given - 1][0];
      if (state.done) text += state.launch ? t('. Показано до этого запуска') : t('. Попытка показана до конца');
      else if (state.ended) text += t('. Программа закончила работу');
      else if (state.paused) text += t('. Пауза');
      setStatus(text + '.');
    }
  }

  // The next key to the program, now.
  function give(r) {
    const [word] = r.keys[state.given];
    const codes = codesOf(word);
    if (codes === null) {
      state.problem = t('Клавиша «{0}» записи не воспроизводится в браузере; повтор остановлен.', word);
      r.due = null;
      r.clock.pause();
      showState();
      return;
    }
    ++state.given;
    r.lastGiven = r.clock.now();
    r.due = null;
    for (const event of eventsOf(codes)) r.events.push(event);
    if (r.wake !== null) {
      const resume = r.wake;
      r.wake = null;
      resume();
    }
    if (!state.forwarding) showState();
  }

  // The program waits for a key.
  function atWait(r) {
    if (r !== run || state.problem !== null) return;
    if (state.given >= state.to) {
      state.done = true;
      r.clock.pause();
      showState();
      return;
    }
    if (state.given < state.from) {
      give(r);
      return;
    }
    if (state.forwarding) {
      // The attempt begins: its screen shows, the clock takes the chosen speed.
      state.forwarding = false;
      r.clock.setRate(speed());
      r.lastGiven = r.clock.now();
      if (state.paused) r.clock.pause();
      showState();
    }
    // After the pupil's pause before the key, the pupil's time, at most the longest.
    const pause = state.given === 0 ? 0 : r.keys[state.given][1] - r.keys[state.given - 1][1];
    r.due = r.lastGiven + Math.min(Math.max(pause, 0), LONGEST_PAUSE);
    if (r.stepping) {
      r.stepping = false;
      state.paused = true;
      r.clock.pause();
      showState();
      return;
    }
    if (!state.paused && r.clock.now() >= r.due) give(r);
  }

  function stop() {
    if (run === null) return;
    run.dead = true;
    clearInterval(run.ticker);
    run = null;
    state.running = false;
  }

  async function start(button) {
    stop();
    started = button;
    const session = data.sessions[Number(button.dataset.session)];
    const r = {
      dead: false,
      keys: session.keys,
      events: [],
      wake: null,
      clock: new Clock(FAST_FORWARD),
      lastGiven: 0,
      due: null,
      stepping: false,
      ticker: null,
    };
    run = r;
    Object.assign(state, {
      attempt: button.dataset.attempt, running: true, forwarding: true, given: 0, paused: false, done: false,
      ended: false, problem: null, from: Number(button.dataset.from), to: Number(button.dataset.to),
      launch: button.classList.contains('replay-launch'),
    });
    $('replay-title').textContent = button.dataset.title;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (!dialog.open) dialog.showModal();
    showState();

    let loaded;
    try {
      loaded = await loadProgram();
    } catch (error) {
      state.problem = t('Программа для повтора не загрузилась: {0}', error.message);
      showState();
      return;
    }
    if (r.dead) return;

    // A pause of the clock holds the program's sleeps and frames too.
    const sleep = async (ms) => {
      const deadline = r.clock.now() + ms;
      for (;;) {
        if (r.dead) return never();
        await r.clock.running();
        const left = deadline - r.clock.now();
        if (left <= 0) return undefined;
        const real = left / r.clock.rate;
        await Promise.race([real < 1 ? nextTurn() : timeout(real), r.clock.changed]);
      }
    };
    const nextFrame = () => new Promise((resolve) => {
      const frame = () => {
        if (r.dead) return;
        if (r.clock.paused) {
          r.clock.running().then(frame);
          return;
        }
        resolve(r.clock.now());
      };
      // Up to the attempt nothing is shown: a frame ends at the browser's
      // next turn, not at the display's.
      if (state.forwarding) nextTurn().then(frame);
      else if (document.hidden) setTimeout(frame, 1000 / 60);
      else requestAnimationFrame(frame);
    });
    const Module = {
      kvPage: {
        takeEvent: () => (r.dead ? undefined : r.events.shift()),
        nextEvent: () => {
          if (r.dead) return never();
          if (r.events.length > 0) return Promise.resolve();
          return new Promise((resolve) => { r.wake = resolve; });
        },
        present(pixels, width, height) {
          if (!r.dead) context.putImageData(new ImageData(pixels, width, height), 0, 0);
        },
        nextFrame: () => (r.dead ? never() : nextFrame()),
        keyWait: () => atWait(r),
        graphics() {},
        toggleFullScreen() {},
        // The replay shows the screen; the description and the sounds are the pupil's page's.
        describe() {},
        playSamples() {},
        ended() {
          if (r.dead) return;
          state.ended = true;
          clearInterval(r.ticker);
          showState();
        },
        now: () => r.clock.now(),
        sleep,
      },
      print() {},
      printErr() {},
      instantiateWasm(imports, success) {
        WebAssembly.instantiate(loaded.module, imports).then((instance) => success(instance, loaded.module));
        return {};
      },
      onRuntimeInitialized() {
        if (r.dead) return;
        Module.FS.chdir(ROOT);
        Module.FS.mkdir(ROOT + '/replay');
        Module.FS.writeFile(ROOT + '/replay/lesson.kve', loaded.lesson);
        // A key whose pause has passed, once the clock allows.
        r.ticker = setInterval(() => {
          if (r.due !== null && !state.paused && r.clock.now() >= r.due) give(r);
        }, 10);
        Module.callMain(['replay/lesson.kve', 'replay/protocol.txt']);
      },
    };
    loaded.runtime(Module);
  }

  $('replay-play').addEventListener('click', () => {
    if (run === null) return;
    state.paused = !state.paused;
    if (state.forwarding) {
      showState();
      return;
    }
    if (state.paused) {
      run.clock.pause();
    } else {
      run.clock.resume();
      if (run.due !== null && run.clock.now() >= run.due) give(run);
    }
    showState();
  });
  $('replay-step').addEventListener('click', () => {
    if (run === null || state.forwarding || state.done || state.ended) return;
    // The next key now, and a stop at the wait after it.
    if (!state.paused) {
      state.paused = true;
      run.clock.pause();
    }
    if (run.due === null) {
      run.stepping = true;  // the program is still busy: it stops at its next wait
      run.clock.resume();
      showState();
      return;
    }
    run.stepping = true;
    run.clock.resume();
    give(run);
  });
  $('replay-speed').addEventListener('change', () => {
    if (run !== null && !state.forwarding) run.clock.setRate(speed());
  });
  $('replay-again').addEventListener('click', () => {
    if (started !== null) start(started);
  });
  dialog.addEventListener('close', stop);
  // An attempt's replay, or one that stops right after a launch of it.
  for (const button of document.querySelectorAll('button.replay, button.replay-launch'))
    button.addEventListener('click', () => start(button));
})();
