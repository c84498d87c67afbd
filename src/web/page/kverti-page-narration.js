// The chart told in words: the program's description of each move goes into
// the page's log (a live region that a screen reader reads politely), the
// text of each message box into an alert, the task's conditions into the
// page as text; the page's keys leave the screen and repeat the state.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  // The log keeps the latest texts; a screen reader has read the older ones.
  const KEPT = 200;
  let where = '';
  let spokenWhere = '';

  // The description spoken by the browser's speech synthesis, when the
  // pupil turned it on (F8, or the option's box); the choice is kept with
  // the other options. What is said is kept for the tests as well.
  const storage = window.kvertiStorage;
  const speechBox = () => document.querySelector('#access input[data-option="speak"]');
  function speaking() { return speechBox() !== null && speechBox().checked; }
  function say(text, interrupt) {
    if (!speaking() || text === '') return;
    (window.kverti.spoken = window.kverti.spoken || []).push(text);
    if (!('speechSynthesis' in window)) return;
    if (interrupt) window.speechSynthesis.cancel();
    const utterance = new SpeechSynthesisUtterance(text);
    utterance.lang = window.kvertiLanguage.language === 'en' ? 'en-GB' : 'ru-RU';
    window.speechSynthesis.speak(utterance);
  }
  function toggleSpeech() {
    const box = speechBox();
    box.checked = !box.checked;
    box.dispatchEvent(new Event('change'));
    if (!box.checked && 'speechSynthesis' in window) window.speechSynthesis.cancel();
    $('status').textContent = box.checked ? t('Озвучивание включено (F8 — выключить)') : t('Озвучивание выключено (F8 — включить)');
  }

  function log(text) {
    const entry = document.createElement('p');
    entry.textContent = text;
    const box = $('description-log');
    box.append(entry);
    while (box.childElementCount > KEPT) box.firstElementChild.remove();
    box.scrollTop = box.scrollHeight;
  }

  // A text of the program's description: kind 0 the chart's state, 1 a
  // message box's text, 2 the task's conditions; `latest` is where the ship
  // stands now, for the repeat key.
  function describe(kind, text, latest, spoken, latestSpoken) {
    where = latest;
    spokenWhere = latestSpoken;
    log(text);
    say(spoken, false);
    if (kind === 1) $('message-alert').textContent = text;
    if (kind === 2) $('conditions-text').textContent = text;
  }

  function repeat() {
    if (where === '') return;
    log(where);
    say(spokenWhere, true);
  }

  function leaveScreen() { $('description-log').focus(); }

  // A new run starts with an empty description.
  function clear() {
    where = '';
    spokenWhere = '';
    $('description-log').textContent = '';
    $('message-alert').textContent = '';
    $('conditions-text').textContent = '';
  }

  // The program's sounds (16-bit samples, 22050 a second), one after
  // another as they come; the page counts them for its tests.
  let audio = null;
  let playsUntil = 0;
  function playSamples(samples) {
    window.kverti.soundSamples = (window.kverti.soundSamples || 0) + samples.length;
    try {
      if (audio === null) audio = new AudioContext();
      const buffer = audio.createBuffer(1, samples.length, 22050);
      const channel = buffer.getChannelData(0);
      for (let i = 0; i < samples.length; ++i) channel[i] = samples[i] / 32768;
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      playsUntil = Math.max(playsUntil, audio.currentTime);
      source.start(playsUntil);
      playsUntil += buffer.duration;
    } catch (error) {
      // A browser without audio: the pupil still has the description.
    }
  }

  window.kvertiPageNarration = { describe, repeat, leaveScreen, clear, playSamples, toggleSpeech };
})();
