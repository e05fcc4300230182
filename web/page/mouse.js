// The mouse: page pixels relative to the picture; the game maps them to its screen as the
// window does. A mouse that moves shows the game's pointer again after a finger hid it.
import * as bridge from './bridge.js';
import * as shared from './shared.js';
import { picture } from './layout.js';

/** @param {MouseEvent} e */
function button(e) {
  return e.button === 0 ? shared.kButtonLeft : shared.kButtonRight;
}

/**
 * @param {HTMLCanvasElement} canvas
 * @param {() => void} gesture
 * @param {(finger: boolean) => void} fingerOrMouse which of them the player uses now
 */
export function startMouse(canvas, gesture, fingerOrMouse) {
  window.addEventListener('mousemove', (e) => bridge.pointer(picture(), e.clientX, e.clientY));
  // A mouse's own moves (a finger's taps make mouse events too, but no mouse pointer events).
  window.addEventListener('pointermove', (e) => {
    if (e.pointerType === 'mouse') fingerOrMouse(false);
  });
  window.addEventListener('mousedown', (e) => {
    gesture();
    if (e.target !== canvas) return;
    canvas.focus();
    if (e.button === 0 || e.button === 2) {
      bridge.pointer(picture(), e.clientX, e.clientY, { button: button(e), down: true });
    }
  });
  window.addEventListener('mouseup', (e) => {
    if (e.button === 0 || e.button === 2) {
      bridge.pointer(picture(), e.clientX, e.clientY, { button: button(e), down: false });
    }
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
}
