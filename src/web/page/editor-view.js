// The lesson editor's view: the program's picture of the task at hand with
// the chart's handles over it, the list of tasks, the task's fields, the
// route and the bases as lists, the check's warnings and the status lines.
import { conditionLines, routePoints } from './editor-lesson.js';
import * as program from './editor-program.js';
import { setStatus } from './editor-status.js';
import {
  work, state, L, codePage, worldToScreen, chartToScreen, byteOf, signedOf, hasFlag, levels, setLevels, handles, WARNING, taskOfWarning, CONDITION_COLUMNS, CONDITION_LINES, setRoute,
} from './editor-work.js';

const { t } = window.kvertiLanguage;  // kverti-i18n.js

const LEVELS = [-8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8];
const SVG = 'http://www.w3.org/2000/svg';

export const $ = (id) => document.getElementById(id);
const canvas = $('preview');
const context = canvas.getContext('2d', { alpha: false });
const image = context.createImageData(canvas.width, canvas.height);
export const overlay = $('overlay');

// What the view's own controls (the list's items, the levels, the points'
// fields and buttons) do: the editor's input (editor-input.js) sets them.
export const actions = {};

// The title and the conditions as the fields show them.
export const shown = { title: '', conditions: '' };

// The picture first, in the same turn as the change; the check, which may
// take longer on large tasks, right after it, so that it never holds the
// picture back by a frame.
let checkPending = false;
let checkAfterDrag = false;
export function render() {
  work.current = Math.min(work.current, work.lesson.tasks.length - 1);
  renderPreview(work.lesson.encode());
  renderTaskList();
  renderFields();
  renderOverlay();
  renderWarnings();
  if (!checkPending) {
    checkPending = true;
    setTimeout(checkNow, 0);
  }
}

export function checkNow() {
  // A drag moves a point at every frame: the check waits for its end.
  if (work.drag !== null) {
    checkAfterDrag = true;
    return;
  }
  checkPending = false;
  work.warnings = program.check(work.lesson.encode()).warnings;
  ++state.checks;
  renderTaskList();
  renderOverlay();
  renderWarnings();
}

// The end of a drag: the check it held back is done now.
export function dragEnded() {
  if (checkAfterDrag) {
    checkAfterDrag = false;
    setTimeout(checkNow, 0);
  }
}

