// The lesson editor. The lesson is held as the program's task records
// (editor-lesson.js); the program itself, the same WebAssembly as the
// program's page, compiles and loads lessons, writes their text, checks them,
// draws the task's start screen and maps between the screen and the task's
// world (src/web_editor.cpp). This page only edits bytes and draws its
// handles over the program's picture.
import {
  CodePage, Lesson, conditionBytes, conditionLines, copyTask, routeFromPoints, routePoints, signed,
} from './editor-lesson.js';

// The browser's storage and the helpers for bytes (kverti-storage.js and
// kverti-bytes.js, loaded before this module).
const storage = window.kvertiStorage;
const { bytesToString, stringToBytes, download } = window.kvertiBytes;
const TRY_PROTOCOL = 'проба.txt';
const CONDITION_COLUMNS = 39;
const CONDITION_LINES = 28;
const LEVELS = [-8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8];
const SVG = 'http://www.w3.org/2000/svg';
const LARGEST_FILE = 16 << 20;  // no lesson file is near it

const $ = (id) => document.getElementById(id);
const canvas = $('preview');
const context = canvas.getContext('2d', { alpha: false });
const image = context.createImageData(canvas.width, canvas.height);
const overlay = $('overlay');

let M = null;         // the program (emscripten's Module)
let L = null;         // the record's layout and the lesson's limits, from the program
let codePage = null;
let lesson = null;
let current = 0;      // the task at hand, 0-based
let scroll = 0;
let tool = 'route';
let fileName = 'урок';
let scratch = 0;      // the program's memory for one record and a point
let warnings = [];    // the check's warnings of the whole lesson: { text, place }

// What the page shows of itself to whoever drives it from outside (the tests).
const state = {
  ready: false,
  renders: 0,         // pictures drawn into the canvas
  checks: 0,          // checks of the lesson done
  warnings: () => warnings,
  currentTask: () => current + 1,
  lessonBytes: () => lesson.encode(),
  worldToScreen: (x, y) => worldToScreen(x, y),
  chartToScreen: (px, py) => chartToScreen(px, py),
};
window.kvEditor = state;

function setStatus(text) { $('status').textContent = text; }
function fieldMessage(text) { $('field-message').textContent = text; }

// ---------------------------------------------------------------------------
// The program's calls.

function withBytes(bytes, call) {
  const pointer = M._malloc(Math.max(1, bytes.length));
  M.HEAPU8.set(bytes, pointer);
  try {
    return call(pointer, bytes.length);
  } finally {
    M._free(pointer);
  }
}
const reply = () => M.ccall('kv_editor_reply', 'string', [], []);
const data = () => M.HEAPU8.slice(M._kv_editor_data(), M._kv_editor_data() + M._kv_editor_data_size());

// A lesson text (a string, or a file's bytes as they are, so that bytes
// that are no UTF-8 reach the compiler, which refuses them) compiled:
// { bytes } or { faults }.
function compile(text, name) {
  const utf8 = typeof text === 'string' ? new TextEncoder().encode(text) : text;
  const ok = withBytes(utf8, (p, n) => M.ccall('kv_editor_compile', 'number', ['number', 'number', 'string'],
                                               [p, n, name]));
  return ok ? { bytes: data() } : { faults: reply().trim() };
}
// Null when the program loads the bytes, otherwise the loader's message.
function loadFault(bytes) {
  return withBytes(bytes, (p, n) => M._kv_editor_load(p, n)) ? null : reply();
}
function decompile(bytes) {
  const ok = withBytes(bytes, (p, n) => M._kv_editor_decompile(p, n));
  return ok ? { text: reply() } : { fault: reply() };
}
function check(bytes) {
  return JSON.parse(withBytes(bytes, (p, n) => M.ccall('kv_editor_check', 'string', ['number', 'number'], [p, n])));
}

function record() { return lesson.tasks[current].record; }

function putRecord() { M.HEAPU8.set(record(), scratch); }
function worldToScreen(x, y) {
  putRecord();
  M._kv_editor_world_to_screen(scratch, x, y, scratch + 64);
  return { x: M.HEAP32[(scratch + 64) >> 2], y: M.HEAP32[(scratch + 68) >> 2] };
}
// The whole world point nearest to the one under the screen pixel; null
// when the chart shows no plane.
function screenToWorld(sx, sy) {
  putRecord();
  if (!M._kv_editor_screen_to_world(scratch, sx, sy, scratch + 64)) return null;
  return { x: Math.round(M.HEAPF32[(scratch + 64) >> 2]), y: Math.round(M.HEAPF32[(scratch + 68) >> 2]) };
}
function chartToScreen(px, py) {
  M._kv_editor_chart_to_screen(px, py, scratch + 64);
  return { x: M.HEAP32[(scratch + 64) >> 2], y: M.HEAP32[(scratch + 68) >> 2] };
}
function screenToChart(sx, sy) {
  M._kv_editor_screen_to_chart(sx, sy, scratch + 64);
  return { x: M.HEAP32[(scratch + 64) >> 2], y: M.HEAP32[(scratch + 68) >> 2] };
}

