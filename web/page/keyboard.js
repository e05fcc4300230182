// The keyboard: the game takes every key it knows; the browser keeps its own shortcuts, and the
// page's own controls keep the keys typed into them.
import * as bridge from './bridge.js';
import * as shared from './shared.js';
import { toggleFullScreen } from './controls.js';
import { isPaused, resume } from './pause.js';

/** @param {KeyboardEvent} e */
function modifiers(e) {
  const state = (/** @type {string} */ name) => !!e.getModifierState && e.getModifierState(name);
  return (
    (e.shiftKey ? shared.kModShift : 0) |
    (e.ctrlKey ? shared.kModCtrl : 0) |
    (e.altKey ? shared.kModAlt : 0) |
    (state('AltGraph') ? shared.kModAltGraph : 0) |
    (!e.getModifierState || e.getModifierState('NumLock') ? shared.kModNumLock : 0)
  );
}

/** @param {KeyboardEvent} e */
function browserKey(e) {
  return e.metaKey || e.code === 'F5' || e.code === 'F11' || (e.ctrlKey && (e.code === 'KeyR' || e.code === 'KeyW'));
}

/**
 * @param {HTMLElement} typing the page's text field (a touch screen's keyboard types there)
 * @param {() => void} gesture the player did something (the sound may start)
 */
export function startKeyboard(typing, gesture) {
  // Keys typed into the page's own controls (the volume, the help) stay theirs.
  /** @param {KeyboardEvent} e */
  const ownControl = (e) => {
    const target = /** @type {Element | null} */ (e.target);
    return !!target && target !== typing && !!target.closest && !!target.closest('#bar, #help, #confirm, #failed');
  };
  window.addEventListener('keydown', (e) => {
    gesture();
    if (browserKey(e) || ownControl(e)) return;
    if (isPaused()) {
      // The key that ends the pause is not the game's.
      e.preventDefault();
      if (!e.repeat) resume();
      return;
    }
    if (e.altKey && e.code === 'Enter') {
      e.preventDefault();
      toggleFullScreen();
      return;
    }
    // Characters typed into the text field arrive as its input; its other keys are the game's.
    if (e.target === typing && e.key.length === 1 && !e.ctrlKey && !e.altKey) return;
    e.preventDefault();
    if (e.repeat) return; // the emulated keyboard repeats by itself
    bridge.keyDown(modifiers(e), e.code, e.key);
  });
  window.addEventListener('keyup', (e) => {
    if (browserKey(e) || ownControl(e)) return;
    if (e.target === typing && e.key.length === 1) return;
    e.preventDefault();
    bridge.keyUp(e.code);
  });
}
