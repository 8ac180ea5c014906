// The page side of the browser backends (platform/web/page.h): the audio
// context and its heard clock, the canvas, the console element and the keys.
// Linked into the program with --js-library; the page's elements are found
// by id: "console" (the text), "prompt-hint"; the page draws the frames
// (Module.drawFrame, web/screen.js).
mergeInto(LibraryManager.library, {
  $ZW: {
    audio: null,        // the AudioContext
    output: null,       // where scheduled blocks go: a gain, an analyser, the speakers
    analyser: null,
    sources: null,      // blocks scheduled and not yet ended (a Set, made with the context)
    segment: null,      // where blocks go while segments are used: {gain, sources, fadeEnd}
    canvasOpen: false,
    keys: [],           // scan codes of keys that went down during the show
    keyWaiter: null,    // resolves the prompt's keystroke wait
    listening: false,
    listeningKeys: false,
    status: {periods: 0, position: 0, heardFrame: 0, gaps: 0, contextRunning: 0, frames: 0,
             frameWork: [], yieldOverhead: []},

    element: function(id) { return document.getElementById(id); },

    // Sound may start only from a click or a key; the first one resumes the context.
    resumeAudio: function() {
      if (ZW.audio && ZW.audio.state === 'suspended') ZW.audio.resume();
    },

    openAudio: function() {
      if (ZW.audio) return ZW.audio;
      // The page may have made it already, in a task of its own (a browser's
      // first audio context can take tens of milliseconds to make).
      var AudioContextClass = window.AudioContext || window.webkitAudioContext;
      ZW.audio = Module['audioContextMade'] || new AudioContextClass({latencyHint: 'interactive'});
      ZW.sources = new Set();
      ZW.output = ZW.audio.createGain();
      ZW.analyser = ZW.audio.createAnalyser();
      ZW.analyser.fftSize = 2048;
      ZW.output.connect(ZW.analyser);
      ZW.analyser.connect(ZW.audio.destination);
      return ZW.audio;
    },

    // The key's character code at the prompt, as the BIOS gave it.
    characterCode: function(event) {
      if (event.key === 'Escape') return 27;
      if (event.key === 'Enter') return 13;
      if (event.key.length === 1) return event.key.charCodeAt(0) & 0xFF;
      return 0;
    },

    // Keys that stay the browser's and the page's: focus, the function keys
    // (F5 reloads, F11 is the page's fullscreen), modifiers alone.
    browserKey: function(event) {
      return event.ctrlKey || event.metaKey || event.altKey ||
             /^(F\d+|Tab|Shift|Control|Alt|AltGraph|Meta|CapsLock|ContextMenu|Unidentified)$/.test(event.key);
    },

    onKey: function(event) {
      if (ZW.browserKey(event) || event.repeat) return;
      ZW.resumeAudio();
      event.preventDefault();
      if (ZW.keyWaiter) {
        var wake = ZW.keyWaiter;
        ZW.keyWaiter = null;
        wake(ZW.characterCode(event));
      } else {
        ZW.keys.push(event.key === 'Escape' ? 1 : 0);
      }
    },

    onClick: function(event) {
      if (event.target.closest && event.target.closest('button, a')) return;
      ZW.resumeAudio();
      if (ZW.keyWaiter) {
        var wake = ZW.keyWaiter;
        ZW.keyWaiter = null;
        wake(0);
      }
    },

    // Loudness of what is playing now (root mean square, 0 to 1).
    audioLevel: function() {
      if (!ZW.analyser) return 0;
      var data = new Float32Array(ZW.analyser.fftSize);
      ZW.analyser.getFloatTimeDomainData(data);
      var sum = 0;
      for (var i = 0; i < data.length; ++i) sum += data[i] * data[i];
      return Math.sqrt(sum / data.length);
    },

    listen: function() {
      if (ZW.listening) return;
      ZW.listening = true;
      // The page reads the figures and the loudness through these.
      Module['pageStatus'] = ZW.status;
      Module['audioLevel'] = ZW.audioLevel;
      Module['audioContext'] = function() { return ZW.audio; };
      Module['audioOutput'] = function() { return ZW.output; };
      Module['resumeAudio'] = ZW.resumeAudio;
    },

    // The keys and clicks of the plain show, for its prompt and its Escape.
    listenKeys: function() {
      ZW.listen();
      if (ZW.listeningKeys) return;
      ZW.listeningKeys = true;
      document.addEventListener('keydown', ZW.onKey);
      document.addEventListener('click', ZW.onClick);
    },

    // Resumes the program; its exit (the end of the show, an error, Escape)
    // unwinds to here and is no error of the page.
    resume: function(wakeUp, value) {
      try {
        wakeUp(value);
      } catch (e) {
        if (!(e && e.name === 'ExitStatus')) throw e;
      }
    },

    showHint: function(shown) {
      var hint = ZW.element('prompt-hint');
      if (hint) hint.hidden = !shown;
    },
  },

  zw_audio_open__deps: ['$ZW'],
  zw_audio_open: function() {
    ZW.listen();
    return ZW.openAudio().sampleRate;
  },

  zw_audio_context_time__deps: ['$ZW'],
  zw_audio_context_time: function() { return ZW.audio ? ZW.audio.currentTime : 0; },

  // The context time being heard now: its output timestamp carried forward
  // by the page clock since the timestamp was taken, never past what the
  // context has rendered.
  zw_audio_heard_time__deps: ['$ZW'],
  zw_audio_heard_time: function() {
    var audio = ZW.audio;
    if (!audio) return 0;
    if (audio.getOutputTimestamp) {
      var stamp = audio.getOutputTimestamp();
      if (stamp.performanceTime > 0) {
        var heard = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
        return Math.min(heard, audio.currentTime);
      }
    }
    return Math.max(0, audio.currentTime - (audio.outputLatency || 0) - (audio.baseLatency || 0));
  },

  zw_audio_running__deps: ['$ZW'],
  zw_audio_running: function() { return ZW.audio && ZW.audio.state === 'running' ? 1 : 0; },

  zw_audio_play__deps: ['$ZW'],
  zw_audio_play: function(samples, frames, channels, start) {
    var audio = ZW.audio;
    if (!audio || frames <= 0) return;
    var buffer = audio.createBuffer(channels, frames, audio.sampleRate);
    var first = samples >> 1;
    for (var c = 0; c < channels; ++c) {
      var data = buffer.getChannelData(c);
      for (var i = 0; i < frames; ++i) data[i] = HEAP16[first + i * channels + c] / 32768;
    }
    var source = audio.createBufferSource();
    source.buffer = buffer;
    var segment = ZW.segment;
    source.connect(segment ? segment.gain : ZW.output);
    source.onended = function() {
      ZW.sources.delete(source);
      if (segment) segment.sources.delete(source);
    };
    ZW.sources.add(source);
    if (segment) segment.sources.add(source);
    source.start(start);
  },

  zw_segment_begin__deps: ['$ZW'],
  zw_segment_begin: function(start, fade) {
    var audio = ZW.audio;
    if (!audio) return;
    var gain = audio.createGain();
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(1, start + fade);
    gain.connect(ZW.output);
    ZW.segment = {gain: gain, sources: new Set(), fadeEnd: start + fade};
  },

  zw_segment_end__deps: ['$ZW'],
  zw_segment_end: function(at, fade) {
    var segment = ZW.segment;
    ZW.segment = null;
    if (!segment || !ZW.audio) return;
    // A fade-out never cuts into the fade-in: the ramps follow each other.
    at = Math.max(at, segment.fadeEnd, ZW.audio.currentTime);
    segment.gain.gain.setValueAtTime(1, at);
    segment.gain.gain.linearRampToValueAtTime(0, at + fade);
    var stopAt = at + fade + 0.001;
    segment.sources.forEach(function(source) { try { source.stop(stopAt); } catch (e) {} });
    var delay = Math.max(0, (stopAt - ZW.audio.currentTime) * 1000) + 200;
    setTimeout(function() { segment.gain.disconnect(); }, delay);
  },

  zw_audio_close__deps: ['$ZW'],
  zw_audio_close: function() {
    if (!ZW.audio) return;
    ZW.sources.forEach(function(source) { try { source.stop(); } catch (e) {} });
    ZW.sources.clear();
    ZW.segment = null;
    ZW.audio.close();
    ZW.audio = null;
  },

  zw_report_clock__deps: ['$ZW'],
  zw_report_clock: function(periods, position, heardFrame, gaps, contextRunning) {
    var s = ZW.status;
    s.periods = periods;
    s.position = position;
    s.heardFrame = heardFrame;
    s.gaps = gaps;
    s.contextRunning = contextRunning;
    s.audioTime = ZW.audio ? ZW.audio.currentTime : 0;
    s.pageTime = performance.now();
  },

  // Frame figures, kept per song position so the page can tell them per part.
  zw_report_frame__deps: ['$ZW'],
  zw_report_frame: function(workMs, yieldOverheadMs) {
    var s = ZW.status;
    (s.frameWork[s.position] = s.frameWork[s.position] || []).push(workMs);
    s.yieldOverhead.push(yieldOverheadMs);
    if (s.yieldOverhead.length > 4096) s.yieldOverhead.splice(0, 2048);
  },

  zw_canvas_open__deps: ['$ZW'],
  zw_canvas_open: function() {
    ZW.listen();
    ZW.canvasOpen = true;
    document.body.classList.add('show');
  },

  // The frame's RGB565 words go to the page as they are, a view of the heap.
  zw_canvas_present__deps: ['$ZW'],
  zw_canvas_present: function(pixels, width, height) {
    if (!ZW.canvasOpen) return;
    var first = pixels >> 1;
    if (Module['drawFrame']) Module['drawFrame'](HEAPU16.subarray(first, first + width * height), width, height);
    ZW.status.frames += 1;
  },

  zw_canvas_close__deps: ['$ZW'],
  zw_canvas_close: function() {
    document.body.classList.remove('show');
    ZW.canvasOpen = false;
  },

  zw_console_clear__deps: ['$ZW'],
  zw_console_clear: function() {
    var text = ZW.element('console');
    if (text) text.textContent = '';
  },

  zw_console_write__deps: ['$ZW'],
  zw_console_write: function(text, length) {
    var out = ZW.element('console');
    var line = UTF8ToString(text, length).replace(/\r/g, '');
    if (out) out.textContent += line;
  },

  zw_wait_key__deps: ['$ZW'],
  zw_wait_key: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      ZW.listenKeys();
      ZW.showHint(true);
      ZW.keyWaiter = function(code) {
        ZW.showHint(false);
        ZW.resume(wakeUp, code);
      };
    });
  },

  zw_next_key__deps: ['$ZW'],
  zw_next_key: function() {
    ZW.listenKeys();
    return ZW.keys.length ? ZW.keys.shift() : -1;
  },

  // The next animation frame, or 100 ms when the page is hidden and has none.
  zw_wait_animation_frame__deps: ['$ZW'],
  zw_wait_animation_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var entered = performance.now();
      var done = false;
      var timer = 0;
      var finish = function() {
        if (done) return;
        done = true;
        clearTimeout(timer);
        ZW.resume(wakeUp, performance.now() - entered);
      };
      requestAnimationFrame(finish);
      timer = setTimeout(finish, 100);
    });
  },
});
