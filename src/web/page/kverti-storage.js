// The browser's storage of the pages, and every key they keep in it, named
// here once: the program's page (its protocols and recordings), the class
// modules, the teacher's view of a pupil, the lesson editor and the class
// server's join page all reach the storage through this.
//
// The storage as a page may find it: absent, refused, or full. Reading gives
// null where there is nothing to read; writing and removing say whether they
// took.
'use strict';

(function () {
  const keys = {
    // A protocol's lines by its name (P.txt), and a recording's (P.keys).
    protocol: (name) => 'kverti.protocol:' + name,
    recording: (name) => 'kverti.recording:' + name,
    // The protocol chosen last, offered first the next time.
    lastProtocol: 'kverti.last-protocol',
    // The pupil's place in the class ({token, name, protocol, lesson}), kept
    // by the join page, and the number of the last teacher's answer carried
    // out.
    joined: 'kverti.class',
    answered: 'kverti.class.done',
    // The pupil's access options on this browser ({high-contrast: true, ...}).
    access: 'kverti.access',
    // The lesson editor's lesson, its current task and file name, and the
    // task it hands to the program's page to try.
    editorLesson: 'kverti.editor.lesson',
    editorTask: 'kverti.editor.task',
    editorName: 'kverti.editor.name',
    editorTry: 'kverti.editor.try',
    // The pages' language as the reader chose it with the switch.
    language: 'kverti.language',
  };

  function get(key) {
    try { return window.localStorage.getItem(key); } catch (error) { return null; }
  }
  function set(key, value) {
    try {
      window.localStorage.setItem(key, value);
      return true;
    } catch (error) {
      return false;
    }
  }
  function remove(key) {
    try {
      window.localStorage.removeItem(key);
      return true;
    } catch (error) {
      return false;
    }
  }
  // A value kept as JSON; null when there is none or it is no JSON.
  function getJson(key) {
    try { return JSON.parse(get(key)); } catch (error) { return null; }
  }

  window.kvertiStorage = { keys, get, set, remove, getJson };
})();
