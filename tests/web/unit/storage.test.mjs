// Which of the player's files the browser's storage keeps (web/page/storage.js): the game's own
// DOS names, never a temporary file, a folder or a path.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { storable } from '../../../web/page/storage.js';

describe('storable names', () => {
  const table = [
    ['BRIKFALL.CFG', true],
    ['A1.ZNE', true],
    ['X', true],
    ['ABCDEFGH.ABC', true],
    ["!#$%&'().^_`", true],
    ['a1.zne', true],
    ['ABCDEFGHI.ABC', false],
    ['A.ABCD', false],
    ['', false],
    ['.CFG', false],
    ['A B.CFG', false],
    ['A..B', false],
    ['A.B.C', false],
    ['../X.ZNE', false],
    ['SUB/X.ZNE', false],
    ['É.ZNE', false],
    ['A.ZNE\n', false],
  ];
  for (const [name, kept] of table) {
    it(`${JSON.stringify(name)}: ${kept ? 'kept' : 'not kept'}`, () => assert.equal(storable(String(name)), kept));
  }
});
