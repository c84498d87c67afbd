// The teacher's page: the key comes in the address (#key=...), or for the
// teacher's password when one is set, and goes with every request in a
// header, never in a URL that a log would keep. The
// table follows the server's events; a row whose pupil waits at the
// congratulation is marked, and the teacher's answer goes to that pupil's
// page as the keys of the final menu (or of the teacher's menu in a task).
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const key = new URLSearchParams(window.location.hash.slice(1)).get('key') || '';
  const headers = { 'X-Teacher-Key': key, 'Content-Type': 'application/json' };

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
  // The table as last received, for the tests.
  const view = { table: null, events: 0 };
  window.kvertiTeacher = view;

  function duration(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  function answer(pupil, choice, task) {
    fetch('api/teacher/answer', { method: 'POST', headers, body: JSON.stringify({ pupil, choice, task }) })
      .then((r) => { $('status').textContent = r.ok ? 'Ответ отправлен' : 'Ответ не принят: ' + r.status; });
  }

  function answerCell(pupil, tasks) {
    const cell = document.createElement('td');
    const choices = pupil.waiting
      ? [['again', 'С начала урока'], ['task', 'С задачи'], ['end', 'Закончить работу']]
      : [['next', 'Следующая'], ['previous', 'Предыдущая'], ['task', 'К задаче'], ['end', 'Закончить работу']];
    if (pupil.ended) return cell;
    const number = document.createElement('select');
    for (let n = 1; n <= tasks; ++n) number.add(new Option(String(n), String(n)));
    for (const [choice, label] of choices) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.choice = choice;
      button.addEventListener('click', () => answer(pupil.id, choice, Number(number.value)));
      cell.appendChild(button);
      if (choice === 'task') cell.appendChild(number);
    }
    return cell;
  }

  // A pupil's screen: the page of the program in watch mode, which replays
  // the pupil's keys as they come.
  let lesson = null;
  fetch('class.json').then((r) => r.json()).then((c) => { lesson = c.lesson; });
  function showScreen(pupil) {
    const query = new URLSearchParams({ watch: String(pupil.id), lesson: lesson || '' });
    $('screen-frame').src = 'index.html?' + query.toString() + '#key=' + encodeURIComponent(headers['X-Teacher-Key']);
    $('screen-name').textContent = pupil.name;
    $('screen-box').hidden = false;
  }
  $('screen-close').addEventListener('click', () => {
    $('screen-frame').src = 'about:blank';
    $('screen-box').hidden = true;
  });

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
    const rows = [];
    const now = Date.now() - view.skew;
    for (const pupil of table.pupils) {
      const row = document.createElement('tr');
      row.dataset.pupil = pupil.id;
      const offline = now - pupil.seen_ms > 10000;
      if (pupil.waiting) row.className = 'waiting';
      else if (pupil.ended) row.className = 'ended';
      if (offline && !pupil.ended) row.classList.add('offline');
      const state = pupil.waiting ? 'Ждёт учителя: «Позовите учителя.»'
        : pupil.ended ? 'Закончил работу' : pupil.fuel_out ? 'Топливо кончилось' : pupil.task > 0 ? 'Работает' : 'Вошёл';
      const cells = [pupil.name, pupil.task > 0 ? String(pupil.task) : '—', pupil.last,
                     pupil.solved.join(', '),
                     pupil.task > 0 && !pupil.ended ? duration(now - pupil.task_started_ms) : '', state];
      cells.forEach((text, i) => {
        const cell = document.createElement('td');
        cell.textContent = text;
        if (i === 2) cell.className = 'last';
        row.appendChild(cell);
      });
      row.appendChild(answerCell(pupil, table.tasks));
      const screen = document.createElement('td');
      const watch = document.createElement('button');
      watch.type = 'button';
      watch.textContent = 'Экран';
      watch.className = 'watch';
      watch.addEventListener('click', () => showScreen(pupil));
      screen.appendChild(watch);
      row.appendChild(screen);
      rows.push(row);
    }
    body.replaceChildren(...rows);
  }

  // The server's events read from a fetch, which can send the key in a header.
  async function follow() {
    for (;;) {
      try {
        const response = await fetch('api/teacher/events', { headers, cache: 'no-store' });
        if (response.status === 401 || response.status === 403) {
          $('status').textContent = 'Нужен пароль учителя или адрес с ключом, который показал сервер.';
          $('login').hidden = false;
          return;
        }
        $('status').textContent = 'На связи';
        const reader = response.body.getReader();
        const decoder = new TextDecoder();
        let text = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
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
        // The server went away; it is asked again.
      }
      $('status').textContent = 'Нет связи с сервером, снова через секунду…';
      await new Promise((resume) => setTimeout(resume, 1000));
    }
  }

  $('report').addEventListener('click', async () => {
    $('status').textContent = 'Отчёт готовится…';
    const response = await fetch('api/teacher/report', { method: 'POST', headers, body: '{}' });
    if (!response.ok) {
      $('status').textContent = 'Отчёта нет: ' + ((await response.json()).error || response.status);
      return;
    }
    const page = await response.blob();
    window.open(URL.createObjectURL(new Blob([page], { type: 'text/html' })), '_blank');
    $('status').textContent = 'Отчёт открыт в новой вкладке';
  });

  setInterval(render, 1000);
  follow();
})();
