#!/usr/bin/env node
// The game in headless Chromium, checked against the native runner's screens: the title, the
// menu, a still menu asking for no animation frames, a key's answer on the canvas before the
// next animation frame, a click on a menu line, a game started and a piece moved with keys (each
// move shown before the next frame), the sound started by
// the first key, redefined keys kept across a reload, the player's zone sets kept and old data
// copies dropped at start, and the farewell text. Then saves across tabs and failing storage; a
// phone playing, defining keys and designing zones by touch; the installable app's icons, its
// Export and Import buttons, and a new deployment offered.
// Usage: browser_test.js SITE_DIR NATIVE_RUNNER DATA_DIR SCRIPTS_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { Browser, serve, sleep } = require('./cdp');
const { readRgbPng } = require('./png');

const [site, nativeRunner, dataDir, scriptsDir] = process.argv.slice(2).map((p) => path.resolve(p));

// The native runner's screens for a script (a name in the scripts' folder, or a path): { shotName:
// rgb }; files: the files the run wrote, { name: bytes }.
function nativeShots(script, files = null) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-expect-'));
  for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(dir, f));
  try {
    execFileSync(nativeRunner, ['--script', path.resolve(scriptsDir, script), '--shots', '.'],
      { cwd: dir, stdio: 'ignore', env: { ...process.env, NO_COLOR: '1' } });
  } catch (e) { /* a run the script leaves unfinished ends with 124 */ }
  const shots = {};
  for (const f of fs.readdirSync(dir)) {
    if (f.endsWith('.png')) shots[f.slice(0, -4)] = readRgbPng(path.join(dir, f)).rgb;
    else if (files && !f.endsWith('.vga')) {
      const bytes = fs.readFileSync(path.join(dir, f));
      const shipped = path.join(dataDir, f);
      if (!fs.existsSync(shipped) || !fs.readFileSync(shipped).equals(bytes)) files[f] = bytes;
    }
  }
  fs.rmSync(dir, { recursive: true, force: true });
  return shots;
}

// The native runner's screens for a script given as its lines.
function nativeShotsOf(lines, files = null) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-script-')), 'script.txt');
  fs.writeFileSync(file, lines.join('\n') + '\n');
  try {
    return nativeShots(file, files);
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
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

// The animation frames the page began between a key's keydown and the canvas showing a changed
// picture inside area (screen pixels, inclusive), as the page's present call draws it; -1 when
// nothing changed within ms.
async function framesToAnswer(browser, code, key, area, ms = 5000) {
  await browser.eval(`(() => {
    const b = Module.brik;
    if (!b.answerProbe) {
      const p = b.answerProbe = { armed: false, frames: 0, answer: -1, area: null, region: null };
      p.cut = (rgba) => {
        const [x0, y0, x1, y1] = p.area, w = x1 - x0 + 1, out = new Uint8Array(w * (y1 - y0 + 1) * 4);
        for (let y = y0; y <= y1; ++y) out.set(HEAPU8.subarray(rgba + (y * 320 + x0) * 4, rgba + (y * 320 + x1 + 1) * 4), (y - y0) * w * 4);
        return out;
      };
      const present = b.present;
      b.present = function (rgba, hideCursor, firstRow, lastRow) {
        present.call(this, rgba, hideCursor, firstRow, lastRow);
        if (!p.area) return;
        const region = p.cut(rgba);
        const changed = p.region && region.some((v, i) => v !== p.region[i]);
        p.region = region;
        if (changed && p.armed) { p.armed = false; p.answer = p.frames; }
      };
      window.addEventListener('keydown', () => {
        if (!p.area || p.armed) return;
        p.armed = true; p.frames = 0; p.answer = -1;
        const tick = () => { if (!p.armed) return; p.frames++; requestAnimationFrame(tick); };
        requestAnimationFrame(tick);
      }, true);
    }
    const p = b.answerProbe;
    // The area as the canvas holds it now.
    const [x0, y0, x1, y1] = p.area = ${JSON.stringify(area)};
    p.region = document.getElementById('screen').getContext('2d').getImageData(x0, y0, x1 - x0 + 1, y1 - y0 + 1).data;
    p.armed = false;
    return true; })()`);
  await browser.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key });
  const answered = await browser.waitFor('Module.brik.answerProbe.answer >= 0', ms);
  await browser.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key });
  return answered === false ? -1 : browser.eval('Module.brik.answerProbe.answer');
}

// Waits until the page has shown no new frame for ms.
async function stillFor(browser, ms, deadline = 20000) {
  return browser.waitFor(`(() => { const f = Module.brik.frames, t = performance.now();
    if (window.stillFrames !== f) { window.stillFrames = f; window.stillSince = t; }
    return t - window.stillSince >= ${ms}; })()`, deadline);
}

// PLAY, the standard set, zone 1: the game starts with its first piece falling.
async function startGame(browser) {
  for (const [code, key] of [['Digit1', '1'], ['Digit1', '1'], ['Enter', 'Enter']]) {
    await browser.key(code, key);
    await sleep(400);
  }
  await browser.waitFor('Module.brik.hintsNow().inGame', 10000);
  await sleep(1200);
}

// Keys for what a player types: letters and digits.
async function typeKeys(browser, text) {
  for (const ch of text) {
    const code = /[0-9]/.test(ch) ? 'Digit' + ch : 'Key' + ch.toUpperCase();
    await browser.key(code, ch);
    await sleep(150);
  }
}

// Lands a piece (the drop key held: the keyboard repeats it), so that the score is not zero,
// ends the game and writes name into the record table (the table must have room).
async function recordByKeys(browser, name) {
  await browser.send('Input.dispatchKeyEvent', { type: 'keyDown', code: 'ArrowDown', key: 'ArrowDown' });
  await sleep(3500);
  await browser.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'ArrowDown', key: 'ArrowDown' });
  await sleep(300);
  await browser.key('Escape', 'Escape');
  await browser.waitFor('!Module.brik.hintsNow().inGame', 5000);
  // The game-over picture takes its time (and forgets keys pressed before it): Enter until
  // the name is asked for.
  let asked = false;
  for (let i = 0; i < 8 && !asked; ++i) {
    await sleep(1200);
    await browser.key('Enter', 'Enter');
    asked = await browser.waitFor('Module.brik.hintsNow().text === 1', 1500);
  }
  expect(asked, 'no name asked for');
  await typeKeys(browser, name);
  await browser.key('Enter', 'Enter');
  await browser.waitFor('Module.brik.hintsNow().text === 0', 5000);
}

// The zone designer: a new set with one block, kept under name (as tests/scripts/zones_save.txt).
async function saveZoneSet(browser, name) {
  await browser.click(150, 160);
  await sleep(600);
  await browser.key('KeyN', 'n');
  await sleep(600);
  await browser.click(12, 66);
  await sleep(300);
  await browser.click(58, 187);
  await sleep(300);
  await browser.click(250, 120);
  await sleep(400);
  await browser.key('Escape', 'Escape');
  await sleep(600);
  await browser.key('KeyY', 'y');
  await browser.waitFor('Module.brik.hintsNow().text === 1', 5000);
  await typeKeys(browser, name);
  await browser.key('Enter', 'Enter');
  await browser.waitFor('Module.brik.hintsNow().text === 0', 5000);
  await sleep(600);
  await browser.key('Escape', 'Escape');
  await sleep(600);
}

// The stored player's files by name (what a reload would find).
async function storedFiles(browser) {
  const files = await browser.eval(`Module.brik.storage.readAll().then((f) => f && f.map(([n, b]) => [n, Array.from(b)]))`);
  return files ? Object.fromEntries(files) : null;
}
const text = (bytes) => Buffer.from(bytes || []).toString('latin1');

