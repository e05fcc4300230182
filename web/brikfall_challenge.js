// Today's challenge from the page: only when the hall that serves the page publishes one (GET
// /api/v1/challenges/today on the page's own origin answers it; a plain static host does not and
// the button stays hidden), the bar's "Today's challenge" starts it: the page starts again and
// hands the challenge to the game before the game runs (brikfall_start_challenge, web_challenge.cpp),
// so the session's first game is the day's, the same for every player. After the game the hall
// offer (brikfall_hall.js) sends the session as it sends any.
'use strict';

Module.brikChallenge = (function () {
  const kKey = 'brikfall.challenge';
  const kMaxBytes = 16384; // a challenge is a few hundred bytes
  const replaying = new URLSearchParams(window.location.search).has('replay');
  let note = null;
  let state = 'none'; // none, offered, started, refused

  function say(text) {
    if (!note) return;
    note.textContent = text;
    note.style.display = text ? 'inline' : 'none';
  }
  function take() {
    try {
      const json = sessionStorage.getItem(kKey);
      sessionStorage.removeItem(kKey);
      return json;
    } catch (e) { return null; }
  }

  // The challenge asked for before this start goes to the game before its main runs.
  const before = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function () {
    if (before) before();
    const json = take();
    if (json && !replaying) ccall('brikfall_start_challenge', 'number', ['string'], [json]);
  };

  function offer(json, date) {
    const bar = document.getElementById('bar');
    if (!bar) return;
    const button = document.createElement('button');
    button.id = 'challengeButton';
    button.textContent = 'Today\'s challenge';
    button.title = 'The same game for every player (' + date + '); this session ends';
    button.addEventListener('click', () => {
      try { sessionStorage.setItem(kKey, json); } catch (e) {
        say('This browser keeps nothing for the page: the challenge cannot start.');
        return;
      }
      window.location.reload();
    });
    note = document.createElement('span');
    note.id = 'challengeNote';
    note.style.cssText = 'display:none;color:#dd9;font-size:13px;';
    const grow = bar.querySelector('.grow');
    bar.insertBefore(button, grow);
    bar.insertBefore(note, grow);
  }

  if (!replaying && window.location.protocol !== 'file:') {
    fetch('/api/v1/challenges/today', { cache: 'no-store' })
      .then((r) => (r.ok ? r.text() : null))
      .then((text) => {
        if (!text || text.length > kMaxBytes) return;
        const c = JSON.parse(text);
        if (c && typeof c === 'object' && typeof c.date === 'string') offer(text, c.date);
      })
      .catch(() => { /* no hall, or none today: no button */ });
  }

  return {
    state: () => state,
    started(date) {
      state = 'started';
      say('Today\'s challenge (' + date + '): the same game for every player.');
    },
    refused(why) {
      state = 'refused';
      console.error('brikfall: the challenge cannot be played: ' + why);
      say('The challenge cannot be played here: ' + why);
    },
  };
})();
