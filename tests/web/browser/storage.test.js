// @ts-check
// The player's files in the browser's storage: redefined keys and zone sets kept across reloads,
// old copies of shipped files dropped, two tabs saving at once, export and import, a full storage
// and a blocked one.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const page = require('./page');
const { sleep } = require('../cdp');

const served = page.siteForThisFile();

// The define-keys screen's answers, then Y: the keys are saved.
/** @param {import('../cdp').Browser} browser */
async function defineKeys(browser) {
  await page.playSteps(browser, page.kDefineKeys);
  await browser.key(page.kKeepKeys.code, page.kKeepKeys.key);
}

describe('kept across reloads', { timeout: page.kTestMs * 3 }, () => {
  /** @type {import('../cdp').Browser} */
  let browser;
  before(async () => {
    browser = await page.Browser.launch();
    await browser.open(served.url);
  });
  after(() => browser?.close());

  it('redefined keys survive a reload', { timeout: page.kTestMs }, async () => {
    await page.expectMenu(browser);
    const savesBefore = await browser.eval('Module.brik.saves');
    await defineKeys(browser);
    const left = await page.waitForScreen(browser, page.screens().saved, page.kPointerStart, page.kScreenMs);
    assert.equal(left, 0, `the saved-keys screen differs in ${left} pixels`);
    const stored = await browser.waitFor(`Module.brik.saves > ${savesBefore}`, 5000);
    assert.ok(stored, "the player's files were not saved to the browser's storage");
    assert.ok(await page.loadsAgain(browser, () => browser.reload()), 'the page did not load again');
    const file = await browser.eval('Module.brik.playerFile("BRIKFALL.CFG")');
    const expected = [0x41, 0x00, 0x08, 0x23, 0x00, 0x48, 0x20, 0x39, 0x00, 0x47, 0x5a, 0x00];
    assert.deepEqual(file, expected, `BRIKFALL.CFG after the reload: ${JSON.stringify(file)}`);
  });

  it("the player's zone sets survive a reload, old data copies go", { timeout: page.kTestMs }, async () => {
    // A zone set saved under a shipped name, and a copy of a shipped file as earlier releases
    // left in the player's folder.
    const mine = [1, 2, 3, 4, 5, 6, 7, 8];
    const stored = await browser.eval(`(async () => {
      const s = Module.brik.storage;
      return await s.write('EASY.ZNE', new Uint8Array(${JSON.stringify(mine)})) &&
        await s.write('BRIKFALL.PAL', FS.readFile('/data/BRIKFALL.PAL'));
    })()`);
    assert.ok(stored, 'could not store the test files');
    await browser.reload();
    await page.expectMenu(browser, page.kPointerStart, 'no menu after the reload');
    const zones = await browser.eval('Module.brik.playerFile("EASY.ZNE")');
    assert.deepEqual(zones, mine, `EASY.ZNE after the reload: ${JSON.stringify(zones)}`);
    const palette = await browser.eval('Module.brik.playerFile("BRIKFALL.PAL")');
    assert.equal(palette, null, "the old copy of BRIKFALL.PAL is still in the player's folder");
    await browser.eval(`(async () => { FS.unlink('/player/EASY.ZNE');
      await Module.brik.storage.settled(); return true; })()`);
    const kept = await browser.eval(`Module.brik.storage.readAll().then((f) => f.map(([n]) => n).sort())`);
    assert.ok(
      !kept.includes('EASY.ZNE') && !kept.includes('BRIKFALL.PAL') && kept.includes('BRIKFALL.CFG'),
      `stored after the removal: ${kept}`,
    );
  });
});