const results = [];
async function check(name, body) {
  // BRIKFALL_CHECKS=regex runs only the checks named so (while working on one).
  if (process.env.BRIKFALL_CHECKS && !new RegExp(process.env.BRIKFALL_CHECKS).test(name)) return;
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
      const left = await waitForScreen(browser, menu, kPointerStart, 40000);
      expect(left === 0, `${left} pixels differ from the native menu`);
    });

    await check('a still menu asks for no animation frames and wakes ten times a second at most', async () => {
      expect(await stillFor(browser, 1500), 'the menu never kept still');
      await browser.eval(`(() => {
        const c = window.stillCount = { frames: 0, timers: 0, since: performance.now() };
        c.raf = window.requestAnimationFrame; c.setTimeout = window.setTimeout;
        window.requestAnimationFrame = function (f) { c.frames++; return c.raf.call(window, f); };
        window.setTimeout = function (...a) { c.timers++; return c.setTimeout.apply(window, a); };
        return true; })()`);
      await sleep(3000); // a stretch of the still menu, counted
      const [frames, timers, seconds] = await browser.eval(`(() => { const c = window.stillCount;
        window.requestAnimationFrame = c.raf; window.setTimeout = c.setTimeout;
        return [c.frames, c.timers, (performance.now() - c.since) / 1000]; })()`);
      expect(frames === 0, `${frames} animation frames asked for`);
      expect(timers <= 11 * seconds, `${timers} timers in ${seconds.toFixed(1)} s`);
    });

    await check('a key\'s answer is on the canvas before the next animation frame', async () => {
      // The first key after a still second (1: the piece set screen), then back to the menu.
      expect(await stillFor(browser, 1500), 'the menu never kept still');
      const frames = await framesToAnswer(browser, 'Digit1', '1', [0, 0, 319, 199]);
      expect(frames >= 0 && frames <= 1, `the piece set screen showed ${frames} frames after the key`);
      await browser.key('Escape', 'Escape');
      const back = await waitForScreen(browser, menu, kPointerStart, 10000);
      expect(back === 0, `Esc did not return to the menu (${back} pixels differ)`);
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
      // Each move on the canvas before the next animation frame.
      for (const code of ['ArrowRight', 'ArrowLeft', 'ArrowRight', 'ArrowLeft']) {
        const frames = await framesToAnswer(browser, code, code, kWell);
        expect(frames >= 0 && frames <= 1, `${code} was answered ${frames} frames after the key`);
      }
    });

    await check('sound plays after the first key', async () => {
      // Starting a game on loaded zones plays a tune.
      await browser.reload();
      const left = await waitForScreen(browser, menu, kPointerStart, 40000);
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
      let left = await waitForScreen(browser, menu, kPointerStart, 40000);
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
      const stored = await browser.eval(`(async () => {
        const s = Module.brik.storage;
        return await s.write('EASY.ZNE', new Uint8Array(${JSON.stringify(mine)})) &&
          await s.write('BRIKFALL.PAL', FS.readFile('/data/BRIKFALL.PAL'));
      })()`);
      expect(stored, 'could not store the test files');
      await browser.reload();
      const left = await waitForScreen(browser, menu, kPointerStart, 40000);
      expect(left === 0, `no menu after the reload (${left} pixels differ)`);
      const zones = await browser.eval('Module.brik.playerFile("EASY.ZNE")');
      expect(JSON.stringify(zones) === JSON.stringify(mine), `EASY.ZNE after the reload: ${JSON.stringify(zones)}`);
      const palette = await browser.eval('Module.brik.playerFile("BRIKFALL.PAL")');
      expect(palette === null, 'the old copy of BRIKFALL.PAL is still in the player\'s folder');
      await browser.eval(`(async () => { FS.unlink('/player/EASY.ZNE');
        await Module.brik.storage.settled(); return true; })()`);
      const kept = await browser.eval(`Module.brik.storage.readAll().then((f) => f.map(([n]) => n).sort())`);
      expect(!kept.includes('EASY.ZNE') && !kept.includes('BRIKFALL.PAL') && kept.includes('BRIKFALL.CFG'),
        `stored after the removal: ${kept}`);
    });

    await check('Esc from the menu shows the farewell', async () => {
      const left = await waitForScreen(browser, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      await browser.key('Escape', 'Escape');
      const text = await browser.waitFor(`(() => { const t = document.getElementById('text');
        return t.style.display === 'block' && t.textContent; })()`, 5000);
      expect(text && text.includes('Thanks for playing MegaBrikfall !!') && text.includes('Have a nice day...'),
        `the page shows: ${JSON.stringify(text)}`);
      // No dead end: the farewell offers to play again, and that reaches the title.
      const [x, y] = await browser.centreOf('#again');
      await browser.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
      await browser.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
      await sleep(500);
      await browser.waitFor('document.readyState === "complete" && window.Module && Module.brik.frames > 0', 20000);
      const top = [0, 0, 319, 105];
      const end = Date.now() + 20000;
      let closest = 64000;
      while (Date.now() < end && closest > 0) {
        const c = await browser.canvas();
        for (const shot of [startup.startup_title, startup.startup_drawing_half])
          closest = Math.min(closest, differences(c, shot, top));
        await sleep(20);
      }
      expect(closest === 0, `"Play again" did not reach the title (closest: ${closest} pixels differ)`);
    });

    await check('a hidden tab stops the game\'s time', async () => {
      const left = await waitForScreen(browser, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      await startGame(browser);
      const hide = (state) => browser.eval(`(() => {
        Object.defineProperty(document, 'visibilityState', { value: '${state}', configurable: true });
        document.dispatchEvent(new Event('visibilitychange')); return true; })()`);
      await hide('hidden');
      const at = await browser.eval('[Module.brik.calendarMs(), Module.brik.clockMs(), Module.brik.frames]');
      const shownBefore = await browser.canvas();
      await sleep(3000);
      const after = await browser.eval('[Module.brik.calendarMs(), Module.brik.clockMs(), Module.brik.frames, Module.brik.paused()]');
      const shownAfter = await browser.canvas();
      expect(after[3], 'the game did not pause');
      expect(after[0] - at[0] < 50 && after[1] - at[1] < 50, `the game's clocks went on by ${after[0] - at[0]} / ${after[1] - at[1]} ms`);
      expect(after[2] === at[2] && differences(shownBefore, shownAfter) === 0, 'the screen changed while hidden (TIME went on)');
      const layer = await browser.eval(`getComputedStyle(document.getElementById('paused')).display !== 'none' &&
        document.getElementById('paused').textContent`);
      expect(layer && layer.includes('Paused'), 'no pause layer');
      await hide('visible');
      await browser.key('KeyQ', 'q'); // any key ends the pause, and is not the game's
      await sleep(1500);
      const going = await browser.eval('[Module.brik.paused(), Module.brik.calendarMs()]');
      expect(!going[0] && going[1] - after[0] > 1000, 'the game did not go on after the pause');
    });

    await check('a pad moves the piece', async () => {
      // A scripted pad in place of navigator.getGamepads: the cross's left, pressed three times.
      await browser.eval(`(() => {
        const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
        window.testPad = { connected: true, index: 0, id: 'test pad', mapping: 'standard', buttons, axes: [0, 0, 0, 0] };
        navigator.getGamepads = () => [window.testPad];
        window.dispatchEvent(new Event('gamepadconnected'));
        return true; })()`);
      await sleep(300);
      const before = leftmostInk(await browser.canvas(), kWell);
      for (let i = 0; i < 3; ++i) {
        await browser.eval('window.testPad.buttons[14] = { pressed: true, value: 1 }, true');
        await sleep(120);
        await browser.eval('window.testPad.buttons[14] = { pressed: false, value: 0 }, true');
        await sleep(120);
      }
      await sleep(300);
      const after = leftmostInk(await browser.canvas(), kWell);
      expect(before >= 0, 'no piece in the well');
      expect(after === before - 27, `the piece's left edge went from x=${before} to x=${after}, not three columns left`);
      await browser.eval('navigator.getGamepads = () => [], true');
    });

    await check('offline, a reload after the first load plays', async () => {
      const ready = await browser.eval('Module.brik.offlineReady()');
      expect(ready, 'no service worker');
      await browser.send('Network.enable');
      await browser.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      try {
        await browser.send('Page.reload', {});
        await sleep(300);
        await browser.waitFor('document.readyState === "complete"', 30000);
        const left = await waitForScreen(browser, menu, kPointerStart, 40000);
        expect(left === 0, `no menu offline (${left} pixels differ)`);
        const icon = await browser.eval(`fetch('icons/brikfall-32.png').then((r) => r.ok)`);
        expect(icon, 'the icon is not kept offline');
      } finally {
        await browser.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      }
    });

    await check('a page that cannot load says what failed and what to do', async () => {
      // Opened as a file, the browser refuses the page its program and data.
      await browser.open('file://' + path.join(site, 'index.html'));
      const said = await browser.waitFor(`(() => { const b = document.getElementById('failed');
        return getComputedStyle(b).display !== 'none' && b.textContent; })()`, 20000);
      expect(said && said.includes('could not be loaded') && said.includes('web server'), `the page says: ${JSON.stringify(said)}`);
    });
  } finally {
    await browser.close();
  }
  try {
    await storageChecks(url, menu);
    await phoneChecks(url, menu);
    await phoneKeysAndDesigner(url, menu);
    await phoneFixes(url, menu);
    await appChecks(url);
    await hallChecks(url, menu);
    await challengeChecks(url);
  } finally {
    server.close();
  }
  const passed = results.filter((r) => r).length;
  console.log(`browser: ${passed} passed, ${results.length - passed} failed`);
  process.exit(results.length > 0 && passed === results.length ? 0 : 1);
}

