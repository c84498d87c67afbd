// The lesson editor's input: the buttons of the list of tasks, the task's
// fields, the conditions, the chart's handles under the pointer and the
// keys, the tools, and opening, saving and trying the lesson. Every change
// goes through `changed`: the work is kept, the picture redrawn.
import { copyTask, conditionBytes, routePoints } from './editor-lesson.js';
import {
  work, L, codePage, byteOf, signedOf, setByte, setFlag, parallel, renumber, newLesson, defaultTask, swap,
  setRoute, addRoutePoint, addBase, handles, moveHandle, handleTarget, screenToWorld, screenToChart,
  CONDITION_COLUMNS, CONDITION_LINES,
} from './editor-work.js';
import {
  $, overlay, actions, shown, render, renderFields, renderOverlay, countConditions, dragEnded,
} from './editor-view.js';
import * as files from './editor-files.js';
import { setStatus, fieldMessage } from './editor-status.js';

const { t } = window.kvertiLanguage;  // kverti-i18n.js

const canvas = $('preview');

export function changed() {
  files.keep();
  render();
}

export function selectTask(i) {
  if (i < 0 || i >= work.lesson.tasks.length) return;
  work.current = i;
  work.scroll = 0;
  fieldMessage('');
  changed();
}

export function insertTask(task, at, selfReference) {
  renumber((n) => (n > at ? n + 1 : n));
  work.lesson.tasks.splice(at, 0, task);
  if (selfReference) task.record[L.fuelOutTask] = at + 1;
  work.current = at;
  changed();
}

$('task-add').addEventListener('click', () => {
  if (work.lesson.tasks.length >= L.maxTasks) return;
  insertTask(defaultTask(), work.current + 1, false);
  setStatus(t('Добавлена задача {0}', work.current + 1));
});
$('task-copy').addEventListener('click', () => {
  if (work.lesson.tasks.length >= L.maxTasks) return;
  const source = work.lesson.tasks[work.current];
  const self = source.record[L.fuelOutTask] === work.current + 1;
  insertTask(copyTask(source), work.current + 1, self);
  setStatus(t('Задача скопирована: задача {0}', work.current + 1));
});
$('task-delete').addEventListener('click', () => {
  if (work.lesson.tasks.length <= 1) return;
  const gone = work.current + 1;
  work.lesson.tasks.splice(work.current, 1);
  // A task that went on with the deleted one goes on with itself.
  renumber((n, i) => (n === gone ? i + 1 : n > gone ? n - 1 : n));
  work.current = Math.min(work.current, work.lesson.tasks.length - 1);
  setStatus(t('Задача {0} удалена', gone));
  changed();
});

$('task-up').addEventListener('click', () => {
  if (work.current === 0) return;
  swap(work.current - 1);
  work.current -= 1;
  setStatus(t('Задача перемещена: теперь она {0}', work.current + 1));
  changed();
});
$('task-down').addEventListener('click', () => {
  if (work.current >= work.lesson.tasks.length - 1) return;
  swap(work.current);
  work.current += 1;
  setStatus(t('Задача перемещена: теперь она {0}', work.current + 1));
  changed();
});
$('task-list').addEventListener('keydown', (event) => {
  const moves = { ArrowUp: work.current - 1, ArrowDown: work.current + 1, Home: 0, End: work.lesson.tasks.length - 1 };
  if (event.key in moves) {
    event.preventDefault();
    selectTask(moves[event.key]);
  }
});

// A whole number typed into a field, or null while it is none or is outside
// the byte's values; the field says so and the record keeps its value.
export function typedNumber(input, low, high) {
  const text = input.value.trim();
  const v = /^-?\d+$/.test(text) ? Number(text) : NaN;
  if (!Number.isInteger(v) || v < low || v > high) {
    input.setAttribute('aria-invalid', 'true');
    fieldMessage(t('Нужно целое число от {0} до {1}', low, high));
    return null;
  }
  input.removeAttribute('aria-invalid');
  fieldMessage('');
  return v;
}

