// The bar's own buttons that are not the sound's or the saves': full screen, the help, and the
// touch controls switched on or off.
import { byId } from './dom.js';

export function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
}

/** @param {() => void} toggleTouch */
export function startBarButtons(toggleTouch) {
  byId('full').addEventListener('click', toggleFullScreen);
  const help = byId('help');
  byId('helpButton').addEventListener('click', () => {
    help.style.display = help.style.display === 'block' ? 'none' : 'block';
  });
  byId('helpClose').addEventListener('click', () => {
    help.style.display = 'none';
  });
  byId('touchToggle').addEventListener('click', toggleTouch);
  byId('again').addEventListener('click', () => window.location.reload());
}