// ---------------------------------------------------------------------------
// The record's fields.

const byteOf = (name) => record()[L[name]];
const signedOf = (name) => signed(byteOf(name));
function setByte(name, value) { record()[L[name]] = value & 0xff; }
const hasFlag = (byteName, bitName) => (byteOf(byteName) & L[bitName]) !== 0;
function setFlag(byteName, bitName, on) {
  setByte(byteName, on ? byteOf(byteName) | L[bitName] : byteOf(byteName) & ~L[bitName]);
}
function levels(name) {
  const r = record();
  const at = L[name];
  return r[at] | (r[at + 1] << 8) | (r[at + 2] << 16);
}
function setLevels(name, set) {
  const r = record();
  const at = L[name];
  r[at] = set & 0xff;
  r[at + 1] = (set >> 8) & 0xff;
  r[at + 2] = (set >> 16) & 0xff;
}
const inByte = (v, signedByte) => Number.isInteger(v) && (signedByte ? v >= -128 && v <= 127 : v >= 0 && v <= 255);
const parallel = (xdx, xdy, ydx, ydy) => xdx * ydy - xdy * ydx === 0;

// ---------------------------------------------------------------------------
// Every change goes through here: the work is kept, the picture redrawn.

function changed() {
  keep();
  render();
}

function keep() {
  const text = bytesToString(lesson.encode());
  if (!(storage.set(storage.keys.editorLesson, text) && storage.set(storage.keys.editorTask, String(current)) &&
        storage.set(storage.keys.editorName, fileName))) {
    setStatus('Урок не сохраняется в браузере: в хранилище нет места. Сохраните его в файл.');
  }
}

function stored() {
  const text = storage.get(storage.keys.editorLesson);
  return text === null ? null : stringToBytes(text);
}

// The picture first, in the same turn as the change; the check, which may
// take longer on large tasks, right after it, so that it never holds the
// picture back by a frame.
let checkPending = false;
let checkAfterDrag = false;
function render() {
  current = Math.min(current, lesson.tasks.length - 1);
  renderPreview(lesson.encode());
  renderTaskList();
  renderFields();
  renderOverlay();
  renderWarnings();
  if (!checkPending) {
    checkPending = true;
    setTimeout(checkNow, 0);
  }
}

function checkNow() {
  // A drag moves a point at every frame: the check waits for its end.
  if (drag !== null) {
    checkAfterDrag = true;
    return;
  }
  checkPending = false;
  warnings = check(lesson.encode()).warnings;
  ++state.checks;
  renderTaskList();
  renderOverlay();
  renderWarnings();
}

function renderPreview(bytes) {
  const ok = withBytes(bytes, (p, n) => M._kv_editor_preview(p, n, current + 1, scroll,
                                                             $('show-conditions').checked ? 1 : 0));
  if (!ok) {
    setStatus('Экран задачи не нарисован: ' + reply());
    return;
  }
  const pixels = M.HEAPU32.subarray(M._kv_editor_pixels() >> 2, (M._kv_editor_pixels() >> 2) + canvas.width * canvas.height);
  const out = image.data;
  for (let i = 0, j = 0; i < pixels.length; ++i, j += 4) {
    const p = pixels[i];
    out[j] = (p >>> 16) & 0xff;
    out[j + 1] = (p >>> 8) & 0xff;
    out[j + 2] = p & 0xff;
    out[j + 3] = 0xff;
  }
  context.putImageData(image, 0, 0);
  ++state.renders;
}

// ---------------------------------------------------------------------------
// The list of tasks.

function taskLabel(t, i) {
  const lines = conditionLines(t.conditions);
  const first = lines && lines.length > 0 ? codePage.decode(lines[0]).trim() : '';
  return (i + 1) + '. ' + (first || 'без условий');
}

function renderTaskList() {
  const list = $('task-list');
  list.replaceChildren();
  lesson.tasks.forEach((t, i) => {
    const item = document.createElement('li');
    item.id = 'task-' + (i + 1);
    item.setAttribute('role', 'option');
    item.setAttribute('aria-selected', String(i === current));
    const count = warnings.filter((w) => taskOfWarning(w) === i + 1).length;
    item.textContent = taskLabel(t, i) + (count ? ' — замечаний: ' + count : '');
    item.addEventListener('click', () => selectTask(i));
    list.appendChild(item);
  });
  list.setAttribute('aria-activedescendant', 'task-' + (current + 1));
  $('task-number').textContent = String(current + 1);
  $('task-add').disabled = lesson.tasks.length >= L.maxTasks;
  $('task-copy').disabled = lesson.tasks.length >= L.maxTasks;
  $('task-delete').disabled = lesson.tasks.length <= 1;
  $('task-up').disabled = current === 0;
  $('task-down').disabled = current === lesson.tasks.length - 1;
}

