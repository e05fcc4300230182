// The pause: the emulated machine stops while the page is hidden or loses the focus, and its
// clocks stand still meanwhile, so that a game does not run on unseen.
import { byId } from './dom.js';
import { blur, lifecycle } from './bridge.js';

/** @type {number | null} */
let pausedAt = null;
let pausedCalendarAt = 0;
let pausedMs = 0;
let pausedCalendarMs = 0;
let allowed = true;
/** @type {(() => void)[]} */
let resumeWaiters = [];
/** @type {(() => void)[]} */
const onPause = [];
/** @type {(() => void)[]} */
const onResume = [];

export function isPaused() {
  return pausedAt !== null;
}

/** The page's clock for the game, in ms: it stands still while paused. */
export function clockMs() {
  return (pausedAt !== null ? pausedAt : performance.now()) - pausedMs;
}

/** The calendar for the game, in ms since 1970: it too stands still while paused. */
export function calendarMs() {
  return (pausedAt !== null ? pausedCalendarAt : Date.now()) - pausedCalendarMs;
}

/** Calls go now, or when the pause ends.
 * @param {() => void} go */
export function whenRunning(go) {
  if (pausedAt !== null) resumeWaiters.push(go);
  else go();
}

/** What else stops and starts with the machine (the sound, the held touch keys, the files).
 * @param {{ paused?: () => void, resumed?: () => void }} hooks */
export function followPause(hooks) {
  if (hooks.paused) onPause.push(hooks.paused);
  if (hooks.resumed) onResume.push(hooks.resumed);
}

export function pause() {
  if (pausedAt !== null || lifecycle.ended || !lifecycle.started || !allowed) return;
  pausedAt = performance.now();
  pausedCalendarAt = Date.now();
  blur(); // keys held are let go
  for (const hook of onPause) hook();
  byId('paused').style.display = 'flex';
}

export function resume() {
  if (pausedAt === null) return;
  pausedMs += performance.now() - pausedAt;
  pausedCalendarMs += Date.now() - pausedCalendarAt;
  pausedAt = null;
  byId('paused').style.display = 'none';
  const waiters = resumeWaiters;
  resumeWaiters = [];
  for (const w of waiters) w();
  for (const hook of onResume) hook();
}

/** @param {boolean} wanted false for ?nopause (tests and benchmarks that run unseen) */
export function watchPause(wanted) {
  allowed = wanted;
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') pause();
  });
  window.addEventListener('blur', () => {
    blur();
    pause();
  });
  byId('paused').addEventListener('pointerdown', (e) => {
    e.preventDefault();
    resume();
  });
}
