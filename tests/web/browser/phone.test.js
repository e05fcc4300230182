// @ts-check
// The phone's own fixes: no pointer under the finger, targets a finger can hit, a typed first
// zone with a prompt that fits, and the designer's well zoomed. A 390 x 844 phone with touch.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const page = require('./page');

const served = page.siteForThisFile();

// Every visible control of the page (buttons, fields, sliders) too small for a finger or cut by
// the window's edge: [what, width, height] each.
/** @param {import('../cdp').Browser} phone @returns {Promise<[string, number, number][]>} */
function smallControls(phone) {
  return phone.eval(`(() => {
    const small = [];
    for (const e of document.querySelectorAll('button, input, select, a[href], [role="button"]')) {
      if (e.type === 'hidden' || e.hidden || !e.offsetParent) continue;
      const s = getComputedStyle(e);
      if (s.visibility === 'hidden' || s.display === 'none') continue;
      const r = e.getBoundingClientRect();
      const cut = r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5;
      if (r.width < 44 || r.height < 44 || cut)
        small.push([e.id || e.getAttribute('aria-label') || e.textContent.trim(), Math.round(r.width), Math.round(r.height)]);
    }
    return small; })()`);
}

/** @param {import('../cdp').Browser} phone @param {string} where */
async function expectNoSmallControls(phone, where) {
  const small = await smallControls(phone);
  assert.equal(small.length, 0, `${where}: ${JSON.stringify(small)}`);
}

// The text field's prompt is shown whole: it fits the field's inside (null), else what is cut.
/** @param {import('../cdp').Browser} phone @returns {Promise<[string, number, number] | null>} */
function promptCut(phone) {
  return phone.eval(`(() => {
    const f = document.getElementById('typing'), s = getComputedStyle(f);
    const c = document.createElement('canvas').getContext('2d');
    c.font = s.font;
    const room = f.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    const width = c.measureText(f.placeholder).width;
    return width <= room && f.placeholder.length > 0 ? null : [f.placeholder, width, room]; })()`);
}

// Turns the phone and waits until the page has laid itself out for it.
/** @param {import('../cdp').Browser} phone @param {number} width @param {number} height */
async function turn(phone, width, height) {
  await phone.phone(width, height);
  const mode = width > height ? 'landscape' : 'portrait';
  const laid = await phone.waitFor(
    `window.innerWidth === ${width} && document.body.classList.contains('${mode}')`,
    page.kScreenMs,
  );
  assert.ok(laid, `the page was not laid out for ${mode}`);
}

// A 390 x 844 phone on the page, at its menu.
async function phoneAtMenu() {
  const phone = await page.Browser.launch({ width: 390, height: 844 });
  await phone.phone(390, 844);
  await phone.open(served.url);
  return phone;
}

// PLAY tapped, the menu's screen for it shown, then STANDARD: the FIRST ZONE field waits.
/** @param {import('../cdp').Browser} phone */
async function tapToZoneField(phone) {
  await page.playSteps(phone, [page.tapStep(110, 98)]);
  await phone.tapScreen(120, 98);
}

describe('a phone taps and a mouse points', { timeout: page.kTestMs * 2 }, () => {
  /** @type {import('../cdp').Browser} */
  let phone;
  before(async () => {
    phone = await phoneAtMenu();
  });
  after(() => phone?.close());

  it("a phone's pointer is hidden after a tap and shown again by a mouse", { timeout: page.kTestMs }, async () => {
    const { menu } = page.screens();
    let left = await page.waitForScreen(phone, menu, page.kPointerStart, page.kStartMs);
    assert.equal(left, 0, `no menu (${left} pixels differ)`);
    // A tap where the menu has nothing: the screen as before, without a pointer where it landed.
    await phone.tapScreen(20, 190);
    left = await page.waitForScreen(phone, menu, page.kPointerStart, 5000);
    assert.equal(left, 0, `${left} pixels differ from the menu without its pointer after the tap`);
    const [px, py] = await phone.screenToPage(60, 185);
    await phone.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: px, y: py });
    const { held } = await page.untilCanvas(phone, (c) => page.differences(c, menu, [60, 185, 75, 199]) > 0, 5000);
    assert.ok(held, 'no pointer where the mouse moved');
  });

  it(
    'every control on a phone is 44 x 44 px at least, in the menus, a game and its question',
    { timeout: page.kTestMs },
    async () => {
      const left = await page.waitForScreen(phone, page.screens().menu, null, 20000, page.kMenuTop);
      assert.equal(left, 0, 'no menu');
      await expectNoSmallControls(phone, 'in the menu');
      await tapToZoneField(phone);
      assert.ok(await phone.waitFor('Module.brik.hintsNow().text === 2', 5000), 'no FIRST ZONE field');
      await expectNoSmallControls(phone, 'at the FIRST ZONE field');
      await phone.tapElement('#touch .typing [data-key^="Enter"]');
      assert.ok(await phone.waitFor('Module.brik.hintsNow().controls === "game"', 8000), 'no game started');
      await expectNoSmallControls(phone, 'in a game');
      await phone.tapElement('#touch [data-action="6"]');
      const asked = await phone.waitFor(
        `getComputedStyle(document.getElementById('confirm')).display !== 'none'`,
        3000,
      );
      assert.ok(asked, 'no question');
      await expectNoSmallControls(phone, 'at the question');
      await phone.tapElement('#endYes');
      assert.ok(await phone.waitFor('!Module.brik.hintsNow().inGame', 5000), 'the game did not end');
    },
  );
});

