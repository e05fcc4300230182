#!/usr/bin/env node
// Key-to-screen latency of the page in headless Chromium, the browser's half of bench/latency.sh:
// the same cases as the window (1 at the main menu until the piece set screen shows; Left and
// Right in a game, between the piece's falls, until it has moved; Up until it has turned), and a
// tap on a touch control (left and right) in the phone layout until the piece has moved.
//
// Keys and touches go in through the DevTools protocol (Input.dispatchKeyEvent and
// Input.dispatchTouchEvent). Both ends are taken with the page's own clock: the press is the
// keydown's (or pointerdown's) timeStamp, which Chromium gives the event when it receives it, so
// the way to the page's thread counts; the answer is the moment the page puts the changed region
// on the canvas (its present call). The next animation frame after that is printed beside it
// (shown-), and the animation frame's length (frame=), so that the aims read off the figures:
// a median within one frame of the key, the 99th percentile within two.
//
//   latency_browser.js SITE_DIR [PRESSES]
//
// One line a case: latency browser CASE median=MS p90=MS p99=MS worst=MS n=N frame=MS
// shown-median=MS shown-p99=MS. Not a test: the figures are noisy on a busy machine.
// @ts-check
'use strict';
const path = require('path');
const { Browser, serve } = require('../../tests/web/cdp');

/** @typedef {[number, number]} Sample ms from the press to the region drawn, and shown */
/** @typedef {[() => Promise<unknown>, () => Promise<unknown>]} Press down, then up */

const site = path.resolve(process.argv[2] || 'build-web');
const presses = Math.max(1, Number(process.argv[3]) || 50);

// The page's side of the probe: the present call wrapped to see when a region of the picture
// changes, and the input's time stamps. Waiting happens in the page, on its own events, so that
// the probe adds no polling to the page it measures.
const kProbe = `(() => {
  const brik = Module.brik;
  const p = window.latencyProbe = {
    rect: [0, 0, 320, 200], region: null, changes: 0, changedMs: 0,
    inputMs: null, drawnMs: null, shownMs: null, waiters: [],
  };
  const present = brik.present;
  brik.present = function (rgba, hideCursor, firstRow, lastRow) {
    present.call(this, rgba, hideCursor, firstRow, lastRow);
    const [x, y, w, h] = p.rect;
    if (firstRow > lastRow || lastRow < y || firstRow >= y + h) return;
    const now = performance.now();
    const region = new Uint8Array(w * h * 4);
    for (let r = 0; r < h; ++r) {
      const from = rgba + ((y + r) * 320 + x) * 4;
      region.set(HEAPU8.subarray(from, from + w * 4), r * w * 4);
    }
    const same = p.region && p.region.every((v, i) => v === region[i]);
    p.region = region;
    if (same) return;
    p.changes++;
    p.changedMs = now;
    if (p.inputMs !== null && p.drawnMs === null) {
      p.drawnMs = now;
      requestAnimationFrame(() => { p.shownMs = performance.now(); p.wake(); });
    }
    p.wake();
  };
  p.wake = () => { const w = p.waiters; p.waiters = []; for (const f of w) f(); };
  // Resolves once test() holds (checked at each change), or with false after ms.
  p.until = (test, ms) => new Promise((resolve) => {
    let timer = null;
    const check = () => {
      if (!test()) return p.waiters.push(check);
      clearTimeout(timer);
      resolve(true);
    };
    timer = setTimeout(() => { p.waiters = p.waiters.filter((w) => w !== check); resolve(test()); }, ms);
    check();
  });
  // The region as the canvas holds it now.
  p.setRect = (x, y, w, h) => {
    p.rect = [x, y, w, h];
    p.region = new Uint8Array(document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data.buffer);
  };
  p.arm = () => { p.inputMs = p.drawnMs = p.shownMs = null; return true; };
  p.answer = (ms) => p.until(() => p.shownMs !== null, ms)
    .then(() => [p.inputMs, p.drawnMs, p.shownMs]);
  // The region has not changed for ms (a timer only for the rest of the quiet time).
  p.still = (ms, deadlineMs) => new Promise((resolve) => {
    const end = performance.now() + deadlineMs;
    const check = () => {
      const quiet = performance.now() - p.changedMs;
      if (quiet >= ms) return resolve(true);
      if (performance.now() >= end) return resolve(false);
      setTimeout(check, ms - quiet);
    };
    check();
  });
  p.nextChange = (ms) => { const n = p.changes; return p.until(() => p.changes > n, ms).then((ok) => ok ? p.changedMs : -1); };
  p.setRect(0, 0, 320, 200);
  const stamp = (e) => { if (p.inputMs === null) p.inputMs = e.timeStamp; };
  window.addEventListener('keydown', stamp, true);
  window.addEventListener('pointerdown', stamp, true);
  return true;
})()`;

