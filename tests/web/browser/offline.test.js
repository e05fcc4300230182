// @ts-check
// The installable app: a reload after the first load plays offline, the icons are kept offline,
// a page that cannot load says why, and a new deployment is offered, never mixed with the old one.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const page = require('./page');
const { serve } = require('../cdp');

// PNG's width and height from its header (null when it is not a PNG).
/** @param {Buffer} bytes @returns {[number, number] | null} */
function pngSize(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature) || bytes.toString('latin1', 12, 16) !== 'IHDR')
    return null;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('offline', { timeout: page.kTestMs * 2 }, () => {
  /** @type {import('../cdp').Browser} */
  let browser;
  /** @type {import('http').Server} */
  let server;
  before(async () => {
    page.screens();
    const served = await page.serveSite();
    server = served.server;
    browser = await page.Browser.launch();
    await browser.open(served.url);
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  it('offline, a reload after the first load plays', { timeout: page.kTestMs }, async () => {
    await page.expectMenu(browser);
    const ready = await browser.eval('Module.brik.offlineReady()');
    assert.ok(ready, 'no service worker');
    await browser.send('Network.enable');
    await browser.send('Network.emulateNetworkConditions', {
      offline: true,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: -1,
    });
    try {
      await browser.reload(false);
      await page.expectMenu(browser, page.kPointerStart, 'no menu offline');
      const icon = await browser.eval(`fetch('icons/brikfall-32.png').then((r) => r.ok)`);
      assert.ok(icon, 'the icon is not kept offline');
    } finally {
      await browser.send('Network.emulateNetworkConditions', {
        offline: false,
        latency: 0,
        downloadThroughput: -1,
        uploadThroughput: -1,
      });
    }
  });

  it('a page that cannot load says what failed and what to do', { timeout: page.kTestMs }, async () => {
    // Opened as a file, the browser refuses the page its program and data.
    await browser.open('file://' + path.join(page.site, 'index.html'));
    const said = await browser.waitFor(
      `(() => { const b = document.getElementById('failed');
      return getComputedStyle(b).display !== 'none' && b.textContent; })()`,
      20000,
    );
    assert.ok(
      said && said.includes('could not be loaded') && said.includes('web server'),
      `the page says: ${JSON.stringify(said)}`,
    );
  });
});

describe("the app's icons", () => {
  it('the manifest lists 192 and 512 px icons, plain and maskable, kept offline', () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(page.site, 'manifest.webmanifest'), 'utf8'));
    const worker = fs.readFileSync(path.join(page.site, 'sw.js'), 'utf8');
    for (const size of [192, 512])
      for (const purpose of ['any', 'maskable']) {
        const icon = manifest.icons.find(
          (/** @type {{ sizes: string, purpose?: string }} */ i) =>
            i.sizes === `${size}x${size}` && (i.purpose || 'any').split(' ').includes(purpose),
        );
        assert.ok(icon, `no ${purpose} icon of ${size} px`);
        const file = path.join(page.site, icon.src);
        assert.ok(fs.existsSync(file), `${icon.src} is missing`);
        const shown = pngSize(fs.readFileSync(file));
        assert.ok(shown && shown[0] === size && shown[1] === size, `${icon.src} is ${JSON.stringify(shown)}`);
        assert.ok(worker.includes(`'${icon.src}'`), `${icon.src} is not kept offline`);
      }
  });
});

