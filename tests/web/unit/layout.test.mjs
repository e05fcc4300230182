// The page's layout (web/page/layout.js): for each kind of screen, where the picture and the
// touch controls go, in whole page pixels.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { barHeight, computeLayout, touchBarHeight } from '../../../web/page/layout.js';

describe('the picture for each screen', () => {
  // width, height, touch, zoomed -> mode, picture [x, y, w, h]
  const table = [
    [1280, 720, false, false, 'desk', [186, 0, 907, 680]],
    [800, 640, false, false, 'desk', [0, 0, 800, 600]],
    [640, 400, false, false, 'desk', [80, 0, 480, 360]],
    [390, 844, true, false, 'portrait', [0, 0, 390, 293]],
    [844, 390, true, false, 'landscape', [196, 0, 451, 338]],
    [1024, 768, true, false, 'landscape', [163, 96, 698, 524]],
    [0, 0, false, false, 'desk', [0, 0, 0, 0]],
    // Zoomed, the whole screen is drawn larger than the frame that shows its left part.
    [390, 844, true, true, 'portrait', [10, 0, 738, 554]],
    // Zoom is for fingers: without the touch controls the whole screen shows.
    [1280, 720, false, true, 'desk', [186, 0, 907, 680]],
  ];
  for (const [width, height, touch, zoomed, mode, picture] of table) {
    it(`${width} x ${height}${touch ? ', touch' : ''}${zoomed ? ', zoomed' : ''}`, () => {
      const l = computeLayout(Number(width), Number(height), Boolean(touch), Boolean(zoomed));
      assert.equal(l.mode, mode);
      const p = l.picture;
      assert.deepEqual([p.x, p.y, p.w, p.h], picture);
    });
  }
});

describe('every layout of a range of screens', () => {
  /** @type {[number, number][]} */
  const sizes = [];
  for (let w = 200; w <= 2000; w += 97) for (let h = 200; h <= 1400; h += 89) sizes.push([w, h]);
  for (const touch of [false, true]) {
    it(`keeps the picture 4:3, inside the window, and the controls off it${touch ? ' (touch)' : ''}`, () => {
      for (const [w, h] of sizes) {
        const l = computeLayout(w, h, touch);
        const p = l.picture;
        const at = `${w} x ${h}`;
        assert.ok(Math.abs(p.w * 3 - p.h * 4) <= 4, `${at}: ${p.w} x ${p.h} is not 4:3`);
        assert.ok(p.x >= 0 && p.y >= 0 && p.x + p.w <= w && p.y + p.h <= h - l.bar.h, `${at}: ${JSON.stringify(p)}`);
        assert.equal(l.bar.h, touch ? touchBarHeight : barHeight);
        assert.deepEqual(l.frame, p);
        if (l.mode === 'portrait' && l.panel) assert.ok(l.panel.y >= p.y + p.h, `${at}: the controls overlap`);
        if (l.mode === 'landscape') assert.ok(l.side >= 110 || p.w === 0, `${at}: ${l.side} px beside the picture`);
      }
    });
  }
  it('zoomed, shows the designer well larger (1.5 times at least on a phone held upright)', () => {
    for (const [w, h] of sizes) {
      const whole = computeLayout(w, h, true, false);
      const zoomed = computeLayout(w, h, true, true);
      const f = zoomed.frame;
      assert.ok(f.x >= 0 && f.y >= 0 && f.x + f.w <= w && f.y + f.h <= h - zoomed.bar.h, `${w} x ${h}`);
      // The frame shows the view (160 x 200 screen pixels) at the picture's scale.
      assert.ok(Math.abs(zoomed.picture.w / 2 - f.w) <= 1, `${w} x ${h}: ${JSON.stringify(zoomed)}`);
      if (h >= 1.7 * w) assert.ok(zoomed.picture.w >= 1.5 * whole.picture.w, `${w} x ${h}: ${zoomed.picture.w} wide`);
    }
  });
});