describe('a phone types its first zone', { timeout: page.kTestMs * 2 }, () => {
  // The first zone typed as a player types it on a keyboard: Del the 1 offered, then the 7.
  /** @type {page.Shots} */
  let zoneShots;
  /** @type {page.Shots} */
  let firstShots;
  /** @type {import('../cdp').Browser} */
  let phone;
  before(async () => {
    zoneShots = page.nativeShotsOf([
      'idle',
      'click left 110 98',
      'idle',
      'click left 120 98',
      'idle',
      'key Del',
      'key 7',
      'idle',
      'key Enter',
      'wait 1500',
      'shot game',
    ]);
    firstShots = page.nativeShotsOf([
      'idle',
      'click left 110 98',
      'idle',
      'click left 120 98',
      'idle',
      'key Enter',
      'wait 1500',
      'shot game',
    ]);
    phone = await phoneAtMenu();
  });
  after(() => phone?.close());

  it(
    'a phone types 7 in FIRST ZONE and the game starts in zone 7; the prompt fits in landscape',
    { timeout: page.kTestMs },
    async () => {
      // The zone's blocks in the well's bottom rows (the falling piece and the apple vary).
      /** @type {page.Area} */
      const zoneRows = [155, 160, 295, 192];
      assert.ok(
        page.differences(zoneShots.game, firstShots.game, zoneRows) > 0,
        'zones 1 and 7 look alike in the rows compared',
      );
      const left = await page.waitForScreen(phone, page.screens().menu, page.kPointerStart, page.kStartMs);
      assert.equal(left, 0, `no menu (${left} pixels differ)`);
      await tapToZoneField(phone);
      const asked = await phone.waitFor(
        `Module.brik.hintsNow().text === 2 && document.activeElement.id === 'typing'`,
        5000,
      );
      assert.ok(asked, 'no number field');
      assert.equal(JSON.stringify(await promptCut(phone)), 'null', 'the prompt is cut in portrait');
      await turn(phone, 844, 390);
      assert.equal(JSON.stringify(await promptCut(phone)), 'null', 'the prompt is cut in landscape');
      await expectNoSmallControls(phone, 'small controls in landscape');
      await turn(phone, 390, 844);
      // The page queues the typed text and the keys in order: no wait between them.
      await phone.send('Input.insertText', { text: '7' });
      await phone.tapElement('#touch .typing [data-key^="Enter"]');
      assert.ok(await phone.waitFor('Module.brik.hintsNow().controls === "game"', 8000), 'no game started');
      const rows = await page.waitForScreen(phone, zoneShots.game, null, 5000, zoneRows);
      assert.equal(rows, 0, `the well's bottom rows differ from zone 7's in ${rows} pixels`);
    },
  );
});

describe('a phone zooms the zone designer', { timeout: page.kTestMs * 2 }, () => {
  // The designer: a new set (N tapped in its question), a picture and a cell painted.
  /** @type {page.Shots} */
  let designShots;
  /** @type {import('../cdp').Browser} */
  let phone;
  before(async () => {
    designShots = page.nativeShotsOf([
      'idle',
      'click left 150 160',
      'idle',
      'click left 162 112',
      'idle',
      'click left 12 66',
      'idle',
      'shot picked',
      'click left 58 187',
      'idle',
      'shot cell',
      'click left 67 178',
      'idle',
      'shot painted',
    ]);
    phone = await phoneAtMenu();
  });
  after(() => phone?.close());

  const kWidth = `document.getElementById('screen').getBoundingClientRect().width`;
  const kZoomed = `document.body.classList.contains('zoomed')`;

  it(
    'the zone designer zoomed on a 390 px phone: cells twice as large, painted by finger',
    { timeout: page.kTestMs },
    async () => {
      const left = await page.waitForScreen(phone, page.screens().menu, null, page.kStartMs, page.kMenuTop);
      assert.equal(left, 0, 'no menu');
      await page.playSteps(phone, [page.tapStep(150, 160), page.tapStep(162, 112)]); // 162, 112: N in [C/N]
      /** @type {number} */
      const before = await phone.eval(kWidth);
      await phone.tapElement('#zoom');
      assert.ok(await phone.waitFor(kZoomed, page.kScreenMs), 'the zoom did not zoom');
      /** @type {[number, string]} */
      const [after, frame] = await phone.eval(`(() => { const s = document.getElementById('screen');
      return [s.getBoundingClientRect().width, getComputedStyle(s).clipPath]; })()`);
      // A cell is 9 screen pixels wide.
      const cell = (/** @type {number} */ width) => ((width * 9) / 320).toFixed(1);
      assert.ok(
        (after * 9) / 320 >= 2 * ((before * 9) / 320) * 0.9,
        `a cell went from ${cell(before)} to ${cell(after)} px`,
      );
      assert.ok(frame && frame !== 'none', 'the zoomed picture is not held to its frame');
      await expectNoSmallControls(phone, 'zoomed');
      // Each tap once the one before has shown its screen; the well compared where it is drawn.
      /** @type {[number, number, string][]} */
      const taps = [
        [12, 66, 'picked'],
        [58, 187, 'cell'],
        [67, 178, 'painted'],
      ];
      for (const [x, y, shot] of taps) {
        await phone.tapScreen(x, y);
        const area = /** @type {page.Area} */ (shot === 'painted' ? [45, 0, 152, 197] : [0, 0, 319, 199]);
        const differ = await page.waitForScreen(
          phone,
          designShots[shot],
          [page.kPointerStart, [x, y]],
          page.kScreenMs,
          area,
        );
        assert.equal(differ, 0, `the zoomed designer differs from the native "${shot}" in ${differ} pixels`);
      }
      await phone.tapElement('#zoom');
      assert.ok(await phone.waitFor(`!${kZoomed}`, page.kScreenMs), 'the zoom did not come off');
      /** @type {number} */
      const back = await phone.eval(kWidth);
      assert.ok(Math.abs(back - before) < 1, `the whole screen came back ${back} px wide, not ${before}`);
    },
  );
});
