// The page's side of the browser front-end: it queues the keyboard, mouse, touch and pads for the
// game, draws its frames on the canvas, plays the speaker, keeps the player's folder in the
// browser's storage, and owns everything around the picture (controls, notices, the pause). The
// game's side is src/frontend/web/web_host.cpp. Nothing here draws into the game's screen.
'use strict';

Module.brik = (function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const statusLine = $('status');
  const textScreen = $('text');
  const farewell = $('farewell');
  // Desynchronized: the canvas goes to the screen without a pass through the page's compositor,
  // which in a game cost as much as all the rest of the drawing.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const queue = [];
  const maxQueued = 256;
  let wake = null;
  let ended = false;
  let started = false; // the first frame is shown
  let picture = { x: 0, y: 0, w: 320, h: 200 };
  const params = new URLSearchParams(window.location.search);

  // Events: [kind, numbers..., code, key]; kinds as in web_host.cpp.
  function push(event) {
    if (ended) return;
    if (queue.length >= maxQueued) queue.shift();
    queue.push(event);
    if (wake) wake();
  }
  function pushKey(code, key) {
    push([1, 16, 0, 0, 0, 0, 0, code, key]);
    push([2, 0, 0, 0, 0, 0, 0, code, '']);
  }

  // ---- Notices and loading errors --------------------------------------------------------------
  const notice = $('notice');
  const notices = new Set();
  function showNotice(text) {
    if (notices.has(text)) return;
    notices.add(text);
    const line = document.createElement('div');
    line.textContent = text;
    notice.appendChild(line);
    notice.style.display = 'block';
  }
  function loadingFailed(what) {
    if (started || ended) return;
    ended = true;
    const local = window.location.protocol === 'file:';
    statusLine.style.display = 'none';
    const box = $('failed');
    box.querySelector('.what').textContent = 'The game could not be loaded: ' + what + '.';
    box.querySelector('.todo').textContent = local
      ? 'The page was opened as a file: it needs a web server. Serve the folder (for example ' +
        '"python3 -m http.server" in it) and open its address instead.'
      : 'Check the connection and reload the page. If it keeps failing, the browser may be ' +
        'too old for the game (it needs WebAssembly).';
    box.style.display = 'block';
  }
  $('retry').addEventListener('click', () => window.location.reload());
  Module.onAbort = (what) => loadingFailed(String(what || 'the program stopped'));
  window.addEventListener('error', (e) => {
    if (!started) loadingFailed(e.message || 'a file did not load');
  });
  window.addEventListener('unhandledrejection', (e) => {
    if (!started) loadingFailed(String(e.reason && e.reason.message || e.reason));
  });
  if (typeof WebAssembly !== 'object') loadingFailed('this browser has no WebAssembly');
  Module.setStatus = (text) => {
    if (!started && !ended && text) statusLine.textContent = text.replace(/\(.*\)/, '').trim() || 'Loading…';
  };

  // ---- Pause: the emulated machine stops while the page is hidden or loses the focus ----------
  let pausedAt = null, pausedCalendarAt = 0, pausedMs = 0, pausedCalendarMs = 0;
  let resumeWaiters = [];
  const pauseLayer = $('paused');
  function pause() {
    if (pausedAt !== null || ended || !started || params.has('nopause')) return;
    pausedAt = performance.now();
    pausedCalendarAt = Date.now();
    push([5, 0, 0, 0, 0, 0, 0, '', '']); // keys held are let go
    releaseTouchKeys();
    silence();
    pauseLayer.style.display = 'flex';
  }
  function resume() {
    if (pausedAt === null) return;
    pausedMs += performance.now() - pausedAt;
    pausedCalendarMs += Date.now() - pausedCalendarAt;
    pausedAt = null;
    pauseLayer.style.display = 'none';
    const waiters = resumeWaiters;
    resumeWaiters = [];
    for (const w of waiters) w();
    storage.refresh();
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') pause();
  });
  window.addEventListener('blur', () => {
    push([5, 0, 0, 0, 0, 0, 0, '', '']);
    pause();
  });
  pauseLayer.addEventListener('pointerdown', (e) => { e.preventDefault(); resume(); });

  // ---- Layout: the 4:3 picture, the controls bar, and the touch controls ----------------------
  const bar = $('bar');
  const touchPanel = $('touch');
  const typing = $('typing');
  let touchMode = params.get('touch') === '1' ||
    (params.get('touch') !== '0' && (navigator.maxTouchPoints > 0 ||
      (window.matchMedia && window.matchMedia('(pointer: coarse)').matches)));
  let hintInGame = false, hintText = 0;
  const barHeight = 40;
  function place(el, x, y, w, h) {
    el.style.left = x + 'px'; el.style.top = y + 'px';
    el.style.width = w + 'px'; el.style.height = h + 'px';
  }
  function layout() {
    const w = window.innerWidth, h = window.innerHeight - barHeight;
    let pw = w, ph = h, px, py;
    const fit = (aw, ah) => {
      pw = aw; ph = ah;
      if (aw * 3 > ah * 4) pw = Math.floor((ah * 4 + 1) / 3);
      else ph = Math.floor((aw * 3 + 2) / 4);
    };
    document.body.classList.toggle('touch', touchMode);
    document.body.classList.remove('portrait', 'landscape');
    if (touchMode && h > w) {
      // Portrait: the picture on top, the controls below it.
      fit(w, Math.floor(h * 0.6));
      px = Math.floor((w - pw) / 2); py = 0;
      place(touchPanel, 0, ph, w, h - ph);
      document.body.classList.add('portrait');
    } else if (touchMode) {
      // Landscape: the controls at both sides of the picture.
      const side = Math.min(Math.max(110, Math.floor(w * 0.16)), 200);
      fit(w - 2 * side, h);
      px = Math.floor((w - pw) / 2); py = Math.floor((h - ph) / 2);
      place(touchPanel, 0, 0, w, h);
      document.body.classList.add('landscape');
    } else {
      fit(w, h);
      px = Math.floor((w - pw) / 2); py = Math.floor((h - ph) / 2);
    }
    picture = { x: px, y: py, w: pw, h: ph };
    place(canvas, px, py, pw, ph);
    place(pauseLayer, px, py, pw, ph);
    document.documentElement.style.setProperty('--side', Math.max(0, px) + 'px');
    place(bar, 0, h, w, barHeight);
    showTouchControls();
  }
  window.addEventListener('resize', layout);

  // ---- Sound: a square wave on the audio clock, suspended while silent ------------------------
  // The page's own settings; a browser that blocks storage throws on the very access.
  function safeStorageGet(k) { try { return localStorage.getItem(k); } catch (e) { return null; } }
  let volume = Number(safeStorageGet('brikfall.volume') || 0.12);
  let muted = safeStorageGet('brikfall.muted') === '1';
  const latency = 0.03; // seconds: every change lands at its own moment, this much later
  let audio = null, silentTimer = null, sounding = false;
  function safeStorageSet(k, v) { try { localStorage.setItem(k, v); } catch (e) { /* blocked */ } }
  function level() { return muted ? 0 : volume; }
  function startAudio() {
    if (audio) {
      if (audio.context.state === 'suspended' && sounding && pausedAt === null) audio.context.resume();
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
    // Made by a key or a tap, which is rarely a sound's moment: the audio clock waits for one.
    if (!sounding) context.suspend();
  }
  function audioTime(atMs) {
    const c = audio.context;
    let t = c.currentTime + latency + (atMs - clockMs()) / 1000;
    t = Math.max(t, c.currentTime, audio.last);
    audio.last = t;
    return t;
  }
  function silence() {
    if (!audio) return;
    audio.gain.gain.cancelScheduledValues(0);
    audio.gain.gain.setValueAtTime(0, audio.context.currentTime);
    sounding = false;
    if (audio.context.state === 'running') audio.context.suspend();
  }
  const muteButton = $('mute');
  const volumeSlider = $('volume');
  function showSound() {
    muteButton.textContent = muted ? '♪ off' : '♪ on';
    muteButton.title = muted ? 'Sound off (click to turn on)' : 'Sound on (click to mute)';
    volumeSlider.value = String(Math.round(volume * 400));
    if (audio && !sounding) return;
    if (audio) audio.gain.gain.setValueAtTime(level(), audio.context.currentTime);
  }
  muteButton.addEventListener('click', () => {
    muted = !muted;
    safeStorageSet('brikfall.muted', muted ? '1' : '0');
    showSound();
  });
  volumeSlider.addEventListener('input', () => {
    volume = Number(volumeSlider.value) / 400;
    safeStorageSet('brikfall.volume', String(volume));
    if (volume > 0) muted = false;
    showSound();
  });

  // ---- Full screen and help -------------------------------------------------------------------
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  }
  $('full').addEventListener('click', toggleFullScreen);
  const help = $('help');
  $('helpButton').addEventListener('click', () => { help.style.display = help.style.display === 'block' ? 'none' : 'block'; });
  $('helpClose').addEventListener('click', () => { help.style.display = 'none'; });
  $('touchToggle').addEventListener('click', () => { touchMode = !touchMode; layout(); });

  // ---- Keyboard: the game takes every key it knows; the browser keeps its own shortcuts --------
  const gesture = () => startAudio();
  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) |
      (!e.getModifierState || e.getModifierState('NumLock') ? 16 : 0);
  }
  function browserKey(e) {
    return e.metaKey || e.code === 'F5' || e.code === 'F11' ||
      (e.ctrlKey && (e.code === 'KeyR' || e.code === 'KeyW'));
  }
  // Keys typed into the page's own controls (the volume, the help) stay theirs.
  function ownControl(e) {
    return e.target && e.target !== typing && e.target.closest && e.target.closest('#bar, #help, #confirm, #failed');
  }
  window.addEventListener('keydown', (e) => {
    gesture();
    if (browserKey(e) || ownControl(e)) return;
    if (pausedAt !== null) {
      // The key that ends the pause is not the game's.
      e.preventDefault();
      if (!e.repeat) resume();
      return;
    }
    if (e.altKey && e.code === 'Enter') {
      e.preventDefault();
      toggleFullScreen();
      return;
    }
    // Characters typed into the text field arrive as its input; its other keys are the game's.
    if (e.target === typing && e.key.length === 1 && !e.ctrlKey && !e.altKey) return;
    e.preventDefault();
    if (e.repeat) return; // the emulated keyboard repeats by itself
    push([1, modifiers(e), 0, 0, 0, 0, 0, e.code, e.key]);
  });
  window.addEventListener('keyup', (e) => {
    if (browserKey(e) || ownControl(e)) return;
    if (e.target === typing && e.key.length === 1) return;
    e.preventDefault();
    push([2, 0, 0, 0, 0, 0, 0, e.code, '']);
  });

  // The text field: where the game waits for typed text, a touch screen's own keyboard types.
  typing.addEventListener('input', (e) => {
    const text = e.data || typing.value;
    for (const ch of text || '') push([6, 0, 0, 0, 0, 0, 0, '', ch]);
    typing.value = '';
  });

  // ---- Mouse: page pixels relative to the picture; the game maps them as the window does ------
  function pointerAt(kind, x, y, button, down) {
    push([kind, x - picture.x + 0.5, y - picture.y + 0.5, picture.w, picture.h, button, down ? 1 : 0, '', '']);
  }
  const onPicture = (e) => e.target === canvas;
  window.addEventListener('mousemove', (e) => pointerAt(3, e.clientX, e.clientY, 0, false));
  window.addEventListener('mousedown', (e) => {
    gesture();
    if (!onPicture(e)) return;
    canvas.focus();
    if (e.button === 0 || e.button === 2) pointerAt(4, e.clientX, e.clientY, e.button === 0 ? 0 : 1, true);
  });
  window.addEventListener('mouseup', (e) => {
    if (e.button === 0 || e.button === 2) pointerAt(4, e.clientX, e.clientY, e.button === 0 ? 0 : 1, false);
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- Touch on the picture: a tap is a click where it lands, a long press the right button ---
  const longPressMs = 500;
  let touchStart = null;
  canvas.addEventListener('touchstart', (e) => {
    e.preventDefault();
    gesture();
    const t = e.changedTouches[0];
    if (touchStart || !t) return;
    pointerAt(3, t.clientX, t.clientY, 0, false);
    touchStart = { id: t.identifier, x: t.clientX, y: t.clientY, right: false };
    touchStart.timer = setTimeout(() => {
      touchStart.right = true;
      pointerAt(4, touchStart.x, touchStart.y, 1, true);
    }, longPressMs);
  }, { passive: false });
  canvas.addEventListener('touchmove', (e) => {
    e.preventDefault();
    for (const t of e.changedTouches) {
      if (!touchStart || t.identifier !== touchStart.id) continue;
      touchStart.x = t.clientX; touchStart.y = t.clientY;
      pointerAt(3, t.clientX, t.clientY, 0, false);
    }
  }, { passive: false });
  function touchEnd(e) {
    e.preventDefault();
    for (const t of e.changedTouches) {
      if (!touchStart || t.identifier !== touchStart.id) continue;
      clearTimeout(touchStart.timer);
      if (touchStart.right) {
        pointerAt(4, touchStart.x, touchStart.y, 1, false);
      } else {
        pointerAt(4, touchStart.x, touchStart.y, 0, true);
        pointerAt(4, touchStart.x, touchStart.y, 0, false);
      }
      touchStart = null;
    }
  }
  canvas.addEventListener('touchend', touchEnd, { passive: false });
  canvas.addEventListener('touchcancel', touchEnd, { passive: false });

  // ---- Touch controls: drawn by the page beside the picture, never over the well ---------------
  // In a game: the player's own keys (actions as web_host.cpp numbers them), held while touched.
  const heldTouch = new Map(); // pointerId -> action
  function touchKey(action, down) { push([7, action, down ? 1 : 0, 0, 0, 0, 0, '', '']); }
  function releaseTouchKeys() {
    for (const action of heldTouch.values()) touchKey(action, false);
    heldTouch.clear();
  }
  for (const button of touchPanel.querySelectorAll('[data-action]')) {
    const action = Number(button.dataset.action);
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      gesture();
      if (pausedAt !== null) { resume(); return; }
      if (action === 6) { askEnd(); return; }
      heldTouch.set(e.pointerId, action);
      button.classList.add('down');
      touchKey(action, true);
    });
    const up = (e) => {
      if (!heldTouch.has(e.pointerId)) return;
      heldTouch.delete(e.pointerId);
      button.classList.remove('down');
      touchKey(action, false);
    };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('pointerleave', up);
    button.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  // Elsewhere: the keys the menus and tables wait for.
  for (const button of touchPanel.querySelectorAll('[data-key]')) {
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      gesture();
      if (pausedAt !== null) { resume(); return; }
      const codeKey = button.dataset.key.split(',');
      pushKey(codeKey[0], codeKey[1]);
    });
  }
  const confirmBox = $('confirm');
  function askEnd() { confirmBox.style.display = 'flex'; }
  $('endYes').addEventListener('click', () => {
    confirmBox.style.display = 'none';
    touchKey(6, true);
    touchKey(6, false);
  });
  $('endNo').addEventListener('click', () => { confirmBox.style.display = 'none'; });

  function showTouchControls() {
    const mode = !touchMode ? 'none' : hintText ? 'typing' : hintInGame ? 'game' : 'menu';
    touchPanel.dataset.mode = mode;
    touchPanel.style.display = touchMode ? 'block' : 'none';
    typing.inputMode = hintText === 2 ? 'numeric' : 'text';
    typing.placeholder = hintText === 2 ? 'Tap here to type the number' : 'Tap here to type';
    if (mode === 'typing') typing.focus({ preventScroll: true });
    else if (document.activeElement === typing) typing.blur();
  }

  // ---- Pads: the Gamepad API's standard layout, merged, handed to the game's mapper -----------
  // Button indices of the standard mapping for port::PadButton (A, B, Start, Back, pad directions).
  const padButtons = [0, 1, 9, 8, 12, 13, 14, 15];
  // Reading the pads wakes the browser's own polling of them: only while a pad is connected
  // (browsers announce a pad at its first button press, hot-plugged or not). The game follows
  // a pad from its next wake-up on: the announcement ends its sleep.
  // Even listening for the announcement keeps the browser polling its devices, which costs a
  // still page more than all the rest: in a browser that has never shown the page a pad, the
  // page listens from its start and after the player's input, until it has been left alone for
  // padQuietMs, then again at the next key, click, touch, pointer move or focus.
  const padQuietMs = 30000;
  let padsSeen = false, padsAnnounced = false, padsHeard = false, padsUsed = false;
  let lastInputMs = 0, padTimer = null;
  const padAnnounced = () => {
    padsAnnounced = true;
    if (!padsUsed) safeStorageSet('brikfall.pads', '1');
    padsUsed = true;
    if (wake) wake();
  };
  const padGone = () => { if (wake) wake(); };
  function listenForPads(on) {
    if (on === padsHeard) return;
    padsHeard = on;
    const change = on ? window.addEventListener : window.removeEventListener;
    change('gamepadconnected', padAnnounced);
    change('gamepaddisconnected', padGone);
  }
  function padQuietCheck() {
    padTimer = null;
    const quiet = performance.now() - lastInputMs;
    if (padsUsed || padsAnnounced) return;
    if (quiet < padQuietMs) padTimer = setTimeout(padQuietCheck, padQuietMs - quiet);
    else listenForPads(false);
  }
  function playerActive() {
    lastInputMs = performance.now();
    listenForPads(true);
    if (padTimer === null && !padsUsed) padTimer = setTimeout(padQuietCheck, padQuietMs);
  }
  padsUsed = safeStorageGet('brikfall.pads') === '1';
  for (const kind of ['keydown', 'mousedown', 'mousemove', 'pointerdown', 'touchstart', 'focus']) {
    window.addEventListener(kind, playerActive, { capture: true, passive: true });
  }
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') playerActive(); });
  playerActive();
  function readPads(numbers) {
    if (!padsAnnounced) return 0;
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter((p) => p && p.connected) : [];
    const base = numbers >> 3;
    for (let i = 0; i < 10; ++i) HEAPF64[base + i] = 0;
    if (pads.length === 0) {
      // One last empty state after the last pad goes, so that nothing stays held; then no more
      // reading until a pad comes back.
      const had = padsSeen;
      padsSeen = false;
      padsAnnounced = false;
      return had ? 1 : 0;
    }
    padsSeen = true;
    let best = 0;
    for (const p of pads) {
      padButtons.forEach((b, i) => {
        if (p.buttons[b] && (p.buttons[b].pressed || p.buttons[b].value > 0.5)) HEAPF64[base + i] = 1;
      });
      // The most deflected stick on its stronger axis, as the window picks it.
      const x = p.axes[0] || 0, y = p.axes[1] || 0;
      if (Math.max(Math.abs(x), Math.abs(y)) > best) {
        best = Math.max(Math.abs(x), Math.abs(y));
        HEAPF64[base + 8] = x;
        HEAPF64[base + 9] = y;
      }
    }
    return 1;
  }

  // ---- The player's folder in the browser's storage ------------------------------------------
  // The files live in memory (/player) and each one the game writes is stored on its own as soon
  // as it is complete: nothing stores a whole folder, so a tab never deletes what another wrote.
  // The database is the one earlier releases kept the folder in (same layout), so saves carry on.
  const storage = (function () {
    const dbName = '/player', storeName = 'FILE_DATA', prefix = '/player/';
    const writeTimeoutMs = 5000, lockTimeoutMs = 5000;
    let db = null;
    let state = 'ok';
    const pending = new Set();
    let release = null, lockDepth = 0;

    function failed(kind, err) {
      state = kind;
      if (err) console.error('brikfall: the browser\'s storage failed', err);
      showNotice(kind === 'full'
        ? 'This browser is not keeping your saves: storage full. Free some space, or export your files (Export, below).'
        : 'This browser is not keeping your saves: storage blocked. Allow this site to store data, or export your files (Export, below).');
    }
    function isFull(err) {
      return err && (err.name === 'QuotaExceededError' || /quota/i.test(String(err.message)));
    }
    function open() {
      return new Promise((resolve) => {
        let request;
        try {
          request = indexedDB.open(dbName, 21);
        } catch (e) {
          failed('blocked', e);
          return resolve(null);
        }
        request.onupgradeneeded = () => {
          const d = request.result;
          if (!d.objectStoreNames.contains(storeName)) {
            d.createObjectStore(storeName).createIndex('timestamp', 'timestamp', { unique: false });
          }
        };
        request.onsuccess = () => {
          db = request.result;
          db.onversionchange = () => db.close();
          resolve(db);
        };
        request.onerror = () => { failed('blocked', request.error); resolve(null); };
        request.onblocked = () => { failed('blocked', null); resolve(null); };
      });
    }
    // Every stored file: [[name, bytes], ...]; null when the storage cannot be read.
    function readAll() {
      if (!db) return Promise.resolve(null);
      return new Promise((resolve) => {
        const files = [];
        let t;
        try {
          t = db.transaction([storeName], 'readonly');
        } catch (e) {
          return resolve(null);
        }
        const cursor = t.objectStore(storeName).openCursor();
        cursor.onsuccess = () => {
          const c = cursor.result;
          if (!c) return;
          const name = String(c.key);
          const v = c.value;
          if (name.startsWith(prefix) && v && v.contents instanceof Uint8Array) {
            files.push([name.slice(prefix.length), v.contents]);
          }
          c.continue();
        };
        t.oncomplete = () => resolve(files);
        t.onerror = t.onabort = () => resolve(null);
        setTimeout(() => resolve(null), writeTimeoutMs);
      });
    }
    // Only files of the game's own names: no temporary or lock file, no folder.
    const storable = (name) => /^[A-Za-z0-9!#$%&'()@^_`{}~-]{1,8}(\.[A-Za-z0-9!#$%&'()@^_`{}~-]{1,3})?$/.test(name);
    // One write (bytes) or removal (null); settles true or false, never waits longer than the
    // timeout (an aborted or stuck transaction is a failure, not a hang).
    function write(name, bytes) {
      if (!db || state === 'blocked') return Promise.resolve(false);
      const p = new Promise((resolve) => {
        let settled = false;
        const done = (ok, err) => {
          if (settled) return;
          settled = true;
          clearTimeout(timer);
          if (!ok) failed(isFull(err) ? 'full' : 'blocked', err);
          resolve(ok);
        };
        const timer = setTimeout(() => done(false, new Error('the storage did not answer')), writeTimeoutMs);
        try {
          const t = db.transaction([storeName], 'readwrite');
          const s = t.objectStore(storeName);
          if (bytes) s.put({ timestamp: new Date(), mode: 33206, contents: bytes }, prefix + name);
          else s.delete(prefix + name);
          t.oncomplete = () => done(true);
          t.onerror = () => done(false, t.error);
          t.onabort = () => done(false, t.error);
        } catch (e) {
          done(false, e);
        }
      });
      pending.add(p);
      p.then(() => pending.delete(p));
      return p;
    }
    function fileWritten(path) {
      if (!path.startsWith(prefix)) return;
      const name = path.slice(prefix.length);
      if (!storable(name)) return;
      let bytes;
      try { bytes = FS.readFile(path); } catch (e) { return; }
      write(name, bytes);
      api.writes++;
    }
    function fileRemoved(path) {
      if (!path.startsWith(prefix)) return;
      const name = path.slice(prefix.length);
      if (storable(name)) write(name, null);
    }
    // The stored files over the ones in memory (another tab may have written them).
    async function refresh() {
      const files = await readAll();
      if (!files) return;
      for (const file of files) {
        const name = file[0], bytes = file[1];
        if (!storable(name)) continue;
        const path = prefix + name;
        let same = false;
        try {
          const now = FS.readFile(path);
          same = now.length === bytes.length && now.every((b, i) => b === bytes[i]);
        } catch (e) { /* not in memory yet */ }
        if (!same) {
          writing = true;
          try { FS.writeFile(path, bytes); } finally { writing = false; }
        }
      }
    }
    let writing = false; // files put in memory from the storage are not stored again
    // One writer at a time across tabs, then the files as stored now.
    async function lock() {
      if (lockDepth++ > 0) return;
      // Never an error into the game: without the lock (none in this browser, or another tab
      // holding it too long) the files are read afresh all the same, as on a folder without locks.
      try {
        if (navigator.locks && navigator.locks.request) {
          await new Promise((resolve) => {
            const abort = new AbortController();
            const timer = setTimeout(() => abort.abort(), lockTimeoutMs);
            try {
              navigator.locks.request('brikfall-player-files', { signal: abort.signal }, () => {
                clearTimeout(timer);
                resolve();
                return new Promise((r) => { release = r; });
              }).catch(() => { clearTimeout(timer); resolve(); });
            } catch (e) {
              clearTimeout(timer);
              resolve();
            }
          });
        }
        await Promise.all(Array.from(pending));
        await refresh();
      } catch (e) {
        console.error('brikfall: the player\'s files could not be read afresh', e);
      }
    }
    function unlock() {
      if (lockDepth === 0 || --lockDepth > 0) return;
      const r = release;
      release = null;
      // The lock is kept until what was written under it is stored (or has failed).
      Promise.all(Array.from(pending)).then(() => { if (r) r(); });
    }
    async function start() {
      await open();
      const files = await readAll();
      if (files === null && db) failed('blocked', null);
      for (const file of files || []) {
        const name = file[0], bytes = file[1];
        if (!storable(name)) continue;
        writing = true;
        try { FS.writeFile(prefix + name, bytes); } finally { writing = false; }
      }
    }
    const api = {
      writes: 0, start, lock, unlock, refresh, write, storable,
      fileWritten(path) { if (!writing) fileWritten(path); },
      fileRemoved, readAll,
      state: () => state,
      settled: () => Promise.all(Array.from(pending)),
    };
    return api;
  })();

  // ---- Export and import of the player's files: one ZIP file (stored, no compression) ---------
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }
  function zip(files) {
    const parts = [], central = [];
    let offset = 0;
    for (const file of files) {
      const name = file[0], bytes = file[1];
      const n = new TextEncoder().encode(name);
      const crc = crc32(bytes);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true); local.setUint16(4, 10, true);
      local.setUint32(14, crc, true); local.setUint32(18, bytes.length, true);
      local.setUint32(22, bytes.length, true); local.setUint16(26, n.length, true);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true); entry.setUint16(4, 20, true); entry.setUint16(6, 10, true);
      entry.setUint32(16, crc, true); entry.setUint32(20, bytes.length, true);
      entry.setUint32(24, bytes.length, true); entry.setUint16(28, n.length, true);
      entry.setUint32(42, offset, true);
      parts.push(new Uint8Array(local.buffer), n, bytes);
      central.push(new Uint8Array(entry.buffer), n);
      offset += 30 + n.length + bytes.length;
    }
    const size = central.reduce((s, p) => s + p.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true); end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true); end.setUint32(12, size, true); end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: 'application/zip' });
  }
  // The files of an uploaded ZIP: untrusted, so only stored entries of the game's own kinds of
  // file (keys, scores, zone sets), of sane sizes, whose checksums match.
  const maxImportFiles = 64, maxImportBytes = 1 << 20;
  function unzip(buffer) {
    const v = new DataView(buffer);
    const files = [];
    let p = 0;
    while (p + 30 <= buffer.byteLength && v.getUint32(p, true) === 0x04034b50) {
      const flags = v.getUint16(p + 6, true), method = v.getUint16(p + 8, true);
      const crc = v.getUint32(p + 14, true), size = v.getUint32(p + 18, true);
      const nameLength = v.getUint16(p + 26, true), extra = v.getUint16(p + 28, true);
      const start = p + 30 + nameLength + extra;
      if ((flags & 8) !== 0 || method !== 0 || start + size > buffer.byteLength) throw new Error('not a file this page exported');
      const name = new TextDecoder().decode(new Uint8Array(buffer, p + 30, nameLength)).toUpperCase();
      const bytes = new Uint8Array(buffer.slice(start, start + size));
      if (crc32(bytes) !== crc) throw new Error(name + ' is damaged');
      if (/\.(CFG|SCO|ZNE)$/.test(name) && storage.storable(name) && size <= maxImportBytes) files.push([name, bytes]);
      if (files.length > maxImportFiles) throw new Error('too many files');
      p = start + size;
    }
    if (files.length === 0) throw new Error('no keys, scores or zone sets in it');
    return files;
  }
  function playerFiles() {
    const files = [];
    for (const name of FS.readdir('/player')) {
      if (!storage.storable(name) || !/\.(CFG|SCO|ZNE)$/i.test(name)) continue;
      try { files.push([name, FS.readFile('/player/' + name)]); } catch (e) { /* gone */ }
    }
    return files;
  }
  async function exportFiles() {
    await storage.lock();
    let files;
    try { files = playerFiles(); } finally { storage.unlock(); }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(zip(files));
    a.download = 'brikfall-saves.zip';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    return files.map((f) => f[0]);
  }
  async function importFiles(buffer) {
    const files = unzip(buffer);
    await storage.lock();
    try {
      // Each file is stored as it is written (the folder's hooks below).
      for (const file of files) FS.writeFile('/player/' + file[0], file[1]);
    } finally {
      storage.unlock();
    }
    await storage.settled();
    return files.map((f) => f[0]);
  }
  $('exportButton').addEventListener('click', () => exportFiles());
  const importInput = $('importFile');
  $('importButton').addEventListener('click', () => importInput.click());
  importInput.addEventListener('change', async () => {
    const f = importInput.files[0];
    importInput.value = '';
    if (!f) return;
    try {
      if (f.size > 16 << 20) throw new Error('the file is too big');
      const names = await importFiles(await f.arrayBuffer());
      // The game reads keys and scores at its start: it starts again on the imported files.
      showNotice('Imported ' + names.join(', ') + '. The game starts again.');
      setTimeout(() => window.location.reload(), 1200);
    } catch (e) {
      showNotice('Nothing imported: ' + e.message + '.');
    }
  });

  // ---- Offline: the service worker keeps this version; a new one is offered, never forced ----
  let offline = null;
  if ('serviceWorker' in navigator && /^https?:$/.test(window.location.protocol) && !params.has('nosw')) {
    offline = navigator.serviceWorker.register('sw.js').then((registration) => {
      const offer = (worker) => {
        if (!worker || !navigator.serviceWorker.controller) return; // the first version: nothing to offer
        $('update').style.display = 'block';
        $('updateNow').onclick = () => worker.postMessage('update');
      };
      if (registration.waiting) offer(registration.waiting);
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker.addEventListener('statechange', () => { if (worker.state === 'installed') offer(worker); });
      });
      let reloading = false;
      navigator.serviceWorker.addEventListener('controllerchange', () => {
        if (!updateAsked || reloading) return;
        reloading = true;
        window.location.reload();
      });
      return registration;
    }).catch((e) => { console.error('brikfall: no offline copy', e); return null; });
  }
  let updateAsked = false;
  $('updateNow').addEventListener('click', () => { updateAsked = true; });
  $('updateLater').addEventListener('click', () => { $('update').style.display = 'none'; });

  // ---- The program's start --------------------------------------------------------------------
  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    FS.mkdir('/player');
    // The game replaces its files by renaming a finished temporary one; other writes are seen
    // when their file is closed; removals as they happen.
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      storage.fileWritten(to);
      return result;
    };
    const close = FS.close;
    FS.close = function (stream) {
      const wrote = stream && stream.path && (stream.flags & 3) !== 0;
      const result = close.apply(this, arguments);
      if (wrote) storage.fileWritten(stream.path);
      return result;
    };
    const unlink = FS.unlink;
    FS.unlink = function (path) {
      const result = unlink.apply(this, arguments);
      storage.fileRemoved(path);
      return result;
    };
    addRunDependency('player-folder');
    storage.start().then(() => removeRunDependency('player-folder'));
  });
  Module.canvas = canvas;
  const printed = [];
  Module.print = (text) => {
    console.log(text);
    if (printed.length < 1000) printed.push(text);
  };
  Module.printErr = (text) => console.error(text);
  // The port's options and the game's argument come from the address: ?arg=-s&arg=...
  Module.arguments = params.getAll('arg');
  $('again').addEventListener('click', () => window.location.reload());
  showSound();
  layout();

  function clockMs() { return (pausedAt !== null ? pausedAt : performance.now()) - pausedMs; }

  // What the game's side calls, and what the page's own tests and benchmarks read.
  return {
    frames: 0,
    firstFrameMs: null,
    printed,
    speakerChanges: 0,
    storage,
    exportFiles,
    importFiles,
    paused: () => pausedAt !== null,
    offlineReady: () => offline ? offline.then(() => navigator.serviceWorker.ready).then(() => true) : Promise.resolve(false),
    touchMode: () => touchMode,
    padsListened: () => padsHeard,
    hintsNow: () => ({ inGame: hintInGame, text: hintText, controls: touchPanel.dataset.mode }),
    notices: () => Array.from(notices),
    get saves() { return storage.writes; },
    audioState() { return audio ? audio.context.state : 'none'; },
    playerFile(name) {
      try { return Array.from(FS.readFile('/player/' + name)); } catch (e) { return null; }
    },
    clockMs,
    calendarMs() { return (pausedAt !== null ? pausedCalendarAt : Date.now()) - pausedCalendarMs; },
    lockFiles: () => storage.lock(),
    unlockFiles: () => storage.unlock(),
    readPads,
    hints(inGame, textEntry) {
      hintInGame = inGame !== 0;
      hintText = textEntry;
      showTouchControls();
    },
    sleep(ms) {
      return new Promise((resolve) => {
        let timer = null;
        const done = () => {
          clearTimeout(timer);
          wake = null;
          // A paused machine sleeps on until the pause ends.
          if (pausedAt !== null) resumeWaiters.push(resolve);
          else resolve();
        };
        wake = done;
        // Timers count whole milliseconds and drop the fraction: rounded down, the sleep would
        // end just short of its deadline and cost a second wake-up for the rest.
        timer = setTimeout(done, Math.ceil(ms));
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
    present(rgba, hideCursor, firstRow, lastRow) {
      if (firstRow <= lastRow) {
        const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4);
        context.putImageData(new ImageData(pixels, 320, 200), 0, 0, 0, firstRow, 320, lastRow - firstRow + 1);
      }
      canvas.classList.toggle('nocursor', hideCursor !== 0);
      if (this.frames++ === 0) {
        this.firstFrameMs = performance.now();
        started = true;
        statusLine.style.display = 'none';
      }
    },
    speaker(atMs, hertz) {
      if (!audio) return;
      this.speakerChanges++;
      const t = audioTime(atMs);
      if (hertz === 0 || hertz > 20000) {
        audio.gain.gain.setValueAtTime(0, t);
        sounding = false;
        // Silent for a while: the audio clock stops too.
        clearTimeout(silentTimer);
        silentTimer = setTimeout(() => {
          if (!sounding && audio.context.state === 'running') audio.context.suspend();
        }, 1000);
      } else {
        sounding = true;
        clearTimeout(silentTimer);
        if (audio.context.state === 'suspended' && pausedAt === null) audio.context.resume();
        audio.oscillator.frequency.setValueAtTime(hertz, t);
        audio.gain.gain.setValueAtTime(level(), t);
      }
    },
    beep() {
      if (!audio || muted) return;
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
    },
    finish(status, html) {
      ended = true;
      queue.length = 0;
      silence();
      canvas.style.display = 'none';
      statusLine.style.display = 'none';
      touchPanel.style.display = 'none';
      pauseLayer.style.display = 'none';
      textScreen.style.display = 'block';
      if (html) textScreen.innerHTML = html;
      else textScreen.textContent = 'The game has ended (status ' + status + ').';
      farewell.style.display = 'block';
      $('again').focus();
      this.exitStatus = status;
    },
  };
})();