function selectTask(i) {
  if (i < 0 || i >= lesson.tasks.length) return;
  current = i;
  scroll = 0;
  fieldMessage('');
  changed();
}

// Moves the fuel-out numbers of every record with the tasks: `map(n, i)`
// gives the new number of task n for the record of (new) task i.
function renumber(map) {
  const count = lesson.tasks.length;
  lesson.tasks.forEach((t, i) => {
    const n = t.record[L.fuelOutTask];
    if (n >= 1) t.record[L.fuelOutTask] = map(n, i, count);
  });
}

// A new task as the compiler makes one from a text that gives only its
// conditions: the defaults of every key.
function newLesson() {
  return Lesson.parse(L, compile('[[task]]\nconditions = ""\n', 'new.toml').bytes);
}
function defaultTask() { return newLesson().tasks[0]; }

function insertTask(task, at, selfReference) {
  renumber((n) => (n > at ? n + 1 : n));
  lesson.tasks.splice(at, 0, task);
  if (selfReference) task.record[L.fuelOutTask] = at + 1;
  current = at;
  changed();
}

$('task-add').addEventListener('click', () => {
  if (lesson.tasks.length >= L.maxTasks) return;
  insertTask(defaultTask(), current + 1, false);
  setStatus('Добавлена задача ' + (current + 1));
});
$('task-copy').addEventListener('click', () => {
  if (lesson.tasks.length >= L.maxTasks) return;
  const source = lesson.tasks[current];
  const self = source.record[L.fuelOutTask] === current + 1;
  insertTask(copyTask(source), current + 1, self);
  setStatus('Задача скопирована: задача ' + (current + 1));
});
$('task-delete').addEventListener('click', () => {
  if (lesson.tasks.length <= 1) return;
  const gone = current + 1;
  lesson.tasks.splice(current, 1);
  // A task that went on with the deleted one goes on with itself.
  renumber((n, i) => (n === gone ? i + 1 : n > gone ? n - 1 : n));
  current = Math.min(current, lesson.tasks.length - 1);
  setStatus('Задача ' + gone + ' удалена');
  changed();
});
function swap(a) {
  const [x, y] = [a + 1, a + 2];
  renumber((n) => (n === x ? y : n === y ? x : n));
  [lesson.tasks[a], lesson.tasks[a + 1]] = [lesson.tasks[a + 1], lesson.tasks[a]];
}
$('task-up').addEventListener('click', () => {
  if (current === 0) return;
  swap(current - 1);
  current -= 1;
  setStatus('Задача перемещена: теперь она ' + (current + 1));
  changed();
});
$('task-down').addEventListener('click', () => {
  if (current >= lesson.tasks.length - 1) return;
  swap(current);
  current += 1;
  setStatus('Задача перемещена: теперь она ' + (current + 1));
  changed();
});
$('task-list').addEventListener('keydown', (event) => {
  const moves = { ArrowUp: current - 1, ArrowDown: current + 1, Home: 0, End: lesson.tasks.length - 1 };
  if (event.key in moves) {
    event.preventDefault();
    selectTask(moves[event.key]);
  }
});

// ---------------------------------------------------------------------------
// The fields.

const active = (element) => document.activeElement === element;

function renderFields() {
  for (const input of document.querySelectorAll('[data-field]')) {
    const signedByte = input.dataset.kind === 'signed';
    input.min = signedByte ? -128 : 0;
    input.max = signedByte ? 127 : 255;
    if (!active(input)) {
      input.value = signedByte ? signedOf(input.dataset.field) : byteOf(input.dataset.field);
      input.removeAttribute('aria-invalid');
    }
  }
  for (const box of document.querySelectorAll('[data-flag]')) {
    const [byteName, bitName] = box.dataset.flag.split(':');
    box.checked = hasFlag(byteName, bitName);
  }
  const background = byteOf('background');
  $('background').value = background === 0 ? 'sea' : background === L.paperBackground ? 'paper' : 'other';
  $('mode').value = hasFlag('modeFlags', 'pupilSteps') ? 'pupils' : 'engines';
  const aid = byteOf('modeFlags') & L.aidMask;
  $('aid').value = aid === 0 ? 'none' : aid === L.pencilAid ? 'pencil' : aid === L.axesAid ? 'axes' : 'other';
  $('prediction').checked = !hasFlag('instrumentFlags', 'noPrediction');
  $('instruments').checked = (byteOf('instrumentFlags') & L.instrumentsMask) === L.instrumentsShown;
  const fuel = hasFlag('fuelFlags', 'fuelInUse');
  $('fuel-on').checked = fuel;
  document.querySelector('[data-field="fuelAmount"]').disabled = !fuel;
  const out = $('fuel-out');
  out.disabled = !fuel;
  out.max = lesson.tasks.length;
  if (!active(out)) out.value = byteOf('fuelOutTask');
  renderLevels('left-disabled', 'leftDisabledLevels', 'левого');
  renderLevels('right-disabled', 'rightDisabledLevels', 'правого');
  renderPointLists();
  renderConditions();
  renderTitle();
}

