// @ts-check
// The title and the menu in headless Chromium, against the native runner's screens: a still menu
// asks for no animation frames, a key's answer is on the canvas before the next frame, a click
// opens the high scores, and Esc says farewell with a way back.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const page = require('./page');
const { sleep } = require('../cdp');

describe('the title and the menu', { timeout: page.kTestMs * 6 }, () => {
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

  it('the title appears', { timeout: page.kTestMs }, async () => {
    const closest = await page.waitForTitle(browser, 20000);
    assert.equal(closest, 0, `the canvas never showed the title (closest: ${closest} pixels differ)`);
  });

  it('the menu shows', { timeout: page.kTestMs }, async () => {
    await page.expectMenu(browser);
  });

  it(
    'a still menu asks for no animation frames and wakes once a second at most',
    { timeout: page.kTestMs },
    async () => {
      assert.ok(await page.stillFor(browser, 1500), 'the menu never kept still');
      await browser.eval(`(() => {
      const c = window.stillCount = { frames: 0, timers: 0, since: performance.now() };
      c.raf = window.requestAnimationFrame; c.setTimeout = window.setTimeout;
      window.requestAnimationFrame = function (f) { c.frames++; return c.raf.call(window, f); };
      window.setTimeout = function (...a) { c.timers++; return c.setTimeout.apply(window, a); };
      return true; })()`);
      await sleep(3000); // what is measured: a stretch of the still menu, counted
      const [frames, timers, seconds] = await browser.eval(`(() => { const c = window.stillCount;
      window.requestAnimationFrame = c.raf; window.setTimeout = c.setTimeout;
      return [c.frames, c.timers, (performance.now() - c.since) / 1000]; })()`);
      assert.equal(frames, 0, `${frames} animation frames asked for`);
      assert.ok(timers <= seconds + 1, `${timers} timers in ${seconds.toFixed(1)} s`);
    },
  );

  it("a key's answer is on the canvas before the next animation frame", { timeout: page.kTestMs }, async () => {
    // The first key after a still second (1: the piece set screen), then back to the menu.
    assert.ok(await page.stillFor(browser, 1500), 'the menu never kept still');
    const frames = await page.framesToAnswer(browser, 'Digit1', '1', [0, 0, 319, 199]);
    assert.ok(frames >= 0 && frames <= 1, `the piece set screen showed ${frames} frames after the key`);
    await browser.key('Escape', 'Escape');
    await page.expectMenu(browser, page.kPointerStart, 'Esc did not return to the menu');
  });

  it('a click on HIGH SCORES opens the table', { timeout: page.kTestMs }, async () => {
    await browser.click(150, 108);
    const left = await page.waitForScreen(browser, page.screens().scores, [150, 108], page.kScreenMs);
    assert.equal(left, 0, `${left} pixels differ from the native table`);
    await browser.key('Enter', 'Enter');
    await page.expectMenu(browser, [150, 108], 'Enter did not return to the menu');
  });

  it(
    'Esc from the menu shows the farewell, and "Play again" reaches the title',
    { timeout: page.kTestMs },
    async () => {
      await page.expectMenu(browser, [150, 108]);
      await browser.key('Escape', 'Escape');
      const text = await page.farewell(browser);
      assert.ok(
        text && text.includes('Thanks for playing MegaBrikfall !!') && text.includes('Have a nice day...'),
        `the page shows: ${JSON.stringify(text)}`,
      );
      // No dead end: the farewell offers to play again, and that reaches the title.
      assert.ok(
        await page.loadsAgain(browser, () => page.clickElement(browser, '#again')),
        '"Play again" loaded no game',
      );
      const closest = await page.waitForTitle(browser, 20000);
      assert.equal(closest, 0, `"Play again" did not reach the title (closest: ${closest} pixels differ)`);
    },
  );
});
