// @ts-check
// The hall's pages in headless Chromium on a phone's width: nothing scrolls sideways and every
// link is a finger's height. A real brikfall-server on a fresh SQLite file, filled with runs of
// the recordings in tests/replays, each verified by replaying it.
//   node tests/web/hall_pages_test.js SERVER DATA_DIR REPLAYS_DIR [SHOTS_DIR]
// With SHOTS_DIR, each page is also saved there as PAGE-WIDTH.png at 360, 768 and 1280 px.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const { Browser, sleep } = require('./cdp.js');
const { request } = require('./browser/server');
const { wholePageAt } = require('./browser/page');

const [server, dataDir, replays, shots] = process.argv.slice(2).map((a) => path.resolve(a));
const kTap = 44; // CSS px, the least a finger hits reliably

/** @typedef {{ url: string, child: import('child_process').ChildProcess, log: () => string }} Hall */

// The server on a free port with its database in dir; resolves once it listens.
/** @param {string} dir @returns {Promise<Hall>} */
function startHall(dir) {
  const child = spawn(server, ['--listen', '127.0.0.1:0', '--db', path.join(dir, 'hall.db'), '--data', dataDir], {
    cwd: dir,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (d) => {
    log += d;
  });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the server did not start: ' + log)), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/[^\s]+)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      resolve({ url: m[1].replace(/\/$/, ''), child, log: () => log });
    });
    child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${log}`)));
  });
}

// Sends a recording under a name and waits (generously: the machine may be loaded) for its verdict.
/** @param {string} url @param {string} name @param {string} file @param {string} key */
async function submit(url, name, file, key) {
  const sent = await request(
    url + '/api/v1/runs',
    'POST',
    `brikfall-submission 1\nname ${name}\nkey ${key}\n` + fs.readFileSync(file, 'latin1'),
  );
  const id = (/"id":(\d+)/.exec(sent.body) || [])[1];
  assert.ok(id, `${file} was not taken: ${sent.status} ${sent.body}`);
  const end = Date.now() + 120000;
  for (;;) {
    const run = JSON.parse((await request(`${url}/api/v1/runs/${id}`)).body);
    if (run.status !== 'queued' && run.status !== 'running') return run;
    assert.ok(Date.now() < end, `run ${id} had no verdict in time`);
    await sleep(200); // a poll with a deadline: each asking costs the server little
  }
}

// Today's challenge played by the headless runner beside the server (one short game, given up,
// the record's name typed) and sent: the run, once judged. The challenge's page then has an entry.
/** @param {string} url @param {string} dir @param {any} today the hall's challenge of the day */
async function playChallenge(url, dir, today) {
  const runner = path.join(path.dirname(server), 'brikfall-headless');
  const play = fs.mkdtempSync(path.join(dir, 'challenge-'));
  for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(play, f));
  fs.writeFileSync(path.join(play, 'today.json'), JSON.stringify(today));
  fs.writeFileSync(
    path.join(play, 'play.txt'),
    ['wait 2500', 'key Esc', 'wait 4000', 'key Enter', 'wait 2000', 'type dayplayer', 'key Enter', 'wait 2000'].join(
      '\n',
    ) + '\n',
  );
  execFileSync(runner, ['--challenge', 'today.json', '--script', 'play.txt', '--record', 'day.rec'], {
    cwd: play,
    stdio: 'ignore',
  });
  return submit(url, 'Day Player', path.join(play, 'day.rec'), 'd'.repeat(32));
}

// What the page at this width does wrong: sideways scrolling, links too small to tap.
const kFaults = `(() => {
  const faults = [];
  if (document.documentElement.scrollWidth > innerWidth)
    faults.push('scrolls sideways: ' + document.documentElement.scrollWidth + ' > ' + innerWidth);
  for (const e of document.querySelectorAll('a[href], button, input, select')) {
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (r.height < ${kTap}) faults.push('"' + e.textContent + '" is ' + r.height + ' px tall');
  }
  return faults;
})()`;

// The page at this width, whole, saved as a PNG (to look at).
/** @param {import('./cdp').Browser} browser @param {string} file @param {number} width */
async function shoot(browser, file, width) {
  await wholePageAt(browser, width);
  const shot = await browser.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(file, Buffer.from(shot.data, 'base64'));
}

test("the hall's pages fit a 360 px screen, with links a finger can tap", { timeout: 600000 }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-pages-'));
  const hall = await startHall(dir);
  const browser = await Browser.launch({ width: 360, height: 800 });
  try {
    /** @type {any[]} */
    const runs = [];
    const players = [
      ['Ada', 'window_game.rec'],
      ['<B> "Quote\'s" & co', 'long_game.rec'],
      ['Zone Maker', 'zones_design.rec'],
      ['Ada', 'game_zones.rec'],
    ];
    for (const [name, file] of players)
      runs.push(
        await submit(
          hall.url,
          name,
          path.join(replays, file),
          (name === 'Ada' ? 'a' : name.length.toString()).repeat(32),
        ),
      );
    const verified = runs.filter((r) => r.status === 'verified');
    assert.ok(verified.length >= 2, 'too few runs verified: ' + JSON.stringify(runs));

    /** @type {{ [page: string]: string }} */
    const pages = { front: '/', 404: '/no-such-page' };
    const boards = JSON.parse((await request(hall.url + '/api/v1/boards')).body);
    assert.ok(boards.length > 0, 'no boards');
    /** @type {{ url: string, zone_set_name: string }[]} */
    const listed = boards;
    pages.board = listed.map((b) => b.url.replace('/api/v1', '')).sort((a, b) => a.length - b.length)[0];
    const designed = listed.find((b) => /^designed/.test(b.zone_set_name));
    if (designed) pages.zoneset = designed.url.replace('/api/v1', '');
    const hostile = runs.find((r) => /<B>/.test(r.player));
    pages.player = hostile.player_page;
    pages.run = verified[0].page;
    const today = JSON.parse((await request(hall.url + '/api/v1/challenges/today')).body);
    const played = await playChallenge(hall.url, dir, today);
    assert.ok(
      played.status === 'verified' && played.challenge && played.challenge.date === today.date,
      "today's challenge was not judged: " + JSON.stringify(played),
    );
    pages.challenge = today.page;

    await browser.phone(360, 800);
    for (const [page, address] of Object.entries(pages)) {
      await browser.open(hall.url + address);
      const faults = await browser.eval(kFaults);
      assert.deepStrictEqual(faults, [], `${page} (${address}) at 360 px`);
      assert.strictEqual(await browser.eval('document.scripts.length'), 0, `${page} has a script`);
    }
    if (shots) {
      fs.mkdirSync(shots, { recursive: true });
      for (const [page, address] of Object.entries(pages)) {
        await browser.open(hall.url + address);
        for (const width of [360, 768, 1280]) await shoot(browser, path.join(shots, `${page}-${width}.png`), width);
      }
    }
  } finally {
    await browser.close();
    hall.child.kill('SIGTERM');
    await new Promise((r) => hall.child.on('exit', r));
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