// Saves across tabs, a full storage and a blocked one.
async function storageChecks(url, menu) {
  const browser = await Browser.launch();
  try {
    await browser.open(url);
    await check('two tabs each saving a record and a zone set: all four kept', async () => {
      let left = await waitForScreen(browser, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      // An empty record table, so that any score is a record.
      expect(await browser.eval(`Module.brik.storage.write('BRIKFALL.SCO', new Uint8Array(0))`), 'could not empty the table');
      await browser.reload();
      const other = await browser.newWindow();
      try {
        for (const b of [browser, other]) await b.send('Emulation.setFocusEmulationEnabled', { enabled: true });
        await other.open(url);
        for (const b of [browser, other]) {
          left = await waitForScreen(b, menu, kPointerStart, 40000);
          expect(left === 0, `no menu in a tab (${left} pixels differ)`);
        }
        // Both tabs read the empty table at their start; both play a game.
        await startGame(browser);
        await startGame(other);
        await recordByKeys(browser, 'ANN');
        await recordByKeys(other, 'BOB');
        await sleep(1500);
        for (const b of [browser, other]) {
          left = await waitForScreen(b, menu, null, 30000);
          expect(left < 400, `a tab did not come back to the menu (${left} pixels differ)`);
        }
        await saveZoneSet(browser, 'A1');
        await saveZoneSet(other, 'B1');
        await other.eval('Module.brik.storage.settled().then(() => true)');
      } finally {
        await other.close();
      }
      const stored = await storedFiles(browser);
      expect(stored, 'the storage cannot be read');
      const scores = text(stored['BRIKFALL.SCO']);
      expect(scores.includes('ANN') && scores.includes('BOB'), `the record table holds: ${JSON.stringify(scores)}`);
      expect(stored['A1.ZNE'] && stored['B1.ZNE'], `stored zone sets: ${Object.keys(stored)}`);
    });

    await check('export and import the player\'s files as one file', async () => {
      const names = await browser.eval(`(async () => {
        const files = await Module.brik.exportFiles();
        return files; })()`);
      expect(names.includes('BRIKFALL.SCO') && names.includes('A1.ZNE'), `exported: ${names}`);
      // A ZIP the page made, read back: a zone set under a new name comes in; junk does not.
      const imported = await browser.eval(`(async () => {
        const bytes = new Uint8Array([1, 2, 3]);
        const enc = new TextEncoder();
        const entry = (name, data) => { const n = enc.encode(name); const h = new DataView(new ArrayBuffer(30));
          let c = 0xFFFFFFFF; for (const b of data) { c ^= b; for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1; }
          h.setUint32(0, 0x04034b50, true); h.setUint32(14, (c ^ 0xFFFFFFFF) >>> 0, true); h.setUint32(18, data.length, true);
          h.setUint32(22, data.length, true); h.setUint16(26, n.length, true);
          return [new Uint8Array(h.buffer), n, data]; };
        const parts = [...entry('C1.ZNE', bytes), ...entry('../EVIL.ZNE', bytes), ...entry('INDEX.HTML', bytes)];
        const buffer = await new Blob(parts).arrayBuffer();
        const names = await Module.brik.importFiles(buffer);
        let bad = null;
        try { await Module.brik.importFiles(new Uint8Array([80, 75, 3, 4, 0]).buffer); } catch (e) { bad = e.message; }
        return [names, bad, FS.readdir('/player')]; })()`);
      expect(JSON.stringify(imported[0]) === '["C1.ZNE"]', `imported: ${JSON.stringify(imported)}`);
      expect(imported[1], 'a broken file was taken');
      const stored = await storedFiles(browser);
      expect(stored['C1.ZNE'] && !Object.keys(stored).some((n) => n.includes('EVIL') || n.includes('HTML')),
        `stored after the import: ${Object.keys(stored)}`);
    });
  } finally {
    await browser.close();
  }

  // A fresh profile: the quota is all that differs.
  const full = await Browser.launch();
  try {
    const browser = full;
    await check('a full storage: the game goes on, a notice shows, no temporary file left', async () => {
      await browser.open(url);
      const left = await waitForScreen(browser, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      const origin = new URL(url).origin;
      await browser.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1 });
      // DEFINE KEYS, all six, then the save.
      const keys = [['Digit6', '6', 0], ['KeyA', 'a', 0], ['KeyA', 'A', 8], ['KeyH', 'h', 2],
        ['ArrowUp', 'ArrowUp', 0], ['Space', ' ', 0], ['Home', 'Home', 0], ['KeyZ', 'z', 0], ['KeyY', 'y', 0]];
      for (const [code, key, mods] of keys) {
        await browser.key(code, key, mods);
        await sleep(350);
      }
      const notice = await browser.waitFor(`Module.brik.notices().find((n) => n.includes('storage full'))`, 15000);
      expect(notice, `no notice (notices: ${JSON.stringify(await browser.eval('Module.brik.notices()'))})`);
      const shown = await browser.eval(`getComputedStyle(document.getElementById('notice')).display !== 'none'`);
      expect(shown, 'the notice is not shown');
      // Frames keep coming: the saved-keys screen gives way to the menu.
      const frames = await browser.eval('Module.brik.frames');
      await browser.key('Enter', 'Enter');
      const going = await browser.waitFor(`Module.brik.frames > ${frames}`, 5000);
      expect(going, 'no frame after the failed save');
      const back = await waitForScreen(browser, menu, null, 10000, [0, 0, 319, 80]);
      expect(back === 0, `the menu did not come back (${back} pixels differ)`);
      const temporary = await browser.eval(`FS.readdir('/player').filter((n) => n.startsWith('.') && n !== '.' && n !== '..' && !n.endsWith('.lock'))`);
      expect(temporary.length === 0, `temporary files left: ${temporary}`);
      const stored = await storedFiles(browser);
      const storedTemporary = Object.keys(stored || {}).filter((n) => n.startsWith('.'));
      expect(storedTemporary.length === 0, `temporary files stored: ${storedTemporary}`);
      await browser.send('Storage.overrideQuotaForOrigin', { origin });
    });

  } finally {
    await full.close();
  }

  const blocked = await Browser.launch({ preferences: { profile: { default_content_setting_values: { cookies: 2 } } } });
  try {
    await check('blocked storage: the notice shows at start', async () => {
      await blocked.open(url);
      const notice = await blocked.waitFor(`window.Module && Module.brik && Module.brik.notices().find((n) => n.includes('storage blocked'))`, 20000);
      expect(notice, 'no notice');
      const left = await waitForScreen(blocked, menu, kPointerStart, 40000);
      expect(left === 0, `the game did not start (${left} pixels differ)`);
    });
  } finally {
    await blocked.close();
  }
}

