// @ts-check
// A game in headless Chromium: started by keys, the piece moved (each move on the canvas before
// the next frame), the sound started by the first key, a hidden tab holding the game's time, and a
// pad moving the piece.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const page = require('./page');
const { sleep } = require('../cdp');

describe('a game', { timeout: page.kTestMs * 5 }, () => {
  /** @type {import('../cdp').Browser} */
  let browser;
  /** @type {import('http').Server} */
  let server;
  before(async () => {
    page.screens();
    const served = await page.serveSite();
    server = served.server;
    browser = await page.Browser.launch();
    await browser.open(served.url);
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  it('keys start a game and move the piece left', { timeout: page.kTestMs }, async () => {
    await page.expectMenu(browser);
    await page.playSteps(browser, page.kToZoneField);
    await browser.key('Enter', 'Enter');
    const left = await page.waitForScreen(
      browser,
      page.screens().playing,
      [150, 108],
      page.kScreenMs,
      [0, 61, 142, 123],
    );
    assert.equal(left, 0, `the game screen's panel differs in ${left} pixels`);
    const before = await page.pieceInWell(browser);
    for (let i = 0; i < 3; ++i) await browser.key('ArrowLeft', 'ArrowLeft');
    const after = await page.pieceEdgeAt(browser, before - 27);
    assert.ok(before >= 0, 'no piece in the well');
    assert.equal(
      after,
      before - 27,
      `the piece's left edge went from x=${before} to x=${after}, not three columns left`,
    );
    // Each move on the canvas before the next animation frame.
    for (const code of ['ArrowRight', 'ArrowLeft', 'ArrowRight', 'ArrowLeft']) {
      const frames = await page.framesToAnswer(browser, code, code, page.kWell);
      assert.ok(frames >= 0 && frames <= 1, `${code} was answered ${frames} frames after the key`);
    }
  });

  it('sound plays after the first key', { timeout: page.kTestMs }, async () => {
    // Starting a game on loaded zones plays a tune.
    await browser.reload();
    await page.expectMenu(browser, page.kPointerStart, 'no menu after the reload');
    // The sound's machinery is made while the page loads (the first key must not wait for it),
    // and stays silent until a key allows it.
    const unheard = await browser.eval('[Module.brik.audioState(), Module.brik.speakerChanges]');
    assert.deepEqual(unheard, ['suspended', 0], 'before any key');
    await page.playSteps(browser, [
      page.keyStep('key 4', 'Digit4', '4'),
      page.keyStep('key Enter', 'Enter', 'Enter'),
      ...page.kToZoneField,
    ]);
    await browser.key('Enter', 'Enter');
    const state = await browser.waitFor(
      'Module.brik.audioState() === "running" && Module.brik.speakerChanges > 0',
      8000,
    );
    const detail = await browser.eval('[Module.brik.audioState(), Module.brik.speakerChanges]');
    assert.ok(state, `audio ${detail[0]}, ${detail[1]} speaker changes`);
  });

  it("a hidden tab stops the game's time", { timeout: page.kTestMs }, async () => {
    await browser.reload();
    await page.expectMenu(browser, page.kPointerStart, 'no menu after the reload');
    await page.startGame(browser);
    /** @param {string} state */
    const hide = (state) =>
      browser.eval(`(() => {
      Object.defineProperty(document, 'visibilityState', { value: '${state}', configurable: true });
      document.dispatchEvent(new Event('visibilitychange')); return true; })()`);
    await hide('hidden');
    const at = await browser.eval('[Module.brik.calendarMs(), Module.brik.clockMs(), Module.brik.frames]');
    const shownBefore = await browser.canvas();
    await sleep(3000); // what is measured: three seconds hidden, in which nothing may move
    const after = await browser.eval(
      '[Module.brik.calendarMs(), Module.brik.clockMs(), Module.brik.frames, Module.brik.paused()]',
    );
    const shownAfter = await browser.canvas();
    assert.ok(after[3], 'the game did not pause');
    assert.ok(
      after[0] - at[0] < 50 && after[1] - at[1] < 50,
      `the game's clocks went on by ${after[0] - at[0]} / ${after[1] - at[1]} ms`,
    );
    assert.ok(
      after[2] === at[2] && page.differences(shownBefore, shownAfter) === 0,
      'the screen changed while hidden (TIME went on)',
    );
    const layer = await browser.eval(`getComputedStyle(document.getElementById('paused')).display !== 'none' &&
      document.getElementById('paused').textContent`);
    assert.ok(layer && layer.includes('Paused'), 'no pause layer');
    await hide('visible');
    await browser.key('KeyQ', 'q'); // any key ends the pause, and is not the game's
    const going = await browser.waitFor(
      `!Module.brik.paused() && Module.brik.calendarMs() - ${after[0]} > 1000`,
      page.kScreenMs,
    );
    assert.ok(going, 'the game did not go on after the pause');
  });

  it('a pad moves the piece', { timeout: page.kTestMs }, async () => {
    // A scripted pad in place of navigator.getGamepads: the cross's left, pressed three times.
    // Each press is let go at the first frame that shows the piece a column further left (held
    // longer, it would repeat), and stays let go for four readings of the pad (so too before the
    // first: a button held when the pad comes is not taken as pressed); all counted in the page,
    // which sees every frame.
    const before = await page.pieceInWell(browser);
    const [x0, y0, x1, y1] = page.kWell;
    await browser.eval(`(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
      window.testPad = { connected: true, index: 0, id: 'test pad', mapping: 'standard', buttons, axes: [0, 0, 0, 0] };
      const run = window.testPadRun = { moves: 0, target: ${before} - 9, pressing: false, letGo: 4 };
      const b = Module.brik, present = b.present;
      b.present = function (rgba, hideCursor, firstRow, lastRow) {
        present.call(this, rgba, hideCursor, firstRow, lastRow);
        if (!run.pressing) return;
        let left = -1;
        for (let x = ${x0}; x <= ${x1} && left < 0; ++x)
          for (let y = ${y0}; y <= ${y1}; ++y) {
            const i = rgba + (y * 320 + x) * 4;
            if (HEAPU8[i] | HEAPU8[i + 1] | HEAPU8[i + 2]) { left = x; break; }
          }
        if (left === run.target) { run.pressing = false; run.letGo = 4; run.moves++; run.target -= 9; }
      };
      navigator.getGamepads = () => {
        if (run.letGo > 0) run.letGo--;
        else if (run.moves < 3) run.pressing = true;
        buttons[14] = { pressed: run.pressing, value: run.pressing ? 1 : 0 };
        return [window.testPad];
      };
      window.dispatchEvent(new Event('gamepadconnected'));
      return true; })()`);
    await browser.waitFor('window.testPadRun.moves === 3 && window.testPadRun.letGo === 0', page.kScreenMs);
    const after = await page.pieceEdgeAt(browser, before - 27);
    assert.ok(before >= 0, 'no piece in the well');
    assert.equal(
      after,
      before - 27,
      `the piece's left edge went from x=${before} to x=${after}, not three columns left`,
    );
    await browser.eval('navigator.getGamepads = () => [], true');
  });
});
