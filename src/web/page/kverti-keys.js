// The words of a recording (kvtool play's key script words, such as "A",
// "Shift+F1", "SPACE", "KP+") as the page's key events: the teacher's view of
// a pupil's screen and the report's replay give the program the recorded
// keys through the same events a pupil's keyboard makes.
'use strict';

(function () {
  const CODES = {
    "'": 'Quote', '/': 'Slash', ';': 'Semicolon', '.': 'Period', SPACE: 'Space', ENTER: 'Enter', ESC: 'Escape',
    BACKSPACE: 'Backspace', TAB: 'Tab', CAPSLOCK: 'CapsLock', INS: 'Insert', DEL: 'Delete', HOME: 'Home',
    END: 'End', PGUP: 'PageUp', PGDN: 'PageDown', UP: 'ArrowUp', DOWN: 'ArrowDown', LEFT: 'ArrowLeft',
    RIGHT: 'ArrowRight', 'KP+': 'NumpadAdd',
  };
  const MODIFIERS = { SHIFT: 'ShiftLeft', CTRL: 'ControlLeft', ALT: 'AltLeft' };

  // The key's code and its modifiers' codes; null for a word that names no
  // key the page can give.
  function codesOf(word) {
    const parts = word.split('+');
    // "KP+" ends in the separator itself.
    if (word.toUpperCase().endsWith('KP+')) parts.splice(parts.length - 2, 2, 'KP+');
    const name = parts.pop().toUpperCase();
    let code = CODES[name];
    if (!code && /^[A-Z]$/.test(name)) code = 'Key' + name;
    if (!code && /^[0-9]$/.test(name)) code = 'Digit' + name;
    if (!code && /^F([1-9]|1[0-2])$/.test(name)) code = name;
    if (!code) return null;
    const modifiers = parts.map((m) => MODIFIERS[m.toUpperCase()]);
    if (modifiers.includes(undefined)) return null;
    return { modifiers, code };
  }

  // The events of one press of the key: the modifiers down, the key down and
  // up, the modifiers up.
  function eventsOf(codes) {
    const { modifiers, code } = codes;
    return [...modifiers.map((m) => ({ kind: 1, code: m })), { kind: 1, code }, { kind: 3, code },
      ...[...modifiers].reverse().map((m) => ({ kind: 3, code: m }))];
  }

  window.kvertiKeys = { codesOf, eventsOf };
})();
