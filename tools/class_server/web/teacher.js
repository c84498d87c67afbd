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
  const { t } = window.kvertiLanguage;  // kverti-i18n.js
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
      $('status').textContent = response.status === 403 ? t('Пароль не тот') : t('Вход не удался: {0}', response.status);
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
      answered(t('Ответ ученику {0} не отправлен: нет связи с сервером. Ответьте снова, когда связь вернётся.', name), true);
      return;
    }
    if (response.ok) {
      answered(t('Ответ ученику {0} отправлен', name), false);
      return;
    }
    let why = 'HTTP ' + response.status;
    try { why = (await response.json()).error || why; } catch (error) { /* no reason given */ }
    answered(t('Ответ ученику {0} не принят: {1}', name, why), true);
  }

  // The answer's buttons for the menu the pupil is at; the task number's
  // list keeps its choice when they change.
  function fillAnswerCell(cell, entry, tasks) {
    const pupil = entry.pupil;
    const focused = cell.contains(document.activeElement) ? document.activeElement.dataset.choice || 'number' : null;
    const chosen = entry.number ? entry.number.value : '1';
    cell.replaceChildren();
    entry.number = null;
    // None before the first task; after the end only where the teacher's
    // end holds, until the teacher allows a new start.
    if (pupil.ended ? !pupil.stopped : !pupil.waiting && !(pupil.task > 0)) return;
    const choices = pupil.ended ? [['allow', t('Разрешить начать снова')]] : pupil.waiting
      ? [['again', t('С начала урока')], ['task', t('С задачи')], ['end', t('Закончить работу')]]
      : [['next', t('Следующая')], ['previous', t('Предыдущая')], ['task', t('К задаче')], ['end', t('Закончить работу')]];
    const number = document.createElement('select');
    number.dataset.choice = 'number';
    number.setAttribute('aria-label', t('Номер задачи для ученика {0}', pupil.name));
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

  // What a pupil is doing, one of the counts at the top of the page: the
  // work ended, waiting at "Позовите учителя.", the page out of reach, the
  // fuel run out, or at work. Out of reach as of the table's time: the
  // server sends the table again whenever a pupil goes out of reach or
  // comes back (an idle page is heard from every two seconds, which does
  // not change the table).
  const OFFLINE_MS = 10000;
  const outOfReach = (pupil) => !pupil.ended && view.table.now_ms - pupil.seen_ms > OFFLINE_MS;
  function stateOf(pupil) {
    if (pupil.ended) return 'finished';
    if (pupil.waiting) return 'waiting';
    if (outOfReach(pupil)) return 'offline';
    if (pupil.fuel_out) return 'fuel-out';
    return 'working';
  }
  const COUNTS = [['working', t('Работают')], ['waiting', t('Ждут учителя')], ['fuel-out', t('Топливо кончилось')],
                  ['offline', t('Нет связи')], ['finished', t('Закончили')]];
  function renderCounts(pupils) {
    const box = $('counts');
    if (box.childElementCount === 0) {
      for (const [state, label] of COUNTS) {
        const item = document.createElement('li');
        item.dataset.count = state;
        const number = document.createElement('strong');
        item.append(label + ': ', number);
        box.appendChild(item);
      }
    }
    const counts = Object.fromEntries(COUNTS.map(([state]) => [state, 0]));
    for (const pupil of pupils) ++counts[stateOf(pupil)];
    for (const item of box.children) {
      const text = String(counts[item.dataset.count]);
      const number = item.querySelector('strong');
      if (number.textContent !== text) number.textContent = text;
      item.classList.toggle('none', counts[item.dataset.count] === 0);
    }
    return counts;
  }

  // The table's columns, each a named cell of every row: `head` its
  // heading, `fill(cell, entry, now)` brings the cell up to date and is
  // called at every update, so that it must change only what changed.
  const text = (value) => (cell) => { if (cell.textContent !== value) cell.textContent = value; };
  const COLUMNS = [
    { name: 'name', head: t('Ученик'), fill: (cell, { pupil }) => text(pupil.name)(cell) },
    { name: 'task', head: t('Задача'), fill: (cell, { pupil }) => text(pupil.task > 0 ? String(pupil.task) : '—')(cell) },
    { name: 'last', head: t('Последнее событие'), fill: (cell, { pupil }) => text(pupil.last)(cell) },
    { name: 'solved', head: t('Решены'), fill: (cell, { pupil }) => text(pupil.solved.join(', '))(cell) },
    { name: 'time', head: t('Время на задаче'),
      fill: (cell, { pupil }, now) => text(pupil.task > 0 && !pupil.ended ? duration(now - pupil.task_started_ms) : '')(cell) },
    { name: 'state', head: t('Состояние'), fill: (cell, { pupil }) => {
      const offline = outOfReach(pupil);
      const state = pupil.waiting ? t('Ждёт учителя: «Позовите учителя.»')
        : pupil.ended ? t('Закончил работу') : pupil.fuel_out ? t('Топливо кончилось') : pupil.task > 0 ? t('Работает') : t('Вошёл');
      text(offline ? t('{0} (нет связи)', state) : state)(cell);
    } },
    // The pupil's latest pattern, as the report names it ("путает двигатели, 3 из 4").
    { name: 'pattern', head: t('Повторяющаяся ошибка'), fill: (cell, { pupil }) => text(pupil.pattern || '')(cell) },
    { name: 'answer', head: t('Ответ учителя'), fill: (cell, entry) => {
      // The answers only where one applies: at the final menu, or in a task
      // (the teacher's menu); none before the first task or after the end.
      const { pupil } = entry;
      const kind = (pupil.ended ? (pupil.stopped ? 'stopped' : 'none') : pupil.waiting ? 'waiting' : pupil.task > 0 ? 'working' : 'none') +
        ':' + view.table.tasks;
      if (entry.answerKind !== kind) {
        entry.answerKind = kind;
        fillAnswerCell(cell, entry, view.table.tasks);
      }
    } },
    { name: 'screen', head: t('Экран'), fill: (cell, entry) => {
      if (cell.firstChild) return;
      const watch = document.createElement('button');
      watch.type = 'button';
      watch.textContent = t('Экран');
      watch.className = 'watch';
      watch.setAttribute('aria-label', t('Экран ученика {0}', entry.pupil.name));
      watch.addEventListener('click', () => showScreen(entry.pupil));
      cell.appendChild(watch);
    } },
  ];
  // For the page's other parts (and the tests): a column is added by
  // putting it into this list before the first table arrives.
  view.columns = COLUMNS;

  // The table's rows by the pupil's number, each made once and then
  // updated where it stands, so that a button with the focus keeps it.
  const rows = new Map();
  function newRow(pupil) {
    const row = document.createElement('tr');
    row.dataset.pupil = pupil.id;
    const entry = { row, cells: {}, answerKind: null, number: null, pupil };
    for (const column of COLUMNS) {
      const cell = document.createElement('td');
      cell.className = column.name;
      cell.dataset.cell = column.name;
      entry.cells[column.name] = cell;
      row.appendChild(cell);
    }
    return entry;
  }
  function renderHead() {
    const head = document.querySelector('#class thead tr');
    if (head.childElementCount === COLUMNS.length) return;
    head.replaceChildren(...COLUMNS.map((column) => {
      const cell = document.createElement('th');
      cell.scope = 'col';
      cell.dataset.cell = column.name;
      cell.textContent = column.head;
      return cell;
    }));
  }

  // The pupils who wait for the teacher first, each part in the server's
  // order (the class list's).
  function ordered(pupils) {
    return [...pupils.filter((p) => p.waiting && !p.ended), ...pupils.filter((p) => !(p.waiting && !p.ended))];
  }

  // A second join under the pupil's name (the same pupil on another
  // computer, or someone else) waits for the teacher: a button of its own
  // beside the screen's lets it in.
  function showHeldJoin(entry, pupil) {
    const held = pupil.held_ms > 0;
    if (held === Boolean(entry.admit)) return;
    if (!held) {
      entry.admit.remove();
      entry.admit = null;
      return;
    }
    const admit = document.createElement('button');
    admit.type = 'button';
    admit.className = 'admit';
    admit.textContent = t('Впустить второй вход');
    admit.setAttribute('aria-label', t('Впустить второй вход: {0}', pupil.name));
    admit.title = t('Под этим именем входят ещё раз: с другого компьютера или кто-то другой');
    admit.addEventListener('click', async () => {
      const name = '«' + entry.pupil.name + '»';
      try {
        const response = await fetch('api/teacher/admit', { method: 'POST', headers,
                                                            body: JSON.stringify({ pupil: entry.pupil.id }) });
        answered(response.ok ? t('{0} впущен на новом компьютере', name)
          : response.status === 410 ? t('{0}: страница, что просила войти, уже не ждёт', name)
            : t('{0} не впущен: HTTP {1}', name, response.status), !response.ok);
      } catch (error) {
        answered(t('{0} не впущен: нет связи с сервером', name), true);
      }
    });
    entry.admit = admit;
    entry.row.lastElementChild.prepend(admit);
  }

  function render() {
    const table = view.table;
    if (table === null) return;
    // The server's disk refuses the pupils' lines: they wait in the pupils' browsers.
    const disk = $('disk-problem');
    disk.hidden = !table.disk_problem;
    disk.textContent = table.disk_problem
      ? t('Диск сервера не принимает работу учеников ({0}): освободите место на диске — ' +
        'строки ждут в браузерах учеников и будут сохранены сами', table.disk_problem)
      : '';
    const now = Date.now() - view.skew;
    view.counts = renderCounts(table.pupils);
    renderHead();
    const body = document.querySelector('#class tbody');
    let previous = null;
    for (const pupil of ordered(table.pupils)) {
      let entry = rows.get(pupil.id);
      if (entry === undefined) {
        entry = newRow(pupil);
        rows.set(pupil.id, entry);
      }
      // A pupil who has just called the teacher is said aloud.
      if (pupil.waiting && !entry.called) $('calls').textContent = t('{0} зовёт учителя', pupil.name);
      entry.called = pupil.waiting;
      entry.pupil = pupil;
      const { row } = entry;
      const state = stateOf(pupil);
      const className = (pupil.waiting ? 'waiting' : pupil.ended ? 'ended' : '') + (outOfReach(pupil) ? ' offline' : '');
      if (row.className !== className.trim()) row.className = className.trim();
      if (row.dataset.state !== state) row.dataset.state = state;
      for (const column of COLUMNS) column.fill(entry.cells[column.name], entry, now);
      showHeldJoin(entry, pupil);
      // In the table's order; a row is moved only when it stands elsewhere.
      const place = previous === null ? body.firstElementChild : previous.nextElementSibling;
      if (place !== row) body.insertBefore(row, place);
      previous = row;
    }
    while (previous !== null && previous.nextElementSibling !== null) previous.nextElementSibling.remove();
    if (!$('projector').hidden) projector.update();
  }

  // The projector: no names, every pupil's track of one task on one chart,
  // drawn by the server with the report's own drawing of the charts (the
  // program draws the task's screen and the tracks, as on the report's
  // pages), asked for again whenever a pupil's protocol grows.
  const projector = (() => {
    let drawn = '';      // what the chart on the page shows: the task and the lines it was drawn from
    let asking = false;  // a chart on its way
    let again = false;   // the class changed meanwhile
    // The task most pupils at work are at (the first of equal ones).
    function currentTask() {
      const at = new Map();
      for (const pupil of view.table.pupils)
        if (!pupil.ended && pupil.task > 0) at.set(pupil.task, (at.get(pupil.task) || 0) + 1);
      let best = 0;
      for (const [task, n] of at) if (best === 0 || n > at.get(best) || (n === at.get(best) && task < best)) best = task;
      return best || 1;
    }
    function chosenTask() {
      const select = $('projector-task');
      const tasks = view.table.tasks;
      if (select.options.length !== tasks + 1) {
        const chosen = select.value;
        select.replaceChildren(new Option(t('текущая'), 'current'));
        for (let n = 1; n <= tasks; ++n) select.add(new Option(String(n), String(n)));
        select.value = chosen && Number(chosen) <= tasks ? chosen : 'current';
      }
      return select.value === 'current' ? currentTask() : Number(select.value);
    }
    async function update() {
      if (view.table === null) return;
      const task = chosenTask();
      const key = task + '\n' + view.table.pupils.map((p) => p.id + ':' + p.task + ':' + p.last).join('\n');
      if (key === drawn) return;
      if (asking) {
        again = true;
        return;
      }
      asking = true;
      try {
        const response = await fetch('api/teacher/projector', { method: 'POST', headers, body: JSON.stringify({ task }) });
        if (!response.ok) {
          let why = 'HTTP ' + response.status;
          try { why = (await response.json()).error || why; } catch (error) { /* no reason given */ }
          $('projector-status').textContent = t('Карты нет: {0}', why);
        } else {
          const picture = document.createElement('img');
          picture.alt = t('Карта задачи {0} с путями учеников', task);
          picture.src = URL.createObjectURL(await response.blob());
          const box = $('projector-chart');
          for (const old of box.querySelectorAll('img')) URL.revokeObjectURL(old.src);
          box.replaceChildren(picture);
          $('projector-task-shown').textContent = String(task);
          $('projector-status').textContent = '';
          drawn = key;
          view.projected = { task, count: ++view.projected.count };
        }
      } catch (error) {
        $('projector-status').textContent = t('Карты нет: нет связи с сервером');
      }
      asking = false;
      if (again) {
        again = false;
        update();
      }
    }
    function show(on) {
      $('projector').hidden = !on;
      document.body.classList.toggle('projector', on);
      $('projector-open').setAttribute('aria-pressed', String(on));
      if (on) {
        drawn = '';
        update();
      }
    }
    $('projector-open').addEventListener('click', () => show($('projector').hidden));
    $('projector-task').addEventListener('change', () => update());
    return { update, show };
  })();
  view.projected = { task: 0, count: 0 };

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
            $('status').textContent = t('Нужен пароль учителя или адрес с ключом, который показал сервер.');
            $('login').hidden = false;
          } else {
            $('status').textContent = t('Ключ в адресе страницы не тот, что у сервера: откройте адрес страницы учителя, ' +
              'который показал сервер (в этой же вкладке).');
          }
          if (reading === mine) reading = null;
          return;
        }
        $('status').textContent = t('На связи');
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
      $('status').textContent = t('Нет связи с сервером, снова через секунду…');
      await new Promise((resume) => setTimeout(resume, 1000));
    }
  }

  $('report').addEventListener('click', async () => {
    $('status').textContent = t('Отчёт готовится…');
    let response;
    try {
      response = await fetch('api/teacher/report', { method: 'POST', headers, body: '{}' });
    } catch (error) {
      $('status').textContent = t('Отчёта нет: нет связи с сервером');
      return;
    }
    if (!response.ok) {
      $('status').textContent = t('Отчёта нет: {0}', (await response.json()).error || response.status);
      return;
    }
    const page = await response.blob();
    // Without a way back to this page, which holds the key.
    window.open(URL.createObjectURL(new Blob([page], { type: 'text/html' })), '_blank', 'noopener');
    $('status').textContent = t('Отчёт открыт в новой вкладке');
  });

  setInterval(render, 1000);
  follow();
})();