function renderLevels(id, name, whose) {
  const box = $(id);
  const set = levels(name);
  if (box.children.length === 0) {
    for (const level of LEVELS) {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'checkbox';
      input.dataset.level = String(level);
      input.setAttribute('aria-label', 'Уровень ' + level + ' ' + whose + ' запрещён');
      input.addEventListener('change', () => {
        const bit = 1 << (level + 8);
        setLevels(name, input.checked ? levels(name) | bit : levels(name) & ~bit);
        changed();
      });
      label.append(input, String(level));
      box.appendChild(label);
    }
  }
  for (const input of box.querySelectorAll('input')) input.checked = (set & (1 << (Number(input.dataset.level) + 8))) !== 0;
}

// A whole number typed into a field, or null while it is none or is outside
// the byte's values; the field says so and the record keeps its value.
function typedNumber(input, low, high) {
  const text = input.value.trim();
  const v = /^-?\d+$/.test(text) ? Number(text) : NaN;
  if (!Number.isInteger(v) || v < low || v > high) {
    input.setAttribute('aria-invalid', 'true');
    fieldMessage('Нужно целое число от ' + low + ' до ' + high);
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
        fieldMessage('Шаги карты параллельны: карта не покажет плоскость');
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
  setByte('fuelOutTask', on ? current + 1 : 0);
  if (!on) setByte('fuelAmount', 0);
  changed();
});
$('fuel-out').addEventListener('input', () => {
  const v = typedNumber($('fuel-out'), 1, lesson.tasks.length);
  if (v === null) return;
  setByte('fuelOutTask', v);
  changed();
});
$('fuel-out').addEventListener('change', () => renderFields());

// The title: code page 866, at most the header's 32 bytes.
let shownTitle = '';
function renderTitle() {
  const input = $('title');
  const bytes = lesson.titleBytes();
  input.disabled = bytes === null;
  input.title = bytes === null ? 'Заголовок урока хранит другие байты; они сохраняются как есть' : '';
  if (!active(input)) input.value = bytes === null ? '' : codePage.decode(bytes);
  shownTitle = input.value;
}
$('title').addEventListener('input', () => {
  const input = $('title');
  const encoded = codePage.encode(input.value);
  const fault = encoded.missing !== undefined ? 'Знака «' + encoded.missing + '» нет в кодовой странице программы'
    : encoded.bytes.length > 32 || encoded.bytes.includes(0) ? 'Название — не больше 32 знаков' : null;
  if (fault !== null) {
    input.value = shownTitle;
    fieldMessage(fault);
    return;
  }
  fieldMessage('');
  lesson.setTitleBytes(encoded.bytes);
  changed();
});

// ---------------------------------------------------------------------------
// The conditions: the lines as the box will show them.

let shownConditions = '';
function renderConditions() {
  const area = $('conditions');
  const lines = conditionLines(lesson.tasks[current].conditions);
  area.readOnly = lines === null;
  if (!active(area)) {
    area.value = lines === null ? '' : lines.map((l) => codePage.decode(l)).join('\n');
    shownConditions = area.value;
  }
  countConditions();
}

function countConditions() {
  const area = $('conditions');
  if (area.readOnly) {
    $('conditions-count').textContent = 'Условия заданы байтами, которые редактор не показывает; они сохраняются как есть.';
    return;
  }
  const before = area.value.slice(0, area.selectionStart).split('\n');
  const line = before.length;
  const lines = area.value === '' ? 0 : area.value.split('\n').length;
  $('conditions-count').textContent = 'Строка ' + line + ': ' + before[line - 1].length + ' из ' + CONDITION_COLUMNS +
    ' знаков; строк ' + lines + ' из ' + CONDITION_LINES;
}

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
  const growing = excess(area.value) > excess(shownConditions);
  if (growing && lines.length > CONDITION_LINES) fault = 'В окне условий не больше ' + CONDITION_LINES + ' строк';
  const encoded = [];
  for (const [i, line] of lines.entries()) {
    if (fault !== null) break;
    if (growing && [...line].length > CONDITION_COLUMNS) {
      fault = 'Строка ' + (i + 1) + ' длиннее ' + CONDITION_COLUMNS + ' знаков';
      break;
    }
    const e = codePage.encode(line);
    if (e.missing !== undefined) fault = 'Знака «' + e.missing + '» нет в кодовой странице программы';
    else encoded.push(e.bytes);
  }
  if (fault !== null) {
    // The text stays as it was: the box cannot show it.
    const caret = Math.max(0, area.selectionStart - (area.value.length - shownConditions.length));
    area.value = shownConditions;
    area.setSelectionRange(caret, caret);
    fieldMessage(fault);
    countConditions();
    return;
  }
  fieldMessage('');
  shownConditions = area.value;
  lesson.tasks[current].conditions = area.value === '' ? new Uint8Array(0) : conditionBytes(encoded);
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

