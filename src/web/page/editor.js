// The lesson editor. The lesson is held as the program's task records
// (editor-lesson.js); the program's own code, in the editor's module
// (kverti-editor.js, apart from the program's page's, which fetches none of
// it), compiles and loads lessons, writes their text, checks them, draws the
// task's start screen and maps between the screen and the task's world
// (src/web_editor.cpp). This page only edits bytes and draws its
// handles over the program's picture.
//
// Its parts: the program's calls (editor-program.js), the work at hand and
// its edits (editor-work.js), the view (editor-view.js), the input
// (editor-input.js), the files (editor-files.js) and the status line
// (editor-status.js).
import { Lesson } from './editor-lesson.js';
import * as program from './editor-program.js';
import { work, state, L, takeLayout, newLesson } from './editor-work.js';
import { $ } from './editor-view.js';
import { setStatus } from './editor-status.js';
import { changed } from './editor-input.js';
import { stored } from './editor-files.js';

const { t } = window.kvertiLanguage;  // kverti-i18n.js

const storage = window.kvertiStorage;  // kverti-storage.js

// ---------------------------------------------------------------------------
// The start: the program loaded, the work in progress taken from the storage.

function start() {
  // The program's texts (the check's, the compiler's) in the page's language.
  takeLayout(program.connect(window.Module, document.documentElement.lang || 'ru'));
  const kept = stored();
  const restored = kept !== null && program.loadFault(kept) === null ? Lesson.parse(L, kept) : null;
  if (restored !== null && restored.tasks.length > 0) {
    work.lesson = restored;
    work.current = Math.max(0, Math.min(Number(storage.get(storage.keys.editorTask)) || 0, work.lesson.tasks.length - 1));
    work.fileName = storage.get(storage.keys.editorName) || work.fileName;
    setStatus(t('Работа продолжается: урок из хранилища браузера'));
  } else {
    work.lesson = newLesson();
    setStatus(t('Новый урок: щёлкните по карте, чтобы поставить точку маршрута'));
  }
  $('editor').hidden = false;
  changed();
  state.ready = true;
}

window.Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onRuntimeInitialized() {
    start();
  },
};
const script = document.createElement('script');
script.src = 'kverti-editor.js';
script.onerror = () => setStatus(t('Программа не загрузилась'));
document.body.appendChild(script);
