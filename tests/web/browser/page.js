// @ts-check
// What the browser tests share: the native runner's screens to hold the page to, the canvas's
// pixels, and the player's steps through the page, each waiting for the screen or state it leads
// to (with a deadline) rather than for a fixed time.
// The folders come from the environment, else the checkout's usual builds:
//   BRIKFALL_WEB_SITE (build-web), BRIKFALL_WEB_RUNNER (build/brikfall-headless),
//   BRIKFALL_WEB_DATA (build/data), BRIKFALL_WEB_SCRIPTS (tests/scripts).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const assert = require('node:assert/strict');
const { before, after } = require('node:test');
const { execFileSync } = require('child_process');
const { Browser, serve, sleep } = require('../cdp');
const { readRgbPng } = require('../png');

const root = path.resolve(__dirname, '..', '..', '..');
/** @param {string} name @param {string} fallback */
const folder = (name, fallback) => path.resolve(process.env[name] || path.join(root, fallback));
const site = folder('BRIKFALL_WEB_SITE', 'build-web');
const nativeRunner = folder('BRIKFALL_WEB_RUNNER', 'build/brikfall-headless');
const dataDir = folder('BRIKFALL_WEB_DATA', 'build/data');
const scriptsDir = folder('BRIKFALL_WEB_SCRIPTS', 'tests/scripts');

/** @typedef {Buffer} Rgb 320 x 200 pixels, three bytes each */
/** @typedef {[number, number]} Point a screen pixel (320 x 200) */
/** @typedef {[number, number, number, number]} Area screen pixels x0, y0, x1, y1, inclusive */
/** @typedef {{ [shot: string]: Rgb }} Shots */
/** @typedef {{ [name: string]: Buffer }} Files */

// Long enough for a loaded machine: a deadline is a failure, never a pause.
const kScreenMs = 10000;
const kStartMs = 40000;
// A test's own limit, so that a page that stops answering fails the test instead of hanging it.
const kTestMs = 240000;

const kPointerStart = /** @type {Point} */ ([160, 100]); // the driver's pointer before the mouse moves
// The well's inside above the zone's blocks: black but for the falling piece.
const kWell = /** @type {Area} */ ([158, 12, 290, 150]);
// The title's upper part, which the line drawing below it leaves alone.
const kTitleTop = /** @type {Area} */ ([0, 0, 319, 105]);
// The menu's upper part: its title and first lines, whatever the pointer does below.
const kMenuTop = /** @type {Area} */ ([0, 0, 319, 80]);

// The native runner's screens for a script (a name in the scripts' folder, or a path): { shotName:
// rgb }; files, when given, receives the files the run wrote or changed.
/** @param {string} script @param {Files | null} [files] @returns {Shots} */
function nativeShots(script, files = null) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-expect-'));
  for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(dir, f));
  try {
    execFileSync(nativeRunner, ['--script', path.resolve(scriptsDir, script), '--shots', '.'], {
      cwd: dir,
      stdio: 'ignore',
      env: { ...process.env, NO_COLOR: '1' },
    });
  } catch (e) {
    /* a run the script leaves unfinished ends with 124 */
  }
  /** @type {Shots} */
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
/** @param {string[]} lines @param {Files | null} [files] @returns {Shots} */
function nativeShotsOf(lines, files = null) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-script-')), 'script.txt');
  fs.writeFileSync(file, lines.join('\n') + '\n');
  try {
    return nativeShots(file, files);
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
}

/** @type {Map<string, Rgb[]>} */
const stepScreens = new Map();
// The screens the native runner shows after each script line, from the menu on: each line is
// followed by "idle" (the game waits for input again) and a shot. Made once for each list.
/** @param {string[]} lines @returns {Rgb[]} */
function nativeStepScreens(lines) {
  const key = JSON.stringify(lines);
  let screens = stepScreens.get(key);
  if (!screens) {
    const script = ['idle'];
    lines.forEach((line, i) => script.push(line, 'idle', `shot step${i}`));
    const shots = nativeShotsOf(script);
    screens = lines.map((line, i) => {
      const shot = shots[`step${i}`];
      if (!shot) throw new Error(`the native runner showed no screen after "${line}"`);
      return shot;
    });
    stepScreens.set(key, screens);
  }
  return screens;
}

