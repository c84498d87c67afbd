// The page around the program: it chooses the lesson and the protocol (what
// the command line does on the desktop), starts the program and answers its
// calls. Its parts: the view (kverti-page-view.js), what it knows of the
// program with its clock and its key events (kverti-page-model.js), the
// protocol and the recording it keeps and offers for download
// (kverti-page-files.js), the lessons it offers (kverti-page-lessons.js) and
// the page's keys and buttons (kverti-page-input.js).
//
// The program (kverti.js, built by emscripten) calls the page through
// Module.kvPage; window.kverti shows the page's state to whoever drives it
// from outside (the tests).
'use strict';

(function () {
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  const ROOT = '/kverti';           // the program's folder: KVERTI.PCD and lessons/ are packed in there
  const storage = window.kvertiStorage;  // kverti-storage.js
  const view = window.kvertiPageView;
  const model = window.kvertiPageModel;
  const files = window.kvertiPageFiles;
  const lessons = window.kvertiPageLessons;
  const { $, canvas, watching, setStatus, showNotice, hideNotice } = view;
  const { state } = model;
  // The clock's rate while the watch view catches up with a pupil's screen.
  const FAST_FORWARD = 50000;

  // The last picture the program handed over: where it stands on the
  // program's memory, to be drawn when the catching up ends.
  let lastPicture = null;
  function setClockRate(rate) {
    model.setClockRate(rate);
    if (rate === 1 && lastPicture !== null) {
      const { offset, width, height } = lastPicture;
      view.showPicture(new Uint8ClampedArray(Module.HEAPU8.buffer, offset, width * height * 4), width, height);
      ++state.presented;
    }
  }

  function makeFolder(path) {
    try { Module.FS.mkdir(path); } catch (error) { /* it is there already */ }
  }

  // The pupil's access options, kept in the browser and handed to the
  // program before the lesson's name, as on the desktop's command line.
  const accessBoxes = [...document.querySelectorAll('#access input[data-option]')];
  const keptAccess = storage.getJson(storage.keys.access) || {};
  for (const box of accessBoxes) {
    box.checked = keptAccess[box.dataset.option] === true;
    box.addEventListener('change', () => {
      const options = {};
      for (const b of accessBoxes) options[b.dataset.option] = b.checked;
      storage.set(storage.keys.access, JSON.stringify(options));
    });
  }
  function accessOptions() {
    return accessBoxes.filter((box) => box.checked).map((box) => '--' + box.dataset.option);
  }

  function lockChoices(locked) {
    for (const id of ['lesson', 'own-lesson', 'protocol-name', 'start', 'access']) $(id).disabled = locked;
  }

  let starting = false;
  async function start(event) {
    event.preventDefault();
    if (state.ended) {
      window.location.reload();
      return;
    }
    if (!state.ready || state.running || starting) return;
    const name = files.protocolName();
    if (!files.validName(name)) {
      setStatus(t('Имя протокола: одно имя файла, без папок'));
      return;
    }
    starting = true;
    lockChoices(true);
    try {
      const lesson = await lessons.chosenLesson();
      if (lesson === null) return;
      const release = await files.holdName(name);
      if (release === null) {
        const other = await files.freeName(name);
        $('protocol-name').value = other;
        const text = t('Протокол «{0}» уже пишется в другой вкладке. ' +
          'Возьмите другое имя, например «{1}», и нажмите «Начать».', name, other);
        showNotice(text, false);
        setStatus(text);
        return;
      }
      files.heldName(release);
      hideNotice();
      run(lesson, name);
    } finally {
      starting = false;
      if (!state.running && !state.ended) lockChoices(false);
    }
  }

  function run(lesson, name) {
    makeFolder(ROOT + '/protocols');
    files.prepare(name);
    if (!watching) storage.set(storage.keys.lastProtocol, name);

    state.running = true;
    $('end-work').disabled = false;
    setStatus(t('Урок {0}, протокол {1}', lesson, name));
    $('console').textContent = '';
    window.kvertiPageNarration.clear();
    // The program's screens speak the page's language.
    const language = window.kvertiLanguage.language === 'en' ? ['--language', 'en'] : [];
    Module.callMain([...language, ...accessOptions(), lesson, 'protocols/' + name]);
  }

  const kvPage = {
    takeEvent: model.takeEvent,
    nextEvent: model.nextEvent,
    // The program's picture, bytes R, G, B, A on its memory: the canvas
    // copies it as it stands. The program hands it over only when it
    // changed, and in its frames just after the display frame began.
    present(pixels, width, height) {
      lastPicture = { offset: pixels.byteOffset, width, height };
      if (model.forwarding()) return;
      view.showPicture(pixels, width, height);
      ++state.presented;
    },
    nextFrame: model.nextFrame,
    keyWait(count) {
      state.keyWaits = count;
      for (const hook of [window.kvertiWatch, window.kvertiScorm, window.kvertiClass]) if (hook) hook.keyWait(count);
    },
    // The clock a class page gives while it plays an open session again
    // (kverti-class.js): milliseconds of the wall-clock time read as UTC, or
    // -1 for the system's clock.
    scriptedClock(reading) { return window.kvertiClass ? window.kvertiClass.clock(reading) : -1; },
    now: model.now,
    sleep: model.sleep,
    graphics: view.graphics,
    // The chart's description (kverti-page-narration.js).
    describe(kind, text, where, spoken, spokenWhere) {
      window.kvertiPageNarration.describe(kind, text, where, spoken, spokenWhere);
    },
    playSamples(samples) { window.kvertiPageNarration.playSamples(samples); },
    toggleFullScreen: view.toggleFullScreen,
    ended(code) {
      state.running = false;
      state.ended = true;
      state.exitCode = code;
      files.releaseHeldName();
      canvas.hidden = true;
      $('console').hidden = false;
      $('end-work').disabled = true;
      $('start').textContent = t('Начать заново');
      $('start').disabled = false;
      if (!state.protocolWritten) {
        setStatus(t('Работа не начиналась, протокол «{0}» не записан.', state.protocolName));
      } else if (state.storageBehind) {
        setStatus(t('Работа закончена.') + ' ' + files.STORAGE_FAILED);
      } else {
        setStatus(t('Работа закончена. Протокол «{0}» можно скачать.', state.protocolName));
      }
    },
  };

  // The tab closed or reloaded in the middle of the work: the program ends
  // where it stands and writes the protocol's closing lines, as closing the
  // window does on the desktop. Its end leaves through the runtime's exit.
  // (Before the class module's own: the lines it sends include these.)
  // In a class the work stays open instead: the page opened again carries it on.
  window.addEventListener('pagehide', () => {
    if (!state.running || (window.kvertiClass && window.kvertiClass.keepsWorkOpen)) return;
    state.running = false;
    state.closed = true;
    try {
      Module.ccall('kv_page_closing', null, [], []);
    } catch (error) {
      // The program's exit: nothing is left to do.
    }
  });
  // A page kept by the browser after that has no program any more.
  window.addEventListener('pageshow', (event) => { if (event.persisted && state.closed) window.location.reload(); });

  const last = storage.get(storage.keys.lastProtocol);
  if (last !== null && files.validName(last)) $('protocol-name').value = last;

  window.Module = {
    kvPage,
    print: view.print,
    printErr: view.print,
    async onRuntimeInitialized() {
      Module.FS.chdir(ROOT);
      makeFolder(ROOT + '/own');
      makeFolder(ROOT + '/class');
      lessons.listLessons();
      const problems = await lessons.listClassLessons();
      const trying = lessons.takeEditorTask();
      files.watchProtocolWrites();
      state.ready = true;
      $('start').disabled = false;
      const unlisted = problems.length === 0 ? null
        : t('Не взяты из {0}: {1}', lessons.CLASS_LIST, problems.join(', '));
      setStatus(lessons.takeLinkChoices() || unlisted || t('Выберите урок и имя протокола и нажмите «Начать»'));
      if (trying) $('start-form').requestSubmit();
      for (const hook of [window.kvertiClass, window.kvertiWatch, window.kvertiScorm]) if (hook) hook.ready();
    },
  };

  // The start of the work, for the page's own form (kverti-page-input.js).
  window.kvertiPageStart = start;

  // In a class that kvtool serve serves (?class in the link), the class
  // module sends every line the program writes to the server and hands the
  // program the keys the teacher answers with; the page tells it of every
  // write and of the moment the program can start. With ?watch=N the page
  // is the teacher's view of a pupil's screen, the program taking the keys
  // of that pupil's recording.
  window.kvertiPage = {
    state,
    push: model.push,
    setStatus,
    start() { $('start-form').requestSubmit(); },
    // The clock many times faster with nothing drawn (true), or the
    // browser's again with the program's last picture shown (false).
    fastForward(on) { setClockRate(on ? FAST_FORWARD : 1); },
  };
  const mode = new URLSearchParams(window.location.search);
  const modules = mode.has('class') ? ['kverti-keys.js', 'kverti-class.js'] : mode.has('watch') ? ['kverti-keys.js', 'kverti-watch.js'] : [];
  for (const module of modules) {
    const script = document.createElement('script');
    script.src = module;
    script.async = false;  // in their order
    document.head.appendChild(script);
  }
})();