// A 390 x 844 phone with touch: the controls beside the picture, taps, the text field.
async function phoneChecks(url, menu) {
  const phone = await Browser.launch({ width: 390, height: 844 });
  try {
    await phone.phone(390, 844);
    await phone.open(url);
    await check('a phone starts a game by taps and plays it with the touch controls', async () => {
      // An empty record table, so that the short game below makes a record.
      await phone.waitFor('window.Module && Module.brik && Module.brik.frames > 0', 20000);
      expect(await phone.eval(`Module.brik.storage.write('BRIKFALL.SCO', new Uint8Array(0))`), 'could not empty the table');
      await phone.reload();
      let left = await waitForScreen(phone, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      const shotDir = process.env.BRIKFALL_SHOTS;
      if (shotDir) {
        fs.mkdirSync(shotDir, { recursive: true });
        const shot = await phone.send('Page.captureScreenshot', { format: 'png' });
        fs.writeFileSync(path.join(shotDir, 'phone-portrait-menu.png'), Buffer.from(shot.data, 'base64'));
      }
      // The picture on top, the controls below it, none over the picture.
      const boxes = await phone.eval(`(() => { const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
        return [r(document.getElementById('screen')), Array.from(document.querySelectorAll('#touch button')).filter((e) => e.offsetParent).map(r)]; })()`);
      const [pic, buttons] = boxes;
      expect(pic[2] - pic[0] >= 380, `the picture is ${pic[2] - pic[0]} pixels wide`);
      expect(buttons.length > 0 && buttons.every((b) => b[1] >= pic[3]), `controls over the picture: ${JSON.stringify(boxes)}`);
      await phone.tapScreen(110, 98);
      await sleep(600);
      await phone.tapScreen(120, 98);
      // FIRST ZONE: the text field with a digits keypad; "2" before the "1" there, Delete the 1.
      const asked = await phone.waitFor(`Module.brik.hintsNow().text === 2 && document.activeElement.id === 'typing' &&
        document.getElementById('typing').inputMode === 'numeric'`, 5000);
      expect(asked, `no number field: ${JSON.stringify(await phone.eval('Module.brik.hintsNow()'))}`);
      await phone.send('Input.insertText', { text: '2' });
      await sleep(200);
      await phone.key('Delete', 'Delete');
      await sleep(200);
      await phone.tapElement('#touch .typing [data-key^="Enter"]');
      const playing = await phone.waitFor('Module.brik.hintsNow().controls === "game"', 8000);
      expect(playing, 'no game started');
      await sleep(1500);
      if (shotDir) {
        const shot = await phone.send('Page.captureScreenshot', { format: 'png' });
        fs.writeFileSync(path.join(shotDir, 'phone-portrait-game.png'), Buffer.from(shot.data, 'base64'));
      }
      const before = leftmostInk(await phone.canvas(), kWell);
      for (let i = 0; i < 3; ++i) {
        await phone.tapElement('#touch [data-action="0"]', 80);
        await sleep(120);
      }
      await sleep(300);
      const after = leftmostInk(await phone.canvas(), kWell);
      expect(before >= 0, 'no piece in the well');
      expect(after === before - 27, `the piece's left edge went from x=${before} to x=${after}, not three columns left`);
      const unturned = await phone.canvas();
      await phone.tapElement('#touch [data-action="2"]', 80);
      await sleep(300);
      expect(differences(unturned, await phone.canvas(), kWell) > 0, 'the turn control did nothing');
    });

    await check('the phone in landscape: the controls at the sides of the picture', async () => {
      await phone.phone(844, 390);
      await sleep(500);
      const boxes = await phone.eval(`(() => { const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
        return [r(document.getElementById('screen')), Array.from(document.querySelectorAll('#touch button')).filter((e) => e.offsetParent).map(r)]; })()`);
      const [pic, buttons] = boxes;
      expect(buttons.length > 0 && buttons.every((b) => b[2] <= pic[0] || b[0] >= pic[2]), `controls over the picture: ${JSON.stringify(boxes)}`);
      const shotDir = process.env.BRIKFALL_SHOTS;
      if (shotDir) {
        const shot = await phone.send('Page.captureScreenshot', { format: 'png' });
        fs.writeFileSync(path.join(shotDir, 'phone-landscape-game.png'), Buffer.from(shot.data, 'base64'));
      }
      await phone.phone(390, 844);
      await sleep(500);
    });
    await check('a phone ends a game (asked first) and writes a record name in the text field', async () => {
      // The drop control held lands the piece (it repeats as a held key does): a score to record.
      await phone.tapElement('#touch [data-action="3"]', 2600);
      await sleep(300);
      await phone.tapElement('#touch [data-action="6"]');
      await sleep(300);
      const asking = await phone.eval(`Module.brik.hintsNow().inGame &&
        getComputedStyle(document.getElementById('confirm')).display !== 'none'`);
      expect(asking, 'the game ended without asking');
      await phone.tapElement('#endYes');
      await phone.waitFor('!Module.brik.hintsNow().inGame', 5000);
      let asked = false;
      for (let i = 0; i < 8 && !asked; ++i) {
        await sleep(1200);
        await phone.tapElement('#touch .menu [data-key^="Enter"]');
        asked = await phone.waitFor('Module.brik.hintsNow().text === 1', 1500);
      }
      expect(asked, 'no name asked for');
      await phone.send('Input.insertText', { text: 'Zoe' });
      await sleep(300);
      await phone.tapElement('#touch .typing [data-key^="Enter"]');
      await phone.waitFor('Module.brik.hintsNow().text === 0', 5000);
      const saved = await phone.waitFor(`(() => { const f = Module.brik.playerFile('BRIKFALL.SCO');
        return f && String.fromCharCode(...f).includes('ZOE'); })()`, 5000);
      expect(saved, 'the record name was not saved');
    });

  } finally {
    await phone.close();
  }
}

// The phone again: keys defined through the device's keyboard, and the zone designer by finger.
async function phoneKeysAndDesigner(url, menu) {
  // Keys a phone's keyboard can type (and the field's Backspace control), as the native runner
  // takes them from the keyboard, with the pointer where the taps leave it.
  const keyFiles = {};
  const keyShots = nativeShotsOf(['idle', 'click left 150 170', 'idle', 'key j', 'idle', 'key l', 'idle',
    'key k', 'idle', 'key Space', 'idle', 'key m', 'idle', 'key Backspace', 'idle', 'key y', 'idle',
    'shot saved', 'key Enter', 'idle'], keyFiles);
  // The designer: a new set (N tapped in its question), a picture, three cells, the middle one
  // taken away again with the right button, COPY, then Esc, Y tapped and the name typed.
  const designFiles = {};
  const designShots = nativeShotsOf(['idle', 'click left 150 160', 'idle', 'click left 162 112', 'idle',
    'click left 12 66', 'idle', 'click left 58 187', 'idle', 'click left 67 187', 'idle', 'click left 76 187',
    'idle', 'click right 67 187', 'idle', 'shot painted', 'click left 250 120', 'idle', 'key Esc', 'idle',
    'click left 233 88', 'idle', 'type f1', 'idle', 'key Enter', 'idle',
    'click left 150 150', 'idle', 'shot loader', 'click left 60 89', 'idle', 'click left 150 10', 'idle',
    'click left 110 98', 'idle', 'click left 120 98', 'idle', 'key Enter', 'wait 1500', 'shot game'], designFiles);
  const phone = await Browser.launch({ width: 390, height: 844 });
  try {
    await phone.phone(390, 844);
    await phone.open(url);
    await check('a phone defines the keys through its keyboard', async () => {
      let left = await waitForScreen(phone, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      await phone.tapScreen(150, 170);
      const asked = await phone.waitFor(`Module.brik.hintsNow().text === 1 && document.activeElement.id === 'typing'`, 5000);
      expect(asked, `no keyboard for the keys: ${JSON.stringify(await phone.eval('Module.brik.hintsNow()'))}`);
      for (const ch of ['j', 'l', 'k', ' ', 'm']) {
        await phone.send('Input.insertText', { text: ch });
        await sleep(250);
      }
      await phone.tapElement('#touch .typing [data-key^="Backspace"]');
      await sleep(250);
      await phone.send('Input.insertText', { text: 'y' });
      left = await waitForScreen(phone, keyShots.saved, [150, 170], 10000);
      expect(left === 0, `the saved-keys screen differs in ${left} pixels`);
      const closed = await phone.waitFor(`Module.brik.hintsNow().text === 0 && document.activeElement.id !== 'typing'`, 5000);
      expect(closed, 'the keyboard stayed open after the answer');
      const expected = JSON.stringify(Array.from(keyFiles['BRIKFALL.CFG'] || []));
      expect(expected.length > 2, 'the native runner saved no keys');
      const file = JSON.stringify(await phone.eval('Module.brik.playerFile("BRIKFALL.CFG")'));
      expect(file === expected, `BRIKFALL.CFG: ${file}, not ${expected}`);
      await phone.eval('Module.brik.storage.settled().then(() => true)');
      const stored = await storedFiles(phone);
      expect(stored && JSON.stringify(stored['BRIKFALL.CFG']) === expected, 'the keys were not stored');
      await phone.tapElement('#touch .menu [data-key^="Enter"]');
      left = await waitForScreen(phone, menu, [150, 170], 10000);
      expect(left === 0, `no menu after the keys (${left} pixels differ)`);
    });

    await check('a phone designs a zone set by finger, saves it by name and loads it', async () => {
      let left = await waitForScreen(phone, menu, null, 40000, [0, 0, 319, 80]);
      expect(left === 0, `no menu (${left} pixels differ)`);
      await phone.tapScreen(150, 160);
      await sleep(800);
      await phone.tapScreen(162, 112); // N in [C/N]
      await sleep(1200);
      await phone.tapScreen(12, 66);
      for (const x of [58, 67, 76]) {
        await sleep(200);
        await phone.tapScreen(x, 187);
      }
      await sleep(200);
      await phone.tapScreen(67, 187, 900); // a long press: the right button takes the block away
      left = await waitForScreen(phone, designShots.painted, [67, 187], 5000);
      expect(left === 0, `the painted zone differs in ${left} pixels`);
      await phone.tapScreen(250, 120);
      await sleep(500);
      await phone.tapElement('#touch .menu [data-key^="Escape"]');
      await sleep(600);
      await phone.tapScreen(233, 88); // Y in "SAVE THE ZONES [Y/N]"
      const asked = await phone.waitFor(`Module.brik.hintsNow().text === 1 && document.activeElement.id === 'typing'`, 5000);
      expect(asked, 'no keyboard for the name');
      await phone.send('Input.insertText', { text: 'f1' });
      await sleep(300);
      await phone.tapElement('#touch .typing [data-key^="Enter"]');
      await phone.waitFor('Module.brik.hintsNow().text === 0', 5000);
      // Saved, the designer gives way to the menu.
      left = await waitForScreen(phone, menu, null, 10000, [0, 0, 319, 80]);
      expect(left === 0, `the designer did not give way to the menu (${left} pixels differ)`);
      const expected = JSON.stringify(Array.from(designFiles['F1.ZNE'] || []));
      expect(expected.length > 2, 'the native runner saved no zone set');
      expect(JSON.stringify(await phone.eval('Module.brik.playerFile("F1.ZNE")')) === expected, 'F1.ZNE is not the set designed');
      await phone.eval('Module.brik.storage.settled().then(() => true)');
      const stored = await storedFiles(phone);
      expect(stored && JSON.stringify(stored['F1.ZNE']) === expected, 'F1.ZNE was not stored');
      // LOAD ZONES lists it; loaded, a game starts on its first zone.
      await phone.tapScreen(150, 150);
      left = await waitForScreen(phone, designShots.loader, [150, 150], 8000);
      expect(left === 0, `the zone list differs in ${left} pixels`);
      await phone.tapScreen(60, 89);
      await sleep(400);
      await phone.tapScreen(150, 10);
      await sleep(800);
      await phone.tapScreen(110, 98);
      await sleep(600);
      await phone.tapScreen(120, 98);
      await phone.waitFor('Module.brik.hintsNow().text === 2', 5000);
      await phone.tapElement('#touch .typing [data-key^="Enter"]');
      await phone.waitFor('Module.brik.hintsNow().controls === "game"', 8000);
      // The zone's blocks in the well's bottom row (the falling piece and the apple vary).
      left = await waitForScreen(phone, designShots.game, null, 5000, [155, 178, 295, 192]);
      expect(left === 0, `the well's bottom row differs from the set's first zone in ${left} pixels`);
    });
  } finally {
    await phone.close();
  }
}

// PNG's width and height from its header (null when it is not a PNG).
function pngSize(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature) || bytes.toString('latin1', 12, 16) !== 'IHDR') return null;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// The names in a ZIP's local headers.
function zipNames(bytes) {
  const names = [];
  for (let p = 0; p + 30 <= bytes.length && bytes.readUInt32LE(p) === 0x04034b50;) {
    const size = bytes.readUInt32LE(p + 18), n = bytes.readUInt16LE(p + 26), extra = bytes.readUInt16LE(p + 28);
    names.push(bytes.toString('latin1', p + 30, p + 30 + n));
    p += 30 + n + extra + size;
  }
  return names;
}

// The installable app: its icons, the Import button, and a new version offered.
async function appChecks(url) {
  await check('the manifest lists 192 and 512 px icons, plain and maskable, kept offline', async () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
    const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
    for (const size of [192, 512])
      for (const purpose of ['any', 'maskable']) {
        const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}` && (i.purpose || 'any').split(' ').includes(purpose));
        expect(icon, `no ${purpose} icon of ${size} px`);
        const file = path.join(site, icon.src);
        expect(fs.existsSync(file), `${icon.src} is missing`);
        const shown = pngSize(fs.readFileSync(file));
        expect(shown && shown[0] === size && shown[1] === size, `${icon.src} is ${JSON.stringify(shown)}`);
        expect(worker.includes(`'${icon.src}'`), `${icon.src} is not kept offline`);
      }
  });

  const browser = await Browser.launch();
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-downloads-'));
  try {
    await browser.open(url + '?nosw');
    await browser.waitFor('window.Module && Module.brik && Module.brik.frames > 0', 20000);
    await check('the Export and Import buttons move the player\'s files; junk is refused', async () => {
      const mine = [7, 7, 7, 1, 2, 3];
      await browser.eval(`(async () => { FS.writeFile('/player/G1.ZNE', new Uint8Array(${JSON.stringify(mine)}));
        await Module.brik.storage.settled(); return true; })()`);
      await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      const [ex, ey] = await browser.centreOf('#exportButton');
      await browser.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: ex, y: ey, button: 'left', clickCount: 1 });
      await browser.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: ex, y: ey, button: 'left', clickCount: 1 });
      const saved = path.join(downloads, 'brikfall-saves.zip');
      const end = Date.now() + 5000;
      while (Date.now() < end && !fs.existsSync(saved)) await sleep(50);
      expect(fs.existsSync(saved), `no download: ${fs.readdirSync(downloads)}`);
      await sleep(200);
      const names = zipNames(fs.readFileSync(saved));
      expect(names.includes('G1.ZNE'), `exported: ${names}`);
      // The file gone, then Import with the export: it comes back (the page starts again).
      await browser.eval(`(async () => { FS.unlink('/player/G1.ZNE'); await Module.brik.storage.settled(); return true; })()`);
      const junk = path.join(downloads, 'junk.zip');
      fs.writeFileSync(junk, 'PK\x03\x04 this is not a file the page exported');
      const chosen = async (file) => {
        await browser.send('Page.setInterceptFileChooserDialog', { enabled: true });
        const opened = new Promise((resolve) => {
          browser.onEvent = (e) => { if (e.method === 'Page.fileChooserOpened') resolve(e.params); };
        });
        const [ix, iy] = await browser.centreOf('#importButton');
        await browser.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: ix, y: iy, button: 'left', clickCount: 1 });
        await browser.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: ix, y: iy, button: 'left', clickCount: 1 });
        const chooser = await Promise.race([opened, sleep(5000).then(() => null)]);
        browser.onEvent = null;
        expect(chooser, 'the Import button opened no file chooser');
        await browser.send('DOM.setFileInputFiles', { files: [file], backendNodeId: chooser.backendNodeId });
      };
      await chosen(junk);
      const refused = await browser.waitFor(`Module.brik.notices().find((n) => n.startsWith('Nothing imported'))`, 5000);
      expect(refused, `no refusal: ${JSON.stringify(await browser.eval('Module.brik.notices()'))}`);
      expect(await browser.eval('Module.brik.playerFile("G1.ZNE")') === null, 'the junk brought a file');
      await chosen(saved);
      const told = await browser.waitFor(`Module.brik.notices().find((n) => n.startsWith('Imported') && n.includes('G1.ZNE'))`, 5000);
      expect(told, `no import: ${JSON.stringify(await browser.eval('Module.brik.notices()'))}`);
      await sleep(1500);
      await browser.waitFor('document.readyState === "complete" && window.Module && Module.brik && Module.brik.frames > 0', 20000);
      const back = await browser.eval('Module.brik.playerFile("G1.ZNE")');
      expect(JSON.stringify(back) === JSON.stringify(mine), `G1.ZNE after the import: ${JSON.stringify(back)}`);
    });
  } finally {
    await browser.close();
    fs.rmSync(downloads, { recursive: true, force: true });
  }

  // A deployment of its own, changed between two visits.
  const deployed = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-site-'));
  // The build's own list of the page's files (its modules and icons in folders of their own).
  const files = fs.readFileSync(path.join(site, 'play-files.txt'), 'utf8').split('\n').filter((f) => f);
  for (const f of files) {
    fs.mkdirSync(path.dirname(path.join(deployed, f)), { recursive: true });
    fs.copyFileSync(path.join(site, f), path.join(deployed, f));
  }
  const server = await serve(fs.realpathSync(deployed));
  const at = `http://127.0.0.1:${server.address().port}/`;
  const visitor = await Browser.launch();
  try {
    await check('a new deployment is offered, never mixed with the old one, and started when asked', async () => {
      await visitor.open(at);
      expect(await visitor.eval('Module.brik.offlineReady()'), 'no service worker');
      expect(await visitor.waitFor('!!navigator.serviceWorker.controller', 10000), 'the worker does not serve the page');
      // The next version: two of its files differ, and its worker lists their new hashes.
      const sha = (b) => require('crypto').createHash('sha256').update(b).digest('hex');
      let worker = fs.readFileSync(path.join(deployed, 'sw.js'), 'utf8');
      const next = {};
      const change = (name, from, to) => {
        const before = fs.readFileSync(path.join(deployed, name));
        next[name] = Buffer.from(before.toString('utf8').replace(from, to));
        expect(!next[name].equals(before), `${name} did not change`);
        worker = worker.replace(`['${name}', '${sha(before)}']`, `['${name}', '${sha(next[name])}']`);
      };
      change('index.html', '<head>', '<head><meta name="brikfall-version" content="next">');
      change('manifest.webmanifest', '"Mega-Brikfall"', '"Mega-Brikfall next"');
      const deploy = (version) => fs.writeFileSync(path.join(deployed, 'sw.js'),
        worker.replace(/const kVersion = '[0-9a-z]+'/, `const kVersion = '${version}'`));
      // Half deployed (the new worker before its files): nothing is installed, nothing offered.
      deploy('half');
      const half = await visitor.eval(`(async () => {
        const r = await navigator.serviceWorker.getRegistration();
        await r.update().catch(() => {});
        const w = r.installing;
        if (w && w.state !== 'redundant' && w.state !== 'installed')
          await new Promise((resolve) => w.addEventListener('statechange', () => {
            if (w.state === 'redundant' || w.state === 'installed') resolve(); }));
        return [w ? w.state : 'none', !!r.waiting,
          getComputedStyle(document.getElementById('update')).display !== 'none']; })()`);
      expect(JSON.stringify(half) === '["redundant",false,false]', `a half deployment: ${JSON.stringify(half)}`);
      for (const name of Object.keys(next)) fs.writeFileSync(path.join(deployed, name), next[name]);
      deploy('next');
      const version = `(async () => [!!document.querySelector('meta[name="brikfall-version"]'),
        (await (await fetch('manifest.webmanifest')).json()).name.includes('next')])()`;
      // The next visit (a plain reload, as a player's) still plays the old version whole, and
      // offers the new one.
      await visitor.send('Page.reload', {});
      await sleep(300);
      await visitor.waitFor('document.readyState === "complete"', 30000);
      const offered = await visitor.waitFor(`getComputedStyle(document.getElementById('update')).display !== 'none'`, 15000);
      expect(offered, 'no new version offered');
      expect(await visitor.waitFor('window.Module && Module.brik && Module.brik.frames > 0', 20000), 'the old version does not play');
      let seen = await visitor.eval(version);
      expect(!seen[0] && !seen[1], `the old page mixes in new files: ${JSON.stringify(seen)}`);
      // Accepted: the page starts again on the new version, all of it.
      const [x, y] = await visitor.centreOf('#updateNow');
      await visitor.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
      await visitor.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
      const reloaded = await visitor.waitFor(`!!document.querySelector('meta[name="brikfall-version"]')`, 15000);
      expect(reloaded, 'accepting did not start the new version');
      await visitor.waitFor('document.readyState === "complete" && window.Module && Module.brik && Module.brik.frames > 0', 20000);
      seen = await visitor.eval(version);
      expect(seen[0] && seen[1], `the new page mixes in old files: ${JSON.stringify(seen)}`);
      expect(await visitor.eval(`getComputedStyle(document.getElementById('update')).display === 'none'`), 'the offer stays after the update');
    });
  } finally {
    await visitor.close();
    server.close();
    fs.rmSync(deployed, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); console.log('0 passed, 1 failed'); process.exit(1); });

// ---- The hall of fame: the page served by brikfall-server ------------------------------------

// brikfall-server on a free port with a fresh SQLite file, serving the browser build under
// /play/; resolves { url, stop }.
function startHall(extra = []) {
  const { spawn } = require('child_process');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-hall-'));
  const program = path.join(path.dirname(nativeRunner), 'brikfall-server');
  const child = spawn(program, ['--listen', '127.0.0.1:0', '--db', path.join(dir, 'hall.db'),
    '--data', dataDir, '--play', site, ...extra], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the server did not start: ' + log)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/[^\s]+)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      resolve({
        url: m[1],
        log: () => log,
        stop: () => new Promise((r) => {
          child.on('exit', () => { fs.rmSync(dir, { recursive: true, force: true }); r(); });
          child.kill('SIGTERM');
        }),
      });
    });
    child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${log}`)));
  });
}

// An HTTP request to the hall: { status, body }.
function request(url, method = 'GET', body = null) {
  const http = require('http');
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers: body ? { 'Content-Type': 'text/plain' } : {} }, (res) => {
      let text = '';
      res.setEncoding('latin1');
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, body: text }));
    });
    req.on('error', reject);
    if (body) req.write(body, 'latin1');
    req.end();
  });
}

// The final screen of the native runner's replay of a recording (final.png).
function nativeReplayFinal(recording) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-final-'));
  try {
    execFileSync(nativeRunner, ['--replay', recording, '--shots', dir], { cwd: dataDir, stdio: 'ignore' });
    return readRgbPng(path.join(dir, 'final.png')).rgb;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function hallChecks(staticUrl, menu) {
  if (process.env.BRIKFALL_CHECKS && !/hall|replay|watch|submit/.test(process.env.BRIKFALL_CHECKS)) return;
  const hall = await startHall();
  const browser = await Browser.launch();
  try {
    const recording = path.join(scriptsDir, '..', 'replays', 'window_game.rec');
    const sent = await request(hall.url + 'api/v1/runs', 'POST',
      'brikfall-submission 1\nname Watcher\nkey ' + 'w'.repeat(32) + '\n' + fs.readFileSync(recording, 'latin1'));
    const id = (/"id":(\d+)/.exec(sent.body) || [])[1];

    await check('a run watched in the page: pause holds it, x8 runs it to the headless replay\'s final screen', async () => {
      expect(sent.status === 202 && id, `the run was not taken: ${sent.status} ${sent.body}`);
      await browser.open(`${hall.url}play/?replay=/runs/${id}/recording&nosw&nopause`);
      await browser.waitFor('Module.brikReplay.state().playedMs > 1500', 20000);
      await browser.eval(`document.getElementById('replayPause').click()`);
      await sleep(300);
      const held = await browser.eval('Module.brikReplay.state().playedMs');
      await sleep(1200);
      const still = await browser.eval('Module.brikReplay.state().playedMs');
      expect(still === held, `the paused replay went on from ${held} to ${still} ms`);
      await browser.eval(`document.getElementById('replayPause').click()`);
      await browser.eval(`document.getElementById('replaySpeed').click()`);
      const t0 = Date.now();
      const done = await browser.waitFor('Module.brikReplay.state().verdict !== null', 30000);
      const state = await browser.eval('Module.brikReplay.state()');
      expect(done && state.verdict === 'replay matched', `the replay ended with ${JSON.stringify(state)}`);
      // 28 s of play, at least 25 of them after the pause: eight times faster, well under 10 s.
      expect(Date.now() - t0 < 10000, `x8 took ${Date.now() - t0} ms`);
      const shown = await browser.eval(`document.getElementById('replayStatus').textContent`);
      expect(shown === 'replay matched', `the page says "${shown}"`);
      const n = differences(await browser.canvas(), nativeReplayFinal(recording));
      expect(n === 0, `the final screen differs from the headless replay's in ${n} pixels`);
    });

    await check('a replay address of another site is refused with a message', async () => {
      for (const address of ['http://example.com/x.rec', '//example.com/x.rec', 'javascript:alert(1)']) {
        await browser.open(`${hall.url}play/?nosw&replay=${encodeURIComponent(address)}`);
        const refusal = await browser.waitFor('Module.brikReplay.state().refusal', 5000);
        const box = await browser.eval(`getComputedStyle(document.getElementById('failed')).display !== 'none' &&
          document.getElementById('failed').textContent`);
        expect(refusal && box && box.includes('only a recording on this site'), `${address}: ${box}`);
        expect(await browser.eval('Module.brik.frames') === 0, `${address}: the game started`);
      }
    });

    await check('a game played in the page served by a hall: offered, submitted, verified, placed', async () => {
      await browser.open(`${hall.url}play/?nosw&nopause`);
      expect(await browser.waitFor('Module.brikHall.known()', 10000), 'the page does not know its hall');
      const left = await waitForScreen(browser, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      const offered = `getComputedStyle(document.getElementById('hallAsk')).display !== 'none' &&
        getComputedStyle(document.getElementById('hallOffer')).display !== 'none'`;
      expect(!await browser.eval(offered), 'offered before any game');
      await startGame(browser);
      await browser.send('Input.dispatchKeyEvent', { type: 'keyDown', code: 'ArrowDown', key: 'ArrowDown' });
      await sleep(2500);
      await browser.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'ArrowDown', key: 'ArrowDown' });
      await sleep(300);
      expect(!await browser.eval(offered), 'offered during the game');
      // Esc ends the game (again if a landing piece swallowed it).
      let over = false;
      for (let i = 0; i < 4 && !over; ++i) {
        await browser.key('Escape', 'Escape');
        over = await browser.waitFor('!Module.brik.hintsNow().inGame', 2500);
      }
      expect(over, 'Esc did not end the game');
      // A record asks for a name first (the offer waits for it): typed when asked.
      let shown = false;
      for (let i = 0; i < 40 && !shown; ++i) {
        shown = await browser.waitFor(offered, 500);
        if (!shown && await browser.eval('Module.brik.hintsNow().text === 1')) {
          await typeKeys(browser, 'web');
          await browser.key('Enter', 'Enter');
        }
      }
      expect(shown, 'no offer after the game: ' + JSON.stringify(await browser.eval(
        '[Module.brikHall.stateNow(), Module.brik.hintsNow(), Module.brik.frames, Module.brik.exitStatus]')));
      await browser.eval(`document.getElementById('hallName').value = 'Web Player';
        document.getElementById('hallYes').click()`);
      const verified = await browser.waitFor(`(Module.brikHall.lastRun() || {}).status === 'verified'`, 30000);
      const said = await browser.eval(`document.getElementById('hallStatus').textContent`);
      expect(verified, `not verified: ${said} ${JSON.stringify(await browser.eval('Module.brikHall.lastRun()'))}`);
      expect(/^Run \d+ verified\. \d+ points \(standard pieces\): place \d+ on the standard board\.$/.test(said), `the page says "${said}"`);
      const run = await browser.eval('Module.brikHall.lastRun()');
      const json = JSON.parse((await request(`${hall.url}api/v1/runs/${run.id}`)).body);
      expect(json.player === 'WEB PLAYER' && json.games.length === 1, `the run: ${JSON.stringify(json)}`);
      const key = await browser.eval(`localStorage.getItem('brikfall.hallKey')`);
      expect(/^[0-9a-f]{64}$/.test(key || ''), `the install's key: ${key}`);
    });

    await check('a page on a plain static host offers nothing and sends nothing', async () => {
      await browser.open(`${staticUrl}?nosw`);
      await sleep(1500);
      expect(await browser.eval('Module.brikHall.known()') === false, 'the static page thinks it has a hall');
    });
  } finally {
    await browser.close();
    await hall.stop();
  }
}