/** @param {number[]} sorted @param {number} p */
function rank(sorted, p) {
  const at = Math.max(0, Math.ceil(p * sorted.length) - 1);
  return sorted[Math.min(at, sorted.length - 1)];
}

/** @param {string} name @param {Sample[]} samples @param {number} frameMs */
function report(name, samples, frameMs) {
  const drawn = samples.map((s) => s[0]).sort((a, b) => a - b);
  const shown = samples.map((s) => s[1]).sort((a, b) => a - b);
  const f = (/** @type {number} */ v) => v.toFixed(1);
  console.log(
    `latency browser ${name} median=${f(rank(drawn, 0.5))} p90=${f(rank(drawn, 0.9))} ` +
      `p99=${f(rank(drawn, 0.99))} worst=${f(drawn[drawn.length - 1])} n=${drawn.length} ` +
      `frame=${f(frameMs)} shown-median=${f(rank(shown, 0.5))} shown-p99=${f(rank(shown, 0.99))}`,
  );
}

// The animation frame's length: the median gap between frame callbacks over half a second.
/** @param {Browser} browser @returns {Promise<number>} */
async function frameLength(browser) {
  return browser.eval(`new Promise((resolve) => {
    const times = [];
    const step = (t) => { times.push(t); if (times.length < 31) requestAnimationFrame(step);
      else { const gaps = times.slice(1).map((v, i) => v - times[i]).sort((a, b) => a - b);
        resolve(gaps[15]); } };
    requestAnimationFrame(step); })`);
}

// One press: down, the answer awaited, up. [drawn, shown] in ms after the press; null when the
// region showed nothing within ms.
/**
 * @param {Browser} browser @param {Press[0]} down @param {Press[1]} up @param {number} ms
 * @returns {Promise<Sample | null>}
 */
async function press(browser, down, up, ms) {
  await browser.eval('latencyProbe.arm()');
  await down();
  const [input, drawn, shown] = await browser.eval(`latencyProbe.answer(${ms})`);
  await up();
  if (input === null || drawn === null || shown === null) return null;
  return [drawn - input, shown - input];
}

/** @param {Browser} browser @param {string} code @returns {Press} */
function keyPress(browser, code) {
  return [
    () => browser.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key: code }),
    () => browser.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key: code }),
  ];
}

/** @param {Browser} browser @param {string} selector @returns {Promise<Press>} */
async function tapPress(browser, selector) {
  const [x, y] = await browser.centreOf(selector);
  return [
    () => browser.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] }),
    () => browser.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  ];
}

/** @param {Browser} browser @param {string} expression @param {string} what */
async function must(browser, expression, what, ms = 30000) {
  if (!(await browser.waitFor(expression, ms))) throw new Error(what);
}

// The page at its still main menu, the probe in place.
/** @param {Browser} browser @param {string} url */
async function openAtMenu(browser, url) {
  await browser.open(url);
  await must(browser, 'window.Module && Module.brik && Module.brik.frames > 0', 'the page never drew');
  await browser.eval(kProbe);
  // The title fades in, its drawing replays, the menu fades in and waits.
  if (!(await browser.eval('latencyProbe.still(1500, 40000)'))) throw new Error('the menu never kept still');
}

// 1, 1, Enter: the standard pieces, the first zone as offered; each key's screen awaited.
/** @param {Browser} browser */
async function startGame(browser) {
  for (const code of ['Digit1', 'Digit1', 'Enter']) {
    await browser.eval('latencyProbe.still(300, 2000)');
    const [down, up] = keyPress(browser, code);
    if ((await press(browser, down, up, 10000)) === null) throw new Error(`no answer to ${code}`);
  }
  await must(browser, 'Module.brik.hintsNow().inGame', 'no game started', 10000);
}