for (const input of document.querySelectorAll('[data-field]')) {
  input.addEventListener('input', () => {
    const signedByte = input.dataset.kind === 'signed';
    const v = typedNumber(input, signedByte ? -128 : 0, signedByte ? 127 : 255);
    if (v === null) return;
    const name = input.dataset.field;
    const basis = ['xUnitDx', 'xUnitDy', 'yUnitDx', 'yUnitDy'];
    if (basis.includes(name)) {
      const b = basis.map((n) => (n === name ? v : signedOf(n)));
      if (parallel(...b)) {
        input.setAttribute('aria-invalid', 'true');
        fieldMessage(t('Шаги карты параллельны: карта не покажет плоскость'));
        return;
      }
    }
    setByte(name, v);
    changed();
  });
  input.addEventListener('change', () => renderFields());
}
for (const box of document.querySelectorAll('[data-flag]')) {
  box.addEventListener('change', () => {
    const [byteName, bitName] = box.dataset.flag.split(':');
    setFlag(byteName, bitName, box.checked);
    changed();
  });
}
$('background').addEventListener('change', () => {
  setByte('background', $('background').value === 'paper' ? L.paperBackground : 0);
  changed();
});
$('mode').addEventListener('change', () => {
  setFlag('modeFlags', 'pupilSteps', $('mode').value === 'pupils');
  changed();
});
$('aid').addEventListener('change', () => {
  const aid = { none: 0, pencil: L.pencilAid, axes: L.axesAid }[$('aid').value];
  setByte('modeFlags', (byteOf('modeFlags') & ~L.aidMask) | aid);
  changed();
});
$('prediction').addEventListener('change', () => {
  setFlag('instrumentFlags', 'noPrediction', !$('prediction').checked);
  changed();
});
$('instruments').addEventListener('change', () => {
  const rest = byteOf('instrumentFlags') & ~L.instrumentsMask;
  setByte('instrumentFlags', rest | ($('instruments').checked ? L.instrumentsShown : 0));
  changed();
});
// Fuel in use goes on with the task itself when the tank runs dry, unless
// another is named; without fuel, the task has neither amount nor task, as
// a lesson text without 'fuel' gives it.
$('fuel-on').addEventListener('change', () => {
  const on = $('fuel-on').checked;
  setFlag('fuelFlags', 'fuelInUse', on);
  setByte('fuelOutTask', on ? work.current + 1 : 0);
  if (!on) setByte('fuelAmount', 0);
  changed();
});
$('fuel-out').addEventListener('input', () => {
  const v = typedNumber($('fuel-out'), 1, work.lesson.tasks.length);
  if (v === null) return;
  setByte('fuelOutTask', v);
  changed();
});
$('fuel-out').addEventListener('change', () => renderFields());

$('title').addEventListener('input', () => {
  const input = $('title');
  const encoded = codePage.encode(input.value);
  const fault = encoded.missing !== undefined ? t('Знака «{0}» нет в кодовой странице программы', encoded.missing)
    : encoded.bytes.length > 32 || encoded.bytes.includes(0) ? t('Название — не больше 32 знаков') : null;
  if (fault !== null) {
    input.value = shown.title;
    fieldMessage(fault);
    return;
  }
  fieldMessage('');
  work.lesson.setTitleBytes(encoded.bytes);
  changed();
});

// How far a text goes beyond the box: the characters past the 39th of each
// line and the lines past the 28th. A lesson from a file may go beyond it
// already; then an edit may shorten it but not lengthen it.
function excess(text) {
  const lines = text.split('\n');
  return lines.reduce((n, l) => n + Math.max(0, [...l].length - CONDITION_COLUMNS), 0) +
    Math.max(0, lines.length - CONDITION_LINES);
}

$('conditions').addEventListener('input', () => {
  const area = $('conditions');
  const lines = area.value.split('\n');
  let fault = null;
  const growing = excess(area.value) > excess(shown.conditions);
  if (growing && lines.length > CONDITION_LINES) fault = t('В окне условий не больше {0} строк', CONDITION_LINES);
  const encoded = [];
  for (const [i, line] of lines.entries()) {
    if (fault !== null) break;
    if (growing && [...line].length > CONDITION_COLUMNS) {
      fault = t('Строка {0} длиннее {1} знаков', i + 1, CONDITION_COLUMNS);
      break;
    }
    const e = codePage.encode(line);
    if (e.missing !== undefined) fault = t('Знака «{0}» нет в кодовой странице программы', e.missing);
    else encoded.push(e.bytes);
  }
  if (fault !== null) {
    // The text stays as it was: the box cannot show it.
    const caret = Math.max(0, area.selectionStart - (area.value.length - shown.conditions.length));
    area.value = shown.conditions;
    area.setSelectionRange(caret, caret);
    fieldMessage(fault);
    countConditions();
    return;
  }
  fieldMessage('');
  shown.conditions = area.value;
  work.lesson.tasks[work.current].conditions = area.value === '' ? new Uint8Array(0) : conditionBytes(encoded);
  changed();
});
for (const kind of ['keyup', 'click', 'focus']) $('conditions').addEventListener(kind, countConditions);
// The program's own conditions box while the text is edited, and the chart
// again afterwards, unless the teacher asked for the box.
let boxForEditing = false;
$('conditions').addEventListener('focus', () => {
  if (!$('show-conditions').checked) {
    $('show-conditions').checked = true;
    boxForEditing = true;
    render();
  }
});
$('conditions').addEventListener('blur', () => {
  if (boxForEditing) {
    boxForEditing = false;
    $('show-conditions').checked = false;
    render();
  }
});
$('show-conditions').addEventListener('change', () => {
  boxForEditing = false;
  render();
});

// A point deleted from its list: the keyboard goes on at the list's button,
// and the list is drawn again without it.
export function leaveList(list, button) {
  if ($(list).contains(document.activeElement)) $(button).focus();
}

