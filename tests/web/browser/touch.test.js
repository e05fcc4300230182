// @ts-check
// A 390 x 844 phone with touch: the controls beside the picture in both orientations, a game
// started by taps and played with the touch controls, a record's name in the text field, keys
// defined through the device's keyboard, and the zone designer by finger.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const page = require('./page');

const served = page.siteForThisFile();

// With BRIKFALL_SHOTS set, the phone's whole page is kept there as name.png (to look at).
/** @param {import('../cdp').Browser} phone @param {string} name */
async function keepShot(phone, name) {
  const shotDir = process.env.BRIKFALL_SHOTS;
  if (!shotDir) return;
  fs.mkdirSync(shotDir, { recursive: true });
  const shot = await phone.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(path.join(shotDir, `${name}.png`), Buffer.from(shot.data, 'base64'));
}

// The picture's box and the shown touch controls' boxes, in page pixels [left, top, right, bottom].
const kBoxes = `(() => { const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
  return [r(document.getElementById('screen')), Array.from(document.querySelectorAll('#touch button')).filter((e) => e.offsetParent).map(r)]; })()`;
// The page laid out for a width: the controls below the picture (portrait) or at its sides.
/** @param {number} width */
const kLaidOut = (width) => `(() => { if (window.innerWidth !== ${width}) return false;
  const [pic, buttons] = ${kBoxes};
  return buttons.length > 0 && buttons.every((b) => ${width < 600 ? 'b[1] >= pic[3]' : 'b[2] <= pic[0] || b[0] >= pic[2]'}); })()`;

// The FIRST ZONE field, asked for after PLAY and STANDARD were tapped, with a digits keypad.
/** @param {import('../cdp').Browser} phone */
async function zoneFieldAsked(phone) {
  return phone.waitFor(
    `Module.brik.hintsNow().text === 2 && document.activeElement.id === 'typing' &&
    document.getElementById('typing').inputMode === 'numeric'`,
    5000,
  );
}

describe('a phone plays', { timeout: page.kTestMs * 3 }, () => {
  /** @type {import('../cdp').Browser} */
  let phone;
  before(async () => {
    phone = await page.Browser.launch({ width: 390, height: 844 });
    await phone.phone(390, 844);
    await phone.open(served.url);
  });
  after(() => phone?.close());

  it('a phone starts a game by taps and plays it with the touch controls', { timeout: page.kTestMs }, async () => {
    // An empty record table, so that the short game below makes a record.
    await phone.waitFor('window.Module && Module.brik && Module.brik.frames > 0', 20000);
    assert.ok(
      await phone.eval(`Module.brik.storage.write('BRIKFALL.SCO', new Uint8Array(0))`),
      'could not empty the table',
    );
    await phone.reload();
    await page.expectMenu(phone);
    await keepShot(phone, 'phone-portrait-menu');
    // The picture on top, the controls below it, none over the picture.
    const boxes = await phone.eval(kBoxes);
    const [pic, buttons] = boxes;
    assert.ok(pic[2] - pic[0] >= 380, `the picture is ${pic[2] - pic[0]} pixels wide`);
    assert.ok(
      buttons.length > 0 && buttons.every((/** @type {number[]} */ b) => b[1] >= pic[3]),
      `controls over the picture: ${JSON.stringify(boxes)}`,
    );
    // FIRST ZONE: the text field with a digits keypad; "2" before the "1" there, Delete the 1.
    await page.playSteps(phone, [page.tapStep(110, 98)]);
    await phone.tapScreen(120, 98);
    assert.ok(
      await zoneFieldAsked(phone),
      `no number field: ${JSON.stringify(await phone.eval('Module.brik.hintsNow()'))}`,
    );
    // The page queues the typed text and the keys in order: no wait between them.
    await phone.send('Input.insertText', { text: '2' });
    await phone.key('Delete', 'Delete');
    await phone.tapElement('#touch .typing [data-key^="Enter"]');
    const playing = await phone.waitFor('Module.brik.hintsNow().controls === "game"', 8000);
    assert.ok(playing, 'no game started');
    const before = await page.pieceInWell(phone);
    await keepShot(phone, 'phone-portrait-game');
    // Each tap once the one before has moved the piece.
    let after = before;
    for (let i = 1; i <= 3; ++i) {
      await phone.tapElement('#touch [data-action="0"]', 80);
      after = await page.pieceEdgeAt(phone, before - 9 * i);
    }
    assert.ok(before >= 0, 'no piece in the well');
    assert.equal(
      after,
      before - 27,
      `the piece's left edge went from x=${before} to x=${after}, not three columns left`,
    );
    const unturned = await phone.canvas();
    await phone.tapElement('#touch [data-action="2"]', 80);
    const { held } = await page.untilCanvas(phone, (c) => page.differences(unturned, c, page.kWell) > 0);
    assert.ok(held, 'the turn control did nothing');
  });

  it('the phone in landscape: the controls at the sides of the picture', { timeout: page.kTestMs }, async () => {
    await phone.phone(844, 390);
    const beside = await phone.waitFor(kLaidOut(844), page.kScreenMs);
    assert.ok(beside, `controls over the picture: ${JSON.stringify(await phone.eval(kBoxes))}`);
    await keepShot(phone, 'phone-landscape-game');
    await phone.phone(390, 844);
    assert.ok(await phone.waitFor(kLaidOut(390), page.kScreenMs), 'the portrait layout did not come back');
  });

  it(
    'a phone ends a game (asked first) and writes a record name in the text field',
    { timeout: page.kTestMs },
    async () => {
      // The drop control held lands the piece (it repeats as a held key does): a score to record.
      const [x, y] = await phone.centreOf('#touch [data-action="3"]');
      await page.holdUntilLanded(
        phone,
        () => phone.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] }),
        () => phone.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
      );
      await phone.tapElement('#touch [data-action="6"]');
      const asking = await phone.waitFor(
        `Module.brik.hintsNow().inGame &&
      getComputedStyle(document.getElementById('confirm')).display !== 'none'`,
        5000,
      );
      assert.ok(asking, 'the game ended without asking');
      await phone.tapElement('#endYes');
      await phone.waitFor('!Module.brik.hintsNow().inGame', 5000);
      await page.enterUntilNameAsked(phone, () => phone.tapElement('#touch .menu [data-key^="Enter"]'));
      await phone.send('Input.insertText', { text: 'Zoe' });
      await phone.tapElement('#touch .typing [data-key^="Enter"]');
      await phone.waitFor('Module.brik.hintsNow().text === 0', 5000);
      const saved = await phone.waitFor(
        `(() => { const f = Module.brik.playerFile('BRIKFALL.SCO');
      return f && String.fromCharCode(...f).includes('ZOE'); })()`,
        5000,
      );
      assert.ok(saved, 'the record name was not saved');
    },
  );
});

