// Export and import of the player's saves (keys, scores, zone sets) as one ZIP file, with the
// bar's buttons. What an import brings is checked before any of it is written.
import { byId } from './dom.js';
import { showNotice } from './notices.js';
import { folder, storable } from './storage.js';
import { unzip, zip } from './zip.js';

const maxImportFiles = 64;
const maxImportBytes = 1 << 20;
const maxUploadBytes = 16 << 20;
const saveName = /\.(CFG|SCO|ZNE)$/;

/** @typedef {import('./storage.js').PlayerFiles} PlayerFiles */
/** @typedef {import('./storage.js').NamedFile} NamedFile */

/**
 * @param {PlayerFiles} storage
 * @returns {NamedFile[]}
 */
function playerFiles(storage) {
  /** @type {NamedFile[]} */
  const files = [];
  for (const name of FS.readdir('/player')) {
    if (!storage.storable(name) || !saveName.test(name.toUpperCase())) continue;
    try {
      files.push([name, FS.readFile(folder + name)]);
    } catch {
      /* gone */
    }
  }
  return files;
}

/**
 * The saves as the browser's download; their names.
 * @param {PlayerFiles} storage
 */
export async function exportFiles(storage) {
  await storage.lock();
  let files;
  try {
    files = playerFiles(storage);
  } finally {
    storage.unlock();
  }
  const a = document.createElement('a');
  a.href = URL.createObjectURL(
    new Blob([/** @type {Uint8Array<ArrayBuffer>} */ (zip(files))], { type: 'application/zip' }),
  );
  a.download = 'brikfall-saves.zip';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  return files.map((f) => f[0]);
}

/**
 * The name an entry of an imported ZIP is written under, upper case as the game's own: only the
 * game's kinds of file (keys, scores, zone sets) under names the game could have written, of sane
 * sizes; null for any other entry, which is left out.
 * @param {string} name
 * @param {number} size
 */
export function importedName(name, size) {
  const upper = name.toUpperCase();
  return saveName.test(upper) && storable(upper) && size <= maxImportBytes ? upper : null;
}

/**
 * The files of an uploaded ZIP into the player's folder: untrusted, so only the game's own
 * kinds of file (keys, scores, zone sets), of sane sizes. Throws with the reason when nothing
 * is imported; the imported names otherwise.
 * @param {PlayerFiles} storage
 * @param {ArrayBuffer} buffer
 */
export async function importFiles(storage, buffer) {
  const read = unzip(buffer, { maxFiles: maxImportFiles, keep: importedName });
  if (!read.ok) throw new Error(read.why);
  if (read.files.length === 0) throw new Error('no keys, scores or zone sets in it');
  await storage.lock();
  try {
    // Each file is stored as it is written (the folder's hooks).
    for (const [name, bytes] of read.files) FS.writeFile(folder + name, bytes);
  } finally {
    storage.unlock();
  }
  await storage.settled();
  return read.files.map((f) => f[0]);
}

/** @param {PlayerFiles} storage */
export function startSaveButtons(storage) {
  byId('exportButton').addEventListener('click', () => exportFiles(storage));
  const input = /** @type {HTMLInputElement} */ (byId('importFile'));
  byId('importButton').addEventListener('click', () => input.click());
  input.addEventListener('change', async () => {
    const f = input.files && input.files[0];
    input.value = '';
    if (!f) return;
    try {
      if (f.size > maxUploadBytes) throw new Error('the file is too big');
      const names = await importFiles(storage, await f.arrayBuffer());
      // The game reads keys and scores at its start: it starts again on the imported files.
      showNotice(`Imported ${names.join(', ')}. The game starts again.`);
      setTimeout(() => window.location.reload(), 1200);
    } catch (e) {
      showNotice(`Nothing imported: ${e instanceof Error ? e.message : String(e)}.`);
    }
  });
}