describe('a new deployment', { timeout: page.kTestMs }, () => {
  // A deployment of its own, changed between two visits.
  /** @type {string} */
  let deployed;
  /** @type {import('http').Server} */
  let server;
  /** @type {string} */
  let at;
  /** @type {import('../cdp').Browser} */
  let visitor;
  before(async () => {
    deployed = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-site-'));
    // The build's own list of the page's files (its modules and icons in folders of their own).
    const files = fs
      .readFileSync(path.join(page.site, 'play-files.txt'), 'utf8')
      .split('\n')
      .filter((f) => f);
    for (const f of files) {
      fs.mkdirSync(path.dirname(path.join(deployed, f)), { recursive: true });
      fs.copyFileSync(path.join(page.site, f), path.join(deployed, f));
    }
    server = await serve(fs.realpathSync(deployed));
    at = `http://127.0.0.1:${/** @type {import('net').AddressInfo} */ (server.address()).port}/`;
    visitor = await page.Browser.launch();
  });
  after(async () => {
    await visitor?.close();
    server?.close();
    if (deployed) fs.rmSync(deployed, { recursive: true, force: true });
  });

  it(
    'a new deployment is offered, never mixed with the old one, and started when asked',
    { timeout: page.kTestMs },
    async () => {
      await visitor.open(at);
      assert.ok(await visitor.eval('Module.brik.offlineReady()'), 'no service worker');
      assert.ok(
        await visitor.waitFor('!!navigator.serviceWorker.controller', 10000),
        'the worker does not serve the page',
      );
      // The next version: two of its files differ, and its worker lists their new hashes.
      /** @param {Buffer} b */
      const sha = (b) => crypto.createHash('sha256').update(b).digest('hex');
      let worker = fs.readFileSync(path.join(deployed, 'sw.js'), 'utf8');
      /** @type {{ [name: string]: Buffer }} */
      const next = {};
      /** @param {string} name @param {string} from @param {string} to */
      const change = (name, from, to) => {
        const before = fs.readFileSync(path.join(deployed, name));
        next[name] = Buffer.from(before.toString('utf8').replace(from, to));
        assert.ok(!next[name].equals(before), `${name} did not change`);
        worker = worker.replace(`['${name}', '${sha(before)}']`, `['${name}', '${sha(next[name])}']`);
      };
      change('index.html', '<head>', '<head><meta name="brikfall-version" content="next">');
      change('manifest.webmanifest', '"Mega-Brikfall"', '"Mega-Brikfall next"');
      /** @param {string} version */
      const deploy = (version) =>
        fs.writeFileSync(
          path.join(deployed, 'sw.js'),
          worker.replace(/const kVersion = '[0-9a-z]+'/, `const kVersion = '${version}'`),
        );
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
      assert.equal(JSON.stringify(half), '["redundant",false,false]', `a half deployment: ${JSON.stringify(half)}`);
      for (const name of Object.keys(next)) fs.writeFileSync(path.join(deployed, name), next[name]);
      deploy('next');
      const version = `(async () => [!!document.querySelector('meta[name="brikfall-version"]'),
      (await (await fetch('manifest.webmanifest')).json()).name.includes('next')])()`;
      // The next visit (a plain reload, as a player's) still plays the old version whole, and
      // offers the new one.
      await visitor.reload(false);
      const offered = await visitor.waitFor(
        `getComputedStyle(document.getElementById('update')).display !== 'none'`,
        15000,
      );
      assert.ok(offered, 'no new version offered');
      assert.ok(
        await visitor.waitFor('window.Module && Module.brik && Module.brik.frames > 0', 20000),
        'the old version does not play',
      );
      let seen = await visitor.eval(version);
      assert.ok(!seen[0] && !seen[1], `the old page mixes in new files: ${JSON.stringify(seen)}`);
      // Accepted: the page starts again on the new version, all of it.
      const reloaded = await page.loadsAgain(visitor, () => page.clickElement(visitor, '#updateNow'));
      assert.ok(
        reloaded && (await visitor.eval(`!!document.querySelector('meta[name="brikfall-version"]')`)),
        'accepting did not start the new version',
      );
      seen = await visitor.eval(version);
      assert.ok(seen[0] && seen[1], `the new page mixes in old files: ${JSON.stringify(seen)}`);
      assert.ok(
        await visitor.eval(`getComputedStyle(document.getElementById('update')).display === 'none'`),
        'the offer stays after the update',
      );
    },
  );
});
