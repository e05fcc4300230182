// @ts-check
// Today's challenge from the page: a host answering /api/v1/challenges/today with the challenge
// fixture has the page offer "Today's challenge", and its game starts as the native runner's
// does; a plain static host answers 404, and the page shows no button.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const page = require('./page');
const { serve } = require('../cdp');
const { readRgbPng } = require('../png');

const fixture = path.join(page.scriptsDir, '..', 'challenge', 'today.json');

// The browser build, with the challenge's route answering the fixture: a hall's part enough.
/** @returns {Promise<{ server: import('http').Server, url: string }>} */
async function serveWithChallenge() {
  const server = await serve(path.resolve(page.site), { '/api/v1/challenges/today': fixture });
  const address = /** @type {import('net').AddressInfo} */ (server.address());
  return { server, url: `http://127.0.0.1:${address.port}/` };
}

// The native runner's challenge half a second into its game.
function nativeChallengeStart() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-challenge-'));
  try {
    for (const f of fs.readdirSync(page.dataDir)) fs.copyFileSync(path.join(page.dataDir, f), path.join(dir, f));
    fs.writeFileSync(path.join(dir, 'c.txt'), 'wait 2400\nshot start\n');
    try {
      execFileSync(page.nativeRunner, ['--challenge', fixture, '--script', 'c.txt', '--shots', '.'], {
        cwd: dir,
        stdio: 'ignore',
      });
    } catch {
      /* the script ends before the session: 124 */
    }
    return readRgbPng(path.join(dir, 'start.png')).rgb;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

describe("today's challenge", { timeout: page.kTestMs * 2 }, () => {
  /** @type {page.Rgb} */
  let expected;
  /** @type {{ server: import('http').Server, url: string }} */
  let withChallenge;
  /** @type {{ server: import('http').Server, url: string }} */
  let plain;
  /** @type {import('../cdp').Browser} */
  let browser;
  before(async () => {
    expected = nativeChallengeStart();
    withChallenge = await serveWithChallenge();
    plain = await page.serveSite();
    browser = await page.Browser.launch();
  });
  after(async () => {
    await browser?.close();
    withChallenge?.server.close();
    plain?.server.close();
  });

  it(
    "today's challenge from the page: the same first game as the native runner's",
    { timeout: page.kTestMs },
    async () => {
      await browser.open(`${withChallenge.url}?nosw&nopause`);
      assert.ok(await browser.waitFor(`!!document.getElementById('challengeButton')`, 20000), 'no challenge button');
      await browser.eval(`document.getElementById('challengeButton').click()`);
      const started = await browser.waitFor(
        `Module.brikChallenge && Module.brikChallenge.state() === 'started'`,
        30000,
      );
      const note = `document.getElementById('challengeNote') && document.getElementById('challengeNote').textContent`;
      assert.ok(started, 'the challenge did not start: ' + (await browser.eval(note)));
      assert.ok(await browser.waitFor('Module.brik.hintsNow().inGame', page.kStartMs), 'the game did not start');
      // The game's screen is drawn in steps after its start: wait for its piece to come and panel.
      const preview = await page.waitForScreen(browser, expected, null, page.kScreenMs, [92, 8, 145, 58]);
      const panel = await page.waitForScreen(browser, expected, null, page.kScreenMs, [0, 60, 140, 123]);
      const c = await browser.canvas();
      // The well's lower rows hold the zone's blocks; only the apple there blinks.
      const blocks = page.differences(c, expected, [157, 120, 291, 191]);
      assert.ok(
        preview === 0 && panel === 0 && blocks <= 100,
        `the challenge's game differs: piece to come ${preview}, panel ${panel}, blocks ${blocks} pixels`,
      );
    },
  );

  it('a page whose host publishes no challenge shows no challenge button', { timeout: page.kTestMs }, async () => {
    await browser.open(`${plain.url}?nosw`);
    // The page says when the hall's answer is in: only then is a missing button an answer.
    const heard = await browser.waitFor(`Module.brikChallenge && Module.brikChallenge.state() === 'none-today'`, 20000);
    assert.ok(heard, 'the page never heard that no challenge is published');
    assert.ok(!(await browser.eval(`!!document.getElementById('challengeButton')`)), 'a button without a challenge');
  });
});
