// The page as the teacher's view of one pupil's screen (?watch=N, from the
// teacher's page of kvtool serve): the program runs the class's lesson here,
// in the teacher's browser, and takes the keys of the pupil's recording as
// the server receives them, each when the program waits for a key, as it
// took them on the pupil's machine; so it draws what the pupil sees.
// No video crosses the network, only the pupil's keys.
'use strict';

(function () {
  const page = window.kvertiPage;
  const pupil = new URLSearchParams(window.location.search).get('watch');
  const key = new URLSearchParams(window.location.hash.slice(1)).get('key') || '';
  const PROTOCOL = 'watch-' + pupil + '.txt';
  const POLL_MS = 1000;

  const { codesOf, eventsOf } = window.kvertiKeys;

  // What the view knows, for the teacher's page and the tests.
  const state = { keys: 0, given: 0, session: null, problems: [] };

  // The keys of the recording's last session, in order.
  let bytesRead = 0;
  let text = '';
  const keys = [];
  function take(chunk) {
    text += chunk;
    const end = text.lastIndexOf('\n');
    if (end < 0) return;
    const lines = text.slice(0, end).split('\n');
    text = text.slice(end + 1);
    for (const raw of lines) {
      const line = raw.replace(/#.*/, '').trim();
      if (line === '') continue;
      if (line.startsWith('session:')) {
        if (state.session !== null) {
          // The pupil began anew: the view begins anew too.
          window.location.reload();
          return;
        }
        state.session = line;
        continue;
      }
      const m = /^@\+[0-9.]+\s+(?:test:\d+\s+)?(\S+)$/.exec(line);
      if (!m) continue;  // the clock's readings and anything else do not move the screen
      const codes = codesOf(m[1]);
      if (codes === null) state.problems.push(line);
      else keys.push(codes);
    }
    state.keys = keys.length;
  }

  async function poll() {
    try {
      const response = await fetch(`api/teacher/file?pupil=${encodeURIComponent(pupil)}&stream=keys&from=${bytesRead}`,
                                   { headers: { 'X-Teacher-Key': key }, cache: 'no-store' });
      if (response.ok) {
        const bytes = new Uint8Array(await response.arrayBuffer());
        bytesRead += bytes.length;
        take(new TextDecoder('ibm866').decode(bytes));
      }
    } catch (error) {
      // The server is away: the view waits.
    }
  }

  // One key at each of the program's waits: a key given before the program
  // waits could meet a message box that drops it, which the pupil's did not.
  // A key that the program found by a key test instead (test:N: one that cut
  // the opening screen short) is given at the next wait as well, which
  // leaves the screen as the pupil's.
  let waitsAtLastKey = -1;
  function feed() {
    if (!page.state.running || state.given >= keys.length) return;
    if (!page.state.waiting || page.state.keyWaits === waitsAtLastKey) return;
    waitsAtLastKey = page.state.keyWaits;
    for (const event of eventsOf(keys[state.given++])) page.push(event);
  }

  function forget() {
    try { window.localStorage.removeItem('kverti.protocol:' + PROTOCOL); } catch (error) { /* no storage */ }
  }
  window.addEventListener('pagehide', forget);

  window.kvertiWatch = {
    state,
    ready() {
      forget();
      document.getElementById('protocol-name').value = PROTOCOL;
      page.start();
      poll();
      setInterval(poll, POLL_MS);
      setInterval(feed, 20);
    },
  };
  if (page.state.ready) window.kvertiWatch.ready();
})();
