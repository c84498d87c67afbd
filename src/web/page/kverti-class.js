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
    carried: null,                      // the open session played again: { keys, of, done }
    stopped: false,                        // the teacher ended the work for the lesson, and has not allowed it again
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
    // Not while the open session is played again: they come again later.
    if (carrying !== null) return;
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

  // Carrying on where the pupil was (a reload, a tab opened again, another
  // computer): when the protocol's last session is still open, the program
  // plays that session again from its recording, on the recorded clock and
  // with nothing drawn, and so writes again, byte for byte, the lines the
  // server already holds (none of them is sent again: the server's count
  // says it has them); then the keys are the pupil's again. The protocol
  // gets no new session line and no second start of the task.
  // The protocol's own lines that this looks for, which stay Russian in
  // every language of the page (the program writes them so): no text of the
  // page's, and so written by their letters' code points.
  const SESSION_LINE = '\u0421\u0435\u0430\u043d\u0441 \u0440\u0430\u0431\u043e\u0442\u044b \u043d\u0430\u0447\u0430\u043b\u0441\u044f';  // «Сеанс работы начался»
  const WORK_ENDED = ' - \u0417\u0430\u043a\u043e\u043d\u0447\u0438\u043b\u0438 \u0440\u0430\u0431\u043e\u0442\u0443';  // « - Закончили работу»
  const cp866 = new TextDecoder('ibm866');
  // Where each line of a text of bytes (one character a byte) begins.
  function lineStarts(text) {
    const starts = [];
    for (let at = 0; at < text.length;) {
      starts.push(at);
      const end = text.indexOf('\n', at);
      at = end < 0 ? text.length : end + 1;
    }
    return starts;
  }
  const decoded = (bytes) => cp866.decode(Uint8Array.from(bytes, (c) => c.charCodeAt(0)));
  // "YYYY-MM-DDTHH:MM:SS.hh" as milliseconds, the wall-clock time read as UTC.
  function sessionStart(word) {
    const m = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{1,3}))?$/.exec(word);
    if (!m) return null;
    const fraction = m[7] ? Number((m[7] + '00').slice(0, 3)) : 0;
    return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), Number(m[6]), fraction);
  }
  const seconds = (text) => Math.round(Number(text) * 1000);
  // The protocol's and the recording's open last session, or null.
  function openSession(protocol, recording) {
    const protocolStarts = lineStarts(protocol);
    const protocolLines = protocolStarts.map((at, i) => decoded(protocol.slice(at, protocolStarts[i + 1] ?? protocol.length)));
    const sessionsIn = protocolLines.filter((line) => line.startsWith(SESSION_LINE)).length;
    let first = -1;
    for (let i = protocolLines.length - 1; i >= 0 && first < 0; --i) if (protocolLines[i].startsWith(SESSION_LINE)) first = i;
    if (first < 0) return null;
    if (protocolLines.slice(first).some((line) => line.replace(/\r?\n$/, '').endsWith(WORK_ENDED))) return null;
    const recordingStarts = lineStarts(recording);
    const recordingLines = recordingStarts.map((at, i) => recording.slice(at, recordingStarts[i + 1] ?? recording.length));
    const sessions = recordingLines.map((line, i) => [line, i]).filter(([line]) => line.startsWith('session:'));
    if (sessions.length !== sessionsIn) return null;
    const [header, from] = sessions[sessions.length - 1];
    const start = sessionStart(header.slice('session:'.length).split(' ')[0]);
    if (start === null) return null;
    const events = [];
    for (const raw of recordingLines.slice(from + 1)) {
      const line = raw.replace(/#.*/, '').trim();
      if (line === '') continue;
      let m = /^clock@\+([0-9.]+)$/.exec(line);
      if (m) {
        events.push({ clock: start + seconds(m[1]) });
        continue;
      }
      m = /^@\+([0-9.]+)\s+(?:test:\d+\s+)?(\S+)$/.exec(line);
      const codes = m ? window.kvertiKeys.codesOf(m[2]) : null;
      if (codes === null) return null;  // a word that is no key: the session is not played again
      events.push({ key: codes, at: start + seconds(m[1]) });
    }
    return { protocolFrom: protocolStarts[first], recordingFrom: recordingStarts[from], start, events };
  }

  // The session played again: its events in order, the clock where the
  // last of them put it; null once the keys are the pupil's.
  let carrying = null;
  const carry = {
    // The page's clock for the program while it plays the session again;
    // -1 (the system's clock) otherwise.
    clock(reading) {
      if (carrying === null) return -1;
      const next = carrying.events[carrying.next];
      if (reading && next && next.clock !== undefined) {
        carrying.now = next.clock;
        ++carrying.next;
      }
      return carrying.now;
    },
    // One recorded key at each of the program's waits, as the pupil gave it;
    // with none left the keys are the pupil's, and the screen is shown.
    keyWait() {
      if (carrying === null) return;
      const events = carrying.events;
      // Readings the program passed by without making them (it went otherwise).
      while (carrying.next < events.length && events[carrying.next].key === undefined) ++carrying.next;
      if (carrying.next < events.length) {
        const event = events[carrying.next++];
        carrying.now = event.at;
        for (const e of window.kvertiKeys.eventsOf(event.key)) page.push(e);
        ++state.carried.keys;
        return;
      }
      carrying = null;
      state.carried.done = true;
      page.fastForward(false);
    },
  };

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
        state.stopped = answer.stopped === true;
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
    // A session still open, in the storage (which holds whatever the server
    // has, and the lines not sent yet): the program takes up the files as
    // they were before it and plays it again.
    const recording = pathOf('keys').slice(pathOf('keys').lastIndexOf('/') + 1);
    const protocolKey = storage.keys.protocol(joined.protocol), recordingKey = storage.keys.recording(recording);
    const protocol = storage.get(protocolKey) || '', keys = storage.get(recordingKey) || '';
    const open = openSession(protocol, keys);
    if (open !== null && storage.set(protocolKey, protocol.slice(0, open.protocolFrom)) &&
        storage.set(recordingKey, keys.slice(0, open.recordingFrom))) {
      carrying = { events: open.events, next: 0, now: open.start };
      state.carried = { keys: 0, of: open.events.filter((e) => e.key !== undefined).length, done: false };
    }
    return true;
  }

  // The teacher ended the pupil's work for the lesson: the page says so and
  // starts nothing until the teacher allows it (the server remembers it).
  async function untilAllowed() {
    const notice = document.createElement('p');
    notice.id = 'class-stopped';
    notice.setAttribute('role', 'status');
    notice.style.cssText = 'font:18px sans-serif;padding:12px;background:#ffe9a8;border:1px solid #a80';
    notice.textContent = t('Учитель закончил вашу работу на этом уроке. Начать снова можно, когда учитель разрешит.');
    document.body.prepend(notice);
    const button = document.getElementById('start');
    button.disabled = true;
    while (state.stopped) {
      await new Promise((resume) => setTimeout(resume, POLL_MS));
      try {
        const response = await post('api/join', { token: joined.token });
        if (response.ok) state.stopped = (await response.json()).stopped === true;
      } catch (error) {
        // The server is away: the page asks again.
      }
    }
    notice.remove();
    button.disabled = false;
  }

  async function ready() {
    if (state.started) return;
    state.started = true;
    if (!(await prepare())) return;
    show();
    if (state.stopped && carrying === null) await untilAllowed();
    if (carrying !== null) page.fastForward(true);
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
    clock: carry.clock,
    keyWait: carry.keyWait,
    // In a class the tab closed leaves the work open, to be carried on.
    keepsWorkOpen: true,
    written(path) {
      if (path === pathOf('protocol') || path === pathOf('keys')) send();
    },
  };
  if (page.state.ready) ready();
})();