// ---------------------------------------------------------------------------
// The route and the bases, as lists of fields.

function setRoute(points) {
  const route = routeFromPoints(points);
  if (route === null) {
    fieldMessage('Точка маршрута не дальше 127 единиц от предыдущей');
    return false;
  }
  lesson.tasks[current].route = route;
  fieldMessage('');
  return true;
}

function pointInputs(label, x, y, low, high, apply) {
  const make = (axis, value) => {
    const field = document.createElement('label');
    const input = document.createElement('input');
    field.append(axis + ' ', input);
    input.type = 'number';
    input.value = value;
    input.setAttribute('aria-label', label + ', ' + axis);
    input.addEventListener('input', () => {
      const v = typedNumber(input, low, high);
      if (v !== null && apply(axis, v)) changed();
    });
    input.addEventListener('change', () => renderFields());
    return field;
  };
  return [make('x', x), make('y', y)];
}

function deleteButton(label, action) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Удалить';
  button.setAttribute('aria-label', 'Удалить: ' + label);
  button.addEventListener('click', action);
  return button;
}

function renderPointLists() {
  const task = lesson.tasks[current];
  const routeList = $('route-list');
  const baseList = $('base-list');
  const focused = document.activeElement;
  if (routeList.contains(focused) || baseList.contains(focused)) return;
  routeList.replaceChildren();
  routePoints(task).forEach((p, i) => {
    const item = document.createElement('li');
    const label = 'Точка маршрута ' + (i + 1);
    item.append(...pointInputs(label, p.x, p.y, -32768, 32767, (axis, v) => {
      const points = routePoints(task);
      points[i][axis] = v;
      return setRoute(points);
    }), deleteButton(label, () => deleteRoutePoint(i)));
    routeList.appendChild(item);
  });
  baseList.replaceChildren();
  task.bases.forEach((b, i) => {
    const item = document.createElement('li');
    const label = 'База ' + (i + 1);
    const hidden = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = (b.flags & L.hiddenBase) !== 0;
    box.addEventListener('change', () => {
      b.flags = box.checked ? b.flags | L.hiddenBase : b.flags & ~L.hiddenBase;
      changed();
    });
    hidden.append(box, ' подводная');
    item.append(...pointInputs(label, b.x, b.y, -128, 127, (axis, v) => {
      b[axis] = v;
      return true;
    }), hidden, deleteButton(label, () => deleteBase(i)));
    baseList.appendChild(item);
  });
  $('route-add').disabled = task.route.length >= L.maxRoutePoints;
  $('base-add').disabled = task.bases.length >= L.maxBases;
}

// A point deleted from its list: the keyboard goes on at the list's button,
// and the list is drawn again without it.
function leaveList(list, button) {
  if ($(list).contains(document.activeElement)) $(button).focus();
}

function deleteRoutePoint(i) {
  leaveList('route-list', 'route-add');
  const points = routePoints(lesson.tasks[current]);
  points.splice(i, 1);
  if (setRoute(points)) {
    setStatus('Точка маршрута ' + (i + 1) + ' удалена');
    changed();
  }
}
function deleteBase(i) {
  leaveList('base-list', 'base-add');
  lesson.tasks[current].bases.splice(i, 1);
  setStatus('База ' + (i + 1) + ' удалена');
  changed();
}

function addRoutePoint(p) {
  const task = lesson.tasks[current];
  if (task.route.length >= L.maxRoutePoints) {
    fieldMessage('В маршруте не больше ' + L.maxRoutePoints + ' точек');
    return false;
  }
  if (!setRoute([...routePoints(task), p])) return false;
  setStatus('Точка маршрута ' + task.route.length + ': (' + p.x + ', ' + p.y + ')');
  return true;
}
function addBase(p, hidden) {
  const task = lesson.tasks[current];
  if (task.bases.length >= L.maxBases) {
    fieldMessage('Баз не больше ' + L.maxBases);
    return false;
  }
  if (!inByte(p.x, true) || !inByte(p.y, true)) {
    fieldMessage('База стоит в пределах -128..127 по каждой оси');
    return false;
  }
  task.bases.push({ x: p.x, y: p.y, flags: hidden ? L.hiddenBase : 0 });
  setStatus((hidden ? 'Подводная база ' : 'База ') + task.bases.length + ': (' + p.x + ', ' + p.y + ')');
  return true;
}

$('route-add').addEventListener('click', () => {
  const points = routePoints(lesson.tasks[current]);
  const last = points.length ? points[points.length - 1] : { x: 0, y: 0 };
  if (addRoutePoint({ x: last.x + 1, y: last.y })) changed();
});
$('base-add').addEventListener('click', () => { if (addBase({ x: 1, y: 0 }, false)) changed(); });