function renderPreview(bytes) {
  const drawn = program.preview(bytes, work.current + 1, work.scroll, $('show-conditions').checked,
                                canvas.width * canvas.height);
  if (drawn.fault !== undefined) {
    setStatus(t('Экран задачи не нарисован: {0}', drawn.fault));
    return;
  }
  const pixels = drawn.pixels;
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

export function taskLabel(task, i) {
  const lines = conditionLines(task.conditions);
  const first = lines && lines.length > 0 ? codePage.decode(lines[0]).trim() : '';
  return (i + 1) + '. ' + (first || t('без условий'));
}

export function renderTaskList() {
  const list = $('task-list');
  list.replaceChildren();
  work.lesson.tasks.forEach((task, i) => {
    const item = document.createElement('li');
    item.id = 'task-' + (i + 1);
    item.setAttribute('role', 'option');
    item.setAttribute('aria-selected', String(i === work.current));
    const count = work.warnings.filter((w) => taskOfWarning(w) === i + 1).length;
    item.textContent = taskLabel(task, i) + (count ? t(' — замечаний: {0}', count) : '');
    item.addEventListener('click', () => actions.selectTask(i));
    list.appendChild(item);
  });
  list.setAttribute('aria-activedescendant', 'task-' + (work.current + 1));
  $('task-number').textContent = String(work.current + 1);
  $('task-add').disabled = work.lesson.tasks.length >= L.maxTasks;
  $('task-copy').disabled = work.lesson.tasks.length >= L.maxTasks;
  $('task-delete').disabled = work.lesson.tasks.length <= 1;
  $('task-up').disabled = work.current === 0;
  $('task-down').disabled = work.current === work.lesson.tasks.length - 1;
}

// ---------------------------------------------------------------------------
// The fields.

export const active = (element) => document.activeElement === element;

export function renderFields() {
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
  out.max = work.lesson.tasks.length;
  if (!active(out)) out.value = byteOf('fuelOutTask');
  renderLevels('left-disabled', 'leftDisabledLevels', 'left');
  renderLevels('right-disabled', 'rightDisabledLevels', 'right');
  renderPointLists();
  renderConditions();
  renderTitle();
}

export function renderLevels(id, name, whose) {
  const box = $(id);
  const set = levels(name);
  if (box.children.length === 0) {
    for (const level of LEVELS) {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'checkbox';
      input.dataset.level = String(level);
      input.setAttribute('aria-label', whose === 'left' ? t('Уровень {0} левого запрещён', level)
        : t('Уровень {0} правого запрещён', level));
      input.addEventListener('change', () => {
        const bit = 1 << (level + 8);
        setLevels(name, input.checked ? levels(name) | bit : levels(name) & ~bit);
        actions.changed();
      });
      label.append(input, String(level));
      box.appendChild(label);
    }
  }
  for (const input of box.querySelectorAll('input')) input.checked = (set & (1 << (Number(input.dataset.level) + 8))) !== 0;
}

// The title: code page 866, at most the header's 32 bytes.
export function renderTitle() {
  const input = $('title');
  const bytes = work.lesson.titleBytes();
  input.disabled = bytes === null;
  input.title = bytes === null ? t('Заголовок урока хранит другие байты; они сохраняются как есть') : '';
  if (!active(input)) input.value = bytes === null ? '' : codePage.decode(bytes);
  shown.title = input.value;
}

// ---------------------------------------------------------------------------
// The conditions: the lines as the box will show them.

export function renderConditions() {
  const area = $('conditions');
  const lines = conditionLines(work.lesson.tasks[work.current].conditions);
  area.readOnly = lines === null;
  if (!active(area)) {
    area.value = lines === null ? '' : lines.map((l) => codePage.decode(l)).join('\n');
    shown.conditions = area.value;
  }
  countConditions();
}

export function countConditions() {
  const area = $('conditions');
  if (area.readOnly) {
    $('conditions-count').textContent =
      t('Условия заданы байтами, которые редактор не показывает; они сохраняются как есть.');
    return;
  }
  const before = area.value.slice(0, area.selectionStart).split('\n');
  const line = before.length;
  const lines = area.value === '' ? 0 : area.value.split('\n').length;
  $('conditions-count').textContent = t('Строка {0}: {1} из {2} знаков; строк {3} из {4}', line,
    before[line - 1].length, CONDITION_COLUMNS, lines, CONDITION_LINES);
}

// ---------------------------------------------------------------------------
// The route and the bases, as lists of fields.

export function pointInputs(label, x, y, low, high, apply) {
  const make = (axis, value) => {
    const field = document.createElement('label');
    const input = document.createElement('input');
    field.append(axis + ' ', input);
    input.type = 'number';
    input.value = value;
    input.setAttribute('aria-label', label + ', ' + axis);
    input.addEventListener('input', () => {
      const v = actions.typedNumber(input, low, high);
      if (v !== null && apply(axis, v)) actions.changed();
    });
    input.addEventListener('change', () => renderFields());
    return field;
  };
  return [make('x', x), make('y', y)];
}

export function deleteButton(label, action) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = t('Удалить');
  button.setAttribute('aria-label', t('Удалить: {0}', label));
  button.addEventListener('click', action);
  return button;
}