// The main menu: 1 until the piece set screen shows, Esc back to the still menu.
/** @param {Browser} browser @param {number} count */
async function menuCase(browser, count) {
  /** @type {Sample[]} */
  const samples = [];
  while (samples.length < count) {
    const [down, up] = keyPress(browser, 'Digit1');
    const s = await press(browser, down, up, 2000);
    if (s === null) throw new Error('no answer to 1 at the menu');
    samples.push(s);
    await browser.eval('latencyProbe.still(300, 10000)');
    const [escDown, escUp] = keyPress(browser, 'Escape');
    await escDown();
    await escUp();
    await browser.eval('latencyProbe.nextChange(10000)');
    if (!(await browser.eval('latencyProbe.still(300, 10000)'))) throw new Error('Esc did not go back');
  }
  return samples;
}

// In a game, as the window's probe does it: each press right after the piece's fall, so that the
// next fall is far off, two at most a fall; a press that shows nothing before half the fall's
// period (a square turned, a move against the stack) is not counted.
/** @param {Browser} browser @param {(i: number) => Promise<Press>} makePress @param {number} count */
async function betweenFalls(browser, makePress, count) {
  // The well's upper half, where the piece is: the lower half holds the blinking apple.
  await browser.eval('latencyProbe.setRect(157, 12, 135, 81), true');
  /** @type {Sample[]} */
  const samples = [];
  let fallPeriod = 0,
    lastFall = -1,
    next = 0,
    unanswered = 0;
  while (samples.length < count) {
    if (unanswered > 3 * count) throw new Error('too many presses without an answer');
    const fell = await browser.eval('latencyProbe.nextChange(30000)');
    if (fell < 0) throw new Error('the piece stopped falling');
    if (lastFall > 0 && fell - lastFall > 200 && fell - lastFall < 3000)
      fallPeriod = fallPeriod === 0 ? fell - lastFall : Math.min(fallPeriod, fell - lastFall);
    lastFall = fell;
    await browser.eval('latencyProbe.still(5, 5000)');
    if (fallPeriod === 0) continue; // the fall's period first
    for (let i = 0; i < 2 && samples.length < count; ++i) {
      const now = await browser.eval('performance.now()');
      if (now - fell > fallPeriod / 4) break;
      const [down, up] = await makePress(next++);
      const s = await press(browser, down, up, fell + fallPeriod / 2 - now);
      if (s === null) {
        ++unanswered;
        break;
      }
      samples.push(s);
      await browser.eval('latencyProbe.still(5, 5000)');
    }
  }
  if (unanswered > 0) console.error(`latency_browser: ${unanswered} presses showed nothing before the fall`);
  return samples;
}

async function main() {
  const server = await serve(site);
  const url = `http://127.0.0.1:${/** @type {import('net').AddressInfo} */ (server.address()).port}/?nosw`;
  try {
    const browser = await Browser.launch();
    try {
      await openAtMenu(browser, url);
      const frameMs = await frameLength(browser);
      report('menu', await menuCase(browser, presses), frameMs);
      await startGame(browser);
      const arrows = ['ArrowLeft', 'ArrowRight'];
      report('move', await betweenFalls(browser, async (i) => keyPress(browser, arrows[i % 2]), presses), frameMs);
      report('turn', await betweenFalls(browser, async () => keyPress(browser, 'ArrowUp'), presses), frameMs);
    } finally {
      await browser.close();
    }
    // A phone in portrait, as the browser tests set it up: the touch controls below the picture.
    const phone = await Browser.launch({ width: 390, height: 844 });
    try {
      await phone.phone(390, 844);
      await openAtMenu(phone, url);
      const frameMs = await frameLength(phone);
      await startGame(phone);
      await must(phone, 'Module.brik.hintsNow().controls === "game"', 'no touch controls for the game', 5000);
      const controls = ['#touch [data-action="0"]', '#touch [data-action="1"]'];
      report('tap', await betweenFalls(phone, (i) => tapPress(phone, controls[i % 2]), presses), frameMs);
    } finally {
      await phone.close();
    }
  } finally {
    server.close();
  }
}

main().catch((e) => {
  console.error('latency_browser:', e.message);
  process.exit(1);
});
