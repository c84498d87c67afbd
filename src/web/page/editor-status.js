// What the lesson editor says: the status line, and the message by the
// fields of an edit that the bytes cannot hold.
const $ = (id) => document.getElementById(id);

export function setStatus(text) { $('status').textContent = text; }
export function fieldMessage(text) { $('field-message').textContent = text; }