export function deleteRoutePoint(i) {
  leaveList('route-list', 'route-add');
  const points = routePoints(work.lesson.tasks[work.current]);
  points.splice(i, 1);
  if (setRoute(points)) {
    setStatus(t('Точка маршрута {0} удалена', i + 1));
    changed();
  }
}
export function deleteBase(i) {
  leaveList('base-list', 'base-add');
  work.lesson.tasks[work.current].bases.splice(i, 1);
  setStatus(t('База {0} удалена', i + 1));
  changed();
}

$('route-add').addEventListener('click', () => {
  const points = routePoints(work.lesson.tasks[work.current]);
  const last = points.length ? points[points.length - 1] : { x: 0, y: 0 };
  if (addRoutePoint({ x: last.x + 1, y: last.y })) changed();
});
$('base-add').addEventListener('click', () => { if (addBase({ x: 1, y: 0 }, false)) changed(); });

function screenPoint(event) {
  const r = overlay.getBoundingClientRect();
  return {
    x: Math.floor((event.clientX - r.left) * canvas.width / r.width),
    y: Math.floor((event.clientY - r.top) * canvas.height / r.height),
  };
}
function placeOf(h, s) { return h.kind === 'unit' ? screenToChart(s.x, s.y) : screenToWorld(s.x, s.y); }

overlay.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) return;
  const g = event.target.closest('.handle');
  const s = screenPoint(event);
  if (g) {
    work.drag = { id: g.dataset.id, handle: g.handle };
    overlay.setPointerCapture(event.pointerId);
    g.focus();
    event.preventDefault();
    return;
  }
  if (work.tool === 'route' || work.tool === 'base' || work.tool === 'hidden') {
    const p = screenToWorld(s.x, s.y);
    if (p === null) return;
    if (work.tool === 'route' ? addRoutePoint(p) : addBase(p, work.tool === 'hidden')) changed();
  }
});
overlay.addEventListener('pointermove', (event) => {
  if (work.drag === null) return;
  const to = placeOf(work.drag.handle, screenPoint(event));
  const at = handleTarget(work.drag.handle);
  if (to === null || (to.x === at.x && to.y === at.y)) return;
  if (moveHandle(work.drag.handle, to)) {
    changed();
    const again = handles().find((h) => h.id === work.drag.id);
    if (again) work.drag.handle = again;
  }
});
const endDrag = () => {
  work.drag = null;
  dragEnded();
};
overlay.addEventListener('pointerup', endDrag);
overlay.addEventListener('pointercancel', endDrag);

overlay.addEventListener('keydown', (event) => {
  const g = event.target.closest('.handle');
  if (!g) return;
  const h = g.handle;
  if (event.key === 'Delete' || event.key === 'Backspace') {
    event.preventDefault();
    if (h.kind === 'route') deleteRoutePoint(h.index);
    else if (h.kind === 'base') deleteBase(h.index);
    return;
  }
  // World points: up is +y; chart pixels: up is -y.
  const up = h.kind === 'unit' ? -1 : 1;
  const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, up], ArrowDown: [0, -up] };
  const step = steps[event.key];
  if (!step) return;
  event.preventDefault();
  const at = handleTarget(h);
  if (moveHandle(h, { x: at.x + step[0], y: at.y + step[1] })) changed();
});

for (const radio of document.querySelectorAll('input[name="tool"]')) {
  radio.addEventListener('change', () => {
    work.tool = radio.value;
    renderOverlay();
  });
}
$('scroll-up').addEventListener('click', () => {
  if (work.scroll > L.minScroll) --scroll;
  render();
});
$('scroll-down').addEventListener('click', () => {
  if (work.scroll < L.maxScroll) ++work.scroll;
  render();
});

$('open').addEventListener('change', async () => {
  const file = $('open').files[0];
  if (!file) return;
  if (file.size > files.LARGEST_FILE) {
    $('open').value = '';
    setStatus(t('Урок не открыт, работа осталась как была. {0}: файл урока не больше 16 МБ', file.name));
    return;
  }
  const result = files.lessonFromFile(file.name, new Uint8Array(await file.arrayBuffer()));
  $('open').value = '';
  if (result.fault !== undefined) {
    setStatus(t('Урок не открыт, работа осталась как была. {0}', result.fault));
    return;
  }
  work.lesson = result.lesson;
  work.fileName = file.name.replace(/\.(toml|kve)$/i, '');
  work.current = 0;
  work.scroll = 0;
  setStatus(t('Открыт урок «{0}»: задач {1}', file.name, work.lesson.tasks.length));
  changed();
});
$('new-lesson').addEventListener('click', () => {
  if (!window.confirm(t('Начать новый урок? Сохраните нынешний в файл, если он нужен.'))) return;
  work.lesson = newLesson();
  work.fileName = t('урок');
  work.current = 0;
  setStatus(t('Новый урок'));
  changed();
});

$('save-toml').addEventListener('click', files.saveToml);
$('save-kve').addEventListener('click', files.saveKve);
$('try').addEventListener('click', files.tryTask);

Object.assign(actions, { changed, selectTask, typedNumber, deleteRoutePoint, deleteBase });
