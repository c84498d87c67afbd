// The lesson editor's calls into the program (src/web_editor.cpp): it
// compiles and loads lessons, writes their text, checks them, draws a task's
// start screen and maps between the screen and the task's world.

let M = null;         // the program (emscripten's Module)
let scratch = 0;      // the program's memory for one record and a point

// The program, loaded: its record layout and the lesson's limits, its texts
// (the check's, the compiler's) in the page's language.
export function connect(program, language) {
  M = program;
  const layout = JSON.parse(M.ccall('kv_editor_layout', 'string', [], []));
  M.ccall('kv_editor_language', 'number', ['string'], [language]);
  scratch = M._malloc(128);
  return layout;
}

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
export function compile(text, name) {
  const utf8 = typeof text === 'string' ? new TextEncoder().encode(text) : text;
  const ok = withBytes(utf8, (p, n) => M.ccall('kv_editor_compile', 'number', ['number', 'number', 'string'],
                                               [p, n, name]));
  return ok ? { bytes: data() } : { faults: reply().trim() };
}
// Null when the program loads the bytes, otherwise the loader's message.
export function loadFault(bytes) {
  return withBytes(bytes, (p, n) => M._kv_editor_load(p, n)) ? null : reply();
}
export function decompile(bytes) {
  const ok = withBytes(bytes, (p, n) => M._kv_editor_decompile(p, n));
  return ok ? { text: reply() } : { fault: reply() };
}
export function check(bytes) {
  return JSON.parse(withBytes(bytes, (p, n) => M.ccall('kv_editor_check', 'string', ['number', 'number'], [p, n])));
}

// The start screen of task `task` (1-based) of the lesson, scrolled by
// `scroll`, with the conditions box or without: { pixels } of `count`, each
// 0xRRGGBB, on the program's memory, or { fault }.
export function preview(bytes, task, scroll, conditions, count) {
  const ok = withBytes(bytes, (p, n) => M._kv_editor_preview(p, n, task, scroll, conditions ? 1 : 0));
  if (!ok) return { fault: reply() };
  return { pixels: M.HEAPU32.subarray(M._kv_editor_pixels() >> 2, (M._kv_editor_pixels() >> 2) + count) };
}

// Between the screen and the world of a task, given its record.
function putRecord(record) { M.HEAPU8.set(record, scratch); }
export function worldToScreen(record, x, y) {
  putRecord(record);
  M._kv_editor_world_to_screen(scratch, x, y, scratch + 64);
  return { x: M.HEAP32[(scratch + 64) >> 2], y: M.HEAP32[(scratch + 68) >> 2] };
}
// The whole world point nearest to the one under the screen pixel; null
// when the chart shows no plane.
export function screenToWorld(record, sx, sy) {
  putRecord(record);
  if (!M._kv_editor_screen_to_world(scratch, sx, sy, scratch + 64)) return null;
  return { x: Math.round(M.HEAPF32[(scratch + 64) >> 2]), y: Math.round(M.HEAPF32[(scratch + 68) >> 2]) };
}
export function chartToScreen(px, py) {
  M._kv_editor_chart_to_screen(px, py, scratch + 64);
  return { x: M.HEAP32[(scratch + 64) >> 2], y: M.HEAP32[(scratch + 68) >> 2] };
}
export function screenToChart(sx, sy) {
  M._kv_editor_screen_to_chart(sx, sy, scratch + 64);
  return { x: M.HEAP32[(scratch + 64) >> 2], y: M.HEAP32[(scratch + 68) >> 2] };
}