describe('saves across tabs, export and import', { timeout: page.kTestMs * 3 }, () => {
  /** @type {import('../cdp').Browser} */
  let browser;
  before(async () => {
    browser = await page.Browser.launch();
    await browser.open(served.url);
  });
  after(() => browser?.close());

  it('two tabs each saving a record and a zone set: all four kept', { timeout: page.kTestMs * 2 }, async () => {
    await page.expectMenu(browser);
    // An empty record table, so that any score is a record.
    assert.ok(
      await browser.eval(`Module.brik.storage.write('BRIKFALL.SCO', new Uint8Array(0))`),
      'could not empty the table',
    );
    await browser.reload();
    const other = await browser.newWindow();
    try {
      for (const b of [browser, other]) await b.send('Emulation.setFocusEmulationEnabled', { enabled: true });
      await other.open(served.url);
      for (const b of [browser, other]) await page.expectMenu(b, page.kPointerStart, 'no menu in a tab');
      // Both tabs read the empty table at their start; both play a game.
      await page.startGame(browser);
      await page.startGame(other);
      await page.recordByKeys(browser, 'ANN');
      await page.recordByKeys(other, 'BOB');
      for (const b of [browser, other]) {
        const left = await page.waitForScreen(b, page.screens().menu, null, 30000);
        assert.ok(left < 400, `a tab did not come back to the menu (${left} pixels differ)`);
      }
      await page.saveZoneSet(browser, 'A1');
      await page.saveZoneSet(other, 'B1');
      await other.eval('Module.brik.storage.settled().then(() => true)');
    } finally {
      await other.close();
    }
    const stored = await page.storedFiles(browser);
    assert.ok(stored, 'the storage cannot be read');
    const scores = page.text(stored['BRIKFALL.SCO']);
    assert.ok(scores.includes('ANN') && scores.includes('BOB'), `the record table holds: ${JSON.stringify(scores)}`);
    assert.ok(stored['A1.ZNE'] && stored['B1.ZNE'], `stored zone sets: ${Object.keys(stored)}`);
  });

  it("export and import the player's files as one file", { timeout: page.kTestMs }, async () => {
    const names = await browser.eval(`(async () => {
      const files = await Module.brik.exportFiles();
      return files; })()`);
    assert.ok(names.includes('BRIKFALL.SCO') && names.includes('A1.ZNE'), `exported: ${names}`);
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
    assert.equal(JSON.stringify(imported[0]), '["C1.ZNE"]', `imported: ${JSON.stringify(imported)}`);
    assert.ok(imported[1], 'a broken file was taken');
    const stored = await page.storedFiles(browser);
    assert.ok(
      stored && stored['C1.ZNE'] && !Object.keys(stored).some((n) => n.includes('EVIL') || n.includes('HTML')),
      `stored after the import: ${Object.keys(stored || {})}`,
    );
  });
});

describe('a full storage', { timeout: page.kTestMs }, () => {
  // A fresh profile: the quota is all that differs.
  /** @type {import('../cdp').Browser} */
  let browser;
  before(async () => {
    browser = await page.Browser.launch();
  });
  after(() => browser?.close());

  it(
    'a full storage: the game goes on, a notice shows, no temporary file left',
    { timeout: page.kTestMs },
    async () => {
      await browser.open(served.url);
      await page.expectMenu(browser);
      const origin = new URL(served.url).origin;
      await browser.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1 });
      // DEFINE KEYS, all six, then the save.
      await defineKeys(browser);
      const notice = await browser.waitFor(`Module.brik.notices().find((n) => n.includes('storage full'))`, 15000);
      assert.ok(notice, `no notice (notices: ${JSON.stringify(await browser.eval('Module.brik.notices()'))})`);
      const shown = await browser.eval(`getComputedStyle(document.getElementById('notice')).display !== 'none'`);
      assert.ok(shown, 'the notice is not shown');
      // Frames keep coming: the saved-keys screen gives way to the menu.
      const frames = await browser.eval('Module.brik.frames');
      await browser.key('Enter', 'Enter');
      const going = await browser.waitFor(`Module.brik.frames > ${frames}`, 5000);
      assert.ok(going, 'no frame after the failed save');
      const back = await page.waitForScreen(browser, page.screens().menu, null, page.kScreenMs, page.kMenuTop);
      assert.equal(back, 0, `the menu did not come back (${back} pixels differ)`);
      const temporary = await browser.eval(
        `FS.readdir('/player').filter((n) => n.startsWith('.') && n !== '.' && n !== '..' && !n.endsWith('.lock'))`,
      );
      assert.equal(temporary.length, 0, `temporary files left: ${temporary}`);
      const stored = await page.storedFiles(browser);
      const storedTemporary = Object.keys(stored || {}).filter((n) => n.startsWith('.'));
      assert.equal(storedTemporary.length, 0, `temporary files stored: ${storedTemporary}`);
      await browser.send('Storage.overrideQuotaForOrigin', { origin });
    },
  );
});

describe('a blocked storage', { timeout: page.kTestMs }, () => {
  /** @type {import('../cdp').Browser} */
  let blocked;
  before(async () => {
    blocked = await page.Browser.launch({
      preferences: { profile: { default_content_setting_values: { cookies: 2 } } },
    });
  });
  after(() => blocked?.close());

  it('blocked storage: the notice shows at start', { timeout: page.kTestMs }, async () => {
    await blocked.open(served.url);
    const notice = await blocked.waitFor(
      `window.Module && Module.brik && Module.brik.notices().find((n) => n.includes('storage blocked'))`,
      20000,
    );
    assert.ok(notice, 'no notice');
    await page.expectMenu(blocked, page.kPointerStart, 'the game did not start');
  });
});