// ---------------------------------------------------------------------------
// The chart: the handles over the program's picture.

function svg(name, attributes, parent) {
  const element = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) element.setAttribute(k, v);
  if (parent) parent.appendChild(element);
  return element;
}

// The handles: each a kind, an index and how it moves.
function handles() {
  const task = lesson.tasks[current];
  const list = [];
  if (tool === 'route' || tool === 'base' || tool === 'hidden') {
    routePoints(task).forEach((p, i) => list.push({ id: 'route-' + i, kind: 'route', index: i, world: p,
                                                  label: 'Точка маршрута ' + (i + 1) + ': (' + p.x + ', ' + p.y + ')' }));
    task.bases.forEach((b, i) => list.push({ id: 'base-' + i, kind: 'base', index: i, world: b,
                                           hidden: (b.flags & L.hiddenBase) !== 0,
                                           label: ((b.flags & L.hiddenBase) ? 'Подводная база ' : 'База ') + (i + 1) +
                                             ': (' + b.x + ', ' + b.y + ')' }));
  } else if (tool === 'chart') {
    for (const [axis, dx, dy] of [['x', 'xUnitDx', 'xUnitDy'], ['y', 'yUnitDx', 'yUnitDy']]) {
      list.push({ id: 'unit-' + axis, kind: 'unit', fields: [dx, dy], chart: { x: signedOf(dx), y: signedOf(dy) }, short: axis,
                  label: 'Шаг карты по ' + axis + ': ' + signedOf(dx) + ', ' + signedOf(dy) + ' пикселей' });
    }
  } else {
    for (const [key, name, short, fx, fy] of [['left', 'Левый двигатель', 'левый', 'leftStepX', 'leftStepY'],
                                              ['right', 'Правый двигатель', 'правый', 'rightStepX', 'rightStepY'],
                                              ['drift', 'Снос', 'снос', 'driftX', 'driftY']]) {
      const world = { x: signedOf(fx), y: signedOf(fy) };
      list.push({ id: 'step-' + key, kind: 'step', fields: [fx, fy], world, short,
                  label: name + ': (' + world.x + ', ' + world.y + ')' });
    }
  }
  for (const h of list) h.screen = h.chart ? chartToScreen(h.chart.x, h.chart.y) : worldToScreen(h.world.x, h.world.y);
  return list;
}

// Where a warning stands, from its English words (its place).
const WARNING = /^task (\d+)(?:, (leg|base) (\d+))?/;
function taskOfWarning(w) {
  const m = WARNING.exec(w.place);
  return m ? Number(m[1]) : 0;
}

function renderOverlay() {
  const focusedId = overlay.contains(document.activeElement) ? document.activeElement.dataset.id : null;
  overlay.replaceChildren();
  // The conditions box covers the chart: no handles over it.
  if ($('show-conditions').checked) return;
  const task = lesson.tasks[current];
  const origin = worldToScreen(0, 0);
  // The route's legs, thin, so that the handles show which point is which.
  const points = [{ x: 0, y: 0 }, ...routePoints(task)].map((p) => worldToScreen(p.x, p.y));
  if (points.length > 1) {
    svg('polyline', { points: points.map((p) => p.x + ',' + p.y).join(' '), class: 'leg' }, overlay);
  }
  // What the check says, where it says it.
  for (const w of warnings) {
    const m = WARNING.exec(w.place);
    if (!m || Number(m[1]) !== current + 1 || !m[2]) continue;
    const n = Number(m[3]);
    const mark = svg('g', { class: 'warning', 'data-warning': m[2] + '-' + n }, overlay);
    svg('title', {}, mark).textContent = w.text;
    if (m[2] === 'leg' && n >= 1 && n < points.length) {
      svg('line', { x1: points[n - 1].x, y1: points[n - 1].y, x2: points[n].x, y2: points[n].y }, mark);
    } else if (m[2] === 'base' && n >= 1 && n <= task.bases.length) {
      const p = worldToScreen(task.bases[n - 1].x, task.bases[n - 1].y);
      svg('circle', { cx: p.x, cy: p.y, r: 11 }, mark);
      mark.setAttribute('data-x', p.x);
      mark.setAttribute('data-y', p.y);
    }
  }
  for (const h of handles()) {
    const g = svg('g', { class: 'handle ' + h.kind + (h.hidden ? ' hidden-base' : ''), tabindex: '0', role: 'button',
                         'aria-label': h.label, 'data-id': h.id }, overlay);
    if (h.kind === 'unit' || h.kind === 'step') {
      const from = h.kind === 'unit' ? chartToScreen(0, 0) : origin;
      if (from.x !== h.screen.x || from.y !== h.screen.y) {
        svg('line', { x1: from.x, y1: from.y, x2: h.screen.x, y2: h.screen.y, class: 'arrow', 'marker-end': 'url(#tip)' }, g);
      }
      svg('text', { x: h.screen.x + 7, y: h.screen.y - 7 }, g).textContent = h.short;
      svg('circle', { cx: h.screen.x, cy: h.screen.y, r: 6, class: 'grip' }, g);
    } else if (h.kind === 'route') {
      svg('circle', { cx: h.screen.x, cy: h.screen.y, r: 6, class: 'grip' }, g);
      svg('text', { x: h.screen.x + 7, y: h.screen.y - 7 }, g).textContent = String(h.index + 1);
    } else {
      const r = 7;
      const shape = h.hidden
        ? svg('polygon', { points: `${h.screen.x},${h.screen.y - r} ${h.screen.x + r},${h.screen.y} ${h.screen.x},${h.screen.y + r} ${h.screen.x - r},${h.screen.y}` }, g)
        : svg('rect', { x: h.screen.x - r, y: h.screen.y - r, width: 2 * r, height: 2 * r }, g);
      shape.setAttribute('class', 'grip');
      svg('text', { x: h.screen.x + 8, y: h.screen.y + 12 }, g).textContent = 'Б' + (h.index + 1);
    }
    svg('title', {}, g).textContent = h.label;
    g.handle = h;
  }
  const defs = svg('defs', {}, overlay);
  const marker = svg('marker', { id: 'tip', viewBox: '0 0 10 10', refX: 9, refY: 5, markerWidth: 6, markerHeight: 6,
                                 orient: 'auto-start-reverse' }, defs);
  svg('path', { d: 'M0,0 L10,5 L0,10 z', class: 'tip' }, marker);
  if (focusedId !== null) {
    const again = overlay.querySelector(`[data-id="${focusedId}"]`);
    if (again) again.focus();
  }
}

