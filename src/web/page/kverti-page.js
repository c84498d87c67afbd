// The page around the program: it chooses the lesson and the protocol (what
// the command line does on the desktop), starts the program, shows its
// picture in the canvas, hands it the key events, keeps the protocol in the
// browser's storage as it is written and offers it for download.
//
// The program (kverti.js, built by emscripten) calls the page through
// Module.kvPage; window.kverti shows the page's state to whoever drives it
// from outside (the tests).
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;
  const ROOT = '/kverti';           // the program's folder: KVERTI.PCD and lessons/ are packed in there
  const STORAGE_PREFIX = 'kverti.protocol:';
  const LAST_PROTOCOL = 'kverti.last-protocol';

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);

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
  };
  window.kverti = state;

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

  function setStatus(text) { $('status').textContent = text; }

  function print(text) { $('console').textContent += text + '\n'; }

  // The screen's whole factor: the largest that fits the stage in device
  // pixels, so that every pixel of the picture is a square of real pixels.
  function fit() {
    const stage = $('stage');
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(stage.clientWidth * ratio / WIDTH,
                                                  stage.clientHeight * ratio / HEIGHT)));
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

  // Bytes as a string of one character per byte, the form the browser's
  // storage keeps; and back.
  function bytesToString(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return text;
  }
  function stringToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }

  function storedProtocol(name) {
    const text = window.localStorage.getItem(STORAGE_PREFIX + name);
    return text === null ? null : stringToBytes(text);
  }

  // The protocol goes to the storage with every write: the program writes
  // each line as it happens, so closing the tab loses none.
  function keepProtocol() {
    try {
      const bytes = Module.FS.readFile(state.protocolPath);
      window.localStorage.setItem(STORAGE_PREFIX + state.protocolName, bytesToString(bytes));
    } catch (error) {
      setStatus('Протокол не сохраняется в браузере: ' + error.message);
    }
  }

  function watchProtocolWrites() {
    const FS = Module.FS;
    const write = FS.write;
    FS.write = function (stream) {
      const written = write.apply(this, arguments);
      if (state.protocolPath !== null && stream.path === state.protocolPath) keepProtocol();
      return written;
    };
  }

  function protocolName() { return $('protocol-name').value.trim(); }

  function validName(name) { return name !== '' && name !== '.' && name !== '..' && !/[\/\\]/.test(name); }

  function download(bytes, name, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function listLessons() {
    const select = $('lesson');
    const names = Module.FS.readdir(ROOT + '/lessons').filter((n) => /\.kve$/i.test(n)).sort();
    for (const name of names) {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name;
      select.appendChild(option);
    }
    const demo = names.find((n) => n.toLowerCase() === 'demo.kve');
    if (demo) select.value = demo;
  }

  function makeFolder(path) {
    try { Module.FS.mkdir(path); } catch (error) { /* it is there already */ }
  }

  // The lesson as the program's argument: a bundled one, or the teacher's
  // own file, copied into the program's folder first.
  async function chosenLesson() {
    const own = $('own-lesson').files;
    if (own && own.length > 0) {
      const file = own[0];
      makeFolder(ROOT + '/own');
      Module.FS.writeFile(ROOT + '/own/' + file.name, new Uint8Array(await file.arrayBuffer()));
      return 'own/' + file.name;
    }
    return 'lessons/' + $('lesson').value;
  }

  async function start(event) {
    event.preventDefault();
    if (state.ended) {
      window.location.reload();
      return;
    }
    if (!state.ready || state.running) return;
    const name = protocolName();
    if (!validName(name)) {
      setStatus('Имя протокола: одно имя файла, без папок');
      return;
    }
    const lesson = await chosenLesson();
    makeFolder(ROOT + '/protocols');
    // A protocol of that name is appended to, as on the desktop.
    const path = ROOT + '/protocols/' + name;
    const kept = storedProtocol(name);
    if (kept !== null) Module.FS.writeFile(path, kept);
    state.protocolPath = path;
    state.protocolName = name;
    window.localStorage.setItem(LAST_PROTOCOL, name);

    state.running = true;
    for (const id of ['lesson', 'own-lesson', 'protocol-name', 'start']) $(id).disabled = true;
    $('end-work').disabled = false;
    setStatus('Урок ' + lesson + ', протокол ' + name);
    $('console').textContent = '';
    Module.FS.chdir(ROOT);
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
    present(pixels, width, height) {
      const data = image.data;
      for (let i = 0, j = 0; i < width * height; ++i, j += 4) {
        const p = pixels[i];
        data[j] = (p >>> 16) & 0xff;
        data[j + 1] = (p >>> 8) & 0xff;
        data[j + 2] = p & 0xff;
        data[j + 3] = 0xff;
      }
      context.putImageData(image, 0, 0);
      ++state.presented;
    },
    keyWait(count) { state.keyWaits = count; },
    // Graphics on: the canvas instead of the text; off: the text again.
    graphics(open) {
      canvas.hidden = !open;
      $('console').hidden = open;
      if (open) {
        fit();
        canvas.focus();
      }
    },
    toggleFullScreen,
    ended(code) {
      state.running = false;
      state.ended = true;
      state.exitCode = code;
      canvas.hidden = true;
      $('console').hidden = false;
      $('end-work').disabled = true;
      $('start').textContent = 'Начать заново';
      $('start').disabled = false;
      setStatus('Работа закончена. Протокол «' + state.protocolName + '» можно скачать.');
    },
  };

  // While the screen has the keyboard, the keys are the program's: the
  // browser's own meaning of F1, F10, Tab, the arrows, Space and Alt is
  // prevented. Combinations with Ctrl stay the browser's, and F11 too, so
  // that a tab can still be closed and the browser's full screen had.
  function keyEvent(kind) {
    return (event) => {
      if (!state.running) return;
      if (!event.ctrlKey && !event.metaKey && event.code !== 'F11') event.preventDefault();
      push({ kind: kind === 'down' ? (event.repeat ? 2 : 1) : 3, code: event.code });
    };
  }
  canvas.addEventListener('keydown', keyEvent('down'));
  canvas.addEventListener('keyup', keyEvent('up'));
  canvas.addEventListener('blur', () => { if (state.running) push({ kind: 4 }); });
  canvas.addEventListener('mousedown', () => canvas.focus());

  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', () => {
    document.body.classList.toggle('fullscreen', document.fullscreenElement !== null);
    fit();
    if (state.running) canvas.focus();
  });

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
  $('download-protocol').addEventListener('click', () => {
    const name = state.protocolName || protocolName();
    const bytes = validName(name) ? storedProtocol(name) : null;
    if (bytes === null) {
      setStatus('Протокола «' + name + '» в этом браузере нет');
      return;
    }
    // The bytes as the program wrote them, code page 866, like the desktop's.
    download(bytes, name, 'text/plain;charset=cp866');
  });
  $('clear-protocol').addEventListener('click', () => {
    const name = state.protocolName || protocolName();
    if (state.running) {
      setStatus('Протокол пишется; его стирают после конца работы');
      return;
    }
    if (validName(name) && window.confirm('Стереть протокол «' + name + '» из браузера?')) {
      window.localStorage.removeItem(STORAGE_PREFIX + name);
      setStatus('Протокол «' + name + '» стёрт');
    }
  });
  // The end of the work, as closing the window ends it on the desktop: the
  // program writes the protocol's closing lines and stops.
  $('end-work').addEventListener('click', () => { if (state.running) push({ kind: 5 }); });

  const last = window.localStorage.getItem(LAST_PROTOCOL);
  if (last !== null && validName(last)) $('protocol-name').value = last;

  window.Module = {
    kvPage,
    print,
    printErr: print,
    onRuntimeInitialized() {
      listLessons();
      watchProtocolWrites();
      state.ready = true;
      $('start').disabled = false;
      setStatus('Выберите урок и имя протокола и нажмите «Начать»');
    },
  };
})();
