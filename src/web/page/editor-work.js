// The lesson editor's work at hand: the lesson, as the program's task
// records (editor-lesson.js), the task and the tool in use, and the edits of
// a task's record, its route, its bases and the chart's handles. Every edit
// that the bytes cannot hold is refused with a message by the field.
import { CodePage, Lesson, signed, routeFromPoints, routePoints } from './editor-lesson.js';
import * as program from './editor-program.js';
import { setStatus, fieldMessage } from './editor-status.js';

const { t } = window.kvertiLanguage;  // kverti-i18n.js

// The record's layout and the lesson's limits, from the program, and its
// code page.
export let L = null;
export let codePage = null;
export function takeLayout(layout) {
  L = layout;
  codePage = new CodePage(L.codePage);
}

// The conditions box: its columns and its lines.
export const CONDITION_COLUMNS = 39;
export const CONDITION_LINES = 28;

export const work = {
  lesson: null,
  current: 0,         // the task at hand, 0-based
  scroll: 0,
  tool: 'route',
  fileName: t('урок'),
  warnings: [],       // the check's warnings of the whole lesson: { text, place }
  drag: null,         // the handle that the pointer drags, or null
};

// What the page shows of itself to whoever drives it from outside (the tests).
export const state = {
  ready: false,
  renders: 0,         // pictures drawn into the canvas
  checks: 0,          // checks of the lesson done
  warnings: () => work.warnings,
  currentTask: () => work.current + 1,
  lessonBytes: () => work.lesson.encode(),
  worldToScreen: (x, y) => worldToScreen(x, y),
  chartToScreen: (px, py) => chartToScreen(px, py),
};
window.kvEditor = state;

export function record() { return work.lesson.tasks[work.current].record; }

export function worldToScreen(x, y) { return program.worldToScreen(record(), x, y); }
export function screenToWorld(sx, sy) { return program.screenToWorld(record(), sx, sy); }
export const { chartToScreen, screenToChart } = program;

// ---------------------------------------------------------------------------
// The record's fields.

export const byteOf = (name) => record()[L[name]];
export const signedOf = (name) => signed(byteOf(name));
export function setByte(name, value) { record()[L[name]] = value & 0xff; }
export const hasFlag = (byteName, bitName) => (byteOf(byteName) & L[bitName]) !== 0;
export function setFlag(byteName, bitName, on) {
  setByte(byteName, on ? byteOf(byteName) | L[bitName] : byteOf(byteName) & ~L[bitName]);
}
export function levels(name) {
  const r = record();
  const at = L[name];
  return r[at] | (r[at + 1] << 8) | (r[at + 2] << 16);
}
export function setLevels(name, set) {
  const r = record();
  const at = L[name];
  r[at] = set & 0xff;
  r[at + 1] = (set >> 8) & 0xff;
  r[at + 2] = (set >> 16) & 0xff;
}
export const inByte = (v, signedByte) => Number.isInteger(v) && (signedByte ? v >= -128 && v <= 127 : v >= 0 && v <= 255);
export const parallel = (xdx, xdy, ydx, ydy) => xdx * ydy - xdy * ydx === 0;

// ---------------------------------------------------------------------------
// The tasks.

// Moves the fuel-out numbers of every record with the tasks: `map(n, i)`
// gives the new number of task n for the record of (new) task i.
export function renumber(map) {
  const count = work.lesson.tasks.length;
  work.lesson.tasks.forEach((t, i) => {
    const n = t.record[L.fuelOutTask];
    if (n >= 1) t.record[L.fuelOutTask] = map(n, i, count);
  });
}

// A new task as the compiler makes one from a text that gives only its
// conditions: the defaults of every key.
export function newLesson() {
  return Lesson.parse(L, program.compile('[[task]]\nconditions = ""\n', 'new.toml').bytes);
}
export function defaultTask() { return newLesson().tasks[0]; }

export function swap(a) {
  const [x, y] = [a + 1, a + 2];
  renumber((n) => (n === x ? y : n === y ? x : n));
  [work.lesson.tasks[a], work.lesson.tasks[a + 1]] = [work.lesson.tasks[a + 1], work.lesson.tasks[a]];
}

// ---------------------------------------------------------------------------
// The route and the bases.

export function setRoute(points) {
  const route = routeFromPoints(points);
  if (route === null) {
    fieldMessage(t('Точка маршрута не дальше 127 единиц от предыдущей'));
    return false;
  }
  work.lesson.tasks[work.current].route = route;
  fieldMessage('');
  return true;
}

