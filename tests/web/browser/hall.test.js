// @ts-check
// The page served by a hall of fame: a game played there is offered, submitted, verified and
// placed; the same page on a plain static host offers nothing and sends nothing.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const page = require('./page');
const { startHall, request } = require('./server');

describe('the hall of fame in the page', { timeout: page.kTestMs * 2 }, () => {
  /** @type {import('./server').Hall} */
  let hall;
  /** @type {{ server: import('http').Server, url: string }} */
  let served;
  /** @type {import('../cdp').Browser} */
  let browser;
  before(async () => {
    page.screens();
    hall = await startHall();
    served = await page.serveSite();
    browser = await page.Browser.launch();
  });
  after(async () => {
    await browser?.close();
    await hall?.stop();
    served?.server.close();
  });

  it(
    'a game played in the page served by a hall: offered, submitted, verified, placed',
    { timeout: page.kTestMs },
    async () => {
      await browser.open(`${hall.url}play/?nosw&nopause`);
      assert.ok(await browser.waitFor('Module.brikHall.known()', 10000), 'the page does not know its hall');
      await page.expectMenu(browser);
      const offered = `getComputedStyle(document.getElementById('hallAsk')).display !== 'none' &&
      getComputedStyle(document.getElementById('hallOffer')).display !== 'none'`;
      assert.ok(!(await browser.eval(offered)), 'offered before any game');
      await page.startGame(browser);
      await page.holdUntilLanded(
        browser,
        () => browser.send('Input.dispatchKeyEvent', { type: 'keyDown', code: 'ArrowDown', key: 'ArrowDown' }),
        () => browser.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'ArrowDown', key: 'ArrowDown' }),
      );
      assert.ok(!(await browser.eval(offered)), 'offered during the game');
      await page.escapeGame(browser);
      // A record asks for a name first (the offer waits for it): typed when asked.
      let shown = false;
      for (let i = 0; i < 40 && !shown; ++i) {
        shown = await browser.waitFor(offered, 500);
        if (!shown && (await browser.eval('Module.brik.hintsNow().text === 1'))) {
          await page.typeKeys(browser, 'web');
          await browser.key('Enter', 'Enter');
        }
      }
      assert.ok(
        shown,
        'no offer after the game: ' +
          JSON.stringify(
            await browser.eval(
              '[Module.brikHall.stateNow(), Module.brik.hintsNow(), Module.brik.frames, Module.brik.exitStatus]',
            ),
          ),
      );
      await browser.eval(`document.getElementById('hallName').value = 'Web Player';
      document.getElementById('hallYes').click()`);
      const verified = await browser.waitFor(`(Module.brikHall.lastRun() || {}).status === 'verified'`, 30000);
      const said = await browser.eval(`document.getElementById('hallStatus').textContent`);
      assert.ok(verified, `not verified: ${said} ${JSON.stringify(await browser.eval('Module.brikHall.lastRun()'))}`);
      assert.match(said, /^Run \d+ verified\. \d+ points \(standard pieces\): place \d+ on the standard board\.$/);
      const run = await browser.eval('Module.brikHall.lastRun()');
      const json = JSON.parse((await request(`${hall.url}api/v1/runs/${run.id}`)).body);
      assert.ok(json.player === 'WEB PLAYER' && json.games.length === 1, `the run: ${JSON.stringify(json)}`);
      const key = await browser.eval(`localStorage.getItem('brikfall.hallKey')`);
      assert.match(key || '', /^[0-9a-f]{64}$/, `the install's key: ${key}`);
    },
  );

  it('a page on a plain static host offers nothing and sends nothing', { timeout: page.kTestMs }, async () => {
    // The page asks its host for a hall once at start: shown to know none once that question has
    // had its answer (the static host's 404).
    /** @type {Map<string, string>} */
    const asked = new Map(); // request id: the hall address asked
    /** @type {number[]} */
    const answers = [];
    browser.onEvent = (/** @type {{ method: string, params: any }} */ e) => {
      if (e.method === 'Network.requestWillBeSent' && /\/api\/v1\/hall$/.test(e.params.request.url))
        asked.set(e.params.requestId, e.params.request.url);
      else if (e.method === 'Network.responseReceived' && asked.has(e.params.requestId)) {
        answers.push(e.params.response.status);
        asked.delete(e.params.requestId);
      }
      // A failure before any answer; the page leaves a 404's body unread, which Chromium then
      // reports as a cancelled load of a request already answered.
      else if (e.method === 'Network.loadingFailed' && asked.has(e.params.requestId)) answers.push(0);
    };
    try {
      await browser.send('Network.enable');
      await browser.open(`${served.url}?nosw`);
      assert.ok(
        await browser.waitFor('window.Module && Module.brik && Module.brik.frames > 0', 20000),
        'the page did not start',
      );
      const end = Date.now() + page.kScreenMs;
      while (answers.length === 0 && Date.now() < end) await page.animationFrames(browser, 1);
      assert.deepEqual(answers, [404], 'the page did not ask its host for a hall once (or the host answered)');
      // A turn of the page's own tasks after the answer: what it does with it is done.
      await page.animationFrames(browser, 2);
      assert.equal(await browser.eval('Module.brikHall.known()'), false, 'the static page thinks it has a hall');
    } finally {
      browser.onEvent = null;
      await browser.send('Network.disable');
    }
  });
});
