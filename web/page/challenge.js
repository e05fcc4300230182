// Today's challenge: only when the hall that serves the page publishes one (GET
// /api/v1/challenges/today on the page's own origin answers it; a plain static host does not and
// the button stays hidden), the bar's "Today's challenge" starts it: the page starts again and
// hands the challenge to the game before the game runs (brikfall_start_challenge,
// src/frontend/web/web_challenge.cpp), so the session's first game is the day's, the same for
// every player. After the game the hall offer (hall.js) sends the session as it sends any.
import { byId } from './dom.js';

const kKey = 'brikfall.challenge';
const kMaxBytes = 16384; // a challenge is a few hundred bytes

/**
 * @param {BrikModule} module
 * @param {boolean} replaying
 */
export function startChallenge(module, replaying) {
  /** @type {HTMLSpanElement | null} */
  let note = null;
  // asking (the hall not yet heard), offered, none-today (no hall, or no challenge), started,
  // refused
  let state = replaying ? 'none-today' : 'asking';

  let saying = ''; // shown once the note is made: the game may start before the hall answers
  /** @param {string} text */
  function say(text) {
    saying = text;
    if (!note) return;
    note.textContent = text;
    note.style.display = text ? 'inline' : 'none';
  }
  function take() {
    try {
      const json = sessionStorage.getItem(kKey);
      sessionStorage.removeItem(kKey);
      return json;
    } catch {
      return null;
    }
  }

  // The challenge asked for before this start goes to the game before its main runs. Taken now,
  // as the page starts: a tap on the button before this page's game is ready stores the next
  // start's challenge, which this page's own start must not take away.
  const asked = take();
  const before = module.onRuntimeInitialized;
  module.onRuntimeInitialized = () => {
    if (before) before();
    if (asked && !replaying) ccall('brikfall_start_challenge', 'number', ['string'], [asked]);
  };

  /**
   * @param {string} json
   * @param {string} date
   */
  function offer(json, date) {
    const bar = byId('bar');
    const button = document.createElement('button');
    button.id = 'challengeButton';
    // A phone's bar has room for a star only (the stylesheet chooses); the name stays for readers.
    button.innerHTML = '<span class="long">Today\'s challenge</span><span class="short">★</span>';
    button.setAttribute('aria-label', "Today's challenge");
    button.title = `The same game for every player (${date}); this session ends`;
    button.addEventListener('click', () => {
      try {
        sessionStorage.setItem(kKey, json);
      } catch {
        say('This browser keeps nothing for the page: the challenge cannot start.');
        return;
      }
      window.location.reload();
    });
    note = document.createElement('span');
    note.id = 'challengeNote';
    note.style.display = 'none';
    const grow = bar.querySelector('.grow');
    bar.insertBefore(button, grow);
    bar.insertBefore(note, grow);
    say(saying);
    // The challenge already on: the note says so where the button was.
    if (state === 'started') button.style.display = 'none';
  }

  if (window.location.protocol === 'file:') state = 'none-today';
  else if (!replaying) {
    fetch('/api/v1/challenges/today', { cache: 'no-store' })
      .then((r) => (r.ok ? r.text() : null))
      .then((text) => {
        const c = text && text.length <= kMaxBytes ? JSON.parse(text) : null;
        if (text && c && typeof c === 'object' && typeof c.date === 'string') {
          offer(text, c.date);
          if (state === 'asking') state = 'offered';
        } else if (state === 'asking') state = 'none-today';
      })
      .catch(() => {
        // No hall, or none today: no button.
        if (state === 'asking') state = 'none-today';
      });
  }

  return {
    state: () => state,
    /** @param {string} date */
    started(date) {
      state = 'started';
      say(`Today's challenge (${date}): the same game for every player.`);
      const button = document.getElementById('challengeButton');
      if (button) button.style.display = 'none';
    },
    /** @param {string} why */
    refused(why) {
      state = 'refused';
      console.error(`brikfall: the challenge cannot be played: ${why}`);
      say(`The challenge cannot be played here: ${why}`);
    },
  };
}