describe('a phone defines keys and designs zones', { timeout: page.kTestMs * 3 }, () => {
  // Keys a phone's keyboard can type (and the field's Backspace control), as the native runner
  // takes them from the keyboard, with the pointer where the taps leave it.
  /** @type {page.Files} */
  const keyFiles = {};
  /** @type {page.Shots} */
  let keyShots;
  // The designer: a new set (N tapped in its question), a picture, three cells, the middle one
  // taken away again with the right button, COPY, then Esc, Y tapped and the name typed.
  /** @type {page.Files} */
  const designFiles = {};
  /** @type {page.Shots} */
  let designShots;
  /** @type {import('../cdp').Browser} */
  let phone;
  before(async () => {
    keyShots = page.nativeShotsOf(
      [
        'idle',
        'click left 150 170',
        'idle',
        'key j',
        'idle',
        'shot j',
        'key l',
        'idle',
        'shot l',
        'key k',
        'idle',
        'shot k',
        'key Space',
        'idle',
        'shot space',
        'key m',
        'idle',
        'shot m',
        'key Backspace',
        'idle',
        'shot backspace',
        'key y',
        'idle',
        'shot saved',
        'key Enter',
        'idle',
      ],
      keyFiles,
    );
    designShots = page.nativeShotsOf(
      [
        'idle',
        'click left 150 160',
        'idle',
        'shot asked',
        'click left 162 112',
        'idle',
        'shot designer',
        'click left 12 66',
        'idle',
        'shot picked',
        'click left 58 187',
        'idle',
        'shot cell1',
        'click left 67 187',
        'idle',
        'shot cell2',
        'click left 76 187',
        'idle',
        'shot cell3',
        'click right 67 187',
        'idle',
        'shot painted',
        'click left 250 120',
        'idle',
        'shot copied',
        'key Esc',
        'idle',
        'shot save',
        'click left 233 88',
        'idle',
        'type f1',
        'idle',
        'key Enter',
        'idle',
        'click left 150 150',
        'idle',
        'shot loader',
        'click left 60 89',
        'idle',
        'shot chosen',
        'click left 150 10',
        'idle',
        'shot loaded',
        'click left 110 98',
        'idle',
        'shot sets',
        'click left 120 98',
        'idle',
        'key Enter',
        'wait 1500',
        'shot game',
      ],
      designFiles,
    );
    phone = await page.Browser.launch({ width: 390, height: 844 });
    await phone.phone(390, 844);
    await phone.open(served.url);
  });
  after(() => phone?.close());

  /** @param {page.Shots} shots @param {string} shot @param {[number, number]} at */
  const expectShot = async (shots, shot, at, ms = page.kScreenMs) => {
    const left = await page.waitForScreen(phone, shots[shot], [page.kPointerStart, at], ms);
    assert.equal(left, 0, `the screen differs from the native "${shot}" in ${left} pixels`);
  };

  it('a phone defines the keys through its keyboard', { timeout: page.kTestMs }, async () => {
    await page.expectMenu(phone);
    await phone.tapScreen(150, 170);
    const asked = await phone.waitFor(
      `Module.brik.hintsNow().text === 1 && document.activeElement.id === 'typing'`,
      5000,
    );
    assert.ok(asked, `no keyboard for the keys: ${JSON.stringify(await phone.eval('Module.brik.hintsNow()'))}`);
    for (const [ch, shot] of [
      ['j', 'j'],
      ['l', 'l'],
      ['k', 'k'],
      [' ', 'space'],
      ['m', 'm'],
    ]) {
      await phone.send('Input.insertText', { text: ch });
      await expectShot(keyShots, shot, [150, 170]);
    }
    await phone.tapElement('#touch .typing [data-key^="Backspace"]');
    await expectShot(keyShots, 'backspace', [150, 170]);
    await phone.send('Input.insertText', { text: 'y' });
    await expectShot(keyShots, 'saved', [150, 170]);
    const closed = await phone.waitFor(
      `Module.brik.hintsNow().text === 0 && document.activeElement.id !== 'typing'`,
      5000,
    );
    assert.ok(closed, 'the keyboard stayed open after the answer');
    const expected = JSON.stringify(Array.from(keyFiles['BRIKFALL.CFG'] || []));
    assert.ok(expected.length > 2, 'the native runner saved no keys');
    const file = JSON.stringify(await phone.eval('Module.brik.playerFile("BRIKFALL.CFG")'));
    assert.equal(file, expected, `BRIKFALL.CFG: ${file}, not ${expected}`);
    await phone.eval('Module.brik.storage.settled().then(() => true)');
    const stored = await page.storedFiles(phone);
    assert.ok(stored && JSON.stringify(stored['BRIKFALL.CFG']) === expected, 'the keys were not stored');
    await phone.tapElement('#touch .menu [data-key^="Enter"]');
    await page.expectMenu(phone, [150, 170], 'no menu after the keys');
  });

  it('a phone designs a zone set by finger, saves it by name and loads it', { timeout: page.kTestMs }, async () => {
    let left = await page.waitForScreen(phone, page.screens().menu, null, page.kStartMs, page.kMenuTop);
    assert.equal(left, 0, `no menu (${left} pixels differ)`);
    /** @type {[number, number, string][]} */
    const taps = [
      [150, 160, 'asked'],
      [162, 112, 'designer'],
      [12, 66, 'picked'],
      [58, 187, 'cell1'],
      [67, 187, 'cell2'],
      [76, 187, 'cell3'],
    ]; // 162, 112: N in [C/N]
    for (const [x, y, shot] of taps) {
      await phone.tapScreen(x, y);
      await expectShot(designShots, shot, [x, y]);
    }
    await phone.tapScreen(67, 187, 900); // a long press: the right button takes the block away
    await expectShot(designShots, 'painted', [67, 187]);
    await phone.tapScreen(250, 120);
    await expectShot(designShots, 'copied', [250, 120]);
    await phone.tapElement('#touch .menu [data-key^="Escape"]');
    await expectShot(designShots, 'save', [250, 120]);
    await phone.tapScreen(233, 88); // Y in "SAVE THE ZONES [Y/N]"
    const asked = await phone.waitFor(
      `Module.brik.hintsNow().text === 1 && document.activeElement.id === 'typing'`,
      5000,
    );
    assert.ok(asked, 'no keyboard for the name');
    await phone.send('Input.insertText', { text: 'f1' });
    await phone.tapElement('#touch .typing [data-key^="Enter"]');
    await phone.waitFor('Module.brik.hintsNow().text === 0', 5000);
    // Saved, the designer gives way to the menu.
    left = await page.waitForScreen(phone, page.screens().menu, null, page.kScreenMs, page.kMenuTop);
    assert.equal(left, 0, `the designer did not give way to the menu (${left} pixels differ)`);
    const expected = JSON.stringify(Array.from(designFiles['F1.ZNE'] || []));
    assert.ok(expected.length > 2, 'the native runner saved no zone set');
    assert.equal(
      JSON.stringify(await phone.eval('Module.brik.playerFile("F1.ZNE")')),
      expected,
      'F1.ZNE is not the set designed',
    );
    await phone.eval('Module.brik.storage.settled().then(() => true)');
    const stored = await page.storedFiles(phone);
    assert.ok(stored && JSON.stringify(stored['F1.ZNE']) === expected, 'F1.ZNE was not stored');
    // LOAD ZONES lists it; loaded, a game starts on its first zone.
    await phone.tapScreen(150, 150);
    await expectShot(designShots, 'loader', [150, 150], 8000);
    for (const [x, y, shot] of /** @type {[number, number, string][]} */ ([
      [60, 89, 'chosen'],
      [150, 10, 'loaded'],
      [110, 98, 'sets'],
    ])) {
      await phone.tapScreen(x, y);
      await expectShot(designShots, shot, [x, y]);
    }
    await phone.tapScreen(120, 98);
    assert.ok(await zoneFieldAsked(phone), 'no zone field');
    await phone.tapElement('#touch .typing [data-key^="Enter"]');
    await phone.waitFor('Module.brik.hintsNow().controls === "game"', 8000);
    // The zone's blocks in the well's bottom row (the falling piece and the apple vary).
    left = await page.waitForScreen(phone, designShots.game, null, 5000, [155, 178, 295, 192]);
    assert.equal(left, 0, `the well's bottom row differs from the set's first zone in ${left} pixels`);
  });
});
