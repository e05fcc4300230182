// Where things go: the 4:3 picture, the bar of the page's controls below it, and on a touch
// screen the controls beside the picture, never over it. The sizes are worked out by a pure
// function (tested on its own); applying them is the rest.
import { byId, place } from './dom.js';

// The bar's height in page pixels: room for 44-pixel controls where a finger taps them.
export const barHeight = 40;
export const touchBarHeight = 52;
// The zoomed designer's view, in screen pixels: the pictures and the edit well at its left.
export const zoomView = { x: 0, y: 0, w: 160, h: 200 };

/** @typedef {import('./dom.js').Box} Box */
/**
 * @typedef {object} Layout
 * @property {'desk' | 'portrait' | 'landscape'} mode
 * @property {Box} picture where the whole 320 x 200 screen is drawn (beyond the frame when zoomed)
 * @property {Box} frame the part of the page that shows it
 * @property {Box | null} panel the touch controls
 * @property {Box} bar
 * @property {number} side the room beside the picture, each side
 */

/**
 * The largest box of the shape aw:ah in w x h, in whole pixels.
 * @param {number} w
 * @param {number} h
 * @param {number} aw
 * @param {number} ah
 */
function fit(w, h, aw, ah) {
  if (w * ah > h * aw) return { w: Math.floor((h * aw + 1) / ah), h };
  return { w, h: Math.floor((w * ah + 2) / aw) };
}

/**
 * The page's layout for a window of width x height page pixels.
 * @param {number} width
 * @param {number} height
 * @param {boolean} touch the touch controls are shown
 * @param {boolean} zoomed the designer's well is zoomed (touch screens only)
 * @returns {Layout}
 */
export function computeLayout(width, height, touch, zoomed = false) {
  const barH = touch ? touchBarHeight : barHeight;
  const w = Math.max(0, width);
  const h = Math.max(0, height - barH);
  const bar = { x: 0, y: h, w, h: barH };
  // The view shown: the whole screen, or its zoomed part, as a ratio of whole numbers.
  const [vw, vh] = zoomed && touch ? [zoomView.w * 4 * 200, zoomView.h * 3 * 320] : [4, 3];
  /** @type {Layout['mode']} */
  let mode = 'desk';
  let frame;
  /** @type {Box | null} */
  let panel = null;
  if (touch && h > w) {
    // Portrait: the picture on top, the controls below it.
    mode = 'portrait';
    const size = fit(w, Math.floor(h * (zoomed ? 0.7 : 0.6)), vw, vh);
    frame = { x: Math.floor((w - size.w) / 2), y: 0, ...size };
    panel = { x: 0, y: size.h, w, h: h - size.h };
  } else if (touch) {
    // Landscape: the controls at both sides of the picture.
    mode = 'landscape';
    const side = Math.min(Math.max(110, Math.floor(w * 0.16)), 200);
    const size = fit(Math.max(0, w - 2 * side), h, vw, vh);
    frame = { x: Math.floor((w - size.w) / 2), y: Math.floor((h - size.h) / 2), ...size };
    panel = { x: 0, y: 0, w, h };
  } else {
    const size = fit(w, h, vw, vh);
    frame = { x: Math.floor((w - size.w) / 2), y: Math.floor((h - size.h) / 2), ...size };
  }
  let picture = frame;
  if (zoomed && touch) {
    // The whole screen at the view's scale, placed so that the view fills the frame.
    const sx = frame.w / zoomView.w;
    const sy = frame.h / zoomView.h;
    picture = {
      x: Math.round(frame.x - zoomView.x * sx),
      y: Math.round(frame.y - zoomView.y * sy),
      w: Math.round(320 * sx),
      h: Math.round(200 * sy),
    };
  }
  return { mode, picture, frame, panel, bar, side: Math.max(0, frame.x) };
}

/** @type {Layout} */
let current = computeLayout(320, 240, false);

/** The picture's box in page pixels, where the pointer's positions are measured from. */
export function picture() {
  return current.picture;
}

/**
 * Lays the page out for the window's size now.
 * @param {boolean} touch
 * @param {boolean} zoomed
 */
export function applyLayout(touch, zoomed) {
  current = computeLayout(window.innerWidth, window.innerHeight, touch, zoomed);
  const body = document.body.classList;
  body.toggle('touch', touch);
  body.toggle('zoomed', zoomed && touch);
  body.remove('portrait', 'landscape');
  if (current.mode !== 'desk') body.add(current.mode);
  const canvas = byId('screen');
  place(canvas, current.picture);
  // Zoomed, the picture is larger than its frame: only the frame shows (and takes taps).
  const f = current.frame;
  const p = current.picture;
  canvas.style.clipPath =
    f === p ? '' : `inset(${f.y - p.y}px ${p.x + p.w - f.x - f.w}px ${p.y + p.h - f.y - f.h}px ${f.x - p.x}px)`;
  place(byId('paused'), f);
  if (current.panel) place(byId('touch'), current.panel);
  document.documentElement.style.setProperty('--side', `${current.side}px`);
  document.documentElement.style.setProperty('--bar', `${current.bar.h}px`);
  place(byId('bar'), current.bar);
  return current;
}
