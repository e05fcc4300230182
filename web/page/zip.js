// ZIP files of the player's saves: written stored (no compression), and read back defensively,
// since an uploaded file may be anything. Pure: bytes in, bytes out.

const kLocal = 0x04034b50;
const kCentral = 0x02014b50;
const kEnd = 0x06054b50;

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

/**
 * The CRC-32 of ZIP (and PNG, gzip), as an unsigned number.
 * @param {Uint8Array} bytes
 */
export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** @typedef {[string, Uint8Array]} NamedFile */

/**
 * One ZIP file of the files, names in UTF-8, each stored as it is.
 * @param {NamedFile[]} files
 * @returns {Uint8Array}
 */
export function zip(files) {
  /** @type {Uint8Array[]} */
  const parts = [];
  /** @type {Uint8Array[]} */
  const central = [];
  let offset = 0;
  for (const [name, bytes] of files) {
    const n = new TextEncoder().encode(name);
    const crc = crc32(bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, kLocal, true);
    local.setUint16(4, 10, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, bytes.length, true);
    local.setUint32(22, bytes.length, true);
    local.setUint16(26, n.length, true);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, kCentral, true);
    entry.setUint16(4, 20, true);
    entry.setUint16(6, 10, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, bytes.length, true);
    entry.setUint32(24, bytes.length, true);
    entry.setUint16(28, n.length, true);
    entry.setUint32(42, offset, true);
    parts.push(new Uint8Array(local.buffer), n, bytes);
    central.push(new Uint8Array(entry.buffer), n);
    offset += 30 + n.length + bytes.length;
  }
  const size = central.reduce((s, p) => s + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, kEnd, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, offset, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(all.reduce((s, p) => s + p.length, 0));
  let at = 0;
  for (const p of all) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/**
 * @typedef {object} ReadLimits
 * @property {(name: string, size: number) => string | null} keep the name an entry is kept
 *   under, or null to leave it out
 * @property {number} maxFiles entries kept at most
 */

/**
 * The files of a ZIP file, walking its entries in order: only stored entries without a trailing
 * descriptor, inside the file, whose checksums match; the walk must end where the archive's
 * directory begins or at the file's end (a file cut short inside an entry is refused, not read
 * in part). Never throws: a refusal says why in words for the player.
 * @param {ArrayBuffer} buffer
 * @param {ReadLimits} limits
 * @returns {{ ok: true, files: NamedFile[] } | { ok: false, why: string }}
 */
export function unzip(buffer, limits) {
  try {
    return walk(buffer, limits);
  } catch (e) {
    return { ok: false, why: `not a file this page exported (${e instanceof Error ? e.message : String(e)})` };
  }
}

/**
 * @param {ArrayBuffer} buffer
 * @param {ReadLimits} limits
 * @returns {{ ok: true, files: NamedFile[] } | { ok: false, why: string }}
 */
function walk(buffer, limits) {
  const v = new DataView(buffer);
  /** @type {NamedFile[]} */
  const files = [];
  const decoder = new TextDecoder();
  let p = 0;
  while (p + 30 <= buffer.byteLength && v.getUint32(p, true) === kLocal) {
    const flags = v.getUint16(p + 6, true);
    const method = v.getUint16(p + 8, true);
    const crc = v.getUint32(p + 14, true);
    const size = v.getUint32(p + 18, true);
    const nameLength = v.getUint16(p + 26, true);
    const extra = v.getUint16(p + 28, true);
    const start = p + 30 + nameLength + extra;
    if ((flags & 8) !== 0 || method !== 0 || start + size > buffer.byteLength) {
      return { ok: false, why: 'not a file this page exported' };
    }
    const name = decoder.decode(new Uint8Array(buffer, p + 30, nameLength));
    const bytes = new Uint8Array(buffer.slice(start, start + size));
    if (crc32(bytes) !== crc) return { ok: false, why: `${name} is damaged` };
    const kept = limits.keep(name, size);
    if (kept !== null) files.push([kept, bytes]);
    if (files.length > limits.maxFiles) return { ok: false, why: 'too many files' };
    p = start + size;
  }
  // After the entries: the directory, or nothing (a writer that leaves it out).
  const next = p + 4 <= buffer.byteLength ? v.getUint32(p, true) : 0;
  if (p !== buffer.byteLength && next !== kCentral && next !== kEnd) {
    return { ok: false, why: p === 0 ? 'not a file this page exported' : 'the file is cut short' };
  }
  return { ok: true, files };
}