// The names in a ZIP's local headers.
/** @param {Buffer} bytes */
function zipNames(bytes) {
  const names = [];
  for (let p = 0; p + 30 <= bytes.length && bytes.readUInt32LE(p) === 0x04034b50;) {
    const size = bytes.readUInt32LE(p + 18),
      n = bytes.readUInt16LE(p + 26),
      extra = bytes.readUInt16LE(p + 28);
    names.push(bytes.toString('latin1', p + 30, p + 30 + n));
    p += 30 + n + extra + size;
  }
  return names;
}

// Whether a ZIP is whole: it ends with its end-of-directory record (a download being written
// is not).
/** @param {string} file */
function wholeZip(file) {
  if (!fs.existsSync(file)) return false;
  const bytes = fs.readFileSync(file);
  return bytes.length >= 22 && bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06])) === bytes.length - 22;
}

describe('the Export and Import buttons', { timeout: page.kTestMs }, () => {
  /** @type {import('../cdp').Browser} */
  let browser;
  /** @type {string} */
  let downloads;
  before(async () => {
    browser = await page.Browser.launch();
    downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-downloads-'));
    await browser.open(served.url + '?nosw');
    await browser.waitFor('window.Module && Module.brik && Module.brik.frames > 0', 20000);
  });
  after(async () => {
    await browser?.close();
    if (downloads) fs.rmSync(downloads, { recursive: true, force: true });
  });

  it("the Export and Import buttons move the player's files; junk is refused", { timeout: page.kTestMs }, async () => {
    const mine = [7, 7, 7, 1, 2, 3];
    await browser.eval(`(async () => { FS.writeFile('/player/G1.ZNE', new Uint8Array(${JSON.stringify(mine)}));
      await Module.brik.storage.settled(); return true; })()`);
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.clickElement(browser, '#exportButton');
    const saved = path.join(downloads, 'brikfall-saves.zip');
    const end = Date.now() + page.kScreenMs;
    while (Date.now() < end && !wholeZip(saved)) await sleep(50);
    assert.ok(wholeZip(saved), `no download: ${fs.readdirSync(downloads)}`);
    const names = zipNames(fs.readFileSync(saved));
    assert.ok(names.includes('G1.ZNE'), `exported: ${names}`);
    // The file gone, then Import with the export: it comes back (the page starts again).
    await browser.eval(
      `(async () => { FS.unlink('/player/G1.ZNE'); await Module.brik.storage.settled(); return true; })()`,
    );
    const junk = path.join(downloads, 'junk.zip');
    fs.writeFileSync(junk, 'PK\x03\x04 this is not a file the page exported');
    /** @param {string} file */
    const chosen = async (file) => {
      await browser.send('Page.setInterceptFileChooserDialog', { enabled: true });
      /** @type {Promise<{ backendNodeId: number } | null>} */
      const opened = new Promise((resolve) => {
        browser.onEvent = (/** @type {{ method: string, params: any }} */ e) => {
          if (e.method === 'Page.fileChooserOpened') resolve(e.params);
        };
      });
      await page.clickElement(browser, '#importButton');
      const chooser = await Promise.race([opened, sleep(5000).then(() => null)]); // a deadline
      browser.onEvent = null;
      assert.ok(chooser, 'the Import button opened no file chooser');
      await browser.send('DOM.setFileInputFiles', { files: [file], backendNodeId: chooser.backendNodeId });
    };
    await chosen(junk);
    const refused = await browser.waitFor(`Module.brik.notices().find((n) => n.startsWith('Nothing imported'))`, 5000);
    assert.ok(refused, `no refusal: ${JSON.stringify(await browser.eval('Module.brik.notices()'))}`);
    assert.equal(await browser.eval('Module.brik.playerFile("G1.ZNE")'), null, 'the junk brought a file');
    const restarted = page.loadsAgain(browser, async () => {
      await chosen(saved);
      const told = await browser.waitFor(
        `Module.brik.notices().find((n) => n.startsWith('Imported') && n.includes('G1.ZNE'))`,
        5000,
      );
      assert.ok(told, `no import: ${JSON.stringify(await browser.eval('Module.brik.notices()'))}`);
    });
    assert.ok(await restarted, 'the page did not start again after the import');
    const back = await browser.eval('Module.brik.playerFile("G1.ZNE")');
    assert.deepEqual(back, mine, `G1.ZNE after the import: ${JSON.stringify(back)}`);
  });
});
