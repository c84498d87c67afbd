// The page around the program: it chooses the lesson and the protocol (what
// the command line does on the desktop), starts the program, shows its
// picture in the canvas, hands it the key events, keeps the protocol and the
// recording beside it (P.keys for P.txt) in the browser's storage as they are
// written and offers both for download.
//
// The program (kverti.js, built by emscripten) calls the page through
// Module.kvPage; window.kverti shows the page's state to whoever drives it
// from outside (the tests).
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;
  const ROOT = '/kverti';           // the program's folder: KVERTI.PCD and lessons/ are packed in there
  const storage = window.kvertiStorage;  // kverti-storage.js
  const { bytesToString, stringToBytes, download } = window.kvertiBytes;  // kverti-bytes.js
  // The lock a tab holds on the protocol it writes is named by the
  // protocol's key in the storage.
  const lockOf = storage.keys.protocol;
  // The clock's rate while the watch view catches up with a pupil's screen.
  const FAST_FORWARD = 50000;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  // The teacher's view of a pupil's screen (?watch=N): the program takes the
  // pupil's keys and none of the teacher's, the keyboard stays the page's
  // (Tab leaves the screen), and the picture alone fills the page.
  const watching = new URLSearchParams(window.location.search).has('watch');
  if (watching) {
    document.body.classList.add('watch');
    canvas.removeAttribute('tabindex');
  }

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

  // The files the program writes that the storage keeps: the protocol and
  // its recording. Of each, the first `storedUpTo` bytes of the program's
  // file are in the storage. Each write adds what came after them to what
  // the storage holds at that moment, never the page's whole copy, so that
  // a second tab writing the same name cannot wipe out the first one's
  // lines. `behind`: the storage did not take the last write.
  const kept = {
    protocol: { keyOf: storage.keys.protocol, storedUpTo: 0, behind: false },
    recording: { keyOf: storage.keys.recording, storedUpTo: 0, behind: false },
  };
  // Ends this page's hold on the protocol's name.
  let releaseName = null;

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
  // The last picture the program handed over: where it stands on the
  // program's memory, to be drawn when the catching up ends.
  let lastPicture = null;
  function setClockRate(rate) {
    const now = performance.now();
    clock.base = clockAt(now);
    clock.since = now;
    clock.rate = rate;
    if (rate === 1 && lastPicture !== null) {
      const { offset, width, height } = lastPicture;
      context.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, offset, width * height * 4),
                                         width, height), 0, 0);
      ++state.presented;
    }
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

  function setStatus(text) { $('status').textContent = text; }

  function print(text) { $('console').textContent += text + '\n'; }

  // A notice over the picture: the pupil sees it wherever the eyes are.
  // `download` adds the download buttons of the protocol and the recording.
  function showNotice(text, download) {
    $('notice-text').textContent = text;
    $('notice-download').hidden = !download;
    $('notice-download-recording').hidden = !download;
    $('notice').hidden = false;
  }
  function hideNotice() { $('notice').hidden = true; }

  // The screen's whole factor: the largest that fits the stage in device
  // pixels, so that every pixel of the picture is a square of real pixels.
  function fit() {
    const stage = $('stage');
    const ratio = window.devicePixelRatio || 1;
    const fits = Math.min(stage.clientWidth * ratio / WIDTH, stage.clientHeight * ratio / HEIGHT);
    // The teacher's view of a pupil's screen, smaller than the picture,
    // shows all of it a little blurred rather than a part of it sharp.
    const scale = watching && fits < 1 ? fits : Math.max(1, Math.floor(fits));
    canvas.style.width = (WIDTH * scale / ratio) + 'px';
    canvas.style.height = (HEIGHT * scale / ratio) + 'px';
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      $('stage').requestFullscreen().catch((error) => setStatus('Полный экран недоступен: ' + error.message));
    }
  }

  function storedProtocol(name) {
    const text = storage.get(storage.keys.protocol(name));
    return text === null ? null : stringToBytes(text);
  }
  function storedRecording(name) {
    const text = storage.get(storage.keys.recording(name));
    return text === null ? null : stringToBytes(text);
  }

  // The recording's name for a protocol's, as the program names it: the
  // extension (or the end of the name) replaced by ".keys"; null for a
  // protocol that has no recording (one ending in ".keys" itself).
  function recordingNameFor(name) {
    let dot = name.lastIndexOf('.');
    if (dot <= 0) dot = name.length;
    if (name.slice(dot).toLowerCase() === '.keys') return null;
    return name.slice(0, dot) + '.keys';
  }

  function readProgramsFile(path) {
    if (path === null) return null;
    try { return Module.FS.readFile(path); } catch (error) { return null; }
  }
  // The program's own copy of the protocol and of the recording: every line
  // it wrote, whatever the storage took.
  function programsProtocol() { return readProgramsFile(state.protocolPath); }
  function programsRecording() { return readProgramsFile(state.recordingPath); }

  const STORAGE_FAILED = 'Протокол не сохраняется в браузере: в его хранилище нет места. ' +
    'Все строки протокола есть в программе — скачайте протокол, пока эта вкладка открыта.';

  // What the storage lacks: the protocol's lines or the recording's.
  function updateBehind() {
    const behind = kept.protocol.behind || kept.recording.behind;
    if (behind === state.storageBehind) return;
    state.storageBehind = behind;
    if (behind) {
      showNotice(STORAGE_FAILED, true);
      setStatus(STORAGE_FAILED);
    } else {
      hideNotice();
      setStatus('Протокол снова сохраняется в браузере');
    }
  }

  // The protocol and the recording go to the storage with every write: the
  // program writes each line as it happens, so closing the tab loses none.
  // What the storage did not take is offered again with the next write.
  function keep(file, bytes, name) {
    if (bytes === null || bytes.length <= file.storedUpTo) return;
    const key = file.keyOf(name);
    const now = storage.get(key) || '';
    if (storage.set(key, now + bytesToString(bytes.subarray(file.storedUpTo)))) {
      file.storedUpTo = bytes.length;
      file.behind = false;
    } else {
      file.behind = true;
    }
    updateBehind();
  }

  function watchProtocolWrites() {
    const FS = Module.FS;
    const write = FS.write;
    FS.write = function (stream) {
      const written = write.apply(this, arguments);
      if (state.protocolPath !== null && stream.path === state.protocolPath) {
        state.protocolWritten = true;
        keep(kept.protocol, programsProtocol(), state.protocolName);
      } else if (state.recordingPath !== null && stream.path === state.recordingPath) {
        state.recordingWritten = true;
        keep(kept.recording, programsRecording(), state.recordingName);
      }
      if (window.kvertiClass) window.kvertiClass.written(stream.path);
      return written;
    };
  }

  // Holds the protocol's name for this page until the work ends or the page
  // goes: the release, or null when another tab holds it. Without the
  // browser's locks (a page not served from localhost or over https, or
  // locks refused) the name is not held, and the storage's appending alone
  // keeps the lines.
  function holdName(name) {
    const unheld = () => {};
    if (!navigator.locks) return Promise.resolve(unheld);
    return new Promise((resolve) => {
      navigator.locks.request(lockOf(name), { ifAvailable: true }, (lock) => {
        if (lock === null) {
          resolve(null);
          return undefined;
        }
        return new Promise((release) => resolve(release));
      }).catch(() => resolve(unheld));
    });
  }

  // A name like `name` that no tab holds and the storage has no protocol of.
  async function freeName(name) {
    const held = new Set();
    if (navigator.locks) {
      const { held: locks } = await navigator.locks.query();
      for (const lock of locks) held.add(lock.name);
    }
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot) : '';
    for (let n = 2; ; ++n) {
      const candidate = stem + '-' + n + extension;
      const recording = recordingNameFor(candidate);
      if (!held.has(lockOf(candidate)) && storage.get(storage.keys.protocol(candidate)) === null &&
          (recording === null || storage.get(storage.keys.recording(recording)) === null)) return candidate;
    }
  }

  function protocolName() { return $('protocol-name').value.trim(); }

  function validName(name) { return name !== '' && name !== '.' && name !== '..' && !/[\/\\]/.test(name); }

  // The protocol of that name as it is to be downloaded: the storage's,
  // which holds what every tab wrote, unless this page's program wrote lines
  // the storage did not take; then the program's own copy, which holds the
  // lines kept before the work began and every line of the work.
  function protocolToDownload(name) {
    const ours = name === state.protocolName && state.protocolWritten;
    if (ours && kept.protocol.behind) return programsProtocol();
    return storedProtocol(name) || (ours ? programsProtocol() : null);
  }
  // The recording likewise, by its own name.
  function recordingToDownload(name) {
    const ours = name === state.recordingName && state.recordingWritten;
    if (ours && kept.recording.behind) return programsRecording();
    return storedRecording(name) || (ours ? programsRecording() : null);
  }

  function downloadProtocol() {
    const name = state.protocolName || protocolName();
    const bytes = validName(name) ? protocolToDownload(name) : null;
    if (bytes === null) {
      setStatus('Протокола «' + name + '» в этом браузере нет');
      return;
    }
    // The bytes as the program wrote them, code page 866, like the desktop's.
    download(bytes, name, 'text/plain;charset=cp866');
  }

  function downloadRecording() {
    const protocol = state.protocolName || protocolName();
    const name = validName(protocol) ? recordingNameFor(protocol) : null;
    const bytes = name === null ? null : recordingToDownload(name);
    if (bytes === null) {
      setStatus('Записи к протоколу «' + protocol + '» в этом браузере нет');
      return;
    }
    // A key script: the names of keys and times, plain text.
    download(bytes, name, 'text/plain;charset=utf-8');
  }

  function titleOf(path) {
    try { return Module.ccall('kv_lesson_title', 'string', ['string'], [path]); } catch (error) { return ''; }
  }

  function lessonOption(value, path, name) {
    const option = document.createElement('option');
    option.value = value;
    const title = titleOf(path);
    option.textContent = title === '' ? name : title + ' (' + name + ')';
    return option;
  }

  // The lessons packed into the program, each under its title.
  function listLessons() {
    const select = $('lesson');
    const names = Module.FS.readdir(ROOT + '/lessons').filter((n) => /\.kve$/i.test(n)).sort();
    for (const name of names) select.appendChild(lessonOption(name, 'lessons/' + name, name));
    const demo = names.find((n) => n.toLowerCase() === 'demo.kve');
    if (demo) select.value = demo;
  }

  // A class's lessons served beside the page: the file lessons.txt names
  // them, one a line (a path below the page's folder; "#" begins a comment),
  // lesson files or lesson texts. They are fetched into the program's folder
  // class/ and come first in the list. A page without that file offers the
  // packed lessons alone.
  const CLASS_LIST = 'lessons.txt';
  async function listClassLessons() {
    let list;
    try {
      const response = await fetch(CLASS_LIST, { cache: 'no-cache' });
      if (!response.ok) return [];
      list = await response.text();
    } catch (error) {
      return [];
    }
    const problems = [];
    const group = document.createElement('optgroup');
    group.label = 'Уроки класса';
    const taken = new Set();
    for (const line of list.split(/\r?\n/)) {
      const path = line.replace(/#.*/, '').trim();
      if (path === '') continue;
      const name = path.slice(path.lastIndexOf('/') + 1);
      // Only a file below the page's folder, never another site's.
      if (/^[\/\\]|\\|:|(^|\/)\.\.?(\/|$)/.test(path) || !/\.(kve|toml)$/i.test(name) || taken.has(name.toLowerCase())) {
        problems.push(path);
        continue;
      }
      try {
        const response = await fetch(path.split('/').map(encodeURIComponent).join('/'), { cache: 'no-cache' });
        if (!response.ok) throw new Error(response.status);
        Module.FS.writeFile(ROOT + '/class/' + name, new Uint8Array(await response.arrayBuffer()));
      } catch (error) {
        problems.push(path);
        continue;
      }
      taken.add(name.toLowerCase());
      group.appendChild(lessonOption('class/' + name, 'class/' + name, name));
    }
    if (group.children.length > 0) {
      const select = $('lesson');
      const packed = document.createElement('optgroup');
      packed.label = 'Уроки программы';
      while (select.firstChild) packed.appendChild(select.firstChild);
      select.append(group, packed);
      select.value = group.firstChild.value;
    }
    return problems;
  }

  // The lesson as the program names it, for a value of the list: a packed
  // lesson by its file name, a class's lesson by its path.
  function lessonPath(value) { return value.includes('/') ? value : 'lessons/' + value; }

  // A link may name the lesson and the protocol: ?lesson=demo&protocol=Иванов.txt.
  // The lesson is one of the list, named by its file with or without the
  // extension.
  function takeLinkChoices() {
    const parameters = new URLSearchParams(window.location.search);
    const lesson = parameters.get('lesson');
    if (lesson !== null) {
      const stem = (name) => name.slice(name.lastIndexOf('/') + 1).toLowerCase().replace(/\.(kve|toml)$/, '');
      const wanted = lesson.trim().toLowerCase();
      const options = [...$('lesson').options];
      const option = options.find((o) => o.value.slice(o.value.lastIndexOf('/') + 1).toLowerCase() === wanted) ||
        options.find((o) => stem(o.value) === stem(wanted));
      if (option) {
        $('lesson').value = option.value;
      } else {
        return 'Урока «' + lesson + '» из ссылки среди уроков страницы нет; выберите урок';
      }
    }
    const protocol = parameters.get('protocol');
    if (protocol !== null) {
      if (!validName(protocol.trim())) return 'Имя протокола из ссылки не годится: одно имя файла, без папок';
      $('protocol-name').value = protocol.trim();
    }
    return null;
  }

  // The lesson editor's "try it" (editor.html): the task it left in the
  // storage is the lesson, started at once, and a link leads back to the
  // editor. True when there is one.
  function takeEditorTask() {
    if (new URLSearchParams(window.location.search).get('editor') !== 'try') return false;
    const kept = storage.get(storage.keys.editorTry);
    if (kept === null) return false;
    const name = 'Задача из редактора.kve';
    Module.FS.writeFile(ROOT + '/own/' + name, stringToBytes(kept));
    const option = lessonOption('own/' + name, 'own/' + name, name);
    $('lesson').prepend(option);
    $('lesson').value = option.value;
    const back = document.createElement('a');
    back.href = 'editor.html';
    back.id = 'back-to-editor';
    back.textContent = 'Вернуться в редактор';
    $('session-buttons').prepend(back);
    return true;
  }

  function makeFolder(path) {
    try { Module.FS.mkdir(path); } catch (error) { /* it is there already */ }
  }

  // The lesson as the program's argument: a bundled one, or the teacher's
  // own file, copied into the program's folder first; a lesson text is
  // compiled there. Null when the lesson text does not compile: its faults
  // are shown instead.
  async function chosenLesson() {
    const own = $('own-lesson').files;
    let lesson;
    if (own && own.length > 0) {
      const file = own[0];
      if (!validName(file.name)) throw new Error('имя файла урока не годится');
      lesson = 'own/' + file.name;
      Module.FS.writeFile(ROOT + '/' + lesson, new Uint8Array(await file.arrayBuffer()));
    } else {
      lesson = lessonPath($('lesson').value);
    }
    if (/\.toml$/i.test(lesson)) {
      const faults = Module.ccall('kv_provide_lesson_text', 'string', ['string'], [lesson]);
      if (faults !== '') {
        setStatus('Урок «' + lesson + '» не собран, работа не начата');
        $('console').textContent = faults;
        return null;
      }
    }
    return lesson;
  }

  function lockChoices(locked) {
    for (const id of ['lesson', 'own-lesson', 'protocol-name', 'start']) $(id).disabled = locked;
  }

  let starting = false;
  async function start(event) {
    event.preventDefault();
    if (state.ended) {
      window.location.reload();
      return;
    }
    if (!state.ready || state.running || starting) return;
    const name = protocolName();
    if (!validName(name)) {
      setStatus('Имя протокола: одно имя файла, без папок');
      return;
    }
    starting = true;
    lockChoices(true);
    try {
      const lesson = await chosenLesson();
      if (lesson === null) return;
      const release = await holdName(name);
      if (release === null) {
        const other = await freeName(name);
        $('protocol-name').value = other;
        const text = 'Протокол «' + name + '» уже пишется в другой вкладке. ' +
          'Возьмите другое имя, например «' + other + '», и нажмите «Начать».';
        showNotice(text, false);
        setStatus(text);
        return;
      }
      releaseName = release;
      hideNotice();
      run(lesson, name);
    } finally {
      starting = false;
      if (!state.running && !state.ended) lockChoices(false);
    }
  }

  function run(lesson, name) {
    makeFolder(ROOT + '/protocols');
    // A protocol of that name is appended to, as on the desktop: the program
    // finds what the storage holds in its file.
    const path = ROOT + '/protocols/' + name;
    const stored = storedProtocol(name);
    if (stored !== null) {
      Module.FS.writeFile(path, stored);
    } else {
      try { Module.FS.unlink(path); } catch (error) { /* there is none */ }
    }
    kept.protocol.storedUpTo = stored === null ? 0 : stored.length;
    kept.protocol.behind = false;
    state.protocolPath = path;
    state.protocolName = name;
    state.protocolWritten = false;
    // The recording beside it is appended to in the same way. Its stored
    // bytes go into the program's file before the page follows that file's
    // writes, or the page would take them for the program's and keep them
    // twice.
    const recording = recordingNameFor(name);
    const recordingPath = recording === null ? null : ROOT + '/protocols/' + recording;
    kept.recording.storedUpTo = 0;
    kept.recording.behind = false;
    if (recording !== null) {
      const storedKeys = storedRecording(recording);
      if (storedKeys !== null) {
        Module.FS.writeFile(recordingPath, storedKeys);
      } else {
        try { Module.FS.unlink(recordingPath); } catch (error) { /* there is none */ }
      }
      kept.recording.storedUpTo = storedKeys === null ? 0 : storedKeys.length;
    }
    state.recordingName = recording;
    state.recordingPath = recordingPath;
    state.recordingWritten = false;
    state.storageBehind = false;
    if (!watching) storage.set(storage.keys.lastProtocol, name);

    state.running = true;
    $('end-work').disabled = false;
    setStatus('Урок ' + lesson + ', протокол ' + name);
    $('console').textContent = '';
    Module.callMain([lesson, 'protocols/' + name]);
  }

  const kvPage = {
    takeEvent() {
      ++state.eventsTaken;
      return events.shift();
    },
    nextEvent() {
      if (events.length > 0) return Promise.resolve();
      state.waiting = true;
      return new Promise((resolve) => { wake = resolve; });
    },
    // The program's picture, bytes R, G, B, A on its memory: the canvas
    // copies it as it stands. The program hands it over only when it
    // changed, and in its frames just after the display frame began.
    present(pixels, width, height) {
      lastPicture = { offset: pixels.byteOffset, width, height };
      if (forwarding()) return;
      context.putImageData(new ImageData(pixels, width, height), 0, 0);
      ++state.presented;
    },
    // The moment of the next display frame. A hidden page gets no display
    // frames: its program's frames then come from the timer, at the pace
    // the browser allows a hidden page. While the clock runs fast nothing
    // is shown: a frame ends at the browser's next turn.
    nextFrame() {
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
    },
    keyWait(count) {
      state.keyWaits = count;
      if (window.kvertiWatch) window.kvertiWatch.keyWait(count);
    },
    // The program's clock is the browser's; its sleeps are the browser's
    // timers, shortened by the clock's rate while it runs fast.
    now() { return clockAt(performance.now()); },
    sleep(milliseconds) {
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
    },
    // Graphics on: the canvas instead of the text; off: the text again.
    graphics(open) {
      canvas.hidden = !open;
      $('console').hidden = open;
      if (open) {
        fit();
        if (!watching) canvas.focus();
      }
    },
    toggleFullScreen,
    ended(code) {
      state.running = false;
      state.ended = true;
      state.exitCode = code;
      if (releaseName !== null) releaseName();
      releaseName = null;
      canvas.hidden = true;
      $('console').hidden = false;
      $('end-work').disabled = true;
      $('start').textContent = 'Начать заново';
      $('start').disabled = false;
      if (!state.protocolWritten) {
        setStatus('Работа не начиналась, протокол «' + state.protocolName + '» не записан.');
      } else if (state.storageBehind) {
        setStatus('Работа закончена. ' + STORAGE_FAILED);
      } else {
        setStatus('Работа закончена. Протокол «' + state.protocolName + '» можно скачать.');
      }
    },
  };

  // While the screen has the keyboard, the keys are the program's: the
  // browser's own meaning of F1, F10, Tab, the arrows, Space and Alt is
  // prevented. Combinations with Ctrl stay the browser's, and F11 too, so
  // that a tab can still be closed and the browser's full screen had.
  function keyEvent(kind) {
    return (event) => {
      if (!state.running || watching) return;
      if (!event.ctrlKey && !event.metaKey && event.code !== 'F11') event.preventDefault();
      push({ kind: kind === 'down' ? (event.repeat ? 2 : 1) : 3, code: event.code });
    };
  }
  canvas.addEventListener('keydown', keyEvent('down'));
  canvas.addEventListener('keyup', keyEvent('up'));
  canvas.addEventListener('blur', () => { if (state.running && !watching) push({ kind: 4 }); });
  canvas.addEventListener('mousedown', () => { if (!watching) canvas.focus(); });

  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', () => {
    document.body.classList.toggle('fullscreen', document.fullscreenElement !== null);
    fit();
    if (state.running && !watching) canvas.focus();
  });

  // The tab closed or reloaded in the middle of the work: the program ends
  // where it stands and writes the protocol's closing lines, as closing the
  // window does on the desktop. Its end leaves through the runtime's exit.
  window.addEventListener('pagehide', () => {
    if (!state.running) return;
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

  $('start-form').addEventListener('submit', (event) => {
    start(event).catch((error) => setStatus('Не удалось начать: ' + error.message));
  });
  $('full-screen').addEventListener('click', () => {
    toggleFullScreen();
    if (state.running) canvas.focus();
  });
  $('save-picture').addEventListener('click', () => {
    canvas.toBlob((blob) => {
      const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
      download(blob, 'kverti-' + stamp + '.png', 'image/png');
    }, 'image/png');
    if (state.running) canvas.focus();
  });
  for (const id of ['download-protocol', 'notice-download']) {
    $(id).addEventListener('click', () => {
      downloadProtocol();
      if (state.running) canvas.focus();
    });
  }
  for (const id of ['download-recording', 'notice-download-recording']) {
    $(id).addEventListener('click', () => {
      downloadRecording();
      if (state.running) canvas.focus();
    });
  }
  $('notice-hide').addEventListener('click', () => {
    hideNotice();
    if (state.running) canvas.focus();
  });
  $('clear-protocol').addEventListener('click', () => {
    const name = state.protocolName || protocolName();
    if (state.running) {
      setStatus('Протокол пишется; его стирают после конца работы');
      return;
    }
    if (validName(name) && window.confirm('Стереть протокол «' + name + '» из браузера?')) {
      const recording = recordingNameFor(name);
      storage.remove(storage.keys.protocol(name));
      if (recording !== null) storage.remove(storage.keys.recording(recording));
      if (name === state.protocolName) {
        // The program's copies go too: nothing of them is offered any more.
        state.protocolWritten = false;
        state.recordingWritten = false;
        kept.protocol.behind = false;
        kept.recording.behind = false;
        state.storageBehind = false;
        hideNotice();
      }
      setStatus('Протокол «' + name + '» стёрт');
    }
  });
  // The end of the work, as closing the window ends it on the desktop: the
  // program writes the protocol's closing lines and stops.
  $('end-work').addEventListener('click', () => { if (state.running) push({ kind: 5 }); });

  const last = storage.get(storage.keys.lastProtocol);
  if (last !== null && validName(last)) $('protocol-name').value = last;

  window.Module = {
    kvPage,
    print,
    printErr: print,
    async onRuntimeInitialized() {
      Module.FS.chdir(ROOT);
      makeFolder(ROOT + '/own');
      makeFolder(ROOT + '/class');
      listLessons();
      const problems = await listClassLessons();
      const trying = takeEditorTask();
      watchProtocolWrites();
      state.ready = true;
      $('start').disabled = false;
      const unlisted = problems.length === 0 ? null
        : 'Не взяты из ' + CLASS_LIST + ': ' + problems.join(', ');
      setStatus(takeLinkChoices() || unlisted || 'Выберите урок и имя протокола и нажмите «Начать»');
      if (trying) $('start-form').requestSubmit();
      for (const hook of [window.kvertiClass, window.kvertiWatch]) if (hook) hook.ready();
    },
  };

  // In a class that kvtool serve serves (?class in the link), the class
  // module sends every line the program writes to the server and hands the
  // program the keys the teacher answers with; the page tells it of every
  // write and of the moment the program can start. With ?watch=N the page
  // is the teacher's view of a pupil's screen, the program taking the keys
  // of that pupil's recording.
  window.kvertiPage = {
    state,
    push,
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
