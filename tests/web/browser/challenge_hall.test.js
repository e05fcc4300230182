// @ts-check
// Today's challenge on a phone, against a real hall: the page the hall serves offers the button,
// a tap starts the challenge's game, the game is played and ended by touch, the hall offer sends
// the session by taps, and the hall verifies the run, judges it for the day and lists the player
// on the challenge's board and page.
// With BRIKFALL_SHOTS set, the phone's screen at the button, at the challenge's start and at the
// offer is kept there (phone-challenge-*.png), and the challenge's page at 360, 768 and 1280 px
// (challenge-WIDTH.png), to look at.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const page = require('./page');
const { startHall, request } = require('./server');

/** @param {import('../cdp').Browser} browser @param {string} name */
async function keepShot(browser, name) {
  const shotDir = process.env.BRIKFALL_SHOTS;
  if (!shotDir) return;
  fs.mkdirSync(shotDir, { recursive: true });
  const shot = await browser.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(path.join(shotDir, `${name}.png`), Buffer.from(shot.data, 'base64'));
}

// The hall's JSON at address, read defensively: null when it is not JSON.
/** @param {string} url @returns {Promise<any>} */
async function json(url) {
  const { status, body } = await request(url);
  try {
    return status === 200 ? JSON.parse(body) : null;
  } catch {
    return null;
  }
}

// Asks the hall until test(answer) holds, at most ms; the last answer.
/** @param {string} url @param {(a: any) => boolean} test @param {number} ms */
async function untilAnswer(url, test, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const answer = await json(url);
    if (answer && test(answer)) return answer;
    if (Date.now() > end) return answer;
    await new Promise((r) => setTimeout(r, 200)); // a poll with a deadline: each asking costs the hall little
  }
}

const kOffered = `getComputedStyle(document.getElementById('hallAsk')).display !== 'none' &&
  getComputedStyle(document.getElementById('hallOffer')).display !== 'none'`;
// The challenge's button shown in the bar (laid out, not only made).
const kButtonShown = `(() => { const b = document.getElementById('challengeButton');
  return !!b && !!b.offsetParent && b.getBoundingClientRect().height > 0; })()`;

