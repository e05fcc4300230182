// The player's files in the browser's storage, and the page's own small settings.
//
// The files live in memory (/player, the game's folder) and each one the game writes is stored
// on its own as soon as it is complete: nothing stores a whole folder, so a tab never deletes
// what another wrote. One copy of the game at a time rewrites them, across tabs (a lock), and
// reads them afresh first. The database is the one earlier releases kept the folder in (same
// layout), so saves carry on.

/**
 * A setting of this browser; null when none, or when the browser blocks storage (which throws
 * on the very access).
 * @param {string} key
 */
export function localGet(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/**
 * @param {string} key
 * @param {string} value
 */
export function localSet(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* blocked: the setting lasts this visit */
  }
}

/**
 * Only files of the game's own names: no temporary or lock file, no folder.
 * @param {string} name
 */
export function storable(name) {
  return /^[A-Za-z0-9!#$%&'()@^_`{}~-]{1,8}(\.[A-Za-z0-9!#$%&'()@^_`{}~-]{1,3})?$/.test(name);
}

/** @typedef {[string, Uint8Array]} NamedFile */

const dbName = '/player';
const storeName = 'FILE_DATA';
export const folder = '/player/';
const writeTimeoutMs = 5000;
const lockTimeoutMs = 5000;

/**
 * The player's folder, kept in IndexedDB. notice tells the player that saves are not kept.
 * @param {(text: string) => void} notice
 */
export function createPlayerFiles(notice) {
  /** @type {IDBDatabase | null} */
  let db = null;
  /** @type {'ok' | 'full' | 'blocked'} */
  let state = 'ok';
  /** @type {Set<Promise<boolean>>} */
  const pending = new Set();
  /** @type {(() => void) | null} */
  let release = null;
  let lockDepth = 0;
  let writing = false; // files put in memory from the storage are not stored again

  /**
   * @param {'full' | 'blocked'} kind
   * @param {unknown} err
   */
  function failed(kind, err) {
    state = kind;
    if (err) console.error("brikfall: the browser's storage failed", err);
    notice(
      kind === 'full'
        ? 'This browser is not keeping your saves: storage full. Free some space, or export your files (Export, below).'
        : 'This browser is not keeping your saves: storage blocked. Allow this site to store data, or export your files (Export, below).',
    );
  }
  /** @param {unknown} err */
  function isFull(err) {
    const e = /** @type {{ name?: string, message?: string } | null} */ (err);
    return !!e && (e.name === 'QuotaExceededError' || /quota/i.test(String(e.message)));
  }
  /** @returns {Promise<IDBDatabase | null>} */
  function open() {
    return new Promise((resolve) => {
      /** @type {IDBOpenDBRequest} */
      let request;
      try {
        request = indexedDB.open(dbName, 21);
      } catch (e) {
        failed('blocked', e);
        return resolve(null);
      }
      request.onupgradeneeded = () => {
        const d = request.result;
        if (!d.objectStoreNames.contains(storeName)) {
          d.createObjectStore(storeName).createIndex('timestamp', 'timestamp', { unique: false });
        }
      };
      request.onsuccess = () => {
        const d = request.result;
        db = d;
        d.onversionchange = () => d.close();
        resolve(d);
      };
      request.onerror = () => {
        failed('blocked', request.error);
        resolve(null);
      };
      request.onblocked = () => {
        failed('blocked', null);
        resolve(null);
      };
    });
  }
  /**
   * Every stored file; null when the storage cannot be read.
   * @returns {Promise<NamedFile[] | null>}
   */
  function readAll() {
    const d = db;
    if (!d) return Promise.resolve(null);
    return new Promise((resolve) => {
      /** @type {NamedFile[]} */
      const files = [];
      /** @type {IDBTransaction} */
      let t;
      try {
        t = d.transaction([storeName], 'readonly');
      } catch {
        return resolve(null);
      }
      const cursor = t.objectStore(storeName).openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        const name = String(c.key);
        const v = c.value;
        if (name.startsWith(folder) && v && v.contents instanceof Uint8Array) {
          files.push([name.slice(folder.length), v.contents]);
        }
        c.continue();
      };
      t.oncomplete = () => resolve(files);
      t.onerror = t.onabort = () => resolve(null);
      setTimeout(() => resolve(null), writeTimeoutMs);
    });
  }
  /**
   * One write (bytes) or removal (null); settles true or false, never waits longer than the
   * timeout (an aborted or stuck transaction is a failure, not a hang).
   * @param {string} name
   * @param {Uint8Array | null} bytes
   * @returns {Promise<boolean>}
   */
  function write(name, bytes) {
    const d = db;
    if (!d || state === 'blocked') return Promise.resolve(false);
    /** @type {Promise<boolean>} */
    const p = new Promise((resolve) => {
      let settled = false;
      /**
       * @param {boolean} ok
       * @param {unknown} [err]
       */
      const done = (ok, err) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (!ok) failed(isFull(err) ? 'full' : 'blocked', err);
        resolve(ok);
      };
      const timer = setTimeout(() => done(false, new Error('the storage did not answer')), writeTimeoutMs);
      try {
        const t = d.transaction([storeName], 'readwrite');
        const s = t.objectStore(storeName);
        if (bytes) s.put({ timestamp: new Date(), mode: 33206, contents: bytes }, folder + name);
        else s.delete(folder + name);
        t.oncomplete = () => done(true);
        t.onerror = () => done(false, t.error);
        t.onabort = () => done(false, t.error);
      } catch (e) {
        done(false, e);
      }
    });
    pending.add(p);
    p.then(() => pending.delete(p));
    return p;
  }
  /** @param {string} path */
  function fileWritten(path) {
    if (writing || !path.startsWith(folder)) return;
    const name = path.slice(folder.length);
    if (!storable(name)) return;
    let bytes;
    try {
      bytes = FS.readFile(path);
    } catch {
      return;
    }
    write(name, bytes);
    api.writes++;
  }
  /** @param {string} path */
  function fileRemoved(path) {
    if (!path.startsWith(folder)) return;
    const name = path.slice(folder.length);
    if (storable(name)) write(name, null);
  }
  /**
   * A file from the storage into memory, not stored again.
   * @param {string} name
   * @param {Uint8Array} bytes
   */
  function putInMemory(name, bytes) {
    writing = true;
    try {
      FS.writeFile(folder + name, bytes);
    } finally {
      writing = false;
    }
  }
  // The stored files over the ones in memory (another tab may have written them).
  async function refresh() {
    const files = await readAll();
    if (!files) return;
    for (const [name, bytes] of files) {
      if (!storable(name)) continue;
      let same = false;
      try {
        const now = FS.readFile(folder + name);
        same = now.length === bytes.length && now.every((b, i) => b === bytes[i]);
      } catch {
        /* not in memory yet */
      }
      if (!same) putInMemory(name, bytes);
    }
  }
  // One writer at a time across tabs, then the files as stored now.
  async function lock() {
    if (lockDepth++ > 0) return;
    // Never an error into the game: without the lock (none in this browser, or another tab
    // holding it too long) the files are read afresh all the same, as on a folder without locks.
    try {
      if (navigator.locks && navigator.locks.request) {
        await new Promise((resolve) => {
          const abort = new AbortController();
          const timer = setTimeout(() => abort.abort(), lockTimeoutMs);
          try {
            navigator.locks
              .request('brikfall-player-files', { signal: abort.signal }, () => {
                clearTimeout(timer);
                resolve(undefined);
                return new Promise((r) => {
                  release = () => r(undefined);
                });
              })
              .catch(() => {
                clearTimeout(timer);
                resolve(undefined);
              });
          } catch {
            clearTimeout(timer);
            resolve(undefined);
          }
        });
      }
      await Promise.all(Array.from(pending));
      await refresh();
    } catch (e) {
      console.error("brikfall: the player's files could not be read afresh", e);
    }
  }
  function unlock() {
    if (lockDepth === 0 || --lockDepth > 0) return;
    const r = release;
    release = null;
    // The lock is kept until what was written under it is stored (or has failed).
    Promise.all(Array.from(pending)).then(() => {
      if (r) r();
    });
  }
  // The folder as stored, into memory before the game starts.
  async function start() {
    await open();
    const files = await readAll();
    if (files === null && db) failed('blocked', null);
    for (const [name, bytes] of files || []) if (storable(name)) putInMemory(name, bytes);
  }
  // The game replaces its files by renaming a finished temporary one; other writes are seen
  // when their file is closed; removals as they happen.
  function watchFolder() {
    FS.mkdir('/player');
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.call(this, from, to);
      fileWritten(to);
      return result;
    };
    const close = FS.close;
    FS.close = function (stream) {
      const wrote = stream && stream.path && (stream.flags & 3) !== 0;
      const result = close.call(this, stream);
      if (wrote) fileWritten(stream.path);
      return result;
    };
    const unlink = FS.unlink;
    FS.unlink = function (path) {
      const result = unlink.call(this, path);
      fileRemoved(path);
      return result;
    };
  }
  const api = {
    writes: 0,
    start,
    watchFolder,
    lock,
    unlock,
    refresh,
    write,
    storable,
    fileWritten,
    fileRemoved,
    readAll,
    state: () => state,
    settled: () => Promise.all(Array.from(pending)),
  };
  return api;
}

/** @typedef {ReturnType<typeof createPlayerFiles>} PlayerFiles */
