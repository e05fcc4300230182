// The page's side of the browser front-end: it queues the keyboard and mouse for the game, draws
// its frames on the canvas, plays the speaker, and keeps the player's folder in the browser's
// storage. The game's side is src/frontend/web/web_host.cpp.
'use strict';

Module.brik = (function () {
  const canvas = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const textScreen = document.getElementById('text');
  const context = canvas.getContext('2d', { alpha: false });
  const queue = [];
  const maxQueued = 256;
  let wake = null;
  let ended = false;
  let picture = { x: 0, y: 0, w: 320, h: 200 };

  // Events: [kind, numbers..., code, key]; kinds as in web_host.cpp.
  function push(event) {
    if (ended) return;
    if (queue.length >= maxQueued) queue.shift();
    queue.push(event);
    if (wake) wake();
  }

  // The 4:3 picture, letterboxed in the page.
  function layout() {
    const w = window.innerWidth, h = window.innerHeight;
    let pw = w, ph = h;
    if (w * 3 > h * 4) pw = Math.floor((h * 4 + 1) / 3);
    else ph = Math.floor((w * 3 + 2) / 4);
    picture = { x: Math.floor((w - pw) / 2), y: Math.floor((h - ph) / 2), w: pw, h: ph };
    canvas.style.left = picture.x + 'px';
    canvas.style.top = picture.y + 'px';
    canvas.style.width = pw + 'px';
    canvas.style.height = ph + 'px';
  }
  window.addEventListener('resize', layout);
  layout();

  // Sound: a square wave on the audio clock. Browsers allow it only after a gesture.
  const volume = 0.12;
  const latency = 0.03; // seconds: every change lands at its own moment, this much later
  let audio = null;
  function startAudio() {
    if (audio) {
      if (audio.context.state === 'suspended') audio.context.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    const context = new Context();
    const gain = context.createGain();
    gain.gain.value = 0;
    gain.connect(context.destination);
    const oscillator = context.createOscillator();
    oscillator.type = 'square';
    oscillator.connect(gain);
    oscillator.start();
    audio = { context, gain, oscillator, last: 0 };
  }
  function audioTime(atMs) {
    const c = audio.context;
    let t = c.currentTime + latency + (atMs - performance.now()) / 1000;
    t = Math.max(t, c.currentTime, audio.last);
    audio.last = t;
    return t;
  }

  // Keyboard: the game takes every key it knows; the browser keeps its own shortcuts.
  const gesture = () => startAudio();
  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) |
      (!e.getModifierState || e.getModifierState('NumLock') ? 16 : 0);
  }
  function browserKey(e) {
    return e.metaKey || e.code === 'F5' || (e.ctrlKey && (e.code === 'KeyR' || e.code === 'KeyW'));
  }
  window.addEventListener('keydown', (e) => {
    gesture();
    if (browserKey(e)) return;
    if (e.altKey && e.code === 'Enter') {
      e.preventDefault();
      if (document.fullscreenElement) document.exitFullscreen();
      else if (canvas.requestFullscreen) document.documentElement.requestFullscreen();
      return;
    }
    e.preventDefault();
    if (e.repeat) return; // the emulated keyboard repeats by itself
    push([1, modifiers(e), 0, 0, 0, 0, 0, e.code, e.key]);
  });
  window.addEventListener('keyup', (e) => {
    if (browserKey(e)) return;
    e.preventDefault();
    push([2, 0, 0, 0, 0, 0, 0, e.code, '']);
  });
  window.addEventListener('blur', () => push([5, 0, 0, 0, 0, 0, 0, '', '']));

  // Mouse: page pixels relative to the picture; the game maps them as the window does.
  function mouse(kind, e, button, down) {
    push([kind, e.clientX - picture.x + 0.5, e.clientY - picture.y + 0.5, picture.w, picture.h,
      button, down ? 1 : 0, '', '']);
  }
  window.addEventListener('mousemove', (e) => mouse(3, e, 0, false));
  window.addEventListener('mousedown', (e) => {
    gesture();
    canvas.focus();
    if (e.button === 0 || e.button === 2) mouse(4, e, e.button === 0 ? 0 : 1, true);
  });
  window.addEventListener('mouseup', (e) => {
    if (e.button === 0 || e.button === 2) mouse(4, e, e.button === 0 ? 0 : 1, false);
  });
  window.addEventListener('contextmenu', (e) => e.preventDefault());

  // The player's folder in the browser's storage, saved shortly after each write and when the
  // page is hidden.
  let saving = false, saveAgain = false, saveTimer = null;
  function save() {
    saveTimer = null;
    if (saving) { saveAgain = true; return; }
    saving = true;
    FS.syncfs(false, (err) => {
      saving = false;
      if (err) console.error('brikfall: cannot save the player\'s files', err);
      if (saveAgain) { saveAgain = false; save(); }
      else Module.brik.saves++;
    });
  }
  function saveSoon(ms) {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = setTimeout(save, ms);
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') save();
  });
  window.addEventListener('pagehide', save);

  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    FS.mkdir('/player');
    FS.mount(IDBFS, {}, '/player');
    const written = (path) => { if (path.startsWith('/player/')) saveSoon(300); };
    // The game replaces its files by renaming a finished temporary one; other writes are seen
    // when their file is closed.
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      written(to);
      return result;
    };
    const close = FS.close;
    FS.close = function (stream) {
      const wrote = stream && stream.path && (stream.flags & 3) !== 0;
      const result = close.apply(this, arguments);
      if (wrote) written(stream.path);
      return result;
    };
    addRunDependency('player-folder');
    FS.syncfs(true, (err) => {
      if (err) console.error('brikfall: cannot read the player\'s files', err);
      removeRunDependency('player-folder');
    });
  });
  Module.canvas = canvas;
  const printed = [];
  Module.print = (text) => {
    console.log(text);
    if (printed.length < 1000) printed.push(text);
  };
  Module.printErr = (text) => console.error(text);
  // The port's options and the game's argument come from the address: ?arg=-s&arg=...
  Module.arguments = new URLSearchParams(window.location.search).getAll('arg');

  // What the page's own tests and benchmarks read.
  return {
    frames: 0,
    firstFrameMs: null,
    saves: 0,
    printed,
    speakerChanges: 0,
    audioState() { return audio ? audio.context.state : 'none'; },
    playerFile(name) {
      try { return Array.from(FS.readFile('/player/' + name)); } catch (e) { return null; }
    },
    sleep(ms) {
      return new Promise((resolve) => {
        let timer = null;
        const done = () => { clearTimeout(timer); wake = null; resolve(); };
        wake = done;
        timer = setTimeout(done, ms);
      });
    },
    nextEvent(numbers, code, codeSize, key, keySize) {
      const e = queue.shift();
      if (!e) return 0;
      for (let i = 0; i < 7; ++i) HEAPF64[(numbers >> 3) + i] = e[i];
      stringToUTF8(e[7], code, codeSize);
      stringToUTF8(e[8], key, keySize);
      return e[0];
    },
    present(rgba, hideCursor) {
      const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4);
      context.putImageData(new ImageData(pixels, 320, 200), 0, 0);
      canvas.classList.toggle('nocursor', hideCursor !== 0);
      if (this.frames++ === 0) {
        this.firstFrameMs = performance.now();
        statusLine.style.display = 'none';
      }
    },
    speaker(atMs, hertz) {
      if (!audio) return;
      this.speakerChanges++;
      const t = audioTime(atMs);
      if (hertz === 0 || hertz > 20000) {
        audio.gain.gain.setValueAtTime(0, t);
      } else {
        audio.oscillator.frequency.setValueAtTime(hertz, t);
        audio.gain.gain.setValueAtTime(volume, t);
      }
    },
    beep() {
      if (!audio) return;
      const c = audio.context;
      const oscillator = c.createOscillator();
      const gain = c.createGain();
      oscillator.type = 'square';
      oscillator.frequency.value = 800;
      gain.gain.value = volume;
      oscillator.connect(gain);
      gain.connect(c.destination);
      oscillator.start();
      oscillator.stop(c.currentTime + 0.08);
    },
    saveSoon,
    finish(status, html) {
      ended = true;
      queue.length = 0;
      if (audio) audio.gain.gain.setValueAtTime(0, audio.context.currentTime);
      save();
      canvas.style.display = 'none';
      statusLine.style.display = 'none';
      textScreen.style.display = 'block';
      if (html) textScreen.innerHTML = html;
      else textScreen.textContent = 'The game has ended (status ' + status + '). Reload the page to play again.';
      this.exitStatus = status;
    },
  };
})();
