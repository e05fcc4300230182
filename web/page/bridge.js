// The queue of the player's input for the game, and what the game's side
// (src/frontend/web/web_host.cpp) reads of it: events as numbers in the heap, each kind as
// shared.js numbers it. The game takes events when it wakes; a new event wakes it at once.
import * as shared from './shared.js';

/** @typedef {[number, number, number, number, number, number, number, string, string]} QueuedEvent */

const maxQueued = 256;
// Sleeps shorter than this are spent awake, this long at most between two of the page's turns:
// the page's timers can run a frame late while the browser handles a touch (nested ones are held
// to 4 ms), and such sleeps come mostly right after input, until the slot of its answer. Past it
// the game sleeps on a timer, so that the page always gets its turn (a paused replay's clock
// stands still: its short sleeps never end).
const awakeMs = 2;
let awakeSoFarMs = 0;
/** @type {QueuedEvent[]} */
const queue = [];
/** @type {(() => void) | null} */
let wake = null;

// Where the program is: the first frame shown, or the game over (or never loaded).
export const lifecycle = { started: false, ended: false };

/** @param {QueuedEvent} event */
function push(event) {
  if (lifecycle.ended) return;
  if (queue.length >= maxQueued) queue.shift();
  queue.push(event);
  wakeGame();
}

/** Ends the game's sleep: something it should look at has happened. */
export function wakeGame() {
  if (wake) wake();
}

/**
 * @param {number} modifiers kMod* bits
 * @param {string} code KeyboardEvent.code
 * @param {string} key KeyboardEvent.key
 */
export function keyDown(modifiers, code, key) {
  push([shared.kEventKeyDown, modifiers, 0, 0, 0, 0, 0, code, key]);
}

/** @param {string} code */
export function keyUp(code) {
  push([shared.kEventKeyUp, 0, 0, 0, 0, 0, 0, code, '']);
}

/** A key pressed and let go, as the page's own controls send one. NumLock on, as a PC starts.
 * @param {string} code
 * @param {string} key */
export function keyTap(code, key) {
  keyDown(shared.kModNumLock, code, key);
  keyUp(code);
}

/**
 * The pointer at page pixels x, y over the picture (its box in page pixels); a button change
 * when button is not null.
 * @param {import('./dom.js').Box} picture
 * @param {number} x
 * @param {number} y
 * @param {{ button: number, down: boolean } | null} change
 */
export function pointer(picture, x, y, change = null) {
  const kind = change ? shared.kEventMouseButton : shared.kEventMouseMove;
  const button = change ? change.button : 0;
  const down = change && change.down ? 1 : 0;
  push([kind, x - picture.x + 0.5, y - picture.y + 0.5, picture.w, picture.h, button, down, '', '']);
}

/** Every key held is let go (the page lost the focus). */
export function blur() {
  push([shared.kEventBlur, 0, 0, 0, 0, 0, 0, '', '']);
}

/** @param {string} character one character from the page's text field */
export function text(character) {
  push([shared.kEventText, 0, 0, 0, 0, 0, 0, '', character]);
}

/**
 * @param {number} action kTouch*
 * @param {boolean} down
 */
export function touchKey(action, down) {
  push([shared.kEventTouchKey, action, down ? 1 : 0, 0, 0, 0, 0, '', '']);
}

/** @param {boolean} shown the game draws its pointer (a mouse) or not (a finger) */
export function pointerShown(shown) {
  push([shared.kEventPointerShown, shown ? 1 : 0, 0, 0, 0, 0, 0, '', '']);
}

/**
 * The next event into the game's memory: its numbers at numbers (doubles), its code and key
 * strings; its kind, kEventNone when there is none.
 * @param {number} numbers
 * @param {number} code
 * @param {number} codeSize
 * @param {number} key
 * @param {number} keySize
 * @returns {number}
 */
export function nextEvent(numbers, code, codeSize, key, keySize) {
  const e = queue.shift();
  if (!e) return shared.kEventNone;
  for (let i = 0; i < shared.kEventNumbers; ++i) HEAPF64[(numbers >> 3) + i] = /** @type {number} */ (e[i]);
  stringToUTF8(e[7], code, Math.min(codeSize, shared.kEventTextBytes));
  stringToUTF8(e[8], key, Math.min(keySize, shared.kEventTextBytes));
  return e[0];
}

/** Nothing more reaches the game: it has ended. */
export function endInput() {
  lifecycle.ended = true;
  queue.length = 0;
}

/**
 * The game's sleep: until ms have passed or an event comes; whenRunning holds the end back while
 * the machine is paused.
 * @param {number} ms
 * @param {(go: () => void) => void} whenRunning
 * @returns {Promise<void>}
 */
export function sleep(ms, whenRunning) {
  return new Promise((resolve) => {
    if (awakeSoFarMs + ms < awakeMs) {
      awakeSoFarMs += ms;
      const end = performance.now() + ms;
      while (performance.now() < end) {
        // awake: no event could come meanwhile
      }
      whenRunning(resolve);
      return;
    }
    const done = () => {
      clearTimeout(timer);
      wake = null;
      awakeSoFarMs = 0;
      whenRunning(resolve);
    };
    wake = done;
    // Timers count whole milliseconds and drop the fraction: rounded down, the sleep would end
    // just short of its deadline and cost a second wake-up for the rest.
    const timer = setTimeout(done, Math.ceil(ms));
  });
}
