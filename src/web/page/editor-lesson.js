// The lesson as the editor holds it: the bytes of a lesson file cut into the
// program's own parts, the header and each task's 61-byte record, its
// conditions, bases and route, exactly as they stand in the file. Editing
// changes bytes of the records (at the offsets the program gives,
// kv_editor_layout) and never re-creates a task from a model of its own, so
// every byte the editor does not show goes back into the file unchanged.

export const HEADER_BYTES = 34;
const TITLE_AT = 2;
const TITLE_BYTES = 32;

export class Lesson {
  constructor(layout, header, tasks) {
    this.layout = layout;
    this.header = header;  // Uint8Array(34): "KV" and the title's 32 bytes
    this.tasks = tasks;
  }

  // The parts of bytes that the program's loader has accepted.
  static parse(layout, bytes) {
    const R = layout.recordBytes;
    const header = bytes.slice(0, HEADER_BYTES);
    const tasks = [];
    let at = HEADER_BYTES;
    while (at < bytes.length) {
      const record = bytes.slice(at, at + R);
      at += R;
      const length = record[layout.conditionsLength] | (record[layout.conditionsLength + 1] << 8);
      const conditions = bytes.slice(at, at + length);
      at += length;
      const bases = [];
      for (let i = 0; i < record[layout.baseCount]; ++i, at += 3) {
        bases.push({ x: signed(bytes[at]), y: signed(bytes[at + 1]), flags: bytes[at + 2] });
      }
      const route = [];
      for (let i = 0; i < record[layout.routePointCount]; ++i, at += 2) {
        route.push({ dx: signed(bytes[at]), dy: signed(bytes[at + 1]) });
      }
      tasks.push({ record, conditions, bases, route });
    }
    return new Lesson(layout, header, tasks);
  }

  // The bytes of the lesson file, the record's sizes and counts filled in.
  encode() {
    const L = this.layout;
    let size = HEADER_BYTES;
    for (const t of this.tasks) size += L.recordBytes + t.conditions.length + 3 * t.bases.length + 2 * t.route.length;
    const out = new Uint8Array(size);
    out.set(this.header, 0);
    let at = HEADER_BYTES;
    for (const t of this.tasks) {
      t.record[L.conditionsLength] = t.conditions.length & 0xff;
      t.record[L.conditionsLength + 1] = t.conditions.length >> 8;
      t.record[L.baseCount] = t.bases.length;
      t.record[L.routePointCount] = t.route.length;
      out.set(t.record, at);
      at += L.recordBytes;
      out.set(t.conditions, at);
      at += t.conditions.length;
      for (const b of t.bases) {
        out[at++] = b.x & 0xff;
        out[at++] = b.y & 0xff;
        out[at++] = b.flags;
      }
      for (const p of t.route) {
        out[at++] = p.dx & 0xff;
        out[at++] = p.dy & 0xff;
      }
    }
    return out;
  }

  // A lesson of one of its tasks, for trying that task alone: a task to go
  // on with when the fuel runs out becomes the task itself.
  single(index) {
    const task = copyTask(this.tasks[index]);
    if (task.record[this.layout.fuelOutTask] !== 0) task.record[this.layout.fuelOutTask] = 1;
    return new Lesson(this.layout, this.header.slice(), [task]);
  }

  // The title (code page 866 bytes) when the header holds a text padded with
  // zeros; null when its bytes are something else, kept as they are.
  titleBytes() {
    const bytes = this.header.subarray(TITLE_AT, TITLE_AT + TITLE_BYTES);
    const end = bytes.indexOf(0);
    if (end >= 0 && bytes.subarray(end).some((b) => b !== 0)) return null;
    return bytes.slice(0, end < 0 ? TITLE_BYTES : end);
  }
  setTitleBytes(bytes) {
    this.header.fill(0, TITLE_AT, TITLE_AT + TITLE_BYTES);
    this.header.set(bytes.subarray(0, TITLE_BYTES), TITLE_AT);
  }

  // Task numbers (1..) that records name, the fuel-out task, follow the
  // tasks when they move: `map(oldNumber)` gives the new one.
  renumber(map) {
    const at = this.layout.fuelOutTask;
    for (const t of this.tasks) {
      const n = t.record[at];
      if (n >= 1 && n <= 255) t.record[at] = map(n);
    }
  }
}

export function signed(b) { return b > 127 ? b - 256 : b; }

export function copyTask(t) {
  return {
    record: t.record.slice(),
    conditions: t.conditions.slice(),
    bases: t.bases.map((b) => ({ ...b })),
    route: t.route.map((p) => ({ ...p })),
  };
}

// The route's points in the world, from the displacements the file holds.
export function routePoints(task) {
  let x = 0;
  let y = 0;
  return task.route.map((p) => {
    x += p.dx;
    y += p.dy;
    return { x, y };
  });
}

// The displacements of a list of world points, or null when one of them lies
// beyond what a byte holds (127 units from the point before it).
export function routeFromPoints(points) {
  let x = 0;
  let y = 0;
  const route = [];
  for (const p of points) {
    const dx = p.x - x;
    const dy = p.y - y;
    if (dx < -128 || dx > 127 || dy < -128 || dy > 127) return null;
    route.push({ dx, dy });
    x = p.x;
    y = p.y;
  }
  return route;
}

// Code page 866 both ways, with the program's own table of its characters.
export class CodePage {
  constructor(characters) {
    this.characters = characters;  // byte -> the character as a string
    this.bytes = new Map();
    for (let b = 0x20; b < 256; ++b) if (!this.bytes.has(characters[b])) this.bytes.set(characters[b], b);
  }
  decode(bytes) {
    let text = '';
    for (const b of bytes) text += this.characters[b];
    return text;
  }
  // The bytes of a text, or the first character that has none.
  encode(text) {
    const out = [];
    for (const c of text) {
      const b = this.bytes.get(c);
      if (b === undefined) return { missing: c };
      out.push(b);
    }
    return { bytes: Uint8Array.from(out) };
  }
}

// The conditions' lines, when their bytes are lines each ended by a byte 0
// with no line end inside (the form a lesson text gives); null otherwise,
// and then they are kept as they are.
export function conditionLines(bytes) {
  if (bytes.length === 0) return [];
  if (bytes[bytes.length - 1] !== 0 || bytes.includes(0x0a)) return null;
  const lines = [];
  let start = 0;
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] === 0) {
      lines.push(bytes.subarray(start, i));
      start = i + 1;
    }
  }
  return lines;
}

export function conditionBytes(lines) {
  const size = lines.reduce((n, l) => n + l.length + 1, 0);
  const out = new Uint8Array(size);
  let at = 0;
  for (const l of lines) {
    out.set(l, at);
    at += l.length + 1;
  }
  return out;
}
