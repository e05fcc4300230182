#!/usr/bin/env node
// Figures for the browser version: download sizes (raw and gzipped), the time to the first
// frame, the CPU share of Chromium's renderer at the menu (and once the page, left alone, stops
// listening for pads) and in a game against the window's at the menu (SDL's dummy video driver),
// and the fall period at levels 0, 5 and 10 against the formula, the renderer's memory, and the
// floor: Chromium with an empty page and a canvas, still or changing as often as a game's screen
// does.
// Usage: bench_web.js SITE_DIR WINDOW_PROGRAM DATA_DIR
// @ts-check
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawn } = require('child_process');
const { Browser, serve, sleep } = require('../../tests/web/cdp');

const [site, windowProgram, dataDir] = process.argv.slice(2).map((p) => path.resolve(p));
const kTicks = 100; // USER_HZ: /proc's CPU times are in hundredths of a second
const kSampleMs = 10000;

/** @param {number} pid */
function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  } catch (e) {
    return 0;
  }
}

// Chromium's processes by type ("browser" for the main one), found through the parent links.
/** @param {number} rootPid @returns {{ pid: number, ppid: number, type: string }[]} */
function chromiumProcesses(rootPid) {
  /** @type {{ pid: number, ppid: number, type: string }[]} */
  const all = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      // Chromium rewrites its children's command lines: one string, spaces between.
      const cmd = fs.readFileSync(`/proc/${d}/cmdline`, 'utf8').replace(/\0/g, ' ');
      const type = /--type=(\S+)/.exec(cmd);
      all.push({ pid: Number(d), ppid, type: type ? type[1] : 'browser' });
    } catch (e) {
      /* gone */
    }
  }
  const ours = new Set([rootPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all)
      if (!ours.has(p.pid) && ours.has(p.ppid)) {
        ours.add(p.pid);
        grew = true;
      }
  }
  return all.filter((p) => ours.has(p.pid));
}

// Waits until the page has shown no new frame for ms (false when it does not within deadline).
/** @param {Browser} browser @param {number} ms @param {number} deadline */
async function stillFor(browser, ms, deadline) {
  return browser.waitFor(
    `(() => { const f = Module.brik.frames, t = performance.now();
    if (window.stillFrames !== f) { window.stillFrames = f; window.stillSince = t; }
    return t - window.stillSince >= ${ms}; })()`,
    deadline,
  );
}

// The share of a core the processes used over the sample (a measurement's span, not a wait).
/** @param {number[]} pids */
async function cpuShare(pids) {
  const before = pids.map(cpuTicks);
  const t0 = Date.now();
  await sleep(kSampleMs);
  const seconds = (Date.now() - t0) / 1000;
  const used = pids.map(cpuTicks).reduce((s, v, i) => s + v - before[i], 0) / kTicks;
  return (100 * used) / seconds;
}

// The window's share at the menu (no arguments: the title, the drawing, then the menu waits for
// input), or in a game: the replay suite's long game played back at its recorded pace, measured
// once its game has begun.
/** @param {string[]} args @param {number} settleMs */
async function windowShare(args, settleMs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-window-'));
  for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(dir, f));
  const child = spawn(windowProgram, args, {
    cwd: dir,
    stdio: 'ignore',
    env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' },
  });
  await sleep(settleMs);
  const share = await cpuShare([child.pid || 0]);
  child.kill('SIGTERM');
  await new Promise((r) => child.on('exit', r));
  fs.rmSync(dir, { recursive: true, force: true });
  return share;
}

// Resident memory of a process in MB.
/** @param {number} pid */
function rssMb(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch (e) {
    return 0;
  }
}

