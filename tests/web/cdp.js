// @ts-check
// A small DevTools-protocol client: starts Debian's Chromium headless on a fresh profile, serves a
// folder on 127.0.0.1, and drives one page (keys, mouse, script evaluation, canvas pixels).
'use strict';
const http = require('http');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const WebSocket = require('ws');

/** @type {{ [extension: string]: string }} */
const kTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

// Serves the files of root (no listing, nothing outside it) on 127.0.0.1, on a free port; a path
// of answers is answered with its JSON file instead (a hall's route, for a page's test).
/**
 * @param {string} root @param {{ [path: string]: string }} [answers]
 * @returns {Promise<http.Server>}
 */
function serve(root, answers = {}) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url || '/', 'http://x').pathname);
    const answer = Object.prototype.hasOwnProperty.call(answers, name) ? answers[name] : null;
    if (answer) {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      res.end(fs.readFileSync(answer));
      return;
    }
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/** @param {number} ms @returns {Promise<void>} */
function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

/** @param {string} url @returns {Promise<any>} */
function getJson(url) {
  return new Promise((resolve, reject) => {
    http
      .get(url, (res) => {
        let body = '';
        res.on('data', (c) => {
          body += c;
        });
        res.on('end', () => {
          try {
            resolve(JSON.parse(body));
          } catch (e) {
            reject(e);
          }
        });
      })
      .on('error', reject);
  });
}

/**
 * @typedef {object} LaunchOptions
 * @property {object} [preferences] the profile's settings
 * @property {number} [width] the window's size
 * @property {number} [height]
 * @property {string} [binary] the browser to run (chromium)
 */
/** @typedef {{ method: string, params: any }} CdpEvent an event the page's target sends */

class Browser {
  constructor() {
    /** @type {import('child_process').ChildProcessWithoutNullStreams | import('child_process').ChildProcess | null} */
    this.chrome = null;
    this.profile = '';
    this.port = 0;
    this.child = false; // another window of a browser: closing it closes only the window
    /** @type {WebSocket | null} */
    this.ws = null;
    this.nextId = 0;
    /** @type {Map<number, { resolve: (v: any) => void, reject: (e: Error) => void }>} */
    this.pending = new Map();
    /** @type {((e: CdpEvent) => void) | null} */
    this.onEvent = null;
  }

