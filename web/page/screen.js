// The game's screen on the page: its frames drawn on the canvas, and the text the program
// leaves when it ends.
import * as shared from './shared.js';
import { byId } from './dom.js';
import { endInput, lifecycle } from './bridge.js';
import { hideStatus } from './notices.js';
import { silence } from './audio.js';

/** @type {CanvasRenderingContext2D | null} */
let context = null;

/** @param {HTMLCanvasElement} canvas */
export function startScreen(canvas) {
  // Desynchronized: the canvas goes to the screen without a pass through the page's compositor,
  // which in a game cost as much as all the rest of the drawing.
  context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { alpha: false, desynchronized: true }));
}

/**
 * The screen's counters and the calls that draw it; the tests and benchmarks wrap present.
 */
export const screen = {
  frames: 0,
  /** @type {number | null} */
  firstFrameMs: null,
  /** @type {number | undefined} */
  exitStatus: undefined,
  /**
   * Rows firstRow..lastRow of the frame (RGBA at rgba in the game's memory) changed.
   * @param {number} rgba
   * @param {number} hideCursor the game draws its own pointer: the page's is hidden over it
   * @param {number} firstRow
   * @param {number} lastRow
   */
  present(rgba, hideCursor, firstRow, lastRow) {
    const w = shared.kFrameWidth;
    const h = shared.kFrameHeight;
    if (context && firstRow <= lastRow) {
      const pixels = new Uint8ClampedArray(/** @type {ArrayBuffer} */ (HEAPU8.buffer), rgba, w * h * 4);
      context.putImageData(new ImageData(pixels, w, h), 0, 0, 0, firstRow, w, lastRow - firstRow + 1);
    }
    byId('screen').classList.toggle('nocursor', hideCursor !== 0);
    if (this.frames++ === 0) {
      this.firstFrameMs = performance.now();
      lifecycle.started = true;
      hideStatus();
    }
  },
  /**
   * The program has ended: its last text screen (as HTML) where the picture was.
   * @param {number} status
   * @param {string} html
   */
  finish(status, html) {
    endInput();
    silence();
    for (const id of ['screen', 'status', 'touch', 'paused']) byId(id).style.display = 'none';
    const text = byId('text');
    text.style.display = 'block';
    if (html) text.innerHTML = html;
    else text.textContent = `The game has ended (status ${status}).`;
    byId('farewell').style.display = 'block';
    byId('again').focus();
    this.exitStatus = status;
  },
};
