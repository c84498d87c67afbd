// The launch page of a learning platform's package (kvtool scorm): the
// program's page with the package's lesson, reporting the pupil's work to
// the platform through its SCORM 1.2 API as it goes. The platform learns the
// status (incomplete, then passed or failed against the package's pass mark,
// or completed without one), the score (tasks solved of the lesson's tasks),
// the time, one interaction per attempt at a task, and in its suspend data
// where to go on: the task, the tasks solved and the attempts so far, a
// summary of bounded length whatever the pupil does. It commits at each
// task's end and finishes when the work ends or the page goes.
//
// The program tells this module of every attempt (Module.kvTasks, asked for
// with kv_watch_tasks). The protocol and the recording stay in the
// browser's storage, as on the program's page, under the pupil's name that
// the platform gives. Opened without a platform, the page is the program's
// page with the package's lesson chosen, and says that nothing is sent.
'use strict';

(function () {
  const pkg = window.kvertiScormPackage || null;  // kverti-scorm-package.js, written by kvtool scorm
  const page = window.kvertiPage;                 // kverti-page.js
  const { t } = window.kvertiLanguage;            // kverti-i18n.js
  const { $ } = window.kvertiPageView;            // kverti-page-view.js
  const { validName } = window.kvertiPageFiles;   // kverti-page-files.js
  // How many windows up from this one (and from its opener) the platform's
  // API is looked for, as the standard's own search does.
  const MAX_DEPTH = 7;
  // The task outcomes as the program numbers them (simulation::TaskOutcome).
  const SOLVED = 0;
  const FUEL_OUT = 1;
  // The suspend data's own version, and the largest count of attempts it
  // keeps for a task: with at most 99 tasks it stays far below the 4,096
  // characters a platform keeps.
  const SUSPEND_VERSION = '1';
  const MAX_COUNTED_ATTEMPTS = 999999;

  // The line that says what the platform gets, beside the page's status.
  const line = document.createElement('p');
  line.id = 'scorm-status';
  line.setAttribute('role', 'status');
  $('status').after(line);
  function say(text) { line.textContent = text; }

  // The platform's API: the `API` object of this window or of one of its
  // parents, else of the opener and its parents. A window of another site
  // cannot be looked into; the search goes on with its parent.
  function apiAbove(start) {
    let win = start;
    for (let depth = 0; win && depth <= MAX_DEPTH; ++depth) {
      try {
        const api = win.API;
        if (api && typeof api.LMSInitialize === 'function') return api;
      } catch (error) { /* another site's window */ }
      let parent = null;
      try { parent = win.parent; } catch (error) { return null; }
      if (!parent || parent === win) return null;
      win = parent;
    }
    return null;
  }
  // The opener is this window's, or, for a page in a frame of a window
  // that a platform opened, that window's.
  function findApi() {
    const openers = [];
    try { openers.push(window.opener); } catch (error) { /* none to reach */ }
    try { openers.push(window.top.opener); } catch (error) { /* another site's window */ }
    let api = apiAbove(window);
    for (const opener of openers) if (api === null && opener) api = apiAbove(opener);
    return api;
  }

  // What the module knows and has sent, for the tests.
  const state = {
    platform: false,     // the API was found and the session began
    finished: false,     // LMSFinish called
    refused: [],         // values the platform did not take: [element, value, error code]
    solved: [],          // the tasks solved, by number
    attempts: [],        // the attempts per task, by number (index 0 unused)
    interactions: 0,     // the number of the next interaction
    resumeAt: 1,         // the task the next session starts with
    suspendData: '',     // as last sent
    protocolName: null,
  };

  // ---- The values in the platform's formats ----

  const two = (n) => String(n).padStart(2, '0');
  // CMITimespan, HHHH:MM:SS.SS; at most 9999 hours.
  function timespan(milliseconds) {
    const hundredths = Math.min(Math.max(0, Math.round(milliseconds / 10)), 9999 * 360000 + 359999);
    const hours = Math.floor(hundredths / 360000);
    const minutes = Math.floor(hundredths / 6000) % 60;
    const seconds = Math.floor(hundredths / 100) % 60;
    return String(hours).padStart(4, '0') + ':' + two(minutes) + ':' + two(seconds) + '.' + two(hundredths % 100);
  }
  // CMITime, HH:MM:SS, of the day's clock.
  function timeOfDay(date) { return two(date.getHours()) + ':' + two(date.getMinutes()) + ':' + two(date.getSeconds()); }
  // Tasks solved of tasks as 0..100, halves rounded up: the rounding of the
  // mastery score that kvtool scorm writes into the manifest.
  function score(solved, tasks) { return Math.floor((200 * solved + tasks) / (2 * tasks)); }

  // The suspend data: "1;DIGEST;RESUME;SOLVED;ATTEMPTS" — the format's
  // version, the first 8 digits of the lesson's digest (another lesson's
  // data is not taken), the task to go on with, the tasks solved as a hex
  // bitmap (task 1 the lowest bit of the first digit), and each task's
  // attempts, capped. Its length depends on the lesson's tasks alone.
  function encodeSuspend() {
    const digits = [];
    for (let i = 0; i < Math.ceil(pkg.tasks / 4); ++i) {
      let digit = 0;
      for (let b = 0; b < 4; ++b) if (state.solved.includes(i * 4 + b + 1)) digit |= 1 << b;
      digits.push(digit.toString(16));
    }
    const attempts = [];
    for (let t = 1; t <= pkg.tasks; ++t) attempts.push(String(Math.min(state.attempts[t] || 0, MAX_COUNTED_ATTEMPTS)));
    return [SUSPEND_VERSION, pkg.digest.slice(0, 8), String(state.resumeAt), digits.join(''), attempts.join(',')].join(';');
  }
  // Takes a session's suspend data; false (nothing taken) when it is not
  // this package's.
  function decodeSuspend(text) {
    const parts = String(text || '').split(';');
    if (parts.length !== 5 || parts[0] !== SUSPEND_VERSION || parts[1] !== pkg.digest.slice(0, 8)) return false;
    const resume = Number(parts[2]);
    const bits = parts[3];
    const attempts = parts[4].split(',');
    if (!Number.isInteger(resume) || resume < 1 || resume > pkg.tasks || bits.length !== Math.ceil(pkg.tasks / 4) ||
        !/^[0-9a-f]*$/.test(bits) || attempts.length !== pkg.tasks || !attempts.every((a) => /^\d{1,6}$/.test(a))) {
      return false;
    }
    state.resumeAt = resume;
    state.solved = [];
    for (let t = 1; t <= pkg.tasks; ++t) {
      if (parseInt(bits[Math.floor((t - 1) / 4)], 16) & (1 << ((t - 1) % 4))) state.solved.push(t);
    }
    state.attempts = [0, ...attempts.map(Number)];
    return true;
  }

  // ---- The session with the platform ----

  let api = null;
  let sessionStart = 0;
  let workEnded = false;

  function set(element, value) {
    if (api === null || state.finished) return;
    const text = String(value);
    let taken = false;
    try { taken = String(api.LMSSetValue(element, text)) === 'true'; } catch (error) { taken = false; }
    if (!taken) {
      let code = '';
      try { code = String(api.LMSGetLastError()); } catch (error) { code = '?'; }
      state.refused.push([element, text, code]);
    }
  }
  function get(element) {
    try { return String(api.LMSGetValue(element)); } catch (error) { return ''; }
  }

  function status() {
    const solved = state.solved.length;
    if (pkg.pass !== null) return solved >= pkg.pass ? 'passed' : workEnded ? 'failed' : 'incomplete';
    return workEnded || solved === pkg.tasks ? 'completed' : 'incomplete';
  }

  // Everything the platform keeps of the work as it stands, then a commit.
  function report() {
    set('cmi.core.lesson_status', status());
    set('cmi.core.score.raw', score(state.solved.length, pkg.tasks));
    set('cmi.core.lesson_location', String(state.resumeAt));
    state.suspendData = encodeSuspend();
    set('cmi.suspend_data', state.suspendData);
    if (!state.finished) {
      try { api.LMSCommit(''); } catch (error) { /* the platform keeps what it took */ }
    }
    say(t('Результаты отправляются на платформу обучения: решено задач {0} из {1}.', state.solved.length, pkg.tasks));
  }

  function finish(exit) {
    if (state.finished) return;
    set('cmi.core.exit', exit);
    // The session's time once, at its end: platforms add each value they
    // are given to the pupil's total.
    set('cmi.core.session_time', timespan(performance.now() - sessionStart));
    report();
    try { api.LMSFinish(''); } catch (error) { /* nothing more can be sent */ }
    state.finished = true;
    say(exit === 'suspend'
      ? t('Работа прервана. Отправлено на платформу обучения: решено задач {0} из {1}.', state.solved.length, pkg.tasks)
      : t('Работа закончена. Отправлено на платформу обучения: решено задач {0} из {1}.', state.solved.length, pkg.tasks));
  }

  // ---- The attempts the program tells of ----

  // The attempt under way: its task and its start, or null.
  let attempt = null;
  // Going on from the task of an earlier session: the program starts with
  // task 1, and the teacher's menu takes it to that task, its keys in the
  // recording as if typed, so that a replay goes the same way. `stage`:
  // 'opening' until the first key wait, then 'conditions' until task 1's
  // attempt starts, when the menu's keys are given, then 'done'; `skip`
  // while the attempt at task 1 that the jump ends is under way. Null when
  // the work starts with task 1.
  let jump = null;

  function press(word) {
    const codes = window.kvertiKeys.codesOf(word);
    for (const event of window.kvertiKeys.eventsOf(codes)) page.push(event);
  }

  function interaction(result) {
    const n = state.interactions++;
    const at = 'cmi.interactions.' + n + '.';
    set(at + 'id', 'task-' + attempt.task + '-attempt-' + attempt.number);
    set(at + 'type', 'performance');
    set(at + 'time', timeOfDay(attempt.date));
    set(at + 'result', result);
    set(at + 'latency', timespan(performance.now() - attempt.start));
  }

  const tasks = {
    started(task) {
      if (jump !== null && jump.stage !== 'done') {
        // Task 1, its conditions closed: the teacher's menu, "Перейти к
        // задаче номер", the number up from 1, Enter.
        jump.stage = 'done';
        jump.skip = true;
        for (const word of ['Alt+Q', 'Down', 'Down', 'Enter']) press(word);
        for (let t = 1; t < jump.task; ++t) press('Up');
        press('Enter');
        return;
      }
      state.attempts[task] = Math.min((state.attempts[task] || 0) + 1, MAX_COUNTED_ATTEMPTS);
      attempt = { task, number: state.attempts[task], start: performance.now(), date: new Date() };
      state.resumeAt = task;
      if (state.platform) set('cmi.core.lesson_location', String(task));
    },
    ended(task, outcome) {
      if (jump !== null && jump.skip) {
        // The attempt the jump ended: no attempt of the pupil's.
        jump.skip = false;
        return;
      }
      if (attempt === null) return;
      if (outcome === SOLVED && !state.solved.includes(task)) state.solved.push(task);
      const next = outcome === SOLVED ? task + 1 : task;
      state.resumeAt = next > pkg.tasks ? 1 : next;
      if (state.platform) {
        interaction(outcome === SOLVED ? 'correct' : outcome === FUEL_OUT ? 'wrong' : 'neutral');
        report();
      }
      attempt = null;
    },
    workEnded() {
      // The page closing ends the program too; that is no end of the work.
      if (page.state.closed) return;
      if (attempt !== null && state.platform) interaction('neutral');
      attempt = null;
      workEnded = true;
      state.resumeAt = 1;
      if (state.platform) {
        finish('');
        // The session is over: the platform starts the next one, not the page.
        $('start').style.display = 'none';
      }
    },
  };

  // The tab closed or reloaded in the middle of the work: the attempt under
  // way is told as unfinished, and the platform keeps where to go on.
  // (After the page's own handler, which ends the program.)
  window.addEventListener('pagehide', () => {
    if (!state.platform || state.finished) return;
    if (attempt !== null) interaction('neutral');
    attempt = null;
    finish('suspend');
  });

  // The pupil's name as a protocol's name: no folders, nothing a file
  // system refuses, at most 48 characters; the lesson beside it, so that
  // the lessons of one platform keep their protocols apart in the browser.
  function protocolName(student) {
    let name = [...String(student).replace(/[\u0000-\u001f\u007f\\\/:*?"<>|]/g, ' ').replace(/\s+/g, ' ').trim()]
      .slice(0, 48).join('').trim();
    if (name === '' || name === '.' || name === '..') name = 'Ученик';
    const stem = pkg.lesson.replace(/\.kve$/i, '');
    const full = name + ' (' + stem + ').txt';
    return validName(full) ? full : 'protocol.txt';
  }

  function begin() {
    if (pkg === null) {
      say(t('Это не страница пакета урока: результаты никуда не отправляются.'));
      return;
    }
    document.title = t('{0} — Квертис', pkg.title);
    const option = [...$('lesson').options].find((o) => o.value === 'class/' + pkg.lesson);
    if (!option) {
      say(t('Урок пакета «{0}» не загрузился: результаты не отправляются.', pkg.lesson));
      return;
    }
    $('lesson').value = option.value;
    api = findApi();
    if (api === null) {
      say(t('Платформа обучения не найдена: урок идёт как обычно, результаты никуда не отправляются.'));
      return;
    }
    let began = false;
    try { began = String(api.LMSInitialize('')) === 'true'; } catch (error) { began = false; }
    if (!began) {
      let code = '';
      try { code = String(api.LMSGetLastError()); } catch (error) { code = '?'; }
      api = null;
      say(t('Платформа обучения не начала сеанс (ошибка {0}): результаты не отправляются.', code));
      return;
    }
    state.platform = true;
    sessionStart = performance.now();
    const count = Number(get('cmi.interactions._count'));
    state.interactions = Number.isInteger(count) && count > 0 ? count : 0;
    state.attempts = new Array(pkg.tasks + 1).fill(0);
    decodeSuspend(get('cmi.suspend_data'));
    set('cmi.core.score.min', 0);
    set('cmi.core.score.max', 100);
    report();

    // The work starts at once, the choices being the package's: the lesson,
    // and the protocol named after the pupil.
    state.protocolName = protocolName(get('cmi.core.student_name'));
    $('protocol-name').value = state.protocolName;
    for (const id of ['lesson', 'own-lesson', 'protocol-name']) $(id).closest('label').style.display = 'none';
    if (state.resumeAt > 1) {
      jump = { task: state.resumeAt, stage: 'opening', skip: false };
      // The opening screen ends at the first key it finds.
      press('Esc');
    }
    page.start();
  }

  let ready = false;
  window.kvertiScorm = {
    state,
    ready() {
      if (ready) return;
      ready = true;
      if (pkg !== null) {
        Module.kvTasks = tasks;
        Module.ccall('kv_watch_tasks', null, [], []);
      }
      begin();
    },
    keyWait() {
      // The first key wait after the opening is task 1's conditions: they
      // close at once on the way to the task of the earlier session.
      if (jump !== null && jump.stage === 'opening') {
        jump.stage = 'conditions';
        press('Esc');
      }
    },
  };
  if (page.state.ready) window.kvertiScorm.ready();
})();