  /** @param {LaunchOptions} options @returns {Promise<Browser>} */
  static async launch(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-chromium-'));
    if (options.preferences) {
      // A profile's settings, as a player would have set them (e.g. no site may store data).
      fs.mkdirSync(path.join(profile, 'Default'));
      fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify(options.preferences));
    }
    const args = [
      '--headless=new',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-extensions',
      '--mute-audio',
      `--user-data-dir=${profile}`,
      '--remote-debugging-address=127.0.0.1',
      '--remote-debugging-port=0',
      `--window-size=${options.width || 960},${options.height || 720}`,
      'about:blank',
    ];
    const chrome = spawn(options.binary || 'chromium', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    /** @type {number} */
    const port = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('chromium did not start: ' + text)), 30000);
      chrome.stderr.on('data', (d) => {
        text += d;
        const m = /DevTools listening on ws:\/\/[^:]+:(\d+)\//.exec(text);
        if (m) {
          clearTimeout(timer);
          resolve(Number(m[1]));
        }
      });
      chrome.on('exit', (code) => reject(new Error(`chromium exited (${code}): ${text}`)));
    });
    const b = new Browser();
    b.chrome = chrome;
    b.profile = profile;
    b.port = port;
    const targets = await getJson(`http://127.0.0.1:${port}/json/list`);
    const page = targets.find((/** @type {{ type: string }} */ t) => t.type === 'page');
    await b.connect(page.webSocketDebuggerUrl);
    return b;
  }

  /** @param {string} url @returns {Promise<void>} */
  connect(url) {
    const ws = (this.ws = new WebSocket(url, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 }));
    this.nextId = 0;
    this.pending = new Map();
    ws.on('message', (m) => {
      const d = JSON.parse(m.toString());
      if (d.method && this.onEvent) this.onEvent(d);
      if (d.id === undefined || !this.pending.has(d.id)) return;
      const waiting = this.pending.get(d.id);
      this.pending.delete(d.id);
      if (!waiting) return;
      if (d.error) waiting.reject(new Error(JSON.stringify(d.error)));
      else waiting.resolve(d.result);
    });
    return new Promise((resolve, reject) => {
      ws.on('open', () => resolve());
      ws.on('error', reject);
    });
  }

  /** @param {string} method @param {object} [params] @returns {Promise<any>} */
  send(method, params = {}) {
    const id = ++this.nextId;
    if (!this.ws) return Promise.reject(new Error('not connected'));
    this.ws.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  // The value of an expression in the page (a promise's, once it settles).
  /** @param {string} expression @returns {Promise<any>} */
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
    return r.result.value;
  }

  /** @param {string} url */
  async open(url) {
    await this.send('Page.enable');
    await this.send('Page.navigate', { url });
    await this.waitFor('document.readyState === "complete"', 30000);
  }

  // Loads the page again (from the network, unless ignoreCache is false: the service worker's
  // cache, as a player's reload). The old page's readyState is "complete" too: the new one is
  // told apart by a mark only the old one carries.
  async reload(ignoreCache = true) {
    await this.eval('window.cdpOldPage = true');
    await this.send('Page.reload', { ignoreCache });
    await this.waitFor('!window.cdpOldPage && document.readyState === "complete"', 30000);
  }

  // Polls an expression until it is true, at most ms; returns its last value.
  /** @param {string} expression @param {number} ms @returns {Promise<any>} */
  async waitFor(expression, ms) {
    const end = Date.now() + ms;
    for (;;) {
      let v = false;
      try {
        v = await this.eval(expression);
      } catch (e) {
        v = false;
      }
      if (v) return v;
      if (Date.now() > end) return v;
      await sleep(50);
    }
  }

  // A key as the page sees it: KeyboardEvent code, key, and modifiers (1 Alt, 2 Ctrl, 8 Shift).
  /** @param {string} code @param {string} key */
  async key(code, key, modifiers = 0) {
    await this.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key, modifiers });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key, modifiers });
  }

  // The page position of the centre of screen pixel (x, y) on the canvas.
  /** @param {number} x @param {number} y @returns {Promise<[number, number]>} */
  async screenToPage(x, y) {
    return this.eval(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
      return [r.left + (${x} + 0.5) * r.width / 320, r.top + (${y} + 0.5) * r.height / 200]; })()`);
  }

  /** @param {number} x @param {number} y */
  async click(x, y) {
    const [px, py] = await this.screenToPage(x, y);
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: px, y: py });
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: px, y: py, button: 'left', clickCount: 1 });
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: px, y: py, button: 'left', clickCount: 1 });
  }

  // The canvas as 320 x 200 RGB bytes.
  async canvas() {
    const b64 = await this.eval(`(() => {
      const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
      let s = '';
      for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
      return btoa(s); })()`);
    return Buffer.from(b64, 'base64');
  }

  // Another window of the same browser, driven as its own page.
  async newWindow() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank', newWindow: true });
    const targets = await getJson(`http://127.0.0.1:${this.port}/json/list`);
    const page = targets.find((/** @type {{ id: string }} */ t) => t.id === targetId);
    const b = new Browser();
    b.port = this.port;
    b.child = true;
    await b.connect(page.webSocketDebuggerUrl);
    return b;
  }

  // A phone: its screen size, touch, and the page kept focused.
  /** @param {number} width @param {number} height */
  async phone(width, height) {
    await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: true });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }

  // The centre of the page element selected, in page pixels.
  /** @param {string} selector @returns {Promise<[number, number]>} */
  async centreOf(selector) {
    return this.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  }

  // A finger on the page at (x, y) page pixels, held for ms: how long a finger stays is the input
  // itself (a long press is the right button).
  /** @param {number} x @param {number} y */
  async touch(x, y, ms = 60) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await sleep(ms);
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  /** @param {string} selector */
  async tapElement(selector, ms = 60) {
    const [x, y] = await this.centreOf(selector);
    await this.touch(x, y, ms);
  }

  /** @param {number} x @param {number} y */
  async tapScreen(x, y, ms = 60) {
    const [px, py] = await this.screenToPage(x, y);
    await this.touch(px, py, ms);
  }

  pids() {
    return this.chrome ? [this.chrome.pid] : [];
  }

  async close() {
    if (this.child) {
      try {
        await this.send('Page.close');
      } catch (e) {
        /* already gone */
      }
      this.ws?.close();
      return;
    }
    try {
      await this.send('Browser.close');
    } catch (e) {
      /* already gone */
    }
    const chrome = this.chrome;
    if (chrome) {
      await new Promise((resolve) => {
        if (chrome.exitCode !== null) return resolve(null);
        // A deadline for the browser's own exit, then it is killed.
        const timer = setTimeout(() => {
          chrome.kill('SIGKILL');
          resolve(null);
        }, 5000);
        chrome.on('exit', () => {
          clearTimeout(timer);
          resolve(null);
        });
      });
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

module.exports = { Browser, serve, sleep };
