// The hall of fame from the page: only when the page is served by a hall (brikfall-server
// answers GET /api/v1/hall; a plain static host does not), after a game ends the page offers to
// submit it. On yes the game hands over its session so far (web_hall.cpp), which goes to the
// hall with a display name and this browser's own secret key; the page shows the run's address
// and, once the hall has replayed it, each game's place. Nothing is offered or sent otherwise.
import { wakeGame } from './bridge.js';
import { localGet as stored, localSet as store } from './storage.js';

/**
 * The hall's side of the page; replaying: the page watches a recording, and offers nothing.
 * @param {boolean} replaying
 */
export function startHall(replaying) {
  const kPollMs = 1000,
    kPollLimitMs = 180000;
  // The submission's rules as the hall states them (GET /api/v1/hall): its first line, the name's
  // length and characters, the recording's size.
  /** @type {{ firstLine: string, name: RegExp, maxName: number, maxRecording: number } | null} */
  let rules = null;
  let known = false; // the page is served by a hall
  let ended = 0; // games ended in the session
  let handled = 0; // games the player already answered the offer for
  let recordName = '';
  let quiet = false; // the game is at rest: no game, no typing
  let want = false; // the game should hand over the session at its next look
  let sending = false;
  /** @type {{ id: number, status: string, places: (number | null)[] } | null} */
  let lastRun = null;

  // The install's secret key, made once: the first run under a name claims the name for it.
  /** @type {string | null} */
  let sessionKey = null;
  function installKey() {
    let key = stored('brikfall.hallKey');
    if (key && /^[0-9a-f]{64}$/.test(key)) return key;
    if (sessionKey) return sessionKey;
    const bytes = new Uint8Array(32);
    crypto.getRandomValues(bytes);
    key = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    store('brikfall.hallKey', key);
    sessionKey = key; // kept for this visit even where the browser keeps nothing
    return key;
  }

  // A name by the hall's rules, upper-cased as the game's table does.
  /** @param {string} text */
  function normalName(text) {
    if (!rules) return null;
    const name = String(text || '')
      .trim()
      .replace(/[a-z]/g, (c) => c.toUpperCase());
    if (name.length === 0 || name.length > rules.maxName || !rules.name.test(name)) return null;
    return name;
  }

  // ---- The offer and the report: the page's own box above the bar ---------------------------
  const box = document.createElement('div');
  box.id = 'hallOffer';
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-label', 'Submit this game to the hall of fame');
  box.style.cssText =
    'display:none;position:absolute;left:0;right:0;bottom:var(--bar, 40px);padding:8px 10px;' +
    'background:#123;color:#dff;font-size:15px;z-index:5;border-top:1px solid #457;';
  box.innerHTML =
    '<div id="hallAsk"><span>Submit this game to the hall of fame?</span> ' +
    '<label>Name <input id="hallName" size="14" autocomplete="nickname" spellcheck="false"></label> ' +
    '<button id="hallYes">Submit</button> <button id="hallNo">Not now</button></div>' +
    '<div id="hallStatus" role="status"></div>';
  document.body.appendChild(box);
  // Keys typed here are the box's, not the game's.
  for (const type of ['keydown', 'keyup']) box.addEventListener(type, (e) => e.stopPropagation());
  const ask = /** @type {HTMLElement} */ (box.querySelector('#hallAsk'));
  const nameField = /** @type {HTMLInputElement} */ (box.querySelector('#hallName'));
  const statusLine = /** @type {HTMLElement} */ (box.querySelector('#hallStatus'));
  /** @param {string} html */
  function say(html) {
    statusLine.innerHTML = html;
    box.style.display = 'block';
  }
  /** @type {Record<string, string>} */
  const entities = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  /** @param {unknown} text */
  function escape(text) {
    return String(text).replace(/[&<>"']/g, (c) => entities[c] || c);
  }
  function offerDue() {
    return known && !sending && ended > handled && quiet;
  }
  function showOffer() {
    const due = offerDue();
    ask.style.display = due ? 'block' : 'none';
    if (due && document.activeElement !== nameField) nameField.value = recordName || stored('brikfall.hallName') || '';
    if (due) box.style.display = 'block';
    else if (!statusLine.innerHTML) box.style.display = 'none';
  }
  /** @type {HTMLElement} */ (box.querySelector('#hallNo')).addEventListener('click', () => {
    handled = ended;
    statusLine.innerHTML = '';
    showOffer();
  });
  /** @type {HTMLElement} */ (box.querySelector('#hallYes')).addEventListener('click', () => {
    const name = normalName(nameField.value);
    if (!name || !rules) {
      say('A name is 1 to ' + (rules ? rules.maxName : 0) + ' letters, digits or signs.');
      return;
    }
    store('brikfall.hallName', name);
    handled = ended;
    sending = true;
    pendingName = name;
    want = true; // the game hands over its session at its next look (snapshot below)
    wakeGame();
    showOffer();
    say('Sending…');
  });
  let pendingName = '';

  // A run the hall refused, kept to be sent again: a refusal of the hall's own making (a fault of
  // its storage, an older rule) is then tried once more; any other gets the same verdict.
  /** @type {Uint8Array | null} */
  let refusedBytes = null;
  let refusedName = '';
  const againButton = document.createElement('button');
  againButton.id = 'hallAgain';
  againButton.textContent = 'Send it again';
  againButton.addEventListener('click', () => {
    if (!refusedBytes || sending) return;
    const bytes = refusedBytes;
    pendingName = refusedName;
    sending = true;
    showOffer();
    say('Sending…');
    send(bytes)
      .catch((e) => say('Not sent: ' + escape(e.message) + '.'))
      .finally(() => {
        sending = false;
        showOffer();
      });
  });
  /** @param {Uint8Array} bytes */
  function offerAgain(bytes) {
    refusedBytes = bytes;
    refusedName = pendingName;
    statusLine.appendChild(document.createTextNode(' '));
    statusLine.appendChild(againButton);
  }

  /** @param {Uint8Array} bytes */
  async function send(bytes) {
    if (!rules) throw new Error('the hall states no rules');
    if (bytes.length > rules.maxRecording)
      throw new Error('the session is larger than the ' + Math.floor(rules.maxRecording / 1024) + ' KB the hall takes');
    const head = new TextEncoder().encode(rules.firstLine + '\nname ' + pendingName + '\nkey ' + installKey() + '\n');
    const body = new Uint8Array(head.length + bytes.length);
    body.set(head, 0);
    body.set(bytes, head.length);
    const res = await fetch('/api/v1/runs', {
      method: 'POST',
      body,
      headers: { 'Content-Type': 'text/plain' },
      credentials: 'same-origin',
    });
    /** @type {{ run?: unknown, player?: unknown, error?: string, id?: unknown, new?: boolean }} */
    let answer = {};
    try {
      answer = await res.json();
    } catch (e) {
      /* not JSON */
    }
    if (res.status === 429) throw new Error('the hall takes no more games from here for a minute; try again later');
    if (res.status === 503) throw new Error('the hall is unavailable, try again later');
    // Games already on the boards under another player's name: not this session's to send.
    if (res.status === 409) {
      const held = Number(answer.run);
      if (Number.isInteger(held) && held > 0 && typeof answer.player === 'string')
        throw new Error('its games are already on the boards as run ' + held + ' by ' + answer.player);
      throw new Error(answer.error || 'its games are already on the boards');
    }
    if (res.status !== 202 && res.status !== 200) throw new Error(answer.error || 'the hall answered ' + res.status);
    const id = Number(answer.id);
    if (!Number.isInteger(id) || id <= 0) throw new Error('the hall gave no run number');
    const mine = { id, status: 'queued', places: /** @type {(number | null)[]} */ ([]) };
    lastRun = mine;
    const page = '/runs/' + id;
    say(
      (answer.new === false ? 'Already sent as run ' : 'Sent as run ') +
        id +
        ': <a href="' +
        page +
        '" target="_blank" rel="noopener">' +
        escape(window.location.origin + page) +
        '</a>. The hall is replaying it…',
    );
    const start = Date.now();
    while (Date.now() - start < kPollLimitMs) {
      await new Promise((r) => setTimeout(r, kPollMs));
      /** @type {{ status?: string, reason?: string, duplicate_of?: { run?: number }, games?: { piece_set: string, zone_set: string, score: number, zone_set_name?: string }[] }} */
      let run;
      try {
        run = await (await fetch('/api/v1/runs/' + id, { cache: 'no-store' })).json();
      } catch (e) {
        continue;
      }
      if (run.status === 'refused') {
        mine.status = 'refused';
        let held = '';
        const dup = run.duplicate_of;
        if (dup && typeof dup.run === 'number' && Number.isInteger(dup.run) && dup.run > 0)
          held =
            ' Its games are on the boards as <a href="/runs/' +
            dup.run +
            '" target="_blank" rel="noopener">run ' +
            dup.run +
            '</a>.';
        say(
          'Run <a href="' +
            page +
            '" target="_blank" rel="noopener">' +
            id +
            '</a> was refused: ' +
            escape(run.reason || 'no reason given') +
            '.' +
            held,
        );
        offerAgain(bytes);
        return;
      }
      if (run.status !== 'verified') continue;
      const lines = [];
      for (const game of run.games || []) {
        const board = '/boards/' + encodeURIComponent(game.piece_set) + '/' + encodeURIComponent(game.zone_set);
        let place = null;
        try {
          const entries = (await (await fetch('/api/v1' + board, { cache: 'no-store' })).json()).entries || [];
          const at = entries.find(
            (/** @type {{ run?: number, place?: number, result?: { score?: number } }} */ e) =>
              e.run === id && e.result && e.result.score === game.score,
          );
          if (at) place = at.place;
        } catch (e) {
          /* the place stays unknown */
        }
        mine.places.push(place);
        lines.push(
          escape(game.score) +
            ' points (' +
            escape(game.piece_set) +
            ' pieces): ' +
            (place ? 'place ' + place : "not in the board's top entries") +
            ' on <a href="' +
            board +
            '" target="_blank" rel="noopener">the ' +
            escape(game.zone_set_name || 'zone set') +
            ' board</a>',
        );
      }
      say(
        'Run <a href="' + page + '" target="_blank" rel="noopener">' + id + '</a> verified. ' + lines.join('; ') + '.',
      );
      mine.status = 'verified';
      return;
    }
    say(
      'Run <a href="' +
        page +
        '" target="_blank" rel="noopener">' +
        id +
        '</a> is still waiting for the hall; its page will show it.',
    );
  }

  // Only a page served by a hall knows one; a static host answers no such address.
  if (!replaying && /^https?:$/.test(window.location.protocol)) {
    fetch('/api/v1/hall', { cache: 'no-store', credentials: 'same-origin' })
      .then((r) => (r.ok ? r.json() : null))
      .then((about) => {
        if (!about || typeof about.name !== 'string' || !/hall of fame/.test(about.name)) return;
        const sub = about.submission || {};
        let namePattern = null;
        try {
          namePattern = new RegExp(sub.name_pattern);
        } catch (e) {
          /* none */
        }
        // A hall that states no rules (an older one) is offered nothing.
        if (
          typeof sub.first_line !== 'string' ||
          !namePattern ||
          !Number.isInteger(sub.max_name_length) ||
          !Number.isInteger(sub.max_recording_bytes)
        )
          return;
        rules = {
          firstLine: sub.first_line,
          name: namePattern,
          maxName: sub.max_name_length,
          maxRecording: sub.max_recording_bytes,
        };
        nameField.maxLength = rules.maxName;
        known = true;
        const help = document.querySelector('#help ul');
        if (help) {
          const li = document.createElement('li');
          li.textContent =
            'This page is served by a hall of fame (' +
            window.location.host +
            '): after a game it ' +
            "offers to send your session there, under a name you choose and this browser's own key. Nothing " +
            'is sent unless you say yes, and a copy of the game on another site sends nothing.';
          help.appendChild(li);
        }
        showOffer();
      })
      .catch(() => {
        /* no hall */
      });
  }

  return {
    known: () => known,
    lastRun: () => lastRun,
    stateNow: () => ({ known, ended, handled, quiet, sending, recordName, again: !!refusedBytes }),
    /**
     * @param {number} endedGames
     * @param {string} name
     * @param {boolean} atRest
     */
    state(endedGames, name, atRest) {
      ended = endedGames;
      recordName = name;
      quiet = atRest;
      showOffer();
    },
    wanted() {
      if (!want) return 0;
      want = false;
      return 1;
    },
    /**
     * @param {Uint8Array | null} bytes
     * @param {string} error
     */
    snapshot(bytes, error) {
      const done = () => {
        sending = false;
        showOffer();
      };
      if (!bytes) {
        say('Not sent: ' + escape(error) + '.');
        done();
        return;
      }
      send(bytes)
        .catch((e) => say('Not sent: ' + escape(e.message) + '.'))
        .finally(done);
    },
  };
}
