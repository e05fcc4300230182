// @ts-check
// A recording watched in the page served by a hall: pause holds it, x8 plays it to the native
// replay's last screen; a recording of another site is refused.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const page = require('./page');
const { startHall, request, nativeReplayFinal } = require('./server');

describe('watching a recording', { timeout: page.kTestMs * 2 }, () => {
  /** @type {import('./server').Hall} */
  let hall;
  /** @type {import('../cdp').Browser} */
  let browser;
  const recording = path.join(page.scriptsDir, '..', 'replays', 'window_game.rec');
  before(async () => {
    hall = await startHall();
    browser = await page.Browser.launch();
  });
  after(async () => {
    await browser?.close();
    await hall?.stop();
  });

  it(
    "a run watched in the page: pause holds it, x8 runs it to the headless replay's final screen",
    { timeout: page.kTestMs },
    async () => {
      const sent = await request(
        hall.url + 'api/v1/runs',
        'POST',
        'brikfall-submission 1\nname Watcher\nkey ' + 'w'.repeat(32) + '\n' + fs.readFileSync(recording, 'latin1'),
      );
      const id = (/"id":(\d+)/.exec(sent.body) || [])[1];
      assert.ok(sent.status === 202 && id, `the run was not taken: ${sent.status} ${sent.body}`);
      await browser.open(`${hall.url}play/?replay=/runs/${id}/recording&nosw&nopause`);
      await browser.waitFor('Module.brikReplay.state().playedMs > 1500', 20000);
      await browser.eval(`document.getElementById('replayPause').click()`);
      assert.ok(await browser.waitFor('Module.brikReplay.state().paused', 5000), 'the replay did not pause');
      // The step under way when the button was pressed reports its time last: held once two
      // readings ten frames apart agree.
      let held = -1;
      for (const end = Date.now() + page.kScreenMs; Date.now() < end;) {
        const before = await browser.eval('Module.brikReplay.state().playedMs');
        await page.animationFrames(browser, 10);
        held = await browser.eval('Module.brikReplay.state().playedMs');
        if (held === before) break;
      }
      // The frames that would move a playing replay on: sixty of them, a second's worth.
      await page.animationFrames(browser, 60);
      const still = await browser.eval('Module.brikReplay.state().playedMs');
      assert.equal(still, held, `the paused replay went on from ${held} to ${still} ms`);
      await browser.eval(`document.getElementById('replayPause').click()`);
      await browser.eval(`document.getElementById('replaySpeed').click()`);
      const t0 = Date.now();
      const done = await browser.waitFor('Module.brikReplay.state().verdict !== null', 30000);
      const state = await browser.eval('Module.brikReplay.state()');
      assert.ok(done && state.verdict === 'replay matched', `the replay ended with ${JSON.stringify(state)}`);
      // 28 s of play, at least 25 of them after the pause: eight times faster, well under 10 s.
      assert.ok(Date.now() - t0 < 10000, `x8 took ${Date.now() - t0} ms`);
      const shown = await browser.eval(`document.getElementById('replayStatus').textContent`);
      assert.equal(shown, 'replay matched', `the page says "${shown}"`);
      const n = page.differences(await browser.canvas(), nativeReplayFinal(recording));
      assert.equal(n, 0, `the final screen differs from the headless replay's in ${n} pixels`);
    },
  );

  it('a replay address of another site is refused with a message', { timeout: page.kTestMs }, async () => {
    for (const address of ['http://example.com/x.rec', '//example.com/x.rec', 'javascript:alert(1)']) {
      await browser.open(`${hall.url}play/?nosw&replay=${encodeURIComponent(address)}`);
      const refusal = await browser.waitFor('Module.brikReplay.state().refusal', 5000);
      const box = await browser.eval(`getComputedStyle(document.getElementById('failed')).display !== 'none' &&
        document.getElementById('failed').textContent`);
      assert.ok(refusal && box && box.includes('only a recording on this site'), `${address}: ${box}`);
      assert.equal(await browser.eval('Module.brik.frames'), 0, `${address}: the game started`);
    }
  });
});
