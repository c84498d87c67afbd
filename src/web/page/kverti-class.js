// The page in a class that kvtool serve serves: every line the program
// writes to the protocol and to the recording of keys goes to the server,
// numbered by its place in the file, and counts as kept only when the
// server says it is on its disk. Until then the line stays in the program's
// file (and the protocol in the browser's storage as well), and it is sent
// again after a failure of the network or of the server, from the number
// the server says it has; so nothing is lost and nothing stored twice.
//
// The server's answers bring the teacher's answers too: keys for the
// program (Alt+Q and a menu's choice), handed to it as if typed.
'use strict';

(function () {
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  const storage = window.kvertiStorage;
  const { bytesToString, toBase64 } = window.kvertiBytes;
  const MAX_LINES = 500;                  // lines of one file in one request
  const POLL_MS = 2000;                   // how often an idle page asks for the teacher's answers

  const page = window.kvertiPage;
  const joined = storage.getJson(storage.keys.joined);
  if (!joined || typeof joined.token !== 'string') {
    window.location.href = './';
    return;
  }

  // What the module knows, for the pupil's status line and the tests.
  const state = {
    name: joined.name,
    acked: { protocol: 0, keys: 0 },  // lines the server holds
    written: { protocol: 0, keys: 0 },  // whole lines the program wrote
    failures: 0,                        // sends that failed since the last that worked
    refusal: null,                      // 'disk' while the server's disk keeps no more lines
    full: [],                           // the files the server keeps no more of: they hold all they may
    unknown: false,                     // the server said it knows no pupil of this token
    answers: 0,                         // the teacher's answers carried out
    started: false,
  };
  let done = Number(storage.get(storage.keys.answered) || 0);

  // Each file's whole lines: where each ends in the file's bytes.
  const files = {
    protocol: { ends: [], scanned: 0 },
    keys: { ends: [], scanned: 0 },
  };
  function pathOf(stream) {
    const protocol = page.state.protocolPath || ('/kverti/protocols/' + joined.protocol);
    return stream === 'protocol' ? protocol : protocol.replace(/\.txt$/i, '') + '.keys';
  }
  function read(stream) {
    try { return Module.FS.readFile(pathOf(stream)); } catch (error) { return new Uint8Array(0); }
  }
  function scan(stream) {
    const bytes = read(stream);
    const file = files[stream];
    if (bytes.length < file.scanned) {
      file.ends = [];
      file.scanned = 0;
    }
    for (let i = file.scanned; i < bytes.length; ++i) if (bytes[i] === 10) file.ends.push(i + 1);
    file.scanned = bytes.length;
    state.written[stream] = file.ends.length;
    return bytes;
  }

  // The lines from the server's count on, as many as one request takes.
  function pending(stream) {
    const bytes = scan(stream);
    const ends = files[stream].ends;
    const first = state.acked[stream];
    if (first >= ends.length || state.full.includes(stream)) return null;
    const lines = [];
    for (let n = first; n < ends.length && lines.length < MAX_LINES; ++n) {
      lines.push(toBase64(bytes.subarray(n === 0 ? 0 : ends[n - 1], ends[n])));
    }
    return { first, lines };
  }

  function post(path, body) {
    return fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                         body: JSON.stringify(body), cache: 'no-store' });
  }

  // The pupil sees how the sending goes, wherever the eyes are.
  const badge = document.createElement('div');
  badge.id = 'class-status';
  badge.style.cssText = 'position:fixed;right:8px;bottom:8px;padding:4px 8px;font:14px sans-serif;' +
    'background:#fff;color:#000;border:1px solid #888;border-radius:4px;z-index:10';
  document.body.appendChild(badge);
  function show() {
    const waiting = (state.written.protocol - state.acked.protocol) + (state.written.keys - state.acked.keys);
    if (state.unknown) {
      // Another server may answer at this address, or the class began anew:
      // the token and the lines stay until the pupil chooses to join anew
      // or the teacher brings the right server back.
      badge.textContent = t('{0}: сервер класса не знает этого ученика, строк ждёт отправки: {1}. Скажите учителю. ',
        joined.name, Math.max(0, waiting));
      const again = document.createElement('a');
      again.id = 'class-join-again';
      again.href = './';
      again.textContent = t('Войти заново');
      badge.appendChild(again);
      badge.style.background = '#fdd';
      return;
    }
    const left = Math.max(0, waiting);
    badge.textContent = state.failures === 0
      ? (state.full.length > 0
        ? (state.full.includes('protocol')
          ? t('{0}: запись работы стала слишком длинной, учитель больше не получает её; позовите учителя', joined.name)
          : t('{0}: запись работы стала слишком длинной, учитель больше не получает нажатые клавиши; ' +
              'позовите учителя', joined.name))
        : t('{0}: всё отправлено учителю', joined.name))
      : state.refusal === 'disk'
        ? t('{0}: компьютер учителя пока не может сохранить работу, строк ждёт отправки: {1}; ' +
            'работайте дальше, всё сохранится само', joined.name, left)
        : t('{0}: нет связи с сервером, строк ждёт отправки: {1}', joined.name, left);
    badge.style.background = state.failures > 0 || state.full.length > 0 ? '#fdd' : '#dfd';
  }

  // A teacher's key, a key script's word ("Alt+Q", "Down"), as the page's
  // key events; a word that is no key is passed over.
  function press(word) {
    const codes = window.kvertiKeys.codesOf(word);
    if (codes) for (const event of window.kvertiKeys.eventsOf(codes)) page.push(event);
  }
  function carryOut(commands) {
    for (const command of commands || []) {
      if (command.id <= done) continue;
      if (page.state.running) for (const key of command.keys) press(key);
      done = command.id;
      ++state.answers;
      storage.set(storage.keys.answered, String(done));
    }
  }

  let sending = false;
  let again = false;
  let retry = null;
  let delay = 1000;
  async function send() {
    if (sending) {
      again = true;
      return;
    }
    sending = true;
    try {
      do {
        again = false;
        const body = { token: joined.token, done };
        for (const stream of ['protocol', 'keys']) {
          const part = pending(stream);
          if (part !== null) body[stream] = part;
        }
        const response = await post('api/append', body);
        // An unknown token is tried again like a failure of the network.
        state.unknown = response.status === 403;
        // The server is there but its disk keeps no more lines.
        state.refusal = response.status === 507 ? 'disk' : null;
        if (response.status !== 200 && response.status !== 409) throw new Error('HTTP ' + response.status);
        const answer = await response.json();
        state.acked.protocol = answer.stored.protocol;
        state.acked.keys = answer.stored.keys;
        if (response.status === 200) state.full = Array.isArray(answer.full) ? answer.full : [];
        if (response.status === 200) carryOut(answer.commands);
        state.failures = 0;
        delay = 1000;
        for (const stream of ['protocol', 'keys']) {
          if (state.acked[stream] < files[stream].ends.length && !state.full.includes(stream)) again = true;
        }
      } while (again);
    } catch (error) {
      ++state.failures;
      if (retry === null) {
        retry = setTimeout(() => {
          retry = null;
          send();
        }, delay);
        delay = Math.min(delay * 2, 8000);
      }
    } finally {
      sending = false;
      show();
    }
  }

  // Before the program starts: the server's count, and the server's copy
  // of a file this browser holds less of (the storage was cleared, or the
  // work began in another browser), so that the program appends to the
  // whole file and the numbers go on from the server's.
  async function prepare() {
    try {
      const response = await post('api/join', { token: joined.token });
      if (response.status === 403) {
        // The work begins all the same, and its lines wait (see show).
        state.unknown = true;
        ++state.failures;
      } else if (response.ok) {
        const answer = await response.json();
        state.acked.protocol = answer.stored.protocol;
        state.acked.keys = answer.stored.keys;
        // Both into the storage, where the page takes them from when the
        // program starts.
        const recording = pathOf('keys').slice(pathOf('keys').lastIndexOf('/') + 1);
        for (const [stream, key] of [['protocol', storage.keys.protocol(joined.protocol)], ['keys', storage.keys.recording(recording)]]) {
          const kept = storage.get(key) || '';
          const keptLines = (kept.match(/\n/g) || []).length;
          if (keptLines >= answer.stored[stream]) continue;
          const mine = await post('api/mine', { token: joined.token, stream });
          const bytes = new Uint8Array(await mine.arrayBuffer());
          // A storage that does not take them counts as a failed send.
          if (!storage.set(key, bytesToString(bytes))) throw new Error('the storage is full');
        }
      }
    } catch (error) {
      // No server now: the work begins all the same, and the lines wait.
      ++state.failures;
    }
    return true;
  }

  async function ready() {
    if (state.started) return;
    state.started = true;
    if (!(await prepare())) return;
    show();
    page.start();
    setInterval(send, POLL_MS);
    send();
  }

  // The tab closed: the page has just ended the program, whose closing
  // lines go with the browser's last request, which outlives the page (a
  // keepalive fetch, which unlike a beacon can say that it sends JSON).
  // Nothing answers it; should it be lost, the lines are still in the
  // storage and go with the next visit.
  window.addEventListener('pagehide', () => {
    const body = { token: joined.token, done };
    let any = false;
    for (const stream of ['protocol', 'keys']) {
      const part = pending(stream);
      if (part !== null) {
        body[stream] = part;
        any = true;
      }
    }
    if (any) {
      fetch('api/append', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                            body: JSON.stringify(body), keepalive: true }).catch(() => {});
    }
  });

  window.kvertiClass = {
    state,
    ready,
    written(path) {
      if (path === pathOf('protocol') || path === pathOf('keys')) send();
    },
  };
  if (page.state.ready) ready();
})();