export function addRoutePoint(p) {
  const task = work.lesson.tasks[work.current];
  if (task.route.length >= L.maxRoutePoints) {
    fieldMessage(t('В маршруте не больше {0} точек', L.maxRoutePoints));
    return false;
  }
  if (!setRoute([...routePoints(task), p])) return false;
  setStatus(t('Точка маршрута {0}: ({1}, {2})', task.route.length, p.x, p.y));
  return true;
}
export function addBase(p, hidden) {
  const task = work.lesson.tasks[work.current];
  if (task.bases.length >= L.maxBases) {
    fieldMessage(t('Баз не больше {0}', L.maxBases));
    return false;
  }
  if (!inByte(p.x, true) || !inByte(p.y, true)) {
    fieldMessage(t('База стоит в пределах -128..127 по каждой оси'));
    return false;
  }
  task.bases.push({ x: p.x, y: p.y, flags: hidden ? L.hiddenBase : 0 });
  setStatus(hidden ? t('Подводная база {0}: ({1}, {2})', task.bases.length, p.x, p.y)
    : t('База {0}: ({1}, {2})', task.bases.length, p.x, p.y));
  return true;
}

// ---------------------------------------------------------------------------
// The chart's handles.

// The handles: each a kind, an index and how it moves.
export function handles() {
  const task = work.lesson.tasks[work.current];
  const list = [];
  if (work.tool === 'route' || work.tool === 'base' || work.tool === 'hidden') {
    routePoints(task).forEach((p, i) => list.push({ id: 'route-' + i, kind: 'route', index: i, world: p,
                                                  label: t('Точка маршрута {0}: ({1}, {2})', i + 1, p.x, p.y) }));
    task.bases.forEach((b, i) => list.push({ id: 'base-' + i, kind: 'base', index: i, world: b,
                                           hidden: (b.flags & L.hiddenBase) !== 0,
                                           label: (b.flags & L.hiddenBase) ? t('Подводная база {0}: ({1}, {2})', i + 1, b.x, b.y)
                                             : t('База {0}: ({1}, {2})', i + 1, b.x, b.y) }));
  } else if (work.tool === 'chart') {
    for (const [axis, dx, dy] of [['x', 'xUnitDx', 'xUnitDy'], ['y', 'yUnitDx', 'yUnitDy']]) {
      list.push({ id: 'unit-' + axis, kind: 'unit', fields: [dx, dy], chart: { x: signedOf(dx), y: signedOf(dy) }, short: axis,
                  label: t('Шаг карты по {0}: {1}, {2} пикселей', axis, signedOf(dx), signedOf(dy)) });
    }
  } else {
    for (const [key, name, short, fx, fy] of [['left', t('Левый двигатель'), t('левый'), 'leftStepX', 'leftStepY'],
                                              ['right', t('Правый двигатель'), t('правый'), 'rightStepX', 'rightStepY'],
                                              ['drift', t('Снос'), t('снос'), 'driftX', 'driftY']]) {
      const world = { x: signedOf(fx), y: signedOf(fy) };
      list.push({ id: 'step-' + key, kind: 'step', fields: [fx, fy], world, short,
                  label: name + ': (' + world.x + ', ' + world.y + ')' });
    }
  }
  for (const h of list) h.screen = h.chart ? chartToScreen(h.chart.x, h.chart.y) : worldToScreen(h.world.x, h.world.y);
  return list;
}

// Where a warning stands, from its English words (its place).
export const WARNING = /^task (\d+)(?:, (leg|base) (\d+))?/;
export function taskOfWarning(w) {
  const m = WARNING.exec(w.place);
  return m ? Number(m[1]) : 0;
}

// A handle moved to a new place: the record's bytes, when the place is one
// the bytes can hold; false otherwise.
export function moveHandle(h, to) {
  const task = work.lesson.tasks[work.current];
  if (h.kind === 'route') {
    const points = routePoints(task);
    points[h.index] = { x: to.x, y: to.y };
    return setRoute(points);
  }
  if (!inByte(to.x, true) || !inByte(to.y, true)) {
    fieldMessage(t('Значения — от -128 до 127'));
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
      fieldMessage(t('Шаги карты параллельны: карта не покажет плоскость'));
      return false;
    }
  }
  setByte(h.fields[0], to.x);
  setByte(h.fields[1], to.y);
  fieldMessage('');
  return true;
}

export function handleTarget(h) { return h.chart ? h.chart : h.world; }
