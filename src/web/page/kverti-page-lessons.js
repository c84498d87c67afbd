// The lessons the page offers and the one it hands the program: those
// packed into the program, a class's served beside the page, the teacher's
// own file, the lesson a link names and the task the lesson editor leaves to
// try.
'use strict';

(function () {
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
  const ROOT = '/kverti';           // the program's folder: KVERTI.PCD and lessons/ are packed in there
  const storage = window.kvertiStorage;  // kverti-storage.js
  const { stringToBytes } = window.kvertiBytes;  // kverti-bytes.js
  const { $, setStatus } = window.kvertiPageView;  // kverti-page-view.js
  const { validName } = window.kvertiPageFiles;  // kverti-page-files.js

  function titleOf(path) {
    try { return Module.ccall('kv_lesson_title', 'string', ['string'], [path]); } catch (error) { return ''; }
  }

  function lessonOption(value, path, name) {
    const option = document.createElement('option');
    option.value = value;
    const title = titleOf(path);
    option.textContent = title === '' ? name : title + ' (' + name + ')';
    return option;
  }

  // The lessons packed into the program, each under its title.
  function listLessons() {
    const select = $('lesson');
    const names = Module.FS.readdir(ROOT + '/lessons').filter((n) => /\.kve$/i.test(n)).sort();
    for (const name of names) select.appendChild(lessonOption(name, 'lessons/' + name, name));
    const demo = names.find((n) => n.toLowerCase() === 'demo.kve');
    if (demo) select.value = demo;
  }

  // A class's lessons served beside the page: the file lessons.txt names
  // them, one a line (a path below the page's folder; "#" begins a comment),
  // lesson files or lesson texts. They are fetched into the program's folder
  // class/ and come first in the list. A page without that file offers the
  // packed lessons alone.
  const CLASS_LIST = 'lessons.txt';
  async function listClassLessons() {
    let list;
    try {
      const response = await fetch(CLASS_LIST, { cache: 'no-cache' });
      if (!response.ok) return [];
      list = await response.text();
    } catch (error) {
      return [];
    }
    const problems = [];
    const group = document.createElement('optgroup');
    group.label = t('Уроки класса');
    const taken = new Set();
    for (const line of list.split(/\r?\n/)) {
      const path = line.replace(/#.*/, '').trim();
      if (path === '') continue;
      const name = path.slice(path.lastIndexOf('/') + 1);
      // Only a file below the page's folder, never another site's.
      if (/^[\/\\]|\\|:|(^|\/)\.\.?(\/|$)/.test(path) || !/\.(kve|toml)$/i.test(name) || taken.has(name.toLowerCase())) {
        problems.push(path);
        continue;
      }
      try {
        const response = await fetch(path.split('/').map(encodeURIComponent).join('/'), { cache: 'no-cache' });
        if (!response.ok) throw new Error(response.status);
        Module.FS.writeFile(ROOT + '/class/' + name, new Uint8Array(await response.arrayBuffer()));
      } catch (error) {
        problems.push(path);
        continue;
      }
      taken.add(name.toLowerCase());
      group.appendChild(lessonOption('class/' + name, 'class/' + name, name));
    }
    if (group.children.length > 0) {
      const select = $('lesson');
      const packed = document.createElement('optgroup');
      packed.label = t('Уроки программы');
      while (select.firstChild) packed.appendChild(select.firstChild);
      select.append(group, packed);
      select.value = group.firstChild.value;
    }
    return problems;
  }

  // The lesson as the program names it, for a value of the list: a packed
  // lesson by its file name, a class's lesson by its path.
  function lessonPath(value) { return value.includes('/') ? value : 'lessons/' + value; }

  // A link may name the lesson and the protocol: ?lesson=demo&protocol=Иванов.txt.
  // The lesson is one of the list, named by its file with or without the
  // extension.
  function takeLinkChoices() {
    const parameters = new URLSearchParams(window.location.search);
    const lesson = parameters.get('lesson');
    if (lesson !== null) {
      const stem = (name) => name.slice(name.lastIndexOf('/') + 1).toLowerCase().replace(/\.(kve|toml)$/, '');
      const wanted = lesson.trim().toLowerCase();
      const options = [...$('lesson').options];
      const option = options.find((o) => o.value.slice(o.value.lastIndexOf('/') + 1).toLowerCase() === wanted) ||
        options.find((o) => stem(o.value) === stem(wanted));
      if (option) {
        $('lesson').value = option.value;
      } else {
        return t('Урока «{0}» из ссылки среди уроков страницы нет; выберите урок', lesson);
      }
    }
    const protocol = parameters.get('protocol');
    if (protocol !== null) {
      if (!validName(protocol.trim())) return t('Имя протокола из ссылки не годится: одно имя файла, без папок');
      $('protocol-name').value = protocol.trim();
    }
    return null;
  }

  // The lesson editor's "try it" (editor.html): the task it left in the
  // storage is the lesson, started at once, and a link leads back to the
  // editor. True when there is one.
  function takeEditorTask() {
    if (new URLSearchParams(window.location.search).get('editor') !== 'try') return false;
    const kept = storage.get(storage.keys.editorTry);
    if (kept === null) return false;
    const name = t('Задача из редактора.kve');
    Module.FS.writeFile(ROOT + '/own/' + name, stringToBytes(kept));
    const option = lessonOption('own/' + name, 'own/' + name, name);
    $('lesson').prepend(option);
    $('lesson').value = option.value;
    const back = document.createElement('a');
    back.href = 'editor.html';
    back.id = 'back-to-editor';
    back.textContent = t('Вернуться в редактор');
    $('session-buttons').prepend(back);
    return true;
  }

  // The lesson as the program's argument: a bundled one, or the teacher's
  // own file, copied into the program's folder first; a lesson text is
  // compiled there. Null when the lesson text does not compile: its faults
  // are shown instead.
  async function chosenLesson() {
    const own = $('own-lesson').files;
    let lesson;
    if (own && own.length > 0) {
      const file = own[0];
      if (!validName(file.name)) throw new Error(t('имя файла урока не годится'));
      lesson = 'own/' + file.name;
      Module.FS.writeFile(ROOT + '/' + lesson, new Uint8Array(await file.arrayBuffer()));
    } else {
      lesson = lessonPath($('lesson').value);
    }
    if (/\.toml$/i.test(lesson)) {
      const faults = Module.ccall('kv_provide_lesson_text', 'string', ['string'], [lesson]);
      if (faults !== '') {
        setStatus(t('Урок «{0}» не собран, работа не начата', lesson));
        $('console').textContent = faults;
        return null;
      }
    }
    return lesson;
  }

  window.kvertiPageLessons = { CLASS_LIST, listLessons, listClassLessons, takeLinkChoices, takeEditorTask, chosenLesson };
})();
