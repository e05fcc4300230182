// The page's text field: where the game waits for typed text or a number, a touch screen's own
// keyboard (or keypad) types into it, and each character goes to the game.
import * as bridge from './bridge.js';
import * as shared from './shared.js';

// A field of digits is short (the first zone's holds two): this many Deletes at its start,
// where the caret begins, empty any.
const clearDeletes = 8;
// What the empty field says, longest first: the longest that fits is shown, never one cut.
const prompts = {
  text: ['Tap here to type', 'Tap to type', 'Type'],
  digits: ['Tap here to type the number', 'Tap to type the number', 'Type a number', 'Number'],
};

/** @type {HTMLInputElement | null} */
let field = null;
let textEntry = shared.kTextEntryNone;
let fresh = false; // a number field as the game opened it: its number is replaced, not added to

function clearFresh() {
  if (!fresh) return false;
  fresh = false;
  for (let i = 0; i < clearDeletes; ++i) bridge.keyTap('Delete', 'Delete');
  return true;
}

/**
 * A key of the touch keypad: the number field's first Backspace empties it.
 * @param {string} code
 * @param {string} key
 */
export function keypadKey(code, key) {
  if (code === 'Backspace' && clearFresh()) return;
  if (code === 'Enter' || code === 'Escape') fresh = false;
  bridge.keyTap(code, key);
}

/** @param {HTMLInputElement} input */
export function startTyping(input) {
  field = input;
  input.addEventListener('input', (e) => {
    const text = /** @type {InputEvent} */ (e).data || input.value;
    // A number typed where the game offers one replaces it, as a phone's number field does.
    if (text && textEntry === shared.kTextEntryDigits) clearFresh();
    for (const ch of text || '') bridge.text(ch);
    input.value = '';
  });
}

/**
 * @param {HTMLInputElement} input
 * @param {string[]} choices
 */
function fittingPrompt(input, choices) {
  const style = getComputedStyle(input);
  const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const context = document.createElement('canvas').getContext('2d');
  if (!context || !(room > 0)) return choices[0];
  context.font = style.font;
  return choices.find((c) => context.measureText(c).width <= room) || '';
}

/**
 * The game's text entry hint, and whether the field is shown now.
 * @param {number} entry kTextEntry*
 * @param {boolean} shown
 */
export function showTyping(entry, shown) {
  const input = field;
  if (!input) return;
  if (entry !== textEntry) fresh = entry === shared.kTextEntryDigits;
  textEntry = entry;
  const digits = entry === shared.kTextEntryDigits;
  input.inputMode = digits ? 'numeric' : 'text';
  if (shown) {
    input.focus({ preventScroll: true });
    input.placeholder = fittingPrompt(input, digits ? prompts.digits : prompts.text);
  } else {
    input.placeholder = (digits ? prompts.digits : prompts.text)[0];
    if (document.activeElement === input) input.blur();
  }
}
