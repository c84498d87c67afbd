// The lesson editor's files: the work kept in the browser's storage, a
// lesson read from a file, the lesson saved as a lesson text or as the
// program's lesson file, and the task at hand handed to the program's page
// to try.
import { Lesson } from './editor-lesson.js';
import * as program from './editor-program.js';
import { work, L } from './editor-work.js';
import { setStatus } from './editor-status.js';

const { t } = window.kvertiLanguage;  // kverti-i18n.js

// The browser's storage and the helpers for bytes (kverti-storage.js and
// kverti-bytes.js, loaded before the editor's modules).
const storage = window.kvertiStorage;
const { bytesToString, stringToBytes, download } = window.kvertiBytes;
const TRY_PROTOCOL = t('проба.txt');
export const LARGEST_FILE = 16 << 20;  // no lesson file is near it

export function keep() {
  const text = bytesToString(work.lesson.encode());
  if (!(storage.set(storage.keys.editorLesson, text) && storage.set(storage.keys.editorTask, String(work.current)) &&
        storage.set(storage.keys.editorName, work.fileName))) {
    setStatus(t('Урок не сохраняется в браузере: в хранилище нет места. Сохраните его в файл.'));
  }
}

export function stored() {
  const text = storage.get(storage.keys.editorLesson);
  return text === null ? null : stringToBytes(text);
}

// The lesson from a file's bytes, or the compiler's or the loader's message.
export function lessonFromFile(name, bytes) {
  let lessonBytes = bytes;
  if (/\.toml$/i.test(name)) {
    const compiled = program.compile(bytes, name);
    if (compiled.faults !== undefined) return { fault: compiled.faults };
    lessonBytes = compiled.bytes;
  }
  const fault = program.loadFault(lessonBytes);
  if (fault !== null) return { fault: name + ': ' + fault };
  const opened = Lesson.parse(L, lessonBytes);
  if (opened.tasks.length === 0) return { fault: t('{0}: в уроке нет ни одной задачи', name) };
  return { lesson: opened };
}

export function saveToml() {
  const result = program.decompile(work.lesson.encode());
  if (result.fault !== undefined) {
    setStatus(t('Не сохранено: {0}', result.fault));
    return;
  }
  download(new TextEncoder().encode(result.text), work.fileName + '.toml', 'text/plain;charset=utf-8');
  setStatus(t('Сохранено: {0}', work.fileName + '.toml'));
}
export function saveKve() {
  download(work.lesson.encode(), work.fileName + '.KVE', 'application/octet-stream');
  setStatus(t('Сохранено: {0}', work.fileName + '.KVE'));
}
// The task at hand alone, in the program's page in this tab; the page leads
// back here, where the work waits in the storage.
export function tryTask() {
  if (!storage.set(storage.keys.editorTry, bytesToString(work.lesson.single(work.current).encode()))) {
    setStatus(t('Не удалось передать задачу программе: в хранилище браузера нет места'));
    return;
  }
  keep();
  window.location.href = 'index.html?editor=try&protocol=' + encodeURIComponent(TRY_PROTOCOL);
}
