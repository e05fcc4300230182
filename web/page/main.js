// The page's start: every part wired to the others, the Module object emscripten's program reads
// and calls the page through (Module.brik for the game's side, src/frontend/web/web_host.cpp),
// and then the program itself, started once all of this is in place.
import * as bridge from './bridge.js';
import {
  audioState,
  beep,
  prepareAudio,
  silence,
  speaker,
  speakerChanges,
  startAudio,
  startSoundControls,
} from './audio.js';
import { startChallenge } from './challenge.js';
import { startBarButtons } from './controls.js';
import { byId } from './dom.js';
import { startHall } from './hall.js';
import { startKeyboard } from './keyboard.js';
import { applyLayout } from './layout.js';
import { startMouse } from './mouse.js';
import { loadingFailed, notices, setStatus, showNotice, watchLoading } from './notices.js';
import { padsListened, readPads, startPads } from './pads.js';
import { calendarMs, clockMs, followPause, isPaused, watchPause, whenRunning } from './pause.js';
import { startReplay } from './replay.js';
import { exportFiles, importFiles, startSaveButtons } from './saves.js';
import { screen, startScreen } from './screen.js';
import { createPlayerFiles, folder } from './storage.js';
import { controlsMode, releaseTouchKeys, showTouchControls, startPictureTouch, startTouchControls } from './touch.js';
import { keypadKey, showTyping, startTyping } from './typing.js';
import { offlineReady, startUpdates } from './update.js';

const params = new URLSearchParams(window.location.search);
const canvas = /** @type {HTMLCanvasElement} */ (byId('screen'));
const typing = /** @type {HTMLInputElement} */ (byId('typing'));

watchLoading();
startScreen(canvas);

// What the page shows around the picture: the touch controls (asked for by the address, or a
// touch screen), the designer's zoom, and what the game waits for (its hints).
const view = {
  touch:
    params.get('touch') === '1' ||
    (params.get('touch') !== '0' &&
      (navigator.maxTouchPoints > 0 || (!!window.matchMedia && window.matchMedia('(pointer: coarse)').matches))),
  zoom: false,
  inGame: false,
  textEntry: 0,
};
function relayout() {
  const mode = controlsMode(view.touch, view.textEntry, view.inGame);
  // The zoom serves the designer, a screen of the menus: a game or a question shows it all.
  const zoomed = view.zoom && mode === 'menu';
  applyLayout(view.touch, zoomed);
  showTouchControls(mode, zoomed);
  showTyping(view.textEntry, mode === 'typing');
}
window.addEventListener('resize', relayout);

// A finger hides the game's pointer (it would sit where the finger was); a mouse shows it again.
let finger = false;
/** @param {boolean} now */
function fingerOrMouse(now) {
  if (now === finger) return;
  finger = now;
  bridge.pointerShown(!finger);
}
window.addEventListener(
  'pointerdown',
  (e) => {
    if (e.pointerType === 'touch') fingerOrMouse(true);
  },
  { capture: true, passive: true },
);

const storage = createPlayerFiles(showNotice);
const gesture = () => startAudio();
watchPause(!params.has('nopause'));
followPause({
  paused: () => {
    releaseTouchKeys();
    silence();
  },
  resumed: () => storage.refresh(),
});
startSoundControls();
startBarButtons(() => {
  view.touch = !view.touch;
  relayout();
});
startKeyboard(typing, gesture);
startTyping(typing);
startMouse(canvas, gesture, fingerOrMouse);
startPictureTouch(canvas, gesture);
startTouchControls(gesture, {
  key: keypadKey,
  zoom: () => {
    view.zoom = !view.zoom;
    relayout();
  },
});
startPads();
startSaveButtons(storage);
startUpdates(!params.has('nosw'));

/** @type {string[]} */
const printed = [];
/** @type {BrikModule} */
const module = {
  preRun: [],
  // The port's options and the game's argument come from the address: ?arg=-s&arg=...
  arguments: params.getAll('arg'),
  canvas,
  print: (text) => {
    console.log(text);
    if (printed.length < 1000) printed.push(text);
  },
  printErr: (text) => console.error(text),
  setStatus,
  onAbort: (what) => loadingFailed(String(what || 'the program stopped')),
};
module.preRun.push(() => {
  storage.watchFolder();
  addRunDependency('player-folder');
  storage.start().then(() => removeRunDependency('player-folder'));
});

// What the game's side calls, and what the page's own tests and benchmarks read.
module.brik = {
  ...screen,
  printed,
  storage,
  get speakerChanges() {
    return speakerChanges();
  },
  get saves() {
    return storage.writes;
  },
  exportFiles: () => exportFiles(storage),
  /** @param {ArrayBuffer} buffer */
  importFiles: (buffer) => importFiles(storage, buffer),
  paused: isPaused,
  offlineReady,
  touchMode: () => view.touch,
  padsListened,
  hintsNow: () => ({ inGame: view.inGame, text: view.textEntry, controls: byId('touch').dataset.mode }),
  notices,
  audioState,
  /** @param {string} name */
  playerFile(name) {
    try {
      return Array.from(FS.readFile(folder + name));
    } catch {
      return null;
    }
  },
  clockMs,
  calendarMs,
  lockFiles: () => storage.lock(),
  unlockFiles: () => storage.unlock(),
  readPads,
  /**
   * @param {number} inGame
   * @param {number} textEntry
   */
  hints(inGame, textEntry) {
    view.inGame = inGame !== 0;
    view.textEntry = textEntry;
    relayout();
  },
  /** @param {number} ms */
  sleep: (ms) => bridge.sleep(ms, whenRunning),
  nextEvent: bridge.nextEvent,
  speaker,
  beep,
};

// Features around the game plug in here, each with the Module before the program starts: the
// replay first (it may replace the program's arguments), then what offers itself after a game,
// then today's challenge (handed to the game before its main runs).
const replay = startReplay(module);
module.brikReplay = replay;
module.brikHall = startHall(replay.active);
module.brikChallenge = startChallenge(module, replay.active);

window.Module = module;
relayout();

// The program: emscripten's script, named where its page put the tag (kept inert there, so that
// it starts only now).
const tag = /** @type {HTMLTemplateElement} */ (byId('program')).content.querySelector('script');
const program = document.createElement('script');
program.src = (tag && tag.getAttribute('src')) || 'index.js';
program.addEventListener('error', () => loadingFailed('its program did not load'));
// The sound's machinery is made while the program's files download and compile (its script has
// started them by now): the time it may take is hidden there rather than in the first key's answer.
program.addEventListener('load', prepareAudio);
document.body.appendChild(program);
