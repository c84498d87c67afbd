// The teacher's page: the key comes in the address (#key=...), or for the
// teacher's password when one is set, and goes with every request in a
// header, never in a URL that a log would keep. The server keeps the key
// of its class folder across restarts, so that the page goes on after one;
// an address with another key, opened in the same tab, is taken at once.
// The table follows the server's events, each row updated where it stands
// (the focus and a chosen task number stay); a row whose pupil waits at the
// congratulation is marked, and the teacher's answer goes to that pupil's
// page as the keys of the final menu (or of the teacher's menu in a task).
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const keyInAddress = () => new URLSearchParams(window.location.hash.slice(1)).get('key') || '';
  const headers = { 'X-Teacher-Key': keyInAddress(), 'Content-Type': 'application/json' };

  $('login').addEventListener('submit', async (event) => {
    event.preventDefault();
    const response = await fetch('api/teacher/login', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ password: $('password').value }),
    });
    if (!response.ok) {
      $('status').textContent = response.status === 403 ? 'Пароль не тот' : 'Вход не удался: ' + response.status;
      return;
    }
    $('login').hidden = true;
    headers['X-Teacher-Key'] = (await response.json()).key;
    follow();
  });
  window.addEventListener('hashchange', () => {
    const key = keyInAddress();
    if (key === '' || key === headers['X-Teacher-Key']) return;
    headers['X-Teacher-Key'] = key;
    $('login').hidden = true;
    follow();
    if (watched !== null) showScreen(watched);
  });
  // The table as last received, for the tests.
  const view = { table: null, events: 0 };
  window.kvertiTeacher = view;

  function duration(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  // What became of an answer, beside the status line, which the events'
  // connection keeps rewriting: an answer the server did not take is said
  // so until the next one.
  function answered(text, failed) {
    $('answer-status').textContent = text;
    $('answer-status').className = failed ? 'failed' : '';
  }
  async function answer(pupil, choice, task) {
    const name = '«' + pupil.name + '»';
    let response;
    try {
      response = await fetch('api/teacher/answer', { method: 'POST', headers,
                                                     body: JSON.stringify({ pupil: pupil.id, choice, task }) });
    } catch (error) {
      answered('Ответ ученику ' + name + ' не отправлен: нет связи с сервером. Ответьте снова, когда связь вернётся.', true);
      return;
    }
    if (response.ok) {
      answered('Ответ ученику ' + name + ' отправлен', false);
      return;
    }
    let why = 'HTTP ' + response.status;
    try { why = (await response.json()).error || why; } catch (error) { /* no reason given */ }
    answered('Ответ ученику ' + name + ' не принят: ' + why, true);
  }

  // The answer's buttons for the menu the pupil is at; the task number's
  // list keeps its choice when they change.
  function fillAnswerCell(cell, entry, tasks) {
    const pupil = entry.pupil;
    const focused = cell.contains(document.activeElement) ? document.activeElement.dataset.choice || 'number' : null;
    const chosen = entry.number ? entry.number.value : '1';
    cell.replaceChildren();
    entry.number = null;
    if (pupil.ended) return;
    const choices = pupil.waiting
      ? [['again', 'С начала урока'], ['task', 'С задачи'], ['end', 'Закончить работу']]
      : [['next', 'Следующая'], ['previous', 'Предыдущая'], ['task', 'К задаче'], ['end', 'Закончить работу']];
    const number = document.createElement('select');
    number.dataset.choice = 'number';
    number.setAttribute('aria-label', 'Номер задачи для ученика ' + pupil.name);
    for (let n = 1; n <= tasks; ++n) number.add(new Option(String(n), String(n)));
    number.value = Number(chosen) <= tasks ? chosen : '1';
    entry.number = number;
    for (const [choice, label] of choices) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.choice = choice;
      button.setAttribute('aria-label', label + ': ' + pupil.name);
      button.addEventListener('click', () => answer(entry.pupil, choice, Number(number.value)));
      cell.appendChild(button);
      if (choice === 'task') cell.appendChild(number);
    }
    // The focus stays in the cell: on the same choice, or the first.
    if (focused !== null) (cell.querySelector(`[data-choice="${focused}"]`) || cell.querySelector('button'))?.focus();
  }

  // A pupil's screen: the page of the program in watch mode, which replays
  // the pupil's keys as they come.
  let lesson = null;
  fetch('class.json').then((r) => r.json()).then((c) => { lesson = c.lesson; });
  let watched = null;
  function showScreen(pupil) {
    watched = pupil;
    const query = new URLSearchParams({ watch: String(pupil.id), lesson: lesson || '' });
    $('screen-frame').src = 'index.html?' + query.toString() + '#key=' + encodeURIComponent(headers['X-Teacher-Key']);
    $('screen-name').textContent = pupil.name;
    $('screen-box').hidden = false;
  }
  $('screen-close').addEventListener('click', () => {
    watched = null;
    $('screen-frame').src = 'about:blank';
    $('screen-box').hidden = true;
  });

  // The table's rows by the pupil's number, each made once and then
  // updated where it stands, so that a button with the focus keeps it.
  const rows = new Map();
  const CELLS = 6;  // the texts before the answer's cell and the screen's
  function newRow(pupil) {
    const row = document.createElement('tr');
    row.dataset.pupil = pupil.id;
    const entry = { row, texts: [], answer: document.createElement('td'), answerKind: null, number: null, pupil };
    for (let i = 0; i < CELLS; ++i) {
      const cell = document.createElement('td');
      if (i === 2) cell.className = 'last';
      entry.texts.push(cell);
      row.appendChild(cell);
    }
    row.appendChild(entry.answer);
    const screen = document.createElement('td');
    const watch = document.createElement('button');
    watch.type = 'button';
    watch.textContent = 'Экран';
    watch.className = 'watch';
    watch.setAttribute('aria-label', 'Экран ученика ' + pupil.name);
    watch.addEventListener('click', () => showScreen(entry.pupil));
    screen.appendChild(watch);
    row.appendChild(screen);
    return entry;
  }

  function render() {
    const table = view.table;
    if (table === null) return;
    // The server's disk refuses the pupils' lines: they wait in the pupils' browsers.
    const disk = $('disk-problem');
    disk.hidden = !table.disk_problem;
    disk.textContent = table.disk_problem
      ? 'Диск сервера не принимает работу учеников (' + table.disk_problem + '): освободите место на диске — ' +
        'строки ждут в браузерах учеников и будут сохранены сами'
      : '';
    const body = document.querySelector('#class tbody');
    const now = Date.now() - view.skew;
    let previous = null;
    for (const pupil of table.pupils) {
      let entry = rows.get(pupil.id);
      if (entry === undefined) {
        entry = newRow(pupil);
        rows.set(pupil.id, entry);
      }
      // A pupil who has just called the teacher is said aloud.
      if (pupil.waiting && !entry.called) $('calls').textContent = pupil.name + ' зовёт учителя';
      entry.called = pupil.waiting;
      entry.pupil = pupil;
      const { row } = entry;
      const offline = now - pupil.seen_ms > 10000;
      const className = (pupil.waiting ? 'waiting' : pupil.ended ? 'ended' : '') + (offline && !pupil.ended ? ' offline' : '');
      if (row.className !== className.trim()) row.className = className.trim();
      const state = pupil.waiting ? 'Ждёт учителя: «Позовите учителя.»'
        : pupil.ended ? 'Закончил работу' : pupil.fuel_out ? 'Топливо кончилось' : pupil.task > 0 ? 'Работает' : 'Вошёл';
      const texts = [pupil.name, pupil.task > 0 ? String(pupil.task) : '—', pupil.last,
                     pupil.solved.join(', '),
                     pupil.task > 0 && !pupil.ended ? duration(now - pupil.task_started_ms) : '', state];
      texts.forEach((text, i) => {
        if (entry.texts[i].textContent !== text) entry.texts[i].textContent = text;
      });
      const kind = (pupil.ended ? 'ended' : pupil.waiting ? 'waiting' : 'working') + ':' + table.tasks;
      if (entry.answerKind !== kind) {
        entry.answerKind = kind;
        fillAnswerCell(entry.answer, entry, table.tasks);
      }
      // In the table's order; a row is moved only when it stands elsewhere.
      const place = previous === null ? body.firstElementChild : previous.nextElementSibling;
      if (place !== row) body.insertBefore(row, place);
      previous = row;
    }
    while (previous !== null && previous.nextElementSibling !== null) previous.nextElementSibling.remove();
  }

  // Whether the server asks for the teacher's password (class.json says).
  async function passwordSet() {
    try {
      return (await (await fetch('class.json', { cache: 'no-store' })).json()).password === true;
    } catch (error) {
      return false;
    }
  }

  // The server's events read from a fetch, which can send the key in a
  // header. A new key (from the address or the password) starts a new
  // reading, and the one before it ends.
  let reading = null;
  async function follow() {
    if (reading !== null) reading.abort();
    const mine = new AbortController();
    reading = mine;
    while (!mine.signal.aborted) {
      try {
        const response = await fetch('api/teacher/events', { headers, cache: 'no-store', signal: mine.signal });
        if (response.status === 401 || response.status === 403) {
          const password = await passwordSet();
          if (mine.signal.aborted) return;
          if (password) {
            $('status').textContent = 'Нужен пароль учителя или адрес с ключом, который показал сервер.';
            $('login').hidden = false;
          } else {
            $('status').textContent = 'Ключ в адресе страницы не тот, что у сервера: откройте адрес страницы учителя, ' +
              'который показал сервер (в этой же вкладке).';
          }
          if (reading === mine) reading = null;
          return;
        }
        $('status').textContent = 'На связи';
        const reader = response.body.getReader();
        const decoder = new TextDecoder();
        let text = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done || mine.signal.aborted) break;
          text += decoder.decode(value, { stream: true });
          let end;
          while ((end = text.indexOf('\n\n')) >= 0) {
            const event = text.slice(0, end);
            text = text.slice(end + 2);
            if (!event.startsWith('data: ')) continue;
            view.table = JSON.parse(event.slice(6));
            view.skew = Date.now() - view.table.now_ms;
            ++view.events;
            render();
          }
        }
      } catch (error) {
        // The server went away (or a new key ended this reading); it is asked again.
      }
      if (mine.signal.aborted) return;
      $('status').textContent = 'Нет связи с сервером, снова через секунду…';
      await new Promise((resume) => setTimeout(resume, 1000));
    }
  }

  $('report').addEventListener('click', async () => {
    $('status').textContent = 'Отчёт готовится…';
    let response;
    try {
      response = await fetch('api/teacher/report', { method: 'POST', headers, body: '{}' });
    } catch (error) {
      $('status').textContent = 'Отчёта нет: нет связи с сервером';
      return;
    }
    if (!response.ok) {
      $('status').textContent = 'Отчёта нет: ' + ((await response.json()).error || response.status);
      return;
    }
    const page = await response.blob();
    // Without a way back to this page, which holds the key.
    window.open(URL.createObjectURL(new Blob([page], { type: 'text/html' })), '_blank', 'noopener');
    $('status').textContent = 'Отчёт открыт в новой вкладке';
  });

  setInterval(render, 1000);
  follow();
})();