// ---- Today's challenge: the page served with one ------------------------------------------

// The site with GET /api/v1/challenges/today answering the challenge fixture: the page offers
// "Today's challenge"; started, its game shows the native runner's first well, piece to come and
// panel, whenever it is played. A plain static host answers 404: no button.
async function challengeChecks(staticUrl) {
  if (process.env.BRIKFALL_CHECKS && !/today|shows no/.test(process.env.BRIKFALL_CHECKS)) return;
  const http = require('http');
  const fixture = path.join(scriptsDir, '..', 'challenge', 'today.json');
  const root = path.resolve(site);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (name === '/api/v1/challenges/today') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      res.end(fs.readFileSync(fixture));
      return;
    }
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/`;
  // The native runner's challenge half a second into its game.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-challenge-'));
  for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(dir, f));
  fs.writeFileSync(path.join(dir, 'c.txt'), 'wait 2400\nshot start\n');
  try {
    execFileSync(nativeRunner, ['--challenge', fixture, '--script', 'c.txt', '--shots', '.'], { cwd: dir, stdio: 'ignore' });
  } catch (e) { /* the script ends before the session: 124 */ }
  const expected = readRgbPng(path.join(dir, 'start.png')).rgb;
  fs.rmSync(dir, { recursive: true, force: true });
  const browser = await Browser.launch();
  try {
    await check('today\'s challenge from the page: the same first game as the native runner\'s', async () => {
      await browser.open(`${url}?nosw&nopause`);
      expect(await browser.waitFor(`!!document.getElementById('challengeButton')`, 20000), 'no challenge button');
      await browser.eval(`document.getElementById('challengeButton').click()`);
      expect(await browser.waitFor(`Module.brikChallenge && Module.brikChallenge.state() === 'started'`, 30000),
        'the challenge did not start: ' + await browser.eval(`document.getElementById('challengeNote') && document.getElementById('challengeNote').textContent`));
      expect(await browser.waitFor('Module.brik.hintsNow().inGame', 40000), 'the game did not start');
      // The game's screen is drawn in steps after its start: wait for its piece to come and panel.
      const preview = await waitForScreen(browser, expected, null, 10000, [92, 8, 145, 58]);
      const panel = await waitForScreen(browser, expected, null, 10000, [0, 60, 140, 123]);
      const c = await browser.canvas();
      // The well's lower rows hold the zone's blocks; only the apple there blinks.
      const blocks = differences(c, expected, [157, 120, 291, 191]);
      expect(preview === 0 && panel === 0 && blocks <= 100,
        `the challenge's game differs: piece to come ${preview}, panel ${panel}, blocks ${blocks} pixels`);
    });

    await check('a page whose host publishes no challenge shows no challenge button', async () => {
      await browser.open(`${staticUrl}?nosw`);
      // The page says when the hall's answer is in: only then is a missing button an answer.
      expect(await browser.waitFor(`Module.brikChallenge && Module.brikChallenge.state() === 'none-today'`, 20000),
        'the page never heard that no challenge is published');
      expect(!await browser.eval(`!!document.getElementById('challengeButton')`), 'a button without a challenge');
    });
  } finally {
    await browser.close();
    server.close();
  }
}

