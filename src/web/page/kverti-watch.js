// The page as the teacher's view of one pupil's screen (?watch=N, from the
// teacher's page of kvtool serve): the program runs the class's lesson here,
// in the teacher's browser, and takes the keys of the pupil's recording as
// the server receives them, each when the program waits for a key, as it
// took them on the pupil's machine; so it draws what the pupil sees.
// No video crosses the network, only the pupil's keys.
//
// The view opens on the pupil's screen as it is now: the keys that came
// before are given on a clock that runs many times faster, with nothing
// drawn, and from the first wait that finds no key left the view follows at
// the pupil's pace. The teacher's keys never reach the program (the page
// does not hand them over in this view).
'use strict';

(function () {
  const page = window.kvertiPage;
  const pupil = new URLSearchParams(window.location.search).get('watch');
  const key = new URLSearchParams(window.location.hash.slice(1)).get('key') || '';
  const PROTOCOL = 'watch-' + pupil + '.txt';
  const POLL_MS = 1000;

  const { codesOf, eventsOf } = window.kvertiKeys;

  // What the view knows, for the teacher's page and the tests: the keys of
  // the session followed, those given to the program, whether it still
  // catches up, and once it has: the keys given meanwhile, the pictures
  // drawn meanwhile, and how long it took.
  const state = { keys: 0, given: 0, session: null, sessions: 0, forwarding: false, caughtUp: null, problems: [] };
  let startedAt = null;

  // The keys of the recording's last session, in order. A session that
  // begins once the program runs (the pupil began anew) makes the view
  // begin anew too: the page opened again reads the recording from its
  // start and follows that last session.
  let bytesRead = 0;
  let text = '';
  const keys = [];
  function take(chunk) {
    text += chunk;
    const end = text.lastIndexOf('\n');
    if (end < 0) return true;
    const lines = text.slice(0, end).split('\n');
    text = text.slice(end + 1);
    for (const raw of lines) {
      const line = raw.replace(/#.*/, '').trim();
      if (line === '') continue;
      if (line.startsWith('session:')) {
        ++state.sessions;
        if (page.state.running || page.state.ended) {
          window.location.reload();
          return false;
        }
        state.session = line;
        keys.length = 0;
        state.problems = [];
        continue;
      }
      const m = /^@\+[0-9.]+\s+(?:test:\d+\s+)?(\S+)$/.exec(line);
      if (!m) continue;  // the clock's readings and anything else do not move the screen
      const codes = codesOf(m[1]);
      if (codes === null) state.problems.push(line);
      else keys.push(codes);
    }
    state.keys = keys.length;
    return true;
  }

  // What the server holds beyond what was read; false when it did not answer.
  async function poll() {
    try {
      const response = await fetch(`api/teacher/file?pupil=${encodeURIComponent(pupil)}&stream=keys&from=${bytesRead}`,
                                   { headers: { 'X-Teacher-Key': key }, cache: 'no-store' });
      if (!response.ok) return false;
      const bytes = new Uint8Array(await response.arrayBuffer());
      bytesRead += bytes.length;
      return take(new TextDecoder('ibm866').decode(bytes));
    } catch (error) {
      return false;  // the server is away: the view waits
    }
  }

  // One key at each of the program's waits: a key given before the program
  // waits could meet a message box that drops it, which the pupil's did not.
  // A key that the program found by a key test instead (test:N: one that cut
  // the opening screen short) is given at the next wait as well, which
  // leaves the screen as the pupil's. `hungry`: the program waits for a key
  // that has not come yet.
  let hungry = false;
  function give() {
    hungry = false;
    for (const event of eventsOf(keys[state.given++])) page.push(event);
  }
  function keyWait() {
    if (state.given < keys.length) {
      give();
      return;
    }
    if (state.forwarding) {
      // Every key so far is given: the screen is the pupil's, shown from now on.
      state.forwarding = false;
      state.caughtUp = { given: state.given, presented: page.state.presented, realMs: performance.now() - startedAt };
      page.fastForward(false);
    }
    hungry = true;
  }

  async function follow() {
    for (;;) {
      await new Promise((resume) => setTimeout(resume, POLL_MS));
      if (!(await poll())) continue;
      if (hungry && page.state.running && state.given < keys.length) give();
    }
  }

  function forget() {
    window.kvertiStorage.remove(window.kvertiStorage.keys.protocol(PROTOCOL));
  }
  window.addEventListener('pagehide', forget);

  let started = false;
  window.kvertiWatch = {
    state,
    keyWait,
    async ready() {
      if (started) return;
      started = true;
      forget();
      document.getElementById('protocol-name').value = PROTOCOL;
      // The recording so far, before the program starts.
      while (!(await poll())) await new Promise((resume) => setTimeout(resume, POLL_MS));
      state.forwarding = true;
      page.fastForward(true);
      startedAt = performance.now();
      page.start();
      follow();
    },
  };
  if (page.state.ready) window.kvertiWatch.ready();
})();