export function renderPointLists() {
  const task = work.lesson.tasks[work.current];
  const routeList = $('route-list');
  const baseList = $('base-list');
  const focused = document.activeElement;
  if (routeList.contains(focused) || baseList.contains(focused)) return;
  routeList.replaceChildren();
  routePoints(task).forEach((p, i) => {
    const item = document.createElement('li');
    const label = t('Точка маршрута {0}', i + 1);
    item.append(...pointInputs(label, p.x, p.y, -32768, 32767, (axis, v) => {
      const points = routePoints(task);
      points[i][axis] = v;
      return setRoute(points);
    }), deleteButton(label, () => actions.deleteRoutePoint(i)));
    routeList.appendChild(item);
  });
  baseList.replaceChildren();
  task.bases.forEach((b, i) => {
    const item = document.createElement('li');
    const label = t('База {0}', i + 1);
    const hidden = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = (b.flags & L.hiddenBase) !== 0;
    box.addEventListener('change', () => {
      b.flags = box.checked ? b.flags | L.hiddenBase : b.flags & ~L.hiddenBase;
      actions.changed();
    });
    hidden.append(box, ' ' + t('подводная'));
    item.append(...pointInputs(label, b.x, b.y, -128, 127, (axis, v) => {
      b[axis] = v;
      return true;
    }), hidden, deleteButton(label, () => actions.deleteBase(i)));
    baseList.appendChild(item);
  });
  $('route-add').disabled = task.route.length >= L.maxRoutePoints;
  $('base-add').disabled = task.bases.length >= L.maxBases;
}

// ---------------------------------------------------------------------------
// The chart: the handles over the program's picture.

export function svg(name, attributes, parent) {
  const element = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) element.setAttribute(k, v);
  if (parent) parent.appendChild(element);
  return element;
}

export function renderOverlay() {
  const focusedId = overlay.contains(document.activeElement) ? document.activeElement.dataset.id : null;
  overlay.replaceChildren();
  // The conditions box covers the chart: no handles over it.
  if ($('show-conditions').checked) return;
  const task = work.lesson.tasks[work.current];
  const origin = worldToScreen(0, 0);
  // The route's legs, thin, so that the handles show which point is which.
  const points = [{ x: 0, y: 0 }, ...routePoints(task)].map((p) => worldToScreen(p.x, p.y));
  if (points.length > 1) {
    svg('polyline', { points: points.map((p) => p.x + ',' + p.y).join(' '), class: 'leg' }, overlay);
  }
  // What the check says, where it says it.
  for (const w of work.warnings) {
    const m = WARNING.exec(w.place);
    if (!m || Number(m[1]) !== work.current + 1 || !m[2]) continue;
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
        ? svg('polygon', { points: [[0, -r], [r, 0], [0, r], [-r, 0]].map(([dx, dy]) => (h.screen.x + dx) + ',' + (h.screen.y + dy)).join(' ') }, g)
        : svg('rect', { x: h.screen.x - r, y: h.screen.y - r, width: 2 * r, height: 2 * r }, g);
      shape.setAttribute('class', 'grip');
      svg('text', { x: h.screen.x + 8, y: h.screen.y + 12 }, g).textContent = t('Б{0}', h.index + 1);
    }
    svg('title', {}, g).textContent = h.label;
    g.handle = h;
  }
  const defs = svg('defs', {}, overlay);
  const marker = svg('marker', { id: 'tip', viewBox: '0 0 10 10', refX: 9, refY: 5, markerWidth: 6, markerHeight: 6,
                                 orient: 'auto-start-reverse' }, defs);
  svg('path', { d: 'M0,0 L10,5 L0,10 z', class: 'tip' }, marker);
  if (focusedId !== null) {
    const again = overlay.querySelector('[data-id="' + focusedId + '"]');
    if (again) again.focus();
  }
}

export function renderWarnings() {
  const list = $('warnings');
  list.replaceChildren();
  const mine = work.warnings.filter((w) => taskOfWarning(w) === work.current + 1);
  for (const w of mine) {
    const item = document.createElement('li');
    item.textContent = w.text;
    list.appendChild(item);
  }
  if (mine.length === 0) {
    const item = document.createElement('li');
    item.className = 'fine';
    item.textContent = t('Замечаний нет');
    list.appendChild(item);
  }
}