/** @type {Shots | null} */
let menuShots = null;
// The native runner's title, menu and the screens the tests hold the page to at once.
function screens() {
  if (!menuShots) {
    const startup = nativeShots('startup_screens.txt');
    menuShots = {
      title: startup.startup_title,
      drawing: startup.startup_drawing_half,
      menu: nativeShots('menu_quit.txt').menu,
      scores: nativeShots('menu_click_scores.txt').clicked,
      playing: nativeShots('session_start_by_clicks.txt').playing,
      saved: nativeShots('keys_redefine.txt').saved,
    };
  }
  return menuShots;
}

// Pixels that differ inside the area, leaving out the pointer's 16 x 16 box at each of pointers.
/** @param {Rgb} a @param {Rgb} b @param {Area} [area] @param {(Point | null)[]} [pointers] */
function differences(a, b, area = [0, 0, 319, 199], pointers = []) {
  const boxes = /** @type {Point[]} */ (pointers.filter((p) => p));
  let n = 0;
  for (let y = area[1]; y <= area[3]; ++y)
    for (let x = area[0]; x <= area[2]; ++x) {
      if (boxes.some(([px, py]) => x >= px && x < px + 16 && y >= py && y < py + 16)) continue;
      const i = (y * 320 + x) * 3;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
    }
  return n;
}

/** @param {Rgb} c @param {number} x @param {number} y */
const ink = (c, x, y) => {
  const i = (y * 320 + x) * 3;
  return c[i] !== 0 || c[i + 1] !== 0 || c[i + 2] !== 0;
};

// The leftmost column with ink (not black) inside the area (-1 when none).
/** @param {Rgb} c @param {Area} area */
function leftmostInk(c, area) {
  for (let x = area[0]; x <= area[2]; ++x) for (let y = area[1]; y <= area[3]; ++y) if (ink(c, x, y)) return x;
  return -1;
}

// The topmost row with ink inside the area (-1 when none).
/** @param {Rgb} c @param {Area} area */
function topmostInk(c, area) {
  for (let y = area[1]; y <= area[3]; ++y) for (let x = area[0]; x <= area[2]; ++x) if (ink(c, x, y)) return y;
  return -1;
}

// Reads the canvas until test(canvas) holds, at most ms; the last canvas and whether it held.
/**
 * @param {Browser} browser @param {(c: Rgb) => boolean} test @param {number} [ms]
 * @returns {Promise<{ held: boolean, canvas: Rgb }>}
 */
async function untilCanvas(browser, test, ms = kScreenMs) {
  const end = Date.now() + ms;
  for (;;) {
    const canvas = await browser.canvas();
    if (test(canvas)) return { held: true, canvas };
    if (Date.now() > end) return { held: false, canvas };
    await sleep(20); // a poll, not a wait: each reading costs the page a copy of its canvas
  }
}

// Waits until the canvas matches the expected screen inside area (but for the pointer boxes);
// returns the last number of differing pixels.
/**
 * @param {Browser} browser @param {Rgb} expected @param {Point | null | (Point | null)[]} pointer
 * @param {number} ms @param {Area} [area]
 */
async function waitForScreen(browser, expected, pointer, ms, area) {
  const pointers =
    Array.isArray(pointer) && Array.isArray(pointer[0])
      ? /** @type {(Point | null)[]} */ (pointer)
      : [/** @type {Point | null} */ (pointer)];
  let last = -1;
  await untilCanvas(browser, (c) => (last = differences(c, expected, area, pointers)) === 0, ms);
  return last;
}

// Waits until the canvas shows the title: as the native runner shows it once faded in, or while
// the drawing replays (its colours move). Returns the fewest pixels that differed.
/** @param {Browser} browser @param {number} ms */
async function waitForTitle(browser, ms) {
  const { title, drawing } = screens();
  let closest = 64000;
  await untilCanvas(
    browser,
    (c) => {
      for (const shot of [title, drawing]) closest = Math.min(closest, differences(c, shot, kTitleTop));
      return closest === 0;
    },
    ms,
  );
  return closest;
}

/** @param {Browser} browser @param {Point | null} [pointer] */
async function expectMenu(browser, pointer = kPointerStart, what = 'no menu') {
  const left = await waitForScreen(browser, screens().menu, [kPointerStart, pointer || null], kStartMs);
  assert.equal(left, 0, `${what} (${left} pixels differ from the native menu)`);
}

/**
 * @typedef {object} Step one input of the player's, as the native runner's script says it and as
 *   the page is given it
 * @property {string} native the script's line
 * @property {(b: Browser) => Promise<unknown>} act
 * @property {Point | null} [pointer] where the pointer is after it (for the screens' comparison)
 */

