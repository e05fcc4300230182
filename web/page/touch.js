// Touch: a finger on the picture (a tap is a click where it lands, a long press the right
// button), and the touch controls the page draws beside the picture, never over the well: in a
// game the player's own keys (held while touched), elsewhere the keys the menus and tables wait
// for, and the question before a game is ended.
import * as bridge from './bridge.js';
import * as shared from './shared.js';
import { byId } from './dom.js';
import { picture } from './layout.js';
import { isPaused, resume } from './pause.js';

const longPressMs = 500;

/** @typedef {{ id: number, x: number, y: number, right: boolean, timer?: ReturnType<typeof setTimeout> }} Press */

/**
 * @param {HTMLCanvasElement} canvas
 * @param {() => void} gesture
 */
export function startPictureTouch(canvas, gesture) {
  /** @type {Press | null} */
  let press = null;
  const left = shared.kButtonLeft;
  const right = shared.kButtonRight;
  canvas.addEventListener(
    'touchstart',
    (e) => {
      e.preventDefault();
      gesture();
      const t = e.changedTouches[0];
      if (press || !t) return;
      bridge.pointer(picture(), t.clientX, t.clientY);
      const p = { id: t.identifier, x: t.clientX, y: t.clientY, right: false };
      press = p;
      press.timer = setTimeout(() => {
        p.right = true;
        bridge.pointer(picture(), p.x, p.y, { button: right, down: true });
      }, longPressMs);
    },
    { passive: false },
  );
  canvas.addEventListener(
    'touchmove',
    (e) => {
      e.preventDefault();
      for (const t of e.changedTouches) {
        if (!press || t.identifier !== press.id) continue;
        press.x = t.clientX;
        press.y = t.clientY;
        bridge.pointer(picture(), t.clientX, t.clientY);
      }
    },
    { passive: false },
  );
  /** @param {TouchEvent} e */
  const end = (e) => {
    e.preventDefault();
    for (const t of e.changedTouches) {
      if (!press || t.identifier !== press.id) continue;
      clearTimeout(press.timer);
      if (press.right) {
        bridge.pointer(picture(), press.x, press.y, { button: right, down: false });
      } else {
        bridge.pointer(picture(), press.x, press.y, { button: left, down: true });
        bridge.pointer(picture(), press.x, press.y, { button: left, down: false });
      }
      press = null;
    }
  };
  canvas.addEventListener('touchend', end, { passive: false });
  canvas.addEventListener('touchcancel', end, { passive: false });
}

/** @type {Map<number, number>} pointerId -> action */
const held = new Map();

/** Every touch control held is let go (the pause). */
export function releaseTouchKeys() {
  for (const action of held.values()) bridge.touchKey(action, false);
  held.clear();
}

/**
 * The touch panel's buttons.
 * @param {() => void} gesture
 * @param {{ key: (code: string, key: string) => void, zoom: () => void }} actions what the
 *   keys of the menus and the text field, and the zoom, do
 */
export function startTouchControls(gesture, actions) {
  const panel = byId('touch');
  const confirmBox = byId('confirm');
  // The buttons act on pointerdown. A touch that starts on one is the page's alone: told so at
  // its start, Chromium stops waiting for a scroll or a tap, for which it holds the page's timers
  // (the game's sleeps) back up to a tenth of a second at each touch.
  for (const button of panel.querySelectorAll('button'))
    button.addEventListener('touchstart', (e) => e.preventDefault(), { passive: false });
  for (const button of panel.querySelectorAll('[data-action]')) {
    const b = /** @type {HTMLElement} */ (button);
    const action = Number(b.dataset.action);
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      gesture();
      if (isPaused()) return resume();
      if (action === shared.kTouchEnd) {
        confirmBox.style.display = 'flex';
        return;
      }
      held.set(e.pointerId, action);
      b.classList.add('down');
      bridge.touchKey(action, true);
    });
    /** @param {PointerEvent} e */
    const up = (e) => {
      if (!held.has(e.pointerId)) return;
      held.delete(e.pointerId);
      b.classList.remove('down');
      bridge.touchKey(action, false);
    };
    b.addEventListener('pointerup', up);
    b.addEventListener('pointercancel', up);
    b.addEventListener('pointerleave', up);
    b.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  for (const button of panel.querySelectorAll('[data-key]')) {
    const b = /** @type {HTMLElement} */ (button);
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      gesture();
      if (isPaused()) return resume();
      const [code, key] = (b.dataset.key || '').split(',');
      actions.key(code, key);
    });
  }
  byId('zoom').addEventListener('pointerdown', (e) => {
    e.preventDefault();
    gesture();
    actions.zoom();
  });
  byId('endYes').addEventListener('click', () => {
    confirmBox.style.display = 'none';
    bridge.touchKey(shared.kTouchEnd, true);
    bridge.touchKey(shared.kTouchEnd, false);
  });
  byId('endNo').addEventListener('click', () => {
    confirmBox.style.display = 'none';
  });
}

/**
 * Which set of touch controls shows: none without touch, the text field's where the game waits
 * for typing, the playing keys in a game, the menus' keys elsewhere.
 * @param {boolean} touch
 * @param {number} textEntry
 * @param {boolean} inGame
 * @returns {'none' | 'typing' | 'game' | 'menu'}
 */
export function controlsMode(touch, textEntry, inGame) {
  if (!touch) return 'none';
  if (textEntry !== shared.kTextEntryNone) return 'typing';
  return inGame ? 'game' : 'menu';
}

/**
 * @param {ReturnType<typeof controlsMode>} mode
 * @param {boolean} zoomed
 */
export function showTouchControls(mode, zoomed) {
  const panel = byId('touch');
  panel.dataset.mode = mode;
  panel.style.display = mode === 'none' ? 'none' : 'block';
  const zoom = byId('zoom');
  zoom.textContent = zoomed ? 'Whole screen' : 'Zoom well';
  zoom.setAttribute('aria-pressed', zoomed ? 'true' : 'false');
}
