// The page's input: the keys the screen hands the program, and the page's
// own buttons and its form.
'use strict';

(function () {
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  const { download } = window.kvertiBytes;  // kverti-bytes.js
  const { $, canvas, watching, setStatus, hideNotice, fit, toggleFullScreen } = window.kvertiPageView;
  const { state, push } = window.kvertiPageModel;
  const files = window.kvertiPageFiles;
  const start = window.kvertiPageStart;  // kverti-page.js
  const narration = window.kvertiPageNarration;  // kverti-page-narration.js

  // While the screen has the keyboard, the keys are the program's: the
  // browser's own meaning of F1, F10, Tab, the arrows, Space and Alt is
  // prevented. Combinations with Ctrl stay the browser's, and F11 too, so
  // that a tab can still be closed and the browser's full screen had.
  //
  // Two keys are the page's own and never reach the program (it has no use
  // for them): F6 leaves the screen for the description below it, as F6
  // moves between the parts of a browser's window, F8 turns the speaking of
  // the description on and off, and F9 says again where the ship is and
  // what it is to reach next.
  function keyEvent(kind) {
    return (event) => {
      if (!state.running || watching) return;
      const plain = !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;
      if (plain && (event.code === 'F6' || event.code === 'F8' || event.code === 'F9')) {
        event.preventDefault();
        if (kind === 'down' && !event.repeat) {
          if (event.code === 'F6') narration.leaveScreen();
          else if (event.code === 'F8') narration.toggleSpeech();
          else narration.repeat();
        }
        return;
      }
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

  $('start-form').addEventListener('submit', (event) => {
    start(event).catch((error) => setStatus(t('Не удалось начать: {0}', error.message)));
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
      files.downloadProtocol();
      if (state.running) canvas.focus();
    });
  }
  for (const id of ['download-recording', 'notice-download-recording']) {
    $(id).addEventListener('click', () => {
      files.downloadRecording();
      if (state.running) canvas.focus();
    });
  }
  $('notice-hide').addEventListener('click', () => {
    hideNotice();
    if (state.running) canvas.focus();
  });
  $('clear-protocol').addEventListener('click', () => {
    const name = state.protocolName || files.protocolName();
    if (state.running) {
      setStatus(t('Протокол пишется; его стирают после конца работы'));
      return;
    }
    if (files.validName(name) && window.confirm(t('Стереть протокол «{0}» из браузера?', name))) {
      files.clear(name);
      setStatus(t('Протокол «{0}» стёрт', name));
    }
  });
  // The end of the work, as closing the window ends it on the desktop: the
  // program writes the protocol's closing lines and stops.
  $('end-work').addEventListener('click', () => { if (state.running) push({ kind: 5 }); });
})();
