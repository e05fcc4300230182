// The saves' ZIP files (web/page/zip.js): what the page writes reads back the same, CRC-32 as
// the format defines it, and hostile files refused with a reason, never a throw or a hang.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { crc32, unzip, zip } from '../../../web/page/zip.js';
import { importedName } from '../../../web/page/saves.js';

const text = (/** @type {string} */ s) => new TextEncoder().encode(s);
/** @param {Uint8Array} bytes */
const buffer = (bytes) => /** @type {ArrayBuffer} */ (bytes.slice().buffer);
const keepAll = { keep: (/** @type {string} */ name) => name, maxFiles: 1000 };

/** @param {[string, Uint8Array][]} files */
function roundTrip(files) {
  const read = unzip(buffer(zip(files)), keepAll);
  assert.ok(read.ok, read.ok ? '' : read.why);
  return read.files;
}

describe('CRC-32', () => {
  const known = [
    ['', 0],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
    ['\u0000', 0xd202ef8d],
  ];
  for (const [input, value] of known) {
    it(`of ${JSON.stringify(input)} is ${value.toString(16)}`, () => assert.equal(crc32(text(String(input))), value));
  }
});

describe('ZIP round trips', () => {
  it('one file', () => {
    const files = roundTrip([['BRIKFALL.CFG', new Uint8Array([1, 2, 3, 255])]]);
    assert.deepEqual(files, [['BRIKFALL.CFG', new Uint8Array([1, 2, 3, 255])]]);
  });
  it('many files, in their order, an empty one among them', () => {
    /** @type {[string, Uint8Array][]} */
    const many = [];
    for (let i = 0; i < 40; ++i) many.push([`Z${i}.ZNE`, new Uint8Array(i * 37).map((_, k) => (k * i) & 255)]);
    assert.deepEqual(roundTrip(many), many);
  });
  it('no file at all', () => assert.deepEqual(roundTrip([]), []));
  it('names with odd characters', () => {
    const names = [
      'a b.cfg',
      'Zoë.sco',
      '日本.zne',
      "!#$%&'()@^_`{}~-.x",
      'emoji 🧱.zne',
      '../up.zne',
      'x'.repeat(300),
    ];
    const files = names.map((n) => /** @type {[string, Uint8Array]} */ ([n, text(n)]));
    assert.deepEqual(roundTrip(files), files);
  });
});

describe('hostile ZIP files are refused', () => {
  const good = zip([
    ['A1.ZNE', text('first zone set')],
    ['B1.ZNE', text('second zone set, a little longer')],
  ]);
  const firstEnd = 30 + 'A1.ZNE'.length + 'first zone set'.length;
  const secondEnd = firstEnd + 30 + 'B1.ZNE'.length + 'second zone set, a little longer'.length;

  it('cut short anywhere inside an entry', () => {
    for (let length = 0; length < good.length; ++length) {
      const read = unzip(buffer(good.subarray(0, length)), keepAll);
      // Cut where an entry ends, the file cannot tell (a writer may leave the directory out); an
      // empty file holds nothing, which the import refuses on its own.
      if (length === 0 || length === firstEnd || length === secondEnd) continue;
      if (length > secondEnd) assert.ok(!read.ok || read.files.length === 2, `cut at ${length}`);
      else assert.ok(!read.ok, `cut at ${length} was read: ${JSON.stringify(read)}`);
    }
  });
  /**
   * A copy of the good file with one change.
   * @param {(v: DataView) => void} change
   */
  const changed = (change) => {
    const bytes = good.slice();
    change(new DataView(bytes.buffer));
    return unzip(bytes.buffer, keepAll);
  };
  const cases = [
    [
      'a byte of a file changed',
      (/** @type {DataView} */ v) => v.setUint8(40, v.getUint8(40) ^ 1),
      'A1.ZNE is damaged',
    ],
    ['a wrong checksum', (/** @type {DataView} */ v) => v.setUint32(14, 12345, true), 'A1.ZNE is damaged'],
    ['a huge declared size', (/** @type {DataView} */ v) => v.setUint32(18, 0xffffffff, true), 'not a file'],
    ['a size reaching into the next entry', (/** @type {DataView} */ v) => v.setUint32(18, 14 + 30, true), 'damaged'],
    ['a compressed entry', (/** @type {DataView} */ v) => v.setUint16(8, 8, true), 'not a file'],
    ['a trailing descriptor', (/** @type {DataView} */ v) => v.setUint16(6, 8, true), 'not a file'],
    ['a huge name length', (/** @type {DataView} */ v) => v.setUint16(26, 0xffff, true), 'not a file'],
    [
      'the directory replaced by junk',
      (/** @type {DataView} */ v) => v.setUint32(secondEnd, 0x12345678, true),
      'cut short',
    ],
  ];
  for (const [name, change, why] of cases) {
    it(`${name}`, () => {
      const read = changed(/** @type {(v: DataView) => void} */ (change));
      assert.ok(!read.ok && read.why.includes(String(why)), JSON.stringify(read));
    });
  }
  it('junk, an empty file and a lone signature', () => {
    for (const bytes of [
      text('PK\u0003\u0004 this is not a file the page exported'),
      new Uint8Array(0),
      new Uint8Array([80, 75, 3, 4, 0]),
    ]) {
      const read = unzip(buffer(bytes), keepAll);
      assert.ok(!read.ok || read.files.length === 0, JSON.stringify(read));
    }
  });
  it('more files than allowed', () => {
    /** @type {[string, Uint8Array][]} */
    const many = [];
    for (let i = 0; i < 10; ++i) many.push([`Z${i}.ZNE`, text('z')]);
    const read = unzip(buffer(zip(many)), { keep: (n) => n, maxFiles: 9 });
    assert.ok(!read.ok && read.why === 'too many files');
  });
});

describe('names an import writes', () => {
  const table = [
    ['C1.ZNE', 3, 'C1.ZNE'],
    ['c1.zne', 3, 'C1.ZNE'],
    ['BRIKFALL.CFG', 100, 'BRIKFALL.CFG'],
    ['BRIKFALL.SCO', 1 << 20, 'BRIKFALL.SCO'],
    ['BRIKFALL.SCO', (1 << 20) + 1, null],
    ['../EVIL.ZNE', 3, null],
    ['SUB/X.ZNE', 3, null],
    ['INDEX.HTML', 3, null],
    ['BRIKFALL.PAL', 3, null],
    ['TOOLONGNAME.ZNE', 3, null],
    ['', 0, null],
  ];
  for (const [name, size, expected] of table) {
    it(`${JSON.stringify(name)} of ${size} bytes: ${expected}`, () =>
      assert.equal(importedName(String(name), Number(size)), expected));
  }
});
