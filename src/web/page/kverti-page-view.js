// The page's view of the program: the canvas that shows its picture, the
// text console beside it, the status line, the notice over the picture, the
// screen's size and the full screen.
'use strict';

(function () {
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  const WIDTH = 640;
  const HEIGHT = 480;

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

  // The program's picture, bytes R, G, B, A, into the canvas as it stands.
  function showPicture(pixels, width, height) {
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
  }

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

  // The screen's size: the largest whole factor of the picture that fits
  // the stage in CSS pixels, so that the browser's zoom enlarges the picture
  // with the page's text, never shrinks it; pixels stay sharp squares.
  function fit() {
    const stage = $('stage');
    const fits = Math.min(stage.clientWidth / WIDTH, stage.clientHeight / HEIGHT);
    // The teacher's view of a pupil's screen, smaller than the picture,
    // shows all of it a little blurred rather than a part of it sharp.
    const scale = watching && fits < 1 ? fits : Math.max(1, Math.floor(fits));
    canvas.style.width = (WIDTH * scale) + 'px';
    canvas.style.height = (HEIGHT * scale) + 'px';
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      $('stage').requestFullscreen().catch((error) => setStatus(t('Полный экран недоступен: {0}', error.message)));
    }
  }

  // Graphics on: the canvas instead of the text; off: the text again.
  function graphics(open) {
    canvas.hidden = !open;
    $('console').hidden = open;
    if (open) {
      fit();
      if (!watching) canvas.focus();
    }
  }

  window.kvertiPageView = {
    $, canvas, watching, showPicture, setStatus, print, showNotice, hideNotice, fit, toggleFullScreen, graphics,
  };
})();
