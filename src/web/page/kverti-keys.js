// The words of a recording (kvtool play's key script words, such as "A",
// "Shift+F1", "Space", "KP+") as the page's key events: the teacher's view of
// a pupil's screen, the report's replay and the teacher's answers to a pupil
// give the program keys through the same events a pupil's keyboard makes.
// The names and codes are the table of keys' (window.kvertiKeyTable, which
// the build puts before this file from the same table as the program's).
'use strict';

(function () {
  const CODES = Object.create(null);
  const MODIFIERS = Object.create(null);
  for (const key of window.kvertiKeyTable) {
    if (key.kind === 'key') CODES[key.name.toUpperCase()] = key.code;
    if (key.kind === 'modifier') MODIFIERS[key.name.toUpperCase()] = key.code;
  }

  // The key's code and its modifiers' codes, as the key script reads the
  // word (names and modifiers in any case, a modifier given twice held
  // once); null for a word that names no key the page can give.
  function codesOf(word) {
    const modifiers = [];
    let rest = word;
    for (;;) {
      const plus = rest.indexOf('+');
      // "KP+" is itself a name; a modifier is only taken when a name follows.
      if (plus < 0 || plus + 1 === rest.length) break;
      const modifier = MODIFIERS[rest.slice(0, plus).toUpperCase()];
      if (!modifier) break;
      if (!modifiers.includes(modifier)) modifiers.push(modifier);
      rest = rest.slice(plus + 1);
    }
    const code = CODES[rest.toUpperCase()];
    return code ? { modifiers, code } : null;
  }

  // The events of one press of the key: the modifiers down, the key down and
  // up, the modifiers up.
  function eventsOf(codes) {
    const { modifiers, code } = codes;
    return [...modifiers.map((m) => ({ kind: 1, code: m })), { kind: 1, code }, { kind: 3, code },
      ...[...modifiers].reverse().map((m) => ({ kind: 3, code: m }))];
  }

  window.kvertiKeys = { codesOf, eventsOf, table: window.kvertiKeyTable };
})();