// From the menu: each step's input, then its screen, as the native runner shows it after the same
// line, before the next input (the game may drop keys given while a screen is being drawn).
/** @param {Browser} browser @param {Step[]} steps @param {Point | null} [pointer] */
async function playSteps(browser, steps, pointer = kPointerStart) {
  const expected = nativeStepScreens(steps.map((s) => s.native));
  let at = pointer;
  for (const [i, step] of steps.entries()) {
    await step.act(browser);
    if (step.pointer !== undefined) at = step.pointer;
    const left = await waitForScreen(browser, expected[i], [kPointerStart, at], kScreenMs);
    assert.equal(left, 0, `after "${step.native}" the screen differs from the native one in ${left} pixels`);
  }
}

/** @param {string} native @param {string} code @param {string} key @param {number} [modifiers] @returns {Step} */
const keyStep = (native, code, key, modifiers = 0) => ({ native, act: (b) => b.key(code, key, modifiers) });
/** @param {number} x @param {number} y @returns {Step} */
const clickStep = (x, y) => ({ native: `click left ${x} ${y}`, act: (b) => b.click(x, y), pointer: [x, y] });
/** @param {number} x @param {number} y @returns {Step} */
const tapStep = (x, y) => ({ native: `click left ${x} ${y}`, act: (b) => b.tapScreen(x, y), pointer: [x, y] });

// PLAY, then the standard set: the FIRST ZONE field waits.
const kToZoneField = [keyStep('key 1', 'Digit1', '1'), keyStep('key 1', 'Digit1', '1')];
// DEFINE KEYS, all six (one of them shifted, one with Ctrl), then Y to keep them.
const kDefineKeys = [
  keyStep('key 6', 'Digit6', '6'),
  keyStep('key a', 'KeyA', 'a'),
  keyStep('key A', 'KeyA', 'A', 8),
  keyStep('key Ctrl-H', 'KeyH', 'h', 2),
  keyStep('key Up', 'ArrowUp', 'ArrowUp'),
  keyStep('key Space', 'Space', ' '),
  keyStep('key Home', 'Home', 'Home'),
  keyStep('key z', 'KeyZ', 'z'),
];
const kKeepKeys = { code: 'KeyY', key: 'y' };

// Waits until the falling piece is wholly in the well (no ink left in the well's top row) and
// gives its leftmost column.
/** @param {Browser} browser */
async function pieceInWell(browser) {
  const { held, canvas } = await untilCanvas(
    browser,
    (c) => leftmostInk(c, kWell) >= 0 && topmostInk(c, kWell) > kWell[1],
    kScreenMs,
  );
  assert.ok(held, 'no piece came wholly into the well');
  return leftmostInk(canvas, kWell);
}

// Waits until the piece's left edge is at x; the edge last seen.
/** @param {Browser} browser @param {number} x */
async function pieceEdgeAt(browser, x) {
  let edge = -1;
  await untilCanvas(browser, (c) => (edge = leftmostInk(c, kWell)) === x, kScreenMs);
  return edge;
}

// From the menu: PLAY, the standard set, zone 1; the game starts and its first piece is wholly in
// the well. Gives the piece's leftmost column.
/** @param {Browser} browser @param {Point | null} [pointer] */
async function startGame(browser, pointer = kPointerStart) {
  await playSteps(browser, kToZoneField, pointer);
  await browser.key('Enter', 'Enter');
  assert.ok(await browser.waitFor('Module.brik.hintsNow().inGame', kScreenMs), 'no game started');
  return pieceInWell(browser);
}

// Watches every frame the page presents: landed turns true once the piece has gone down the well
// and a new one has come in at its top. (A dropped piece moves too fast for readings of the
// canvas to catch the moment.)
const kLandingProbe = `(() => {
  const b = Module.brik;
  if (!b.landingProbe) {
    const p = b.landingProbe = { fell: false, landed: false };
    const present = b.present;
    b.present = function (rgba, hideCursor, firstRow, lastRow) {
      present.call(this, rgba, hideCursor, firstRow, lastRow);
      let top = -1;
      for (let y = ${kWell[1]}; y <= ${kWell[3]} && top < 0; ++y)
        for (let x = ${kWell[0]}; x <= ${kWell[2]}; ++x) {
          const i = rgba + (y * 320 + x) * 4;
          if (HEAPU8[i] | HEAPU8[i + 1] | HEAPU8[i + 2]) { top = y; break; }
        }
      if (top >= ${kWell[1] + 40}) p.fell = true;
      if (p.fell && top >= 0 && top < ${kWell[1] + 20}) p.landed = true;
    };
  }
  b.landingProbe.fell = false;
  b.landingProbe.landed = false;
  return true; })()`;

