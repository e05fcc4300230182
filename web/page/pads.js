// Pads: the Gamepad API's standard layout, merged, handed to the game's mapper in the slots
// shared.js numbers.
//
// Reading the pads wakes the browser's own polling of them: only while a pad is connected
// (browsers announce a pad at its first button press, hot-plugged or not). The game follows a
// pad from its next wake-up on: the announcement ends its sleep. Even listening for the
// announcement keeps the browser polling its devices, which costs a still page more than all
// the rest: in a browser that has never shown the page a pad, the page listens from its start
// and after the player's input, until it has been left alone for padQuietMs, then again at the
// next key, click, touch, pointer move or focus.
import * as shared from './shared.js';
import { wakeGame } from './bridge.js';
import { localGet, localSet } from './storage.js';

// The standard mapping's button for each of the game's slots (A, B, Start, Back, the cross).
const buttonSlots = [
  [shared.kPadA, 0],
  [shared.kPadB, 1],
  [shared.kPadStart, 9],
  [shared.kPadBack, 8],
  [shared.kPadUp, 12],
  [shared.kPadDown, 13],
  [shared.kPadLeft, 14],
  [shared.kPadRight, 15],
];
const padQuietMs = 30000;
let seen = false;
let announced = false;
let heard = false;
let used = false;
let lastInputMs = 0;
/** @type {ReturnType<typeof setTimeout> | null} */
let quietTimer = null;

function padAnnounced() {
  announced = true;
  if (!used) localSet('brikfall.pads', '1');
  used = true;
  wakeGame();
}

/** @param {boolean} on */
function listen(on) {
  if (on === heard) return;
  heard = on;
  if (on) {
    window.addEventListener('gamepadconnected', padAnnounced);
    window.addEventListener('gamepaddisconnected', wakeGame);
  } else {
    window.removeEventListener('gamepadconnected', padAnnounced);
    window.removeEventListener('gamepaddisconnected', wakeGame);
  }
}

function quietCheck() {
  quietTimer = null;
  const quiet = performance.now() - lastInputMs;
  if (used || announced) return;
  if (quiet < padQuietMs) quietTimer = setTimeout(quietCheck, padQuietMs - quiet);
  else listen(false);
}

function playerActive() {
  lastInputMs = performance.now();
  listen(true);
  if (quietTimer === null && !used) quietTimer = setTimeout(quietCheck, padQuietMs);
}

/** The page listens for pads as the player uses it. */
export function startPads() {
  used = localGet('brikfall.pads') === '1';
  for (const kind of ['keydown', 'mousedown', 'mousemove', 'pointerdown', 'touchstart', 'focus']) {
    window.addEventListener(kind, playerActive, { capture: true, passive: true });
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') playerActive();
  });
  playerActive();
}

/** Whether the page listens for pads now (its benchmark watches it stop). */
export function padsListened() {
  return heard;
}

/**
 * The pads' merged state into the game's memory at numbers (kPadSlots doubles); 0 when no pad
 * is to be followed.
 * @param {number} numbers
 * @returns {number}
 */
export function readPads(numbers) {
  if (!announced) return 0;
  const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter((p) => p && p.connected) : [];
  const base = numbers >> 3;
  for (let i = 0; i < shared.kPadSlots; ++i) HEAPF64[base + i] = 0;
  if (pads.length === 0) {
    // One last empty state after the last pad goes, so that nothing stays held; then no more
    // reading until a pad comes back.
    const had = seen;
    seen = false;
    announced = false;
    return had ? 1 : 0;
  }
  seen = true;
  let best = 0;
  for (const p of pads) {
    if (!p) continue;
    for (const [slot, b] of buttonSlots) {
      const button = p.buttons[b];
      if (button && (button.pressed || button.value > 0.5)) HEAPF64[base + slot] = 1;
    }
    // The most deflected stick on its stronger axis, as the window picks it.
    const x = p.axes[0] || 0;
    const y = p.axes[1] || 0;
    if (Math.max(Math.abs(x), Math.abs(y)) > best) {
      best = Math.max(Math.abs(x), Math.abs(y));
      HEAPF64[base + shared.kPadStickX] = x;
      HEAPF64[base + shared.kPadStickY] = y;
    }
  }
  return 1;
}