describe("today's challenge from a phone to a real hall", { timeout: page.kTestMs * 2 }, () => {
  /** @type {import('./server').Hall} */
  let hall;
  /** @type {import('../cdp').Browser} */
  let phone;
  before(async () => {
    hall = await startHall();
    phone = await page.Browser.launch({ width: 390, height: 844 });
    await phone.phone(390, 844);
  });
  after(async () => {
    await phone?.close();
    await hall?.stop();
  });

  /** @type {any} */
  let today = null;
  let player = '';

  it(
    "a phone taps today's challenge, plays it by touch and sends it: verified, judged, on the day's board",
    { timeout: page.kTestMs },
    async () => {
      today = await json(`${hall.url}api/v1/challenges/today`);
      assert.ok(today && typeof today.date === 'string', `the hall publishes no challenge: ${JSON.stringify(today)}`);

      await phone.open(`${hall.url}play/?nosw&nopause`);
      assert.ok(await phone.waitFor(kButtonShown, 20000), 'no challenge button on the phone');
      await keepShot(phone, 'phone-challenge-button');

      // The tap stores the challenge and loads the page again; its first game is the challenge's.
      // Tapped as soon as it shows, as a player may: often before this page's own game is ready,
      // whose start must leave the stored challenge to the next page.
      assert.ok(
        await page.loadsAgain(phone, () => phone.tapElement('#challengeButton')),
        'the page did not load again after the tap',
      );
      const started = await phone.waitFor(`Module.brikChallenge && Module.brikChallenge.state() === 'started'`, 30000);
      assert.ok(started, `the challenge did not start: ${await phone.eval('Module.brikChallenge.state()')}`);
      assert.ok(await phone.waitFor('Module.brik.hintsNow().inGame', page.kStartMs), 'the game did not start');
      // The bar says so, whether the game started before the hall's answer came or after it.
      const noted = await phone.waitFor(
        `(() => { const n = document.getElementById('challengeNote');
        return !!n && n.style.display !== 'none' && n.textContent.includes(${JSON.stringify(today.date)}); })()`,
        page.kScreenMs,
      );
      assert.ok(noted, 'the bar does not say that the challenge is on');
      await page.pieceInWell(phone);
      await keepShot(phone, 'phone-challenge-started');

      // The drop control held lands a piece (a score to place), then the end control, asked first.
      const [x, y] = await phone.centreOf('#touch [data-action="3"]');
      await page.holdUntilLanded(
        phone,
        () => phone.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] }),
        () => phone.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
      );
      assert.ok(!(await phone.eval(kOffered)), 'offered during the game');
      await phone.tapElement('#touch [data-action="6"]');
      const asking = await phone.waitFor(
        `Module.brik.hintsNow().inGame && getComputedStyle(document.getElementById('confirm')).display !== 'none'`,
        5000,
      );
      assert.ok(asking, 'the game ended without asking');
      await phone.tapElement('#endYes');
      assert.ok(await phone.waitFor('!Module.brik.hintsNow().inGame', 5000), 'the game did not end');

      // A record asks for a name first (the offer waits for it): typed on the phone's keyboard.
      let shown = false;
      for (let i = 0; i < 40 && !shown; ++i) {
        shown = await phone.waitFor(kOffered, 500);
        if (!shown && (await phone.eval('Module.brik.hintsNow().text === 1'))) {
          await phone.send('Input.insertText', { text: 'Phone' });
          await phone.tapElement('#touch .typing [data-key^="Enter"]');
          await phone.waitFor('Module.brik.hintsNow().text === 0', 5000);
        }
      }
      assert.ok(
        shown,
        `no offer after the game: ${JSON.stringify(await phone.eval('[Module.brikHall.stateNow(), Module.brik.hintsNow()]'))}`,
      );
      await keepShot(phone, 'phone-challenge-offer');

      // The name field by finger (the record's name is there already when one was asked), then Submit.
      await phone.tapElement('#hallName');
      assert.ok(await phone.waitFor(`document.activeElement.id === 'hallName'`, 5000), 'the name field took no focus');
      if ((await phone.eval(`document.getElementById('hallName').value`)) === '')
        await phone.send('Input.insertText', { text: 'Phone' });
      await phone.tapElement('#hallYes');
      const verified = await phone.waitFor(`(Module.brikHall.lastRun() || {}).status === 'verified'`, 60000);
      const said = await phone.eval(`document.getElementById('hallStatus').textContent`);
      assert.ok(verified, `not verified: ${said} ${JSON.stringify(await phone.eval('Module.brikHall.lastRun()'))}`);
      const id = (await phone.eval('Module.brikHall.lastRun()')).id;

      const run = await json(`${hall.url}api/v1/runs/${id}`);
      assert.ok(run && run.player === 'PHONE', `the run: ${JSON.stringify(run)}`);
      player = run.player;
      assert.equal(run.challenge?.date, today.date, `the run is not judged for today: ${JSON.stringify(run)}`);
      assert.equal(run.games?.[0]?.piece_set, today.piece_set, "the first game is not the challenge's");

      const board = await untilAnswer(`${hall.url}${today.board.replace(/^\//, '')}`, (b) => b.players === 1, 10000);
      assert.ok(
        board && board.players === 1 && board.date === today.date,
        `the challenge's board: ${JSON.stringify(board)}`,
      );
      const entries = Array.isArray(board.entries) ? board.entries : [];
      assert.ok(
        entries.some((/** @type {any} */ e) => e && e.player === player && e.run === id),
        `the board does not list run ${id} by ${player}: ${JSON.stringify(board)}`,
      );
    },
  );

  it("the challenge's page shows the phone's entry", { timeout: page.kTestMs }, async () => {
    assert.ok(today && player, 'no run from the test before');
    const { status, body } = await request(`${hall.url}${today.page.replace(/^\//, '')}`);
    assert.equal(status, 200, `${today.page}: ${status}`);
    assert.ok(body.includes(player), `${today.page} does not list ${player}`);
    const shotDir = process.env.BRIKFALL_SHOTS;
    if (!shotDir) return;
    const browser = await page.Browser.launch({ width: 1280, height: 800 });
    try {
      await browser.open(`${hall.url}${today.page.replace(/^\//, '')}`);
      for (const width of [360, 768, 1280]) {
        await page.wholePageAt(browser, width);
        await keepShot(browser, `challenge-${width}`);
      }
    } finally {
      await browser.close();
    }
  });
});
