// What the page tells the player beside the game: notices above the bar (the storage's faults,
// an import's outcome), the loading line, and why the game could not be loaded.
import { byId } from './dom.js';
import { lifecycle } from './bridge.js';

/** @type {Set<string>} */
const shown = new Set();

/** A notice, shown once however often it is raised.
 * @param {string} text */
export function showNotice(text) {
  if (shown.has(text)) return;
  shown.add(text);
  const notice = byId('notice');
  const line = document.createElement('div');
  line.textContent = text;
  notice.appendChild(line);
  notice.style.display = 'block';
}

/** @returns {string[]} */
export function notices() {
  return Array.from(shown);
}

/** @param {string} text emscripten's loading progress */
export function setStatus(text) {
  if (lifecycle.started || lifecycle.ended || !text) return;
  byId('status').textContent = text.replace(/\(.*\)/, '').trim() || 'Loading…';
}

/** The loading line gives way to the game's first frame. */
export function hideStatus() {
  byId('status').style.display = 'none';
}

/**
 * The game will not start: what failed, and what the player can do. The advice is the page's
 * own (shell.html keeps it, for a program that does not even load).
 * @param {string} what
 */
export function loadingFailed(what) {
  if (lifecycle.started || lifecycle.ended) return;
  lifecycle.ended = true;
  hideStatus();
  const box = byId('failed');
  const local = window.location.protocol === 'file:';
  /** @type {HTMLElement} */ (box.querySelector('.what')).textContent = `The game could not be loaded: ${what}.`;
  /** @type {HTMLElement} */ (box.querySelector('.todo')).textContent =
    (local ? box.dataset.local : box.dataset.remote) || '';
  box.style.display = 'block';
}

/** Errors before the first frame are the loading's. */
export function watchLoading() {
  byId('retry').addEventListener('click', () => window.location.reload());
  window.addEventListener('error', (e) => {
    if (!lifecycle.started) loadingFailed(e.message || 'a file did not load');
  });
  window.addEventListener('unhandledrejection', (e) => {
    if (!lifecycle.started) loadingFailed(String((e.reason && e.reason.message) || e.reason));
  });
  if (typeof WebAssembly !== 'object') loadingFailed('this browser has no WebAssembly');
}