// ---- The phone's own fixes: a typed first zone, targets a finger can hit, no pointer under the
// finger, prompts that fit, and the designer's well zoomed ------------------------------------

// Every visible control of the page (buttons, fields, sliders) too small for a finger or cut by
// the window's edge: [what, width, height] each.
async function smallControls(phone) {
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

// The text field's prompt is shown whole: it fits the field's inside.
async function promptCut(phone) {
  return phone.eval(`(() => {
    const f = document.getElementById('typing'), s = getComputedStyle(f);
    const c = document.createElement('canvas').getContext('2d');
    c.font = s.font;
    const room = f.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    const width = c.measureText(f.placeholder).width;
    return width <= room && f.placeholder.length > 0 ? null : [f.placeholder, width, room]; })()`);
}

async function phoneFixes(url, menu) {
  // The first zone typed as a player types it on a keyboard: Del the 1 offered, then the 7.
  const zoneShots = nativeShotsOf(['idle', 'click left 110 98', 'idle', 'click left 120 98', 'idle', 'key Del',
    'key 7', 'idle', 'key Enter', 'wait 1500', 'shot game']);
  const firstShots = nativeShotsOf(['idle', 'click left 110 98', 'idle', 'click left 120 98', 'idle', 'key Enter',
    'wait 1500', 'shot game']);
  // The zone's blocks in the well's bottom rows (the falling piece and the apple vary).
  const zoneRows = [155, 160, 295, 192];
  const designShots = nativeShotsOf(['idle', 'click left 150 160', 'idle', 'click left 162 112', 'idle',
    'click left 12 66', 'idle', 'click left 58 187', 'idle', 'click left 67 178', 'idle', 'shot painted']);
  const phone = await Browser.launch({ width: 390, height: 844 });
  try {
    await phone.phone(390, 844);
    await phone.open(url);
    await check('a phone\'s pointer is hidden after a tap and shown again by a mouse', async () => {
      let left = await waitForScreen(phone, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      // A tap where the menu has nothing: the screen as before, without a pointer where it landed.
      await phone.tapScreen(20, 190);
      left = await waitForScreen(phone, menu, kPointerStart, 5000);
      expect(left === 0, `${left} pixels differ from the menu without its pointer after the tap`);
      const [px, py] = await phone.screenToPage(60, 185);
      await phone.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: px, y: py });
      let drawn = 0;
      for (const end = Date.now() + 5000; Date.now() < end && drawn === 0;) {
        drawn = differences(await phone.canvas(), menu, [60, 185, 75, 199]);
        await sleep(50);
      }
      expect(drawn > 0, 'no pointer where the mouse moved');
    });

    await check('every control on a phone is 44 x 44 px at least, in the menus, a game and its question', async () => {
      expect(await waitForScreen(phone, menu, null, 20000, [0, 0, 319, 80]) === 0, 'no menu');
      let small = await smallControls(phone);
      expect(small.length === 0, `in the menu: ${JSON.stringify(small)}`);
      await phone.tapScreen(110, 98);
      await sleep(600);
      await phone.tapScreen(120, 98);
      expect(await phone.waitFor('Module.brik.hintsNow().text === 2', 5000), 'no FIRST ZONE field');
      small = await smallControls(phone);
      expect(small.length === 0, `at the FIRST ZONE field: ${JSON.stringify(small)}`);
      await phone.tapElement('#touch .typing [data-key^="Enter"]');
      expect(await phone.waitFor('Module.brik.hintsNow().controls === "game"', 8000), 'no game started');
      small = await smallControls(phone);
      expect(small.length === 0, `in a game: ${JSON.stringify(small)}`);
      await phone.tapElement('#touch [data-action="6"]');
      expect(await phone.waitFor(`getComputedStyle(document.getElementById('confirm')).display !== 'none'`, 3000), 'no question');
      small = await smallControls(phone);
      expect(small.length === 0, `at the question: ${JSON.stringify(small)}`);
      await phone.tapElement('#endYes');
      expect(await phone.waitFor('!Module.brik.hintsNow().inGame', 5000), 'the game did not end');
    });
  } finally {
    await phone.close();
  }

  const fresh = await Browser.launch({ width: 390, height: 844 });
  try {
    await fresh.phone(390, 844);
    await fresh.open(url);
    await check('a phone types 7 in FIRST ZONE and the game starts in zone 7; the prompt fits in landscape', async () => {
      expect(differences(zoneShots.game, firstShots.game, zoneRows) > 0, 'zones 1 and 7 look alike in the rows compared');
      const left = await waitForScreen(fresh, menu, kPointerStart, 40000);
      expect(left === 0, `no menu (${left} pixels differ)`);
      await fresh.tapScreen(110, 98);
      await sleep(600);
      await fresh.tapScreen(120, 98);
      const asked = await fresh.waitFor(`Module.brik.hintsNow().text === 2 && document.activeElement.id === 'typing'`, 5000);
      expect(asked, 'no number field');
      expect(await promptCut(fresh) === null, `the prompt is cut in portrait: ${JSON.stringify(await promptCut(fresh))}`);
      await fresh.phone(844, 390);
      await sleep(500);
      const cut = await promptCut(fresh);
      expect(cut === null, `the prompt is cut in landscape: ${JSON.stringify(cut)}`);
      expect((await smallControls(fresh)).length === 0, `small controls in landscape: ${JSON.stringify(await smallControls(fresh))}`);
      await fresh.phone(390, 844);
      await sleep(500);
      await fresh.send('Input.insertText', { text: '7' });
      await sleep(200);
      await fresh.tapElement('#touch .typing [data-key^="Enter"]');
      expect(await fresh.waitFor('Module.brik.hintsNow().controls === "game"', 8000), 'no game started');
      const rows = await waitForScreen(fresh, zoneShots.game, null, 5000, zoneRows);
      expect(rows === 0, `the well's bottom rows differ from zone 7's in ${rows} pixels`);
    });
  } finally {
    await fresh.close();
  }

  const designer = await Browser.launch({ width: 390, height: 844 });
  try {
    await designer.phone(390, 844);
    await designer.open(url);
    await check('the zone designer zoomed on a 390 px phone: cells twice as large, painted by finger', async () => {
      expect(await waitForScreen(designer, menu, null, 40000, [0, 0, 319, 80]) === 0, 'no menu');
      await designer.tapScreen(150, 160);
      await sleep(800);
      await designer.tapScreen(162, 112); // N in [C/N]
      await sleep(1200);
      const before = await designer.eval(`document.getElementById('screen').getBoundingClientRect().width`);
      await designer.tapElement('#zoom');
      await sleep(300);
      const [after, frame] = await designer.eval(`(() => { const s = document.getElementById('screen');
        return [s.getBoundingClientRect().width, getComputedStyle(s).clipPath]; })()`);
      // A cell is 9 screen pixels wide.
      expect(after * 9 / 320 >= 2 * (before * 9 / 320) * 0.9, `a cell went from ${(before * 9 / 320).toFixed(1)} to ${(after * 9 / 320).toFixed(1)} px`);
      expect(frame && frame !== 'none', 'the zoomed picture is not held to its frame');
      const small = await smallControls(designer);
      expect(small.length === 0, `zoomed: ${JSON.stringify(small)}`);
      await designer.tapScreen(12, 66);
      await sleep(200);
      await designer.tapScreen(58, 187);
      await sleep(200);
      await designer.tapScreen(67, 178);
      const left = await waitForScreen(designer, designShots.painted, [67, 178], 5000, [45, 0, 152, 197]);
      expect(left === 0, `the zoomed well differs from the native one in ${left} pixels`);
      await designer.tapElement('#zoom');
      await sleep(300);
      const back = await designer.eval(`document.getElementById('screen').getBoundingClientRect().width`);
      expect(Math.abs(back - before) < 1, `the whole screen came back ${back} px wide, not ${before}`);
    });
  } finally {
    await designer.close();
  }
}