function renderWarnings() {
  const list = $('warnings');
  list.replaceChildren();
  const mine = warnings.filter((w) => taskOfWarning(w) === current + 1);
  for (const w of mine) {
    const item = document.createElement('li');
    item.textContent = w.text;
    list.appendChild(item);
  }
  if (mine.length === 0) {
    const item = document.createElement('li');
    item.className = 'fine';
    item.textContent = 'Замечаний нет';
    list.appendChild(item);
  }
}

// A handle moved to a new place: the record's bytes, when the place is one
// the bytes can hold; false otherwise.
function moveHandle(h, to) {
  const task = lesson.tasks[current];
  if (h.kind === 'route') {
    const points = routePoints(task);
    points[h.index] = { x: to.x, y: to.y };
    return setRoute(points);
  }
  if (!inByte(to.x, true) || !inByte(to.y, true)) {
    fieldMessage('Значения — от -128 до 127');
    return false;
  }
  if (h.kind === 'base') {
    task.bases[h.index].x = to.x;
    task.bases[h.index].y = to.y;
    fieldMessage('');
    return true;
  }
  if (h.kind === 'unit') {
    const other = h.fields[0] === 'xUnitDx' ? ['yUnitDx', 'yUnitDy'] : ['xUnitDx', 'xUnitDy'];
    const b = h.fields[0] === 'xUnitDx' ? [to.x, to.y, signedOf(other[0]), signedOf(other[1])]
      : [signedOf(other[0]), signedOf(other[1]), to.x, to.y];
    if (parallel(...b)) {
      fieldMessage('Шаги карты параллельны: карта не покажет плоскость');
      return false;
    }
  }
  setByte(h.fields[0], to.x);
  setByte(h.fields[1], to.y);
  fieldMessage('');
  return true;
}

function handleTarget(h) { return h.chart ? h.chart : h.world; }

function screenPoint(event) {
  const r = overlay.getBoundingClientRect();
  return {
    x: Math.floor((event.clientX - r.left) * canvas.width / r.width),
    y: Math.floor((event.clientY - r.top) * canvas.height / r.height),
  };
}
function placeOf(h, s) { return h.kind === 'unit' ? screenToChart(s.x, s.y) : screenToWorld(s.x, s.y); }

let drag = null;
overlay.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) return;
  const g = event.target.closest('.handle');
  const s = screenPoint(event);
  if (g) {
    drag = { id: g.dataset.id, handle: g.handle };
    overlay.setPointerCapture(event.pointerId);
    g.focus();
    event.preventDefault();
    return;
  }
  if (tool === 'route' || tool === 'base' || tool === 'hidden') {
    const p = screenToWorld(s.x, s.y);
    if (p === null) return;
    if (tool === 'route' ? addRoutePoint(p) : addBase(p, tool === 'hidden')) changed();
  }
});
overlay.addEventListener('pointermove', (event) => {
  if (drag === null) return;
  const to = placeOf(drag.handle, screenPoint(event));
  const at = handleTarget(drag.handle);
  if (to === null || (to.x === at.x && to.y === at.y)) return;
  if (moveHandle(drag.handle, to)) {
    changed();
    const again = handles().find((h) => h.id === drag.id);
    if (again) drag.handle = again;
  }
});
const endDrag = () => {
  drag = null;
  if (checkAfterDrag) {
    checkAfterDrag = false;
    setTimeout(checkNow, 0);
  }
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
    tool = radio.value;
    renderOverlay();
  });
}
$('scroll-up').addEventListener('click', () => {
  if (scroll > L.minScroll) --scroll;
  render();
});
$('scroll-down').addEventListener('click', () => {
  if (scroll < L.maxScroll) ++scroll;
  render();
});

