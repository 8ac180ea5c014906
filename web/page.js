// The page around the program: it starts everything at once and says how far
// it is. The program (zandrik.wasm) is compiled while it downloads, and its
// main prints the banners as soon as it is there; the three data files are
// forged in pieces side by side by a few workers (forge_worker.js), started
// with the page, or taken from the Cache Storage where the last visit kept
// them (keyed by the build's hash, each checked against its SHA-256). Each
// file goes into the program's file system as soon as it is whole, and the
// show opens a step at a time, each step in a task of its own, as the files
// its steps read are there (the song's first, the parts' after). Every
// failure is said on the page with what to do. Then: the emscripten Module
// with its hooks, fullscreen (the player, picture and controls) from the
// button or F11, and the player's focus. The screen's drawing is screen.js's;
// the viewer (viewer.js) adds its own hooks to the Module.
'use strict';

var Module = (function () {
  var manifest = JSON.parse(document.getElementById('build').textContent);
  var player = document.getElementById('player');
  var loading = document.getElementById('loading');
  var dataNames = ['zandrik.dat', 'ZANDRIK.XM', 'ZANDRIK.3DS'];
  var dataDirectory = '/data';
  var megabyte = 1e6;
  var failed = false;
  var maxWorkers = 6;  // forge workers at most (and one fewer than the cores)

  // The loading line, in the console's own style.
  function say(text) {
    if (!failed) loading.textContent = ' \u25a0 ' + text;
  }

  // A failure: what it is and what to do, on the page; data-failure names it for tests.
  function fail(kind, text) {
    if (failed) return;
    failed = true;
    loading.hidden = false;
    loading.className = 'failure';
    loading.textContent = text;
    document.body.dataset.failure = kind;
  }

  function downloadFailure(name, reason) {
    fail('download', 'Could not download ' + name + ' (' + reason + '). Check the connection and reload the ' +
         'page (F5); if it keeps failing, the server is missing files of this build: build it again (make web).');
  }

  var module = {
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onExit: function (code) { document.body.dataset.exitCode = String(code); },
    onAbort: function (what) {
      fail('program', 'The show stopped with an error (' + what + '). Reload the page (F5) to try again.');
    },
    startedAt: performance.now(),
    forgeMilliseconds: 0,
    dataSource: '',         // 'forged' or 'kept'
    fail: fail,
  };

  if (window.location.protocol === 'file:') {
    fail('file', 'This page must come from a web server: browsers do not run its program from a file. ' +
         'In this folder run  python3 -m http.server  and open http://localhost:8000/ (in the source tree: ' +
         'make serve, then http://127.0.0.1:8000/).');
    return module;
  }
  // The smallest module with a SIMD instruction (v128.const, dropped): the programs are built with SIMD.
  var simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0, 10, 23, 1, 21, 0,
                                  253, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 11]);
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.compileStreaming !== 'function' ||
      typeof Worker !== 'function' || !WebAssembly.validate(simdProbe)) {
    fail('wasm', 'This browser cannot run the show: it needs WebAssembly with SIMD and workers (Chrome and ' +
         'Edge since 2021, Firefox since 2021, Safari since 2023; they may be turned off by a setting or a policy).');
    return module;
  }

  // Download progress over both programs, counted on a copy of each response.
  var total = manifest.bytes['zandrik.wasm'] + manifest.bytes['forge.wasm'];
  var received = 0;
  var forging = false;
  function showProgress() {
    if (forging && received >= total) return;
    say('loading ' + (received / megabyte).toFixed(1) + ' of ' + (total / megabyte).toFixed(1) + ' MB' +
        (forging ? '; making the pictures, music and scene' : ''));
  }

  function compile(name) {
    var url = manifest.files[name];
    return fetch(url).then(function (response) {
      if (!response.ok) throw {download: true, reason: 'HTTP ' + response.status};
      var reader = response.clone().body.getReader();
      var count = function () {
        return reader.read().then(function (step) {
          if (step.done) return;
          received += step.value.length;
          showProgress();
          return count();
        });
      };
      count().catch(function () {});
      // A server that does not call it application/wasm (an old one) gets the slower whole-file compile.
      if (!/^application\/wasm\b/.test(response.headers.get('Content-Type') || ''))
        return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
      return WebAssembly.compileStreaming(response);
    }, function () {
      throw {download: true, reason: 'no answer from the server'};
    }).catch(function (error) {
      if (error && error.download) downloadFailure(url, error.reason);
      else fail('wasm', 'This browser could not compile ' + url + ' (' + error + '). Reload the page (F5).');
      throw error;
    });
  }

  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
      return (b < 16 ? '0' : '') + b.toString(16);
    }).join('');
  }

  function digest(bytes) { return crypto.subtle.digest('SHA-256', bytes).then(hex); }

  // The data this build's last visit kept: the three files, each still
  // matching its digest, or null (then they are forged anew).
  var cacheName = 'zandrik-data-' + manifest.build;
  var keptNote = 'zandrik-kept';  // in the local storage: the build whose data the cache holds
  function keptData() {
    if (!window.caches || !window.crypto || !crypto.subtle) return Promise.resolve(null);
    return caches.open(cacheName).then(function (cache) {
      return Promise.all(dataNames.map(function (name) {
        return cache.match(name).then(function (response) {
          if (!response) return null;
          var want = response.headers.get('X-SHA-256');
          return response.arrayBuffer().then(function (buffer) {
            return digest(buffer).then(function (got) { return got === want ? new Uint8Array(buffer) : null; });
          });
        });
      }));
    }).then(function (files) {
      return files.every(function (file) { return file !== null; }) ? files : null;
    }).catch(function () { return null; });
  }

  // Whether the last visit noted that it kept this build's data: only then
  // is the cache read first; a first visit forges at once.
  function noted() {
    try {
      return window.localStorage.getItem(keptNote) === manifest.build;
    } catch (error) {
      return false;
    }
  }

  // Keeps the forged files for the next visit and drops older builds' copies.
  function keep(files) {
    if (!window.caches || !window.crypto || !crypto.subtle) return;
    caches.keys().then(function (names) {
      names.forEach(function (name) {
        if (name.indexOf('zandrik-data-') === 0 && name !== cacheName) caches.delete(name);
      });
      return caches.open(cacheName);
    }).then(function (cache) {
      return Promise.all(files.map(function (bytes, i) {
        return digest(bytes).then(function (sum) {
          return cache.put(dataNames[i], new Response(bytes, {headers: {'X-SHA-256': sum}}));
        });
      }));
    }).then(function () {
      try {
        window.localStorage.setItem(keptNote, manifest.build);
      } catch (error) {}
    }).catch(function () {});
  }

  // The data forged by a few workers side by side, from one compiled forge.
  // The workers start at once and load the forge's JS while the page
  // compiles its program for them; each then takes the next job when it is
  // done (the forge lists them, the longest first), a job being one piece of
  // a file: a picture of the archive, the music's head or one of its
  // instruments, the scene. A file is its pieces back to back. Returns a
  // promise for each file, in the order of dataNames.
  function forge() {
    var began = performance.now();
    forging = true;
    showProgress();
    var count = Math.min(maxWorkers, Math.max(2, (navigator.hardwareConcurrency || 4) - 1));
    var workers = [];
    var queue = null;  // the jobs, made when the first worker lists them
    var jobs = null;
    var pieces = dataNames.map(function () { return []; });
    var missing = dataNames.map(function () { return 0; });  // pieces still to come, per file
    var filesLeft = dataNames.length;
    var settle = [];
    var files = dataNames.map(function (name, i) {
      return new Promise(function (resolve, reject) { settle[i] = {resolve: resolve, reject: reject}; });
    });
    var stop = function (error) {
      workers.forEach(function (worker) { worker.terminate(); });
      workers = [];
      if (error) settle.forEach(function (file) { file.reject(error); });
    };
    var whole = function (file) {
      var size = pieces[file].reduce(function (sum, bytes) { return sum + bytes.length; }, 0);
      var bytes = new Uint8Array(size);
      for (var i = 0, at = 0; i < pieces[file].length; at += pieces[file][i].length, ++i) bytes.set(pieces[file][i], at);
      pieces[file] = null;
      settle[file].resolve(bytes);
      if (--filesLeft === 0) stop(null);
    };
    var answered = function (event) {
      var answer = event.data;
      if (answer.error) {
        stop(new Error(answer.error));
        return;
      }
      if (answer.ready) {
        if (queue === null) {
          jobs = answer.jobs;
          queue = jobs.map(function (job, i) { return i; });
          jobs.forEach(function (job) { missing[job[0]] += 1; });
        }
      } else {
        var file = jobs[answer.job][0];
        pieces[file][jobs[answer.job][1]] = answer.bytes;
        if (--missing[file] === 0) whole(file);
        if (filesLeft === 0) return;
      }
      if (queue.length) event.target.postMessage({job: queue.shift()});
    };
    for (var w = 0; w < count; ++w) {
      var worker = new Worker(manifest.files['forge_worker.js']);
      worker.onmessage = answered;
      worker.onerror = function (event) { stop(new Error(event.message || 'a worker failed')); };
      worker.postMessage({script: manifest.files['forge.js']});
      workers.push(worker);
    }
    compile('forge.wasm').then(function (forgeModule) {
      workers.forEach(function (worker) { worker.postMessage({module: forgeModule}); });
    }, stop);
    Promise.all(files).then(function (forged) {
      module.forgeMilliseconds = performance.now() - began;
      module.dataSource = 'forged';
      keep(forged);
    }, function (error) {
      if (!failed) {
        fail('forge', 'Could not make the pictures, music and scene (' + (error && error.message || error) +
             '). Reload the page (F5).');
      }
    });
    return files;
  }

  // The three files, each a promise: forged, or kept when the last visit
  // noted it kept them (and forged anew when the kept ones are wrong).
  var dataFiles;
  if (noted()) {
    var all = keptData().then(function (files) {
      if (!files) return Promise.all(forge());
      module.dataSource = 'kept';
      total = manifest.bytes['zandrik.wasm'];  // the forge's program is not needed
      showProgress();
      return files;
    });
    dataFiles = dataNames.map(function (name, i) { return all.then(function (files) { return files[i]; }); });
  } else {
    dataFiles = forge();
  }
  var program = compile('zandrik.wasm');
  showProgress();
  // The audio context, made while the programs download: a browser's first
  // one takes tens of milliseconds to make, which would otherwise hold up
  // main. It stays suspended until a click or a key, as browsers want.
  setTimeout(function () {
    var AudioContextClass = window.AudioContext || window.webkitAudioContext;
    try {
      if (AudioContextClass && !module.audioContextMade)
        module.audioContextMade = new AudioContextClass({latencyHint: 'interactive'});
    } catch (error) {}  // main makes it, and says what fails
  }, 0);

  module.instantiateWasm = function (imports, done) {
    program.then(function (compiled) {
      return WebAssembly.instantiate(compiled, imports);
    }).then(function (instance) {
      done(instance);
    }, function (error) {
      if (!failed) fail('wasm', 'This browser could not start the program (' + error + '). Reload the page (F5).');
    });
    return {};
  };
  // Each data file goes into the program's file system once it is whole
  // and the program's runtime is up; main (the banners, the sound) does not
  // wait for them.
  var runtimeUp = new Promise(function (resolve) {
    module.preRun = [function () {
      module.FS.mkdir(dataDirectory);
      resolve();
    }];
  });
  var mainDone = new Promise(function (resolve) { module.postRun = [resolve]; });
  var written = 0;
  dataFiles.forEach(function (file, i) {
    Promise.all([file, runtimeUp]).then(function (both) {
      module.FS.writeFile(dataDirectory + '/' + dataNames[i], both[0]);
      if (++written === dataNames.length) loading.hidden = true;
      openShow();
    }, function () {});
  });
  var mainReturned = false;
  mainDone.then(function () {
    mainReturned = true;
    openShow();
  });

  // The show opens a step at a time (zv_open_step), each in a task of its
  // own so the browser has its turn between them; a step whose data file is
  // not written yet waits for it. The last step prints the prompt.
  var nextTask = (function () {
    var channel = new MessageChannel();
    var waiting = [];
    channel.port1.onmessage = function () { waiting.shift()(); };
    return function (task) {
      waiting.push(task);
      channel.port2.postMessage(0);
    };
  })();
  var opening = false;
  var opened = false;
  module.openingSteps = [];  // the milliseconds of each call that did something (a step, a piece of warm-up)
  function openShow() {
    if (opening || opened || failed || !mainReturned) return;
    opening = true;
    var step = function () {
      var began = performance.now();
      var left = module._zv_open_step(forging ? 1 : 0);  // the song's warm-up while the music is forged
      if (left >= 0) module.openingSteps.push(performance.now() - began);
      if (left > 0 && !failed) {
        nextTask(step);
        return;
      }
      opening = false;
      opened = left === 0;
    };
    nextTask(step);
  }

  var script = document.createElement('script');
  script.src = manifest.files['zandrik.js'];
  script.onerror = function () { downloadFailure(manifest.files['zandrik.js'], 'no answer or not found'); };
  document.head.appendChild(script);

  // Fullscreen takes the player: the picture and its controls.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (player.requestFullscreen) player.requestFullscreen().catch(function () {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.addEventListener('keydown', function (event) {
    if (event.key !== 'F11' || event.repeat || event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    toggleFullscreen();
  });
  module.toggleFullscreen = toggleFullscreen;
  return module;
})();