// Holds down (hold starts it) until a piece has landed, then lets go (release).
/** @param {Browser} browser @param {() => Promise<unknown>} hold @param {() => Promise<unknown>} release */
async function holdUntilLanded(browser, hold, release) {
  await browser.eval(kLandingProbe);
  await hold();
  const landed = await browser.waitFor('Module.brik.landingProbe.landed', 30000);
  await release();
  assert.ok(landed, 'no piece landed');
}

// Keys for what a player types: letters and digits. The page queues them in order.
/** @param {Browser} browser @param {string} text */
async function typeKeys(browser, text) {
  for (const ch of text) await browser.key(/[0-9]/.test(ch) ? 'Digit' + ch : 'Key' + ch.toUpperCase(), ch);
}

// Presses until the game asks for a record's name: the game-over picture takes its time and
// forgets keys pressed before it. press gives one Enter (a key's or a control's).
/** @param {Browser} browser @param {() => Promise<unknown>} press */
async function enterUntilNameAsked(browser, press) {
  for (let i = 0; i < 20; ++i) {
    await press();
    if (await browser.waitFor('Module.brik.hintsNow().text === 1', 1500)) return;
  }
  assert.fail('no name asked for');
}

// Ends the game with Esc (again if a landing piece swallowed it).
/** @param {Browser} browser */
async function escapeGame(browser) {
  for (let i = 0; i < 4; ++i) {
    await browser.key('Escape', 'Escape');
    if (await browser.waitFor('!Module.brik.hintsNow().inGame', 2500)) return;
  }
  assert.fail('Esc did not end the game');
}

// In a game: lands a piece (the drop key held: the keyboard repeats it), so that the score is not
// zero, ends the game and writes name into the record table (the table must have room).
/** @param {Browser} browser @param {string} name */
async function recordByKeys(browser, name) {
  await holdUntilLanded(
    browser,
    () => browser.send('Input.dispatchKeyEvent', { type: 'keyDown', code: 'ArrowDown', key: 'ArrowDown' }),
    () => browser.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'ArrowDown', key: 'ArrowDown' }),
  );
  await escapeGame(browser);
  await enterUntilNameAsked(browser, () => browser.key('Enter', 'Enter'));
  await typeKeys(browser, name);
  await browser.key('Enter', 'Enter');
  assert.ok(await browser.waitFor('Module.brik.hintsNow().text === 0', 5000), 'the name field stayed');
}

// The zone designer from the menu: a new set with one block, kept under name (as
// tests/scripts/zones_save.txt), back at the menu, then Esc to the farewell.
/** @param {Browser} browser @param {string} name */
async function saveZoneSet(browser, name) {
  await playSteps(browser, [
    clickStep(150, 160),
    keyStep('key n', 'KeyN', 'n'),
    clickStep(12, 66),
    clickStep(58, 187),
    clickStep(250, 120),
    keyStep('key Esc', 'Escape', 'Escape'),
  ]);
  await browser.key('KeyY', 'y');
  assert.ok(await browser.waitFor('Module.brik.hintsNow().text === 1', 5000), 'no name asked for');
  await typeKeys(browser, name);
  await browser.key('Enter', 'Enter');
  assert.ok(await browser.waitFor('Module.brik.hintsNow().text === 0', 5000), 'the name field stayed');
  const left = await waitForScreen(browser, screens().menu, null, kScreenMs, kMenuTop);
  assert.equal(left, 0, `the designer did not give way to the menu (${left} pixels differ)`);
  await browser.key('Escape', 'Escape');
  assert.ok(await farewell(browser), "no farewell after the menu's Esc");
}

// The farewell's text once the page shows it (false when it does not within 5 s).
/** @param {Browser} browser */
function farewell(browser) {
  return browser.waitFor(
    `(() => { const t = document.getElementById('text');
    return t.style.display === 'block' && t.textContent; })()`,
    5000,
  );
}