// The floor: what Chromium costs showing an empty page with a canvas, nothing of ours running;
// the same page listening for pads, which sets Chromium's own pad polling going; and the same
// page changing nine rows of its canvas at every animation frame, as a game's screen changes
// (the apple's cell cycles its colours about 56 times a second).
/** @param {boolean} listenForPads */
async function emptyPageShare(listenForPads, animate = false) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-empty-'));
  fs.writeFileSync(
    path.join(dir, 'index.html'),
    '<!doctype html><html><body style="margin:0;background:#000"><canvas width="320" height="200" ' +
      'style="width:100vw;height:75vw"></canvas>' +
      (listenForPads ? '<script>addEventListener("gamepadconnected", () => {});</script>' : '') +
      (animate
        ? '<script>const c = document.querySelector("canvas").getContext("2d"); ' +
          'const strip = new ImageData(320, 9); let n = 0; const step = () => { ' +
          'strip.data.fill(++n & 255); c.putImageData(strip, 0, 165); requestAnimationFrame(step); }; ' +
          'requestAnimationFrame(step);</script>'
        : '') +
      '</body></html>',
  );
  const server = await serve(dir);
  const browser = await Browser.launch();
  try {
    await browser.open(`http://127.0.0.1:${port(server)}/`);
    await sleep(3000);
    const procs = chromiumProcesses(chromiumPid(browser));
    const all = await cpuShare(procs.map((p) => p.pid));
    const renderer = procs.filter((p) => p.type === 'renderer').map((p) => rssMb(p.pid));
    const what = (listenForPads ? ', listening for pads' : '') + (animate ? ', nine rows changed every frame' : '');
    console.log(
      `empty page with a canvas${what}: all of chromium ${all.toFixed(1)} % of a core, renderer ${Math.max(0, ...renderer).toFixed(0)} MB`,
    );
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** @param {import('http').Server} server */
const port = (server) => /** @type {import('net').AddressInfo} */ (server.address()).port;
/** @param {Browser} browser */
const chromiumPid = (browser) => browser.chrome?.pid || 0;

function sizes() {
  for (const f of ['index.wasm', 'index.data', 'index.js', 'index.html']) {
    const bytes = fs.readFileSync(path.join(site, f));
    console.log(`size ${f}: ${bytes.length} bytes raw, ${zlib.gzipSync(bytes, { level: 9 }).length} gzipped`);
  }
}

async function main() {
  sizes();
  const server = await serve(site);
  const base = `http://127.0.0.1:${port(server)}/`;
  const browser = await Browser.launch();
  try {
    const firsts = [];
    for (let i = 0; i < 3; ++i) {
      if (i === 0) await browser.open(base);
      else await browser.reload();
      firsts.push(await browser.waitFor('Module.brik && Module.brik.firstFrameMs', 30000));
    }
    console.log(`first frame: ${firsts.map((v) => v.toFixed(0)).join(', ')} ms after navigation (3 loads)`);

    // At the menu: the title, its drawing and the fade are over once the page keeps still.
    if (!(await stillFor(browser, 1000, 60000))) console.log('the page never kept still at the menu');
    const renderers = () =>
      chromiumProcesses(chromiumPid(browser))
        .filter((p) => p.type === 'renderer')
        .map((p) => p.pid);
    const everything = () => chromiumProcesses(chromiumPid(browser)).map((p) => p.pid);
    const [menuRenderer, menuAll] = await Promise.all([cpuShare(renderers()), cpuShare(everything())]);
    console.log(
      `cpu at the menu: renderer ${menuRenderer.toFixed(1)} % of a core, all of chromium ${menuAll.toFixed(1)} %`,
    );
    // Left alone a while, the page stops listening for pads (none was ever seen here).
    if (await browser.waitFor('!Module.brik.padsListened()', 60000)) {
      const [quietRenderer, quietAll] = await Promise.all([cpuShare(renderers()), cpuShare(everything())]);
      console.log(
        `cpu at the menu left alone, no longer listening for pads: renderer ${quietRenderer.toFixed(1)} % of a core, all of chromium ${quietAll.toFixed(1)} %`,
      );
    } else {
      console.log('cpu at the menu left alone: the page never stopped listening for pads');
    }
    // PLAY, the standard set (each screen drawn and waiting before the next key), zone 1.
    for (const [code, key] of [
      ['Digit1', '1'],
      ['Digit1', '1'],
    ]) {
      const frames = await browser.eval('Module.brik.frames');
      await browser.key(code, key);
      await browser.waitFor(`Module.brik.frames > ${frames}`, 10000);
      await stillFor(browser, 300, 10000);
    }
    await browser.key('Enter', 'Enter');
    if (!(await browser.waitFor('Module.brik.hintsNow().inGame', 10000))) console.log('no game started');
    const framesBefore = await browser.eval('Module.brik.frames');
    const [gameRenderer, gameAll] = await Promise.all([cpuShare(renderers()), cpuShare(everything())]);
    const framesShown = (await browser.eval('Module.brik.frames')) - framesBefore;
    console.log(
      `cpu in a game: renderer ${gameRenderer.toFixed(1)} % of a core, all of chromium ${gameAll.toFixed(1)} % ` +
        `(${((framesShown * 1000) / kSampleMs).toFixed(0)} changed frames a second)`,
    );
    const memory = chromiumProcesses(chromiumPid(browser))
      .filter((p) => p.type === 'renderer')
      .map((p) => rssMb(p.pid));
    console.log(`renderer memory in a game: ${Math.max(0, ...memory).toFixed(0)} MB resident`);

    await browser.open(base + 'bench_fall.html');
    const done = await browser.waitFor('Module.brik.printed.includes("fall done")', 120000);
    const lines = await browser.eval('Module.brik.printed.filter((l) => l.startsWith("fall level"))');
    for (const l of lines) console.log(l);
    if (!done) console.log('fall: did not finish');
  } finally {
    await browser.close();
    server.close();
  }
  await emptyPageShare(false);
  await emptyPageShare(true);
  await emptyPageShare(true, true);
  const windowMenu = await windowShare([], 6000);
  console.log(`cpu at the menu: window (SDL dummy video) ${windowMenu.toFixed(1)} % of a core`);
  const longGame = path.join(__dirname, '../../tests/replays/long_game.rec');
  const windowGame = await windowShare(['--replay', longGame], 9000);
  console.log(
    `cpu in a game: window (SDL dummy video, replaying tests/replays/long_game.rec) ${windowGame.toFixed(1)} % of a core`,
  );
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
