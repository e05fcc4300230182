#!/usr/bin/env node
// Figures for the browser version: download sizes (raw and gzipped), the time to the first
// frame, the CPU share of Chromium's renderer at the menu and in a game against the window's at
// the menu (SDL's dummy video driver), and the fall period at levels 0, 5 and 10 against the
// formula, the renderer's memory, and the floor: Chromium with an empty page and a canvas.
// Usage: bench_web.js SITE_DIR WINDOW_PROGRAM DATA_DIR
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

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  } catch (e) { return 0; }
}

// Chromium's processes by type ("browser" for the main one), found through the parent links.
function chromiumProcesses(rootPid) {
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
    } catch (e) { /* gone */ }
  }
  const ours = new Set([rootPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all) if (!ours.has(p.pid) && ours.has(p.ppid)) { ours.add(p.pid); grew = true; }
  }
  return all.filter((p) => ours.has(p.pid));
}

async function cpuShare(pids) {
  const before = pids.map(cpuTicks);
  const t0 = Date.now();
  await sleep(kSampleMs);
  const seconds = (Date.now() - t0) / 1000;
  const used = pids.map(cpuTicks).reduce((s, v, i) => s + v - before[i], 0) / kTicks;
  return 100 * used / seconds;
}

async function windowMenuShare() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-window-'));
  for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(dir, f));
  const child = spawn(windowProgram, [], { cwd: dir, stdio: 'ignore',
    env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } });
  await sleep(6000); // the title and the drawing, then the menu waits for input
  const share = await cpuShare([child.pid]);
  child.kill('SIGTERM');
  await new Promise((r) => child.on('exit', r));
  fs.rmSync(dir, { recursive: true, force: true });
  return share;
}

// Resident memory of a process in MB.
function rssMb(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch (e) { return 0; }
}

// The floor: what Chromium costs showing an empty page with a canvas, nothing of ours running;
// and the same page listening for pads, which sets Chromium's own pad polling going.
async function emptyPageShare(listenForPads) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-empty-'));
  fs.writeFileSync(path.join(dir, 'index.html'),
    '<!doctype html><html><body style="margin:0;background:#000"><canvas width="320" height="200" ' +
    'style="width:100vw;height:75vw"></canvas>' +
    (listenForPads ? '<script>addEventListener("gamepadconnected", () => {});</script>' : '') +
    '</body></html>');
  const server = await serve(dir);
  const browser = await Browser.launch();
  try {
    await browser.open(`http://127.0.0.1:${server.address().port}/`);
    await sleep(3000);
    const procs = chromiumProcesses(browser.chrome.pid);
    const all = await cpuShare(procs.map((p) => p.pid));
    const renderer = procs.filter((p) => p.type === 'renderer').map((p) => rssMb(p.pid));
    console.log(`empty page with a canvas${listenForPads ? ', listening for pads' : ''}: all of chromium ${all.toFixed(1)} % of a core, renderer ${Math.max(0, ...renderer).toFixed(0)} MB`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function sizes() {
  for (const f of ['index.wasm', 'index.data', 'index.js', 'index.html']) {
    const bytes = fs.readFileSync(path.join(site, f));
    console.log(`size ${f}: ${bytes.length} bytes raw, ${zlib.gzipSync(bytes, { level: 9 }).length} gzipped`);
  }
}

async function main() {
  sizes();
  const server = await serve(site);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await Browser.launch();
  try {
    const firsts = [];
    for (let i = 0; i < 3; ++i) {
      if (i === 0) await browser.open(base);
      else await browser.reload();
      firsts.push(await browser.waitFor('Module.brik && Module.brik.firstFrameMs', 30000));
    }
    console.log(`first frame: ${firsts.map((v) => v.toFixed(0)).join(', ')} ms after navigation (3 loads)`);

    await sleep(6000); // at the menu
    const renderers = () => chromiumProcesses(browser.chrome.pid).filter((p) => p.type === 'renderer').map((p) => p.pid);
    const everything = () => chromiumProcesses(browser.chrome.pid).map((p) => p.pid);
    const [menuRenderer, menuAll] = await Promise.all([cpuShare(renderers()), cpuShare(everything())]);
    console.log(`cpu at the menu: renderer ${menuRenderer.toFixed(1)} % of a core, all of chromium ${menuAll.toFixed(1)} %`);
    for (const [code, key] of [['Digit1', '1'], ['Digit1', '1'], ['Enter', 'Enter']]) {
      await browser.key(code, key);
      await sleep(400);
    }
    await sleep(1000);
    const [gameRenderer, gameAll] = await Promise.all([cpuShare(renderers()), cpuShare(everything())]);
    console.log(`cpu in a game: renderer ${gameRenderer.toFixed(1)} % of a core, all of chromium ${gameAll.toFixed(1)} %`);
    const memory = chromiumProcesses(browser.chrome.pid).filter((p) => p.type === 'renderer').map((p) => rssMb(p.pid));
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
  const windowShare = await windowMenuShare();
  console.log(`cpu at the menu: window (SDL dummy video) ${windowShare.toFixed(1)} % of a core`);
}

main().catch((e) => { console.error(e); process.exit(1); });
