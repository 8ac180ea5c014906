// The viewer on the page: drives the program's seekable show (its zv_
// functions) on every animation frame, and gives it the keys, the clicks and
// the control bar: play and pause, a timeline with the seven parts as
// chapters, time, volume and mute (kept in localStorage), loop part, restart,
// a link to the moment on screen (#t=1:30, #part=fog; the page opens at
// one) and the picture's look (sharp, blocks or vga: kept in localStorage,
// or for one visit ?look=vga). window.zandrik holds what tests and scripts
// read and call.
'use strict';

(function () {
  var fields = ['stage', 'tick', 'frameTicks', 'position', 'part', 'paused', 'looping', 'total', 'pending',
                'checkpointBytes', 'checkpoints', 'checkpointsDone', 'songReady', 'songBytes', 'late',
                'contextRunning', 'longestWork', 'aheadFrame', 'jumps', 'pendingTick'];
  var stageNames = ['prompt', 'playing', 'ended'];
  var ticksPerSecond = 70;
  var longStep = 5 * ticksPerSecond;   // Left and Right
  var shortStep = ticksPerSecond;      // with Shift
  var idleMilliseconds = 2500;         // the bar fades after this long without a move

  var element = function (id) { return document.getElementById(id); };
  var controls = element('controls');
  var timeline = element('timeline');
  var played = element('played');
  var chapters = element('chapters');
  var pointerTime = element('pointer-time');
  var timeText = element('time');
  var playButton = element('play');
  var muteButton = element('mute');
  var volumeSlider = element('volume');
  var loopButton = element('loop');
  var moment = element('moment');
  var hint = element('prompt-hint');
  var player = element('player');
  var soundNote = element('sound-note');
  var lookSelect = element('look');
  var lookNote = element('look-note');

  var ready = false;
  var now = {};          // the program's figures at the last frame
  var volume = 1;
  var muted = false;
  var dragging = false;
  var dragTarget = null; // a timeline drag's tick, sought on the next frame
  var lastMove = 0;
  var lastLink = '';
  var chapterStarts = '';
  var waitingJump = null;  // {at, jumps}: a seek asked for, not yet on screen
  var latencies = [];      // ms from asking for a seek to its frame on screen

  function call(name) {
    var args = Array.prototype.slice.call(arguments, 1);
    return Module['_' + name].apply(null, args);
  }

  function readStatus() {
    now = {};
    for (var i = 0; i < fields.length; ++i) now[fields[i]] = call('zv_status', i);
    return now;
  }

  function setting(name, fallback) {
    try {
      var value = window.localStorage.getItem(name);
      return value === null ? fallback : value;
    } catch (e) {
      return fallback;
    }
  }

  function keep(name, value) {
    try { window.localStorage.setItem(name, String(value)); } catch (e) {}
  }

  function clock(ticks) {
    if (!(ticks >= 0)) return '--:--';
    var seconds = Math.floor(ticks / ticksPerSecond);
    var s = seconds % 60;
    return Math.floor(seconds / 60) + ':' + (s < 10 ? '0' : '') + s;
  }

  function partName(index) { return Module.UTF8ToString(call('zv_part_name', index)); }

  // The start point a link names: "#t=1:30" (or "#t=90", seconds), "#part=fog", "#pos=27".
  function linkedPoint() {
    var m = /^#(t|part|pos)=([^&]+)$/.exec(window.location.hash);
    if (!m) return '';
    var value = decodeURIComponent(m[2]);
    if (m[1] === 't' && /^\d+(\.\d+)?$/.test(value)) {
      var seconds = Number(value);
      var s = seconds % 60;
      value = Math.floor(seconds / 60) + ':' + (s < 10 ? '0' : '') + s;
    }
    return value;
  }

  // Sound ------------------------------------------------------------------

  function applyVolume() {
    var output = Module.audioOutput && Module.audioOutput();
    var context = Module.audioContext && Module.audioContext();
    if (output && context) output.gain.setTargetAtTime(muted ? 0 : volume, context.currentTime, 0.01);
    volumeSlider.value = String(Math.round(volume * 100));
    muteButton.textContent = muted ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
  }

  function setVolume(value) {
    volume = Math.min(1, Math.max(0, Math.round(value * 10) / 10));
    keep('zandrik.volume', volume);
    applyVolume();
  }

  function setMuted(on) {
    muted = on;
    keep('zandrik.muted', on ? 1 : 0);
    applyVolume();
  }

  // The look ----------------------------------------------------------------

  var looks = ['sharp', 'blocks', 'vga'];
  var lookNoteTimer = 0;
  var lookNoteMilliseconds = 8000;

  // Shows the picture in look `name` at once; when the screen cannot (no
  // WebGL2 for vga), says why on the picture for a while. A look chosen
  // and shown is kept for the next visit when `remember`.
  function applyLook(name, remember) {
    var result = Module.setLook(name);
    lookSelect.value = result.look;
    clearTimeout(lookNoteTimer);
    lookNote.textContent = result.problem;
    lookNote.hidden = !result.problem;
    if (result.problem) lookNoteTimer = setTimeout(function () { lookNote.hidden = true; }, lookNoteMilliseconds);
    if (remember && !result.problem) keep('zandrik.look', result.look);
  }

  function nextLook() { applyLook(looks[(looks.indexOf(Module.look()) + 1) % looks.length], true); }

  // The show --------------------------------------------------------------

  // The player holds the focus, so the show's keys reach it; the page does not scroll for it.
  function focusPlayer() { player.focus({preventScroll: true}); }

  // A browser that holds the sound back after the click says so on the picture.
  function checkSound() {
    var context = Module.audioContext && Module.audioContext();
    var blocked = !!context && context.state !== 'running' && stageNames[now.stage] === 'playing';
    if (soundNote.hidden === !blocked) return;
    soundNote.hidden = !blocked;
  }

  function start() {
    if (Module.resumeAudio) Module.resumeAudio();
    focusPlayer();
    hint.hidden = true;
    delete document.body.dataset.exitCode;
    var point = linkedPoint();
    var before = call('zv_status', 18);
    Module.ccall('zv_start', 'number', ['string'], [point]);
    waitingJump = {at: performance.now(), jumps: before};
    lastLink = window.location.hash;
    lastMove = performance.now();
    readStatus();
  }

  // Every seek goes through here, to be timed to its frame on screen.
  function seek(action, at) {
    var before = call('zv_status', 18);
    action();
    waitingJump = {at: at || performance.now(), jumps: before};
  }

  function togglePause() { call('zv_pause', now.paused ? 0 : 1); readStatus(); }

  function onShowEnd(code) {
    document.body.dataset.exitCode = String(code);
    hint.textContent = 'click or press a key to play again';
    hint.hidden = false;
  }

  // Keys ------------------------------------------------------------------

  var repeating = {ArrowLeft: 1, ArrowRight: 1, ',': 1, '.': 1, '+': 1, '-': 1, '=': 1, '_': 1};

  // Keys that stay the browser's and the page's: its shortcuts, focus (Tab),
  // the function keys (F5 reloads, F11 is the page's fullscreen), modifiers alone.
  function browserKey(event) {
    return event.ctrlKey || event.metaKey || event.altKey ||
           /^(F\d+|Tab|Shift|Control|Alt|AltGraph|Meta|CapsLock|ContextMenu|Unidentified)$/.test(event.key);
  }

  function onKey(event) {
    if (browserKey(event)) return;
    if (event.key === 'Escape' && document.fullscreenElement) {
      // Escape in fullscreen leaves fullscreen only.
      event.preventDefault();
      document.exitFullscreen();
      return;
    }
    if (Module.resumeAudio) Module.resumeAudio();
    if (!ready) return;
    lastMove = performance.now();
    if (event.target && event.target.closest && event.target.closest('input, a, button') && event.key !== 'Escape' &&
        (event.key === ' ' || event.key === 'Enter' || event.target.id === 'volume'))
      return;  // the control's own key
    if (event.target && event.target.id === 'look' && event.key !== 'Escape') return;  // its arrows choose
    var stage = stageNames[call('zv_status', 0)];
    if (stage !== 'playing') {
      if (event.repeat) return;
      event.preventDefault();
      if (event.key === 'Escape') {
        if (stage === 'prompt') call('zv_refuse');
        return;
      }
      start();
      return;
    }
    if (event.repeat && !repeating[event.key]) {
      event.preventDefault();
      return;
    }
    var at = event.timeStamp || performance.now();
    switch (event.key) {
      case ' ': togglePause(); break;
      case 'ArrowLeft': seek(function () { call('zv_seek_by', -(event.shiftKey ? shortStep : longStep)); }, at); break;
      case 'ArrowRight': seek(function () { call('zv_seek_by', event.shiftKey ? shortStep : longStep); }, at); break;
      case 'PageUp': seek(function () { call('zv_seek_part_step', -1); }, at); break;
      case 'PageDown': seek(function () { call('zv_seek_part_step', 1); }, at); break;
      case ',': seek(function () { call('zv_step', -1); }, at); break;
      case '.': seek(function () { call('zv_step', 1); }, at); break;
      case 'Home': seek(function () { call('zv_seek', 0); }, at); break;
      case 'l': case 'L': call('zv_loop', now.looping ? 0 : 1); break;
      case 'm': case 'M': setMuted(!muted); break;
      case 'v': case 'V': nextLook(); break;
      case '+': case '=': setVolume(volume + 0.1); break;
      case '-': case '_': setVolume(volume - 0.1); break;
      case 'Escape': call('zv_quit'); break;
      default:
        if (event.key.length === 1 && event.key >= '0' && event.key <= '9') {
          var total = call('zv_status', 7);
          if (total > 0) seek(function () { call('zv_seek', Math.floor(total * Number(event.key) / 10)); }, at);
          break;
        }
        return;
    }
    event.preventDefault();
    readStatus();
    updateBar();
  }

  // Clicks and taps: at the prompt and after the end they start the show;
  // on the picture they pause and resume it.
  function onClick(event) {
    if (Module.resumeAudio) Module.resumeAudio();
    if (!ready || (event.target.closest && event.target.closest('#controls, button, a, input, summary'))) return;
    if (!soundNote.hidden) return;  // the click that lets the sound play
    var stage = stageNames[call('zv_status', 0)];
    if (stage !== 'playing') start();
    else if (event.target.closest && event.target.closest('#stage')) togglePause();
  }

  // The bar ----------------------------------------------------------------

  function tickAt(event) {
    var rect = timeline.getBoundingClientRect();
    var share = Math.min(1, Math.max(0, (event.clientX - rect.left) / rect.width));
    var total = now.total > 0 ? now.total : 0;
    return Math.min(Math.floor(share * total), Math.max(0, total - 1));
  }

  function showPointerTime(event) {
    if (!(now.total > 0)) return;
    var rect = timeline.getBoundingClientRect();
    pointerTime.textContent = clock(tickAt(event));
    pointerTime.style.left = Math.min(rect.width, Math.max(0, event.clientX - rect.left)) + 'px';
    pointerTime.hidden = false;
  }

  timeline.addEventListener('pointerdown', function (event) {
    if (stageNames[now.stage] !== 'playing' || !(now.total > 0)) return;
    dragging = true;
    timeline.setPointerCapture(event.pointerId);
    dragTarget = {tick: tickAt(event), at: performance.now()};
    showPointerTime(event);
    event.preventDefault();
  });
  timeline.addEventListener('pointermove', function (event) {
    showPointerTime(event);
    if (dragging) dragTarget = {tick: tickAt(event), at: performance.now()};
  });
  var endDrag = function () { dragging = false; };
  timeline.addEventListener('pointerup', endDrag);
  timeline.addEventListener('pointercancel', endDrag);
  timeline.addEventListener('pointerleave', function () { if (!dragging) pointerTime.hidden = true; });

  playButton.addEventListener('click', function () { if (ready) togglePause(); });
  muteButton.addEventListener('click', function () { setMuted(!muted); });
  volumeSlider.addEventListener('input', function () {
    setVolume(Number(volumeSlider.value) / 100);
    if (muted && volume > 0) setMuted(false);
  });
  loopButton.addEventListener('click', function () { if (ready) call('zv_loop', now.looping ? 0 : 1); });
  element('restart').addEventListener('click', function () { if (ready) seek(function () { call('zv_seek', 0); }); });
  moment.addEventListener('click', function () { lastLink = moment.getAttribute('href'); });
  // A control gives the focus back to the player once used with the pointer,
  // so Space and the arrows stay the show's keys; used from the keyboard it
  // keeps the focus, so Tab goes on from it.
  Array.prototype.forEach.call(controls.querySelectorAll('button, input'), function (control) {
    control.addEventListener(control.tagName === 'INPUT' ? 'change' : 'click', function (event) {
      if (event.detail !== 0 || control.tagName === 'INPUT') focusPlayer();
    });
  });
  // The look's list: chosen with the pointer, the focus goes back to the
  // player; with its arrow keys it stays.
  var lookByPointer = false;
  lookSelect.addEventListener('pointerdown', function () { lookByPointer = true; });
  lookSelect.addEventListener('keydown', function () { lookByPointer = false; });
  lookSelect.addEventListener('change', function () {
    applyLook(lookSelect.value, true);
    if (lookByPointer) focusPlayer();
    lookByPointer = false;
  });

  // A link opened on a page already playing seeks there.
  window.addEventListener('hashchange', function () {
    if (!ready || window.location.hash === lastLink) return;
    lastLink = window.location.hash;
    var point = linkedPoint();
    if (point && stageNames[call('zv_status', 0)] === 'playing')
      seek(function () { Module.ccall('zv_start', 'number', ['string'], [point]); });
  });

  var wake = function () {
    lastMove = performance.now();
    controls.classList.remove('idle');
  };
  document.addEventListener('mousemove', wake);
  document.addEventListener('touchstart', wake, {passive: true});

  function updateChapters() {
    var starts = [];
    for (var i = 0; i < 7; ++i) starts.push(call('zv_part_start', i));
    var key = starts.join(',') + '/' + now.total;
    if (key === chapterStarts || !(now.total > 0)) return;
    chapterStarts = key;
    chapters.textContent = '';
    for (var p = 0; p < starts.length; ++p) {
      if (starts[p] < 0) continue;
      var next = now.total;
      for (var q = p + 1; q < starts.length; ++q) if (starts[q] >= 0) { next = starts[q]; break; }
      var chapter = document.createElement('div');
      chapter.className = 'chapter';
      chapter.style.left = (100 * starts[p] / now.total) + '%';
      chapter.style.width = (100 * (next - starts[p]) / now.total) + '%';
      chapter.textContent = partName(p);
      chapter.title = partName(p) + ' ' + clock(starts[p]);
      chapters.appendChild(chapter);
    }
  }

  function updateBar() {
    var tick = now.pending ? now.pendingTick : now.tick;
    var total = now.total;
    playButton.textContent = now.paused ? 'Play' : 'Pause';
    played.style.width = total > 0 ? (100 * Math.max(0, tick + 1) / total) + '%' : '0';
    timeline.setAttribute('aria-valuemax', String(total));
    timeline.setAttribute('aria-valuenow', String(Math.max(0, tick)));
    timeText.textContent = clock(Math.max(0, tick)) + ' / ' + clock(total);
    loopButton.setAttribute('aria-pressed', now.looping ? 'true' : 'false');
    var link = '#t=' + clock(Math.max(0, tick));
    if (moment.getAttribute('href') !== link) moment.setAttribute('href', link);
    var idle = stageNames[now.stage] === 'playing' && !now.paused && !dragging &&
               performance.now() - lastMove > idleMilliseconds;
    controls.classList.toggle('idle', idle);
  }

  // The frame loop -----------------------------------------------------------

  var frameRequested = false;
  function frame() {
    frameRequested = false;
    try {
      if (waitingJump && !now.pending && now.jumps > waitingJump.jumps) {
        // The seek's frame was drawn by the last frame: it is painted now.
        var latency = performance.now() - waitingJump.at;
        latencies.push(latency);
        if (latencies.length > 1000) latencies.shift();
        window.zandrik.lastJump = {tick: now.tick, hash: Module.UTF8ToString(call('zv_hash')), latency: latency};
        waitingJump = null;
      }
      if (dragTarget !== null) {
        var target = dragTarget;
        dragTarget = null;
        seek(function () { call('zv_seek', target.tick); }, target.at);
      }
      call('zv_frame');
      readStatus();
      if (now.total > 0) updateChapters();
      updateBar();
      checkSound();
    } catch (e) {
      if (e && e.name === 'ExitStatus') {
        // A fatal error of the show: its line is on the console.
        document.body.dataset.exitCode = String(e.status);
        return;
      }
      throw e;
    }
    scheduleFrame();
  }

  // The next animation frame, or 100 ms when the page is hidden and has none.
  function scheduleFrame() {
    if (frameRequested) return;
    frameRequested = true;
    var done = false;
    var timer = 0;
    var once = function () {
      if (done) return;
      done = true;
      clearTimeout(timer);
      frame();
    };
    requestAnimationFrame(once);
    timer = setTimeout(once, 100);
  }

  Module['onShowReady'] = function () {
    ready = true;
    volume = Math.min(1, Math.max(0, Number(setting('zandrik.volume', 1)) || 0));
    muted = setting('zandrik.muted', '0') === '1';
    applyVolume();
    hint.hidden = false;
    focusPlayer();
    document.addEventListener('keydown', onKey);
    document.addEventListener('click', onClick);
    readStatus();
    scheduleFrame();
  };
  Module['onShowEnd'] = onShowEnd;

  // The look from the address (this visit only) or as last kept; the
  // screen is drawn in it from the first frame.
  var askedLook = /[?&]look=([^&#]*)/.exec(window.location.search);
  applyLook(askedLook ? decodeURIComponent(askedLook[1]) : setting('zandrik.look', 'sharp'), false);

  window.zandrik = {
    // What the screen shows: the show's tick (its frame: 70 a second from
    // the first), the song position, the part, the controls' state, and the
    // golden lists' hash of the frame on screen.
    status: function () {
      if (!ready) return null;
      var s = readStatus();
      return {
        tick: s.tick, position: s.position, part: s.tick >= 0 ? partName(s.part) : '', paused: !!s.paused,
        volume: volume, muted: muted, looping: !!s.looping, stage: stageNames[s.stage], frameTicks: s.frameTicks,
        total: s.total, pending: !!s.pending, hash: Module.UTF8ToString(call('zv_hash')),
        checkpoints: s.checkpoints, checkpointBytes: s.checkpointBytes, checkpointsDone: !!s.checkpointsDone,
        songReady: !!s.songReady, songBytes: s.songBytes, longestWork: s.longestWork, late: s.late,
      };
    },
    seek: function (tick) { seek(function () { call('zv_seek', tick); }); },
    look: function () { return Module.look(); },
    pause: function (on) { call('zv_pause', on ? 1 : 0); },
    latencies: latencies,
    lastJump: null,   // the last seek's frame once on screen: {tick, hash, latency}
  };
})();