// The animation frames the page began between a key's keydown and the canvas showing a changed
// picture inside area (screen pixels, inclusive), as the page's present call draws it; -1 when
// nothing changed within ms.
/** @param {Browser} browser @param {string} code @param {string} key @param {Area} area */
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
/** @param {Browser} browser @param {number} ms */
async function stillFor(browser, ms, deadline = 20000) {
  return browser.waitFor(
    `(() => { const f = Module.brik.frames, t = performance.now();
    if (window.stillFrames !== f) { window.stillFrames = f; window.stillSince = t; }
    return t - window.stillSince >= ${ms}; })()`,
    deadline,
  );
}

// Waits until the page has begun count more animation frames.
/** @param {Browser} browser @param {number} count */
function animationFrames(browser, count) {
  return browser.eval(`new Promise((resolve) => { let n = 0;
    const tick = () => (++n >= ${count} ? resolve(true) : requestAnimationFrame(tick));
    requestAnimationFrame(tick); })`);
}

// Runs action, which makes the page load again (a reload, an update, "Play again"), and waits
// until the new page has loaded and its game shows a frame.
/** @param {Browser} browser @param {() => Promise<unknown>} action */
async function loadsAgain(browser, action, ms = 30000) {
  await browser.eval('window.brikfallOldPage = true');
  await action();
  return browser.waitFor(
    `!window.brikfallOldPage && document.readyState === 'complete' &&
    !!window.Module && !!Module.brik && Module.brik.frames > 0`,
    ms,
  );
}

// A mouse click at a page element's centre.
/** @param {Browser} browser @param {string} selector */
async function clickElement(browser, selector) {
  const [x, y] = await browser.centreOf(selector);
  await browser.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
  await browser.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
}

// The stored player's files by name (what a reload would find).
/** @param {Browser} browser @returns {Promise<{ [name: string]: number[] } | null>} */
async function storedFiles(browser) {
  const files = await browser.eval(
    `Module.brik.storage.readAll().then((f) => f && f.map(([n, b]) => [n, Array.from(b)]))`,
  );
  return files ? Object.fromEntries(files) : null;
}
/** @param {number[] | undefined} bytes */
const text = (bytes) => Buffer.from(bytes || []).toString('latin1');

// The browser build served on 127.0.0.1; its address.
async function serveSite() {
  const server = await serve(site);
  const address = /** @type {import('net').AddressInfo} */ (server.address());
  return { server, url: `http://127.0.0.1:${address.port}/` };
}

// The site for a test file's checks: the native runner's screens made first, the server started
// before the file's first check and stopped after its last. `url` is set once it listens.
function siteForThisFile() {
  const site = { url: '' };
  /** @type {import('http').Server | undefined} */
  let server;
  before(async () => {
    screens();
    const served = await serveSite();
    server = served.server;
    site.url = served.url;
  });
  after(() => server?.close());
  return site;
}

// The page laid out at this width and as tall as its content (6,000 px at most), for a shot of
// all of it.
/** @param {import('../cdp').Browser} browser @param {number} width */
async function wholePageAt(browser, width) {
  /** @param {number} height */
  const size = (height) =>
    browser.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: width < 768 });
  await size(800);
  assert.ok(await browser.waitFor(`innerWidth === ${width}`, 5000), `the page did not take ${width} px`);
  /** @type {number} */
  const height = Math.min(6000, await browser.eval('document.documentElement.scrollHeight'));
  await size(height);
  assert.ok(await browser.waitFor(`innerHeight === ${height}`, 5000), `the page did not take ${height} px`);
}

module.exports = {
  wholePageAt,
  Browser,
  site,
  nativeRunner,
  dataDir,
  scriptsDir,
  kTestMs,
  kScreenMs,
  kStartMs,
  kPointerStart,
  kWell,
  kMenuTop,
  kToZoneField,
  kDefineKeys,
  kKeepKeys,
  nativeShots,
  nativeShotsOf,
  nativeStepScreens,
  screens,
  differences,
  leftmostInk,
  topmostInk,
  untilCanvas,
  waitForScreen,
  waitForTitle,
  expectMenu,
  playSteps,
  keyStep,
  clickStep,
  tapStep,
  pieceInWell,
  pieceEdgeAt,
  startGame,
  holdUntilLanded,
  typeKeys,
  enterUntilNameAsked,
  escapeGame,
  recordByKeys,
  saveZoneSet,
  farewell,
  framesToAnswer,
  stillFor,
  animationFrames,
  loadsAgain,
  clickElement,
  storedFiles,
  text,
  serveSite,
  siteForThisFile,
};