// ---------------------------------------------------------------------------
// Opening, saving, trying.

// The lesson from a file's bytes, or the compiler's or the loader's message.
function lessonFromFile(name, bytes) {
  let lessonBytes = bytes;
  if (/\.toml$/i.test(name)) {
    const compiled = compile(bytes, name);
    if (compiled.faults !== undefined) return { fault: compiled.faults };
    lessonBytes = compiled.bytes;
  }
  const fault = loadFault(lessonBytes);
  if (fault !== null) return { fault: name + ': ' + fault };
  const opened = Lesson.parse(L, lessonBytes);
  if (opened.tasks.length === 0) return { fault: name + ': в уроке нет ни одной задачи' };
  return { lesson: opened };
}

$('open').addEventListener('change', async () => {
  const file = $('open').files[0];
  if (!file) return;
  if (file.size > LARGEST_FILE) {
    $('open').value = '';
    setStatus('Урок не открыт, работа осталась как была. ' + file.name + ': файл урока не больше 16 МБ');
    return;
  }
  const result = lessonFromFile(file.name, new Uint8Array(await file.arrayBuffer()));
  $('open').value = '';
  if (result.fault !== undefined) {
    setStatus('Урок не открыт, работа осталась как была. ' + result.fault);
    return;
  }
  lesson = result.lesson;
  fileName = file.name.replace(/\.(toml|kve)$/i, '');
  current = 0;
  scroll = 0;
  setStatus('Открыт урок «' + file.name + '»: задач ' + lesson.tasks.length);
  changed();
});
$('new-lesson').addEventListener('click', () => {
  if (!window.confirm('Начать новый урок? Сохраните нынешний в файл, если он нужен.')) return;
  lesson = newLesson();
  fileName = 'урок';
  current = 0;
  setStatus('Новый урок');
  changed();
});
$('save-toml').addEventListener('click', () => {
  const result = decompile(lesson.encode());
  if (result.fault !== undefined) {
    setStatus('Не сохранено: ' + result.fault);
    return;
  }
  download(new TextEncoder().encode(result.text), fileName + '.toml', 'text/plain;charset=utf-8');
  setStatus('Сохранено: ' + fileName + '.toml');
});
$('save-kve').addEventListener('click', () => {
  download(lesson.encode(), fileName + '.KVE', 'application/octet-stream');
  setStatus('Сохранено: ' + fileName + '.KVE');
});
// The task at hand alone, in the program's page in this tab; the page leads
// back here, where the work waits in the storage.
$('try').addEventListener('click', () => {
  if (!storage.set(storage.keys.editorTry, bytesToString(lesson.single(current).encode()))) {
    setStatus('Не удалось передать задачу программе: в хранилище браузера нет места');
    return;
  }
  keep();
  window.location.href = 'index.html?editor=try&protocol=' + encodeURIComponent(TRY_PROTOCOL);
});

// ---------------------------------------------------------------------------
// The start: the program loaded, the work in progress taken from the storage.

function start() {
  L = JSON.parse(M.ccall('kv_editor_layout', 'string', [], []));
  // The program's texts (the check's, the compiler's) in the page's language.
  M.ccall('kv_editor_language', 'number', ['string'], [document.documentElement.lang || 'ru']);
  codePage = new CodePage(L.codePage);
  scratch = M._malloc(128);
  const kept = stored();
  const restored = kept !== null && loadFault(kept) === null ? Lesson.parse(L, kept) : null;
  if (restored !== null && restored.tasks.length > 0) {
    lesson = restored;
    current = Math.max(0, Math.min(Number(storage.get(storage.keys.editorTask)) || 0, lesson.tasks.length - 1));
    fileName = storage.get(storage.keys.editorName) || fileName;
    setStatus('Работа продолжается: урок из хранилища браузера');
  } else {
    lesson = newLesson();
    setStatus('Новый урок: щёлкните по карте, чтобы поставить точку маршрута');
  }
  $('editor').hidden = false;
  changed();
  state.ready = true;
}

window.Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onRuntimeInitialized() {
    M = window.Module;
    start();
  },
};
const program = document.createElement('script');
program.src = 'kverti.js';
program.onerror = () => setStatus('Программа не загрузилась');
document.body.appendChild(program);
