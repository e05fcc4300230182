#!/usr/bin/env node
// The game in headless Chromium, checked against the native runner's screens: the title, the
// menu, a click on a menu line, a game started and a piece moved with keys, the sound started by
// the first key, redefined keys kept across a reload, the player's zone sets kept and old data
// copies dropped at start, and the farewell text.
// Usage: browser_test.js SITE_DIR NATIVE_RUNNER DATA_DIR SCRIPTS_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { Browser, serve, sleep } = require('./cdp');
const { readRgbPng } = require('./png');

const [site, nativeRunner, dataDir, scriptsDir] = process.argv.slice(2).map((p) => path.resolve(p));

// The native runner's screens for a script: { shotName: rgb }.
function nativeShots(script) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-expect-'));
  for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(dir, f));
  try {
    execFileSync(nativeRunner, ['--script', path.join(scriptsDir, script), '--shots', '.'],
      { cwd: dir, stdio: 'ignore', env: { ...process.env, NO_COLOR: '1' } });
  } catch (e) { /* a run the script leaves unfinished ends with 124 */ }
  const shots = {};
  for (const f of fs.readdirSync(dir))
    if (f.endsWith('.png')) shots[f.slice(0, -4)] = readRgbPng(path.join(dir, f)).rgb;
  fs.rmSync(dir, { recursive: true, force: true });
  return shots;
}

// Pixels that differ inside the rectangle, leaving out the pointer's 16 x 16 box at pointer.
function differences(a, b, area = [0, 0, 319, 199], pointer = null) {
  let n = 0;
  for (let y = area[1]; y <= area[3]; ++y)
    for (let x = area[0]; x <= area[2]; ++x) {
      if (pointer && x >= pointer[0] && x < pointer[0] + 16 && y >= pointer[1] && y < pointer[1] + 16) continue;
      const i = (y * 320 + x) * 3;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
    }
  return n;
}

// The leftmost column with ink (not black) inside the area (-1 when none).
function leftmostInk(c, area) {
  for (let x = area[0]; x <= area[2]; ++x)
    for (let y = area[1]; y <= area[3]; ++y) {
      const i = (y * 320 + x) * 3;
      if (c[i] || c[i + 1] || c[i + 2]) return x;
    }
  return -1;
}

// Waits until the canvas matches the expected screen (but for the pointer); returns the last
// number of differing pixels.
async function waitForScreen(browser, expected, pointer, ms, area) {
  const end = Date.now() + ms;
  let last = -1;
  while (Date.now() < end) {
    last = differences(await browser.canvas(), expected, area, pointer);
    if (last === 0) return 0;
    await sleep(50);
  }
  return last;
}

const results = [];
async function check(name, body) {
  const t0 = Date.now();
  try {
    await body();
    results.push(true);
    console.log(`ok    ${name} (${Date.now() - t0} ms)`);
  } catch (e) {
    results.push(false);
    console.log(`FAIL  ${name}: ${e.message}`);
  }
}
function expect(condition, what) { if (!condition) throw new Error(what); }

const kPointerStart = [160, 100]; // the driver's pointer before the mouse moves
// The well's inside above the zone's blocks: black but for the falling piece.
const kWell = [158, 12, 290, 150];

