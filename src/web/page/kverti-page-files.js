// The files the program writes that the page keeps: the protocol and the
// recording beside it (P.keys for P.txt), in the browser's storage as they
// are written, the name a tab holds while it writes them, and their
// download.
'use strict';

(function () {
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  const ROOT = '/kverti';           // the program's folder
  const storage = window.kvertiStorage;  // kverti-storage.js
  const { bytesToString, stringToBytes, download } = window.kvertiBytes;  // kverti-bytes.js
  const { $, setStatus, showNotice, hideNotice } = window.kvertiPageView;  // kverti-page-view.js
  const { state } = window.kvertiPageModel;  // kverti-page-model.js
  // The lock a tab holds on the protocol it writes is named by the
  // protocol's key in the storage.
  const lockOf = storage.keys.protocol;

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

  const STORAGE_FAILED = t('Протокол не сохраняется в браузере: в его хранилище нет места. ' +
    'Все строки протокола есть в программе — скачайте протокол, пока эта вкладка открыта.');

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
      setStatus(t('Протокол снова сохраняется в браузере'));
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
  // The name held from now on, released when the work ends.
  function heldName(release) { releaseName = release; }
  function releaseHeldName() {
    if (releaseName !== null) releaseName();
    releaseName = null;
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
      setStatus(t('Протокола «{0}» в этом браузере нет', name));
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
      setStatus(t('Записи к протоколу «{0}» в этом браузере нет', protocol));
      return;
    }
    // A key script: the names of keys and times, plain text.
    download(bytes, name, 'text/plain;charset=utf-8');
  }

  // The program's files for a protocol's name, before the work begins: a
  // protocol of that name is appended to, as on the desktop, the program
  // finding what the storage holds in its file.
  // The program's file at the path holds what the storage holds (bytes, or
  // null for nothing: then there is no file); the count of those bytes.
  function placeStored(path, stored) {
    if (stored !== null) {
      Module.FS.writeFile(path, stored);
    } else {
      try { Module.FS.unlink(path); } catch (error) { /* there is none */ }
    }
    return stored === null ? 0 : stored.length;
  }

  function prepare(name) {
    const path = ROOT + '/protocols/' + name;
    kept.protocol.storedUpTo = placeStored(path, storedProtocol(name));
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
    if (recording !== null) kept.recording.storedUpTo = placeStored(recordingPath, storedRecording(recording));
    state.recordingName = recording;
    state.recordingPath = recordingPath;
    state.recordingWritten = false;
    state.storageBehind = false;
  }

  // The protocol of that name and its recording gone from the storage; when
  // they are this page's, the program's copies go too: nothing of them is
  // offered any more.
  function clear(name) {
    const recording = recordingNameFor(name);
    storage.remove(storage.keys.protocol(name));
    if (recording !== null) storage.remove(storage.keys.recording(recording));
    if (name === state.protocolName) {
      state.protocolWritten = false;
      state.recordingWritten = false;
      kept.protocol.behind = false;
      kept.recording.behind = false;
      state.storageBehind = false;
      hideNotice();
    }
  }

  window.kvertiPageFiles = {
    STORAGE_FAILED, watchProtocolWrites, holdName, heldName, releaseHeldName, freeName, protocolName, validName,
    downloadProtocol, downloadRecording, prepare, clear,
  };
})();
