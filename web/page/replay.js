// Watching a recorded session: ?replay=URL names a recording on the page's own site (a hall's
// run: /runs/ID/recording). The page downloads it (512 KB at most, as the hall accepts), hands
// it to the game's replay player (web_replay.cpp), and draws its own controls in the bar below
// the picture: pause, x1/x8 and the verdict. Nothing here draws into the game's screen.
import { wakeGame } from './bridge.js';

/**
 * The replay's side of the page: the controls, and the recording handed to the game before it
 * starts (module: emscripten's Module, its preRun and arguments).
 * @param {BrikModule} module
 */
export function startReplay(module) {
  const kMaxRecording = 512 * 1024;
  const kPath = '/replay.rec';
  const params = new URLSearchParams(window.location.search);
  const wanted = params.get('replay');
  let paused = false,
    fast = false,
    ended = false;
  /** @type {string | null} */
  let verdict = null;
  /** @type {string | null} */
  let refusal = null;
  let playedMs = 0,
    shownSeconds = -1;

  // Only a path on this site: an address of another site (or a scheme, or "//host") is refused,
  // so a link cannot make the page fetch from elsewhere.
  /** @param {string | null} text */
  function sameOriginPath(text) {
    if (typeof text !== 'string' || text.length === 0 || text.length > 2048) return null;
    // Control characters have no place in an address: refused, not cleaned.
    // eslint-disable-next-line no-control-regex
    if (/^[a-z][a-z0-9+.-]*:/i.test(text) || /^[\\/][\\/]/.test(text) || /[\\\u0000-\u001f]/.test(text)) return null;
    let url;
    try {
      url = new URL(text, window.location.href);
    } catch (e) {
      return null;
    }
    if (url.origin !== window.location.origin) return null;
    return url.pathname + url.search;
  }

  const bar = document.getElementById('bar');
  const box = document.createElement('span');
  box.id = 'replayControls';
  box.style.cssText = 'display:none;align-items:center;gap:6px;';
  const pauseButton = document.createElement('button');
  pauseButton.id = 'replayPause';
  const speedButton = document.createElement('button');
  speedButton.id = 'replaySpeed';
  const status = document.createElement('span');
  status.id = 'replayStatus';
  status.setAttribute('role', 'status');
  status.style.cssText = 'color:#ddd;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;';
  box.append(pauseButton, speedButton, status);
  function show() {
    pauseButton.textContent = paused ? '▶ Resume' : '❚❚ Pause';
    pauseButton.title = paused ? 'Resume the replay' : 'Pause the replay';
    speedButton.textContent = fast ? '×8' : '×1';
    speedButton.title = fast
      ? 'Eight times faster (click for the recorded pace)'
      : 'The recorded pace (click for eight times faster)';
    pauseButton.disabled = speedButton.disabled = ended;
    if (refusal !== null) status.textContent = 'Not played: ' + refusal;
    else if (verdict !== null) status.textContent = verdict;
    else status.textContent = (paused ? 'Replay paused at ' : 'Replay ') + clock(playedMs);
  }
  /** @param {number} ms */
  function clock(ms) {
    const s = Math.floor(ms / 1000);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }
  pauseButton.addEventListener('click', () => {
    paused = !paused;
    show();
    wakeGame(); // the game reads the controls when it wakes
  });
  speedButton.addEventListener('click', () => {
    fast = !fast;
    show();
    wakeGame();
  });

  // The page's refusal, where the game would have been.
  /** @param {string} why */
  function refuse(why) {
    refusal = why;
    ended = true;
    const statusLine = document.getElementById('status');
    if (statusLine) statusLine.style.display = 'none';
    const failed = document.getElementById('failed');
    if (failed) {
      /** @type {HTMLElement} */ (failed.querySelector('.what')).textContent =
        'This recording cannot be watched: ' + why + '.';
      /** @type {HTMLElement} */ (failed.querySelector('.todo')).textContent =
        "Open it from its run's page on this site, or play the game itself.";
      // Its button plays the game instead of loading the same address again.
      const retry = document.getElementById('retry');
      if (retry) {
        const play = retry.cloneNode(false);
        play.textContent = 'Play the game';
        play.addEventListener('click', () => {
          window.location.href = window.location.pathname;
        });
        retry.replaceWith(play);
      }
      failed.style.display = 'block';
    }
    show();
  }

  if (wanted !== null) {
    if (bar) bar.insertBefore(box, bar.firstChild);
    box.style.display = 'flex';
    show();
    const path = sameOriginPath(wanted);
    // The game's own command line is the recording's: the address's arguments do not count.
    module.arguments = ['--replay', kPath];
    module.preRun.push(() => {
      if (path === null) {
        // The game never starts: the run dependency is never met.
        addRunDependency('replay');
        refuse('only a recording on this site can be played here (' + wanted.slice(0, 80) + ')');
        return;
      }
      addRunDependency('replay');
      fetchRecording(path)
        .then((bytes) => {
          FS.writeFile(kPath, bytes);
          removeRunDependency('replay');
        })
        .catch((e) => refuse(e.message));
    });
  }

  /** @param {string} path */
  async function fetchRecording(path) {
    let response;
    try {
      response = await fetch(path, {
        mode: 'same-origin',
        credentials: 'same-origin',
        redirect: 'error',
        cache: 'no-store',
      });
    } catch (e) {
      throw new Error('it could not be downloaded');
    }
    if (!response.ok) throw new Error('the site answered ' + response.status);
    const length = Number(response.headers.get('Content-Length'));
    if (length > kMaxRecording) throw new Error('it is larger than 512 KB');
    // Counted as it comes: a missing or false length cannot make it larger.
    if (!response.body) throw new Error('it could not be downloaded');
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > kMaxRecording) {
        reader.cancel();
        throw new Error('it is larger than 512 KB');
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length;
    }
    return bytes;
  }

  return {
    active: wanted !== null,
    controls() {
      return (paused ? 1 : 0) | (fast ? 2 : 0);
    },
    state() {
      return { paused, fast, ended, verdict, refusal, playedMs };
    },
    /** @param {number} ms */
    progress(ms) {
      playedMs = ms;
      if (Math.floor(ms / 1000) !== shownSeconds) {
        shownSeconds = Math.floor(ms / 1000);
        show();
      }
    },
    /** @param {string} message */
    refused(message) {
      refuse(message);
    },
    /**
     * @param {boolean} matched
     * @param {boolean} stopped
     * @param {string} message
     */
    done(matched, stopped, message) {
      ended = true;
      verdict = matched ? 'replay matched' : stopped ? 'replay stopped' : message;
      show();
    },
  };
}