async function main() {
  const startup = nativeShots('startup_screens.txt');
  const menu = nativeShots('menu_quit.txt').menu;
  const scores = nativeShots('menu_click_scores.txt').clicked;
  const playing = nativeShots('session_start_by_clicks.txt').playing;
  const saved = nativeShots('keys_redefine.txt').saved;
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await Browser.launch();
  try {
    await browser.open(url);

    await check('the title appears', async () => {
      // The title's upper part, which the line drawing below it leaves alone: as the native
      // runner shows it once faded in, or while the drawing replays (its colours move).
      const top = [0, 0, 319, 105];
      const end = Date.now() + 20000;
      let closest = 64000;
      while (Date.now() < end && closest > 0) {
        const c = await browser.canvas();
        for (const shot of [startup.startup_title, startup.startup_drawing_half])
          closest = Math.min(closest, differences(c, shot, top));
        await sleep(20);
      }
      expect(closest === 0, `the canvas never showed the title (closest: ${closest} pixels differ)`);
    });

    await check('the menu shows', async () => {
      const left = await waitForScreen(browser, menu, kPointerStart, 20000);
      expect(left === 0, `${left} pixels differ from the native menu`);
    });

    await check('a click on HIGH SCORES opens the table', async () => {
      await browser.click(150, 108);
      const left = await waitForScreen(browser, scores, [150, 108], 10000);
      expect(left === 0, `${left} pixels differ from the native table`);
      await browser.key('Enter', 'Enter');
      const back = await waitForScreen(browser, menu, [150, 108], 10000);
      expect(back === 0, `Enter did not return to the menu (${back} pixels differ)`);
    });

    await check('keys start a game and move the piece left', async () => {
      for (const k of ['1', '1']) {
        await browser.key('Digit' + k, k);
        await sleep(400);
      }
      await browser.key('Enter', 'Enter');
      const left = await waitForScreen(browser, playing, [150, 108], 10000, [0, 61, 142, 123]);
      expect(left === 0, `the game screen's panel differs in ${left} pixels`);
      await sleep(1200);
      const before = leftmostInk(await browser.canvas(), kWell);
      for (let i = 0; i < 3; ++i) await browser.key('ArrowLeft', 'ArrowLeft');
      await sleep(300);
      const after = leftmostInk(await browser.canvas(), kWell);
      expect(before >= 0, 'no piece in the well');
      expect(after === before - 27, `the piece's left edge went from x=${before} to x=${after}, not three columns left`);
    });

    await check('sound plays after the first key', async () => {
      // Starting a game on loaded zones plays a tune.
      await browser.reload();
      const left = await waitForScreen(browser, menu, kPointerStart, 20000);
      expect(left === 0, `no menu after the reload (${left} pixels differ)`);
      for (const [code, key] of [['Digit4', '4'], ['Enter', 'Enter'], ['Digit1', '1'], ['Digit1', '1'], ['Enter', 'Enter']]) {
        await browser.key(code, key);
        await sleep(400);
      }
      const state = await browser.waitFor('Module.brik.audioState() === "running" && Module.brik.speakerChanges > 0', 8000);
      const detail = await browser.eval('[Module.brik.audioState(), Module.brik.speakerChanges]');
      expect(state, `audio ${detail[0]}, ${detail[1]} speaker changes`);
    });

    await check('redefined keys survive a reload', async () => {
      await browser.reload();
      let left = await waitForScreen(browser, menu, kPointerStart, 20000);
      expect(left === 0, `no menu after the reload (${left} pixels differ)`);
      const savesBefore = await browser.eval('Module.brik.saves');
      const keys = [['Digit6', '6', 0], ['KeyA', 'a', 0], ['KeyA', 'A', 8], ['KeyH', 'h', 2],
        ['ArrowUp', 'ArrowUp', 0], ['Space', ' ', 0], ['Home', 'Home', 0], ['KeyZ', 'z', 0], ['KeyY', 'y', 0]];
      for (const [code, key, mods] of keys) {
        await browser.key(code, key, mods);
        await sleep(350);
      }
      left = await waitForScreen(browser, saved, kPointerStart, 10000);
      expect(left === 0, `the saved-keys screen differs in ${left} pixels`);
      const stored = await browser.waitFor(`Module.brik.saves > ${savesBefore}`, 5000);
      expect(stored, 'the player\'s files were not saved to the browser\'s storage');
      await browser.reload();
      await browser.waitFor('Module.brik.frames > 0', 20000);
      const file = await browser.eval('Module.brik.playerFile("BRIKFALL.CFG")');
      const expected = [0x41, 0x00, 0x08, 0x23, 0x00, 0x48, 0x20, 0x39, 0x00, 0x47, 0x5A, 0x00];
      expect(JSON.stringify(file) === JSON.stringify(expected), `BRIKFALL.CFG after the reload: ${JSON.stringify(file)}`);
    });

    await check('the player\'s zone sets survive a reload, old data copies go', async () => {
      // A zone set saved under a shipped name, and a copy of a shipped file as earlier releases
      // left in the player's folder.
      const mine = [1, 2, 3, 4, 5, 6, 7, 8];
      const stored = await browser.eval(`(() => {
        FS.writeFile('/player/EASY.ZNE', new Uint8Array(${JSON.stringify(mine)}));
        FS.writeFile('/player/BRIKFALL.PAL', FS.readFile('/data/BRIKFALL.PAL'));
        return new Promise((done) => FS.syncfs(false, (err) => done(!err)));
      })()`);
      expect(stored, 'could not store the test files');
      await browser.reload();
      const left = await waitForScreen(browser, menu, kPointerStart, 20000);
      expect(left === 0, `no menu after the reload (${left} pixels differ)`);
      const zones = await browser.eval('Module.brik.playerFile("EASY.ZNE")');
      expect(JSON.stringify(zones) === JSON.stringify(mine), `EASY.ZNE after the reload: ${JSON.stringify(zones)}`);
      const palette = await browser.eval('Module.brik.playerFile("BRIKFALL.PAL")');
      expect(palette === null, 'the old copy of BRIKFALL.PAL is still in the player\'s folder');
      await browser.eval(`(() => { FS.unlink('/player/EASY.ZNE');
        return new Promise((done) => FS.syncfs(false, () => done(true))); })()`);
    });

    await check('Esc from the menu shows the farewell', async () => {
      const left = await waitForScreen(browser, menu, kPointerStart, 20000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      await browser.key('Escape', 'Escape');
      const text = await browser.waitFor(`(() => { const t = document.getElementById('text');
        return t.style.display === 'block' && t.textContent; })()`, 5000);
      expect(text && text.includes('Thanks for playing MegaBrikfall !!') && text.includes('Have a nice day...'),
        `the page shows: ${JSON.stringify(text)}`);
    });
  } finally {
    await browser.close();
    server.close();
  }
  const passed = results.filter((r) => r).length;
  console.log(`browser: ${passed} passed, ${results.length - passed} failed`);
  process.exit(results.length > 0 && passed === results.length ? 0 : 1);
}

main().catch((e) => { console.error(e); console.log('0 passed, 1 failed'); process.exit(1); });
