// The page's own elements (web/shell.html), found once by id.

/**
 * @param {string} id
 * @returns {HTMLElement}
 */
export function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`brikfall: the page has no #${id}`);
  return element;
}

/** @typedef {{ x: number, y: number, w: number, h: number }} Box */

/**
 * @param {HTMLElement} element
 * @param {Box} box page pixels
 */
export function place(element, box) {
  element.style.left = `${box.x}px`;
  element.style.top = `${box.y}px`;
  element.style.width = `${box.w}px`;
  element.style.height = `${box.h}px`;
}
