// The PC speaker: a square wave on the audio clock, each change at its own moment, and the
// clock suspended while silent (a running one costs the machine). The volume and the mute are
// the page's own settings.
import { byId } from './dom.js';
import { clockMs, isPaused } from './pause.js';
import { localGet, localSet } from './storage.js';

const latency = 0.03; // seconds: every change lands at its own moment, this much later
let volume = 0.12;
let muted = false;
/** @type {{ context: AudioContext, gain: GainNode, oscillator: OscillatorNode, last: number } | null} */
let audio = null;
/** @type {ReturnType<typeof setTimeout> | undefined} */
let silentTimer;
let sounding = false;
// A key or a tap has allowed sound: until then the game's tones are not played.
let started = false;
let changes = 0;

function level() {
  return muted ? 0 : volume;
}

function audioContext() {
  const Context =
    window.AudioContext || /** @type {{ webkitAudioContext?: typeof AudioContext }} */ (window).webkitAudioContext;
  return Context ? new Context() : null;
}

/**
 * The sound's machinery, made while the program loads: a browser's first audio context can hold
 * the page's thread for most of a second (Chromium starts its audio service then), which the first
 * key's answer must not wait for. Silent and suspended until a key or a tap starts it.
 */
export function prepareAudio() {
  if (audio) return;
  const context = audioContext();
  if (!context) return;
  const gain = context.createGain();
  gain.gain.value = 0;
  gain.connect(context.destination);
  const oscillator = context.createOscillator();
  oscillator.type = 'square';
  oscillator.connect(gain);
  oscillator.start();
  audio = { context, gain, oscillator, last: 0 };
  // A context made without the player's gesture is suspended; one that was allowed to run waits
  // for the first sound too.
  if (context.state === 'running') context.suspend();
}

/**
 * Made by a key or a tap (a browser starts no sound without one): the first one lets the context
 * run, from inside the gesture's handler as phones require (resume() returns at once). It is
 * suspended again while nothing sounds.
 */
export function startAudio() {
  if (!audio) prepareAudio();
  if (!audio) return;
  const context = audio.context;
  if (!started) {
    started = true;
    if (context.state !== 'running')
      context
        .resume()
        .then(() => {
          if ((!sounding || isPaused()) && context.state === 'running') context.suspend();
        })
        .catch(() => {});
    return;
  }
  if (context.state === 'suspended' && sounding && !isPaused()) context.resume();
}

/** @param {number} atMs the page's clock */
function audioTime(atMs) {
  if (!audio) return 0;
  const c = audio.context;
  let t = c.currentTime + latency + (atMs - clockMs()) / 1000;
  t = Math.max(t, c.currentTime, audio.last);
  audio.last = t;
  return t;
}

export function silence() {
  if (!audio || !started) return;
  audio.gain.gain.cancelScheduledValues(0);
  audio.gain.gain.setValueAtTime(0, audio.context.currentTime);
  sounding = false;
  if (audio.context.state === 'running') audio.context.suspend();
}

/**
 * The speaker's tone from atMs on (the page's clock); 0 or an inaudible pitch is silence.
 * @param {number} atMs
 * @param {number} hertz
 */
export function speaker(atMs, hertz) {
  if (!audio || !started) return;
  const a = audio;
  changes++;
  const t = audioTime(atMs);
  if (hertz === 0 || hertz > 20000) {
    a.gain.gain.setValueAtTime(0, t);
    sounding = false;
    // Silent for a while: the audio clock stops too.
    clearTimeout(silentTimer);
    silentTimer = setTimeout(() => {
      if (!sounding && a.context.state === 'running') a.context.suspend();
    }, 1000);
  } else {
    sounding = true;
    clearTimeout(silentTimer);
    if (a.context.state === 'suspended' && !isPaused()) a.context.resume();
    a.oscillator.frequency.setValueAtTime(hertz, t);
    a.gain.gain.setValueAtTime(level(), t);
  }
}

/** The DOS beep: a short tone of its own. */
export function beep() {
  if (!audio || !started || muted) return;
  const c = audio.context;
  if (c.state === 'suspended') c.resume();
  const oscillator = c.createOscillator();
  const gain = c.createGain();
  oscillator.type = 'square';
  oscillator.frequency.value = 800;
  gain.gain.value = level();
  oscillator.connect(gain);
  gain.connect(c.destination);
  oscillator.start();
  oscillator.stop(c.currentTime + 0.08);
}

export function audioState() {
  return audio ? audio.context.state : 'none';
}

/** The speaker's changes heard so far (the tests' measure that sound plays). */
export function speakerChanges() {
  return changes;
}

function showSound() {
  const muteButton = byId('mute');
  muteButton.textContent = muted ? '♪ off' : '♪ on';
  muteButton.title = muted ? 'Sound off (click to turn on)' : 'Sound on (click to mute)';
  /** @type {HTMLInputElement} */ (byId('volume')).value = String(Math.round(volume * 400));
  if (audio && !sounding) return;
  if (audio) audio.gain.gain.setValueAtTime(level(), audio.context.currentTime);
}

/** The bar's sound controls, with the settings this browser keeps. */
export function startSoundControls() {
  volume = Number(localGet('brikfall.volume') || 0.12);
  muted = localGet('brikfall.muted') === '1';
  byId('mute').addEventListener('click', () => {
    muted = !muted;
    localSet('brikfall.muted', muted ? '1' : '0');
    showSound();
  });
  const slider = /** @type {HTMLInputElement} */ (byId('volume'));
  slider.addEventListener('input', () => {
    volume = Number(slider.value) / 400;
    localSet('brikfall.volume', String(volume));
    if (volume > 0) muted = false;
    showSound();
  });
  showSound();
}
