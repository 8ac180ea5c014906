// The page around the program: the emscripten Module with its hooks, the
// screen's layout (exact 4:3, whole-pixel blocks smoothed to the last pixel),
// and fullscreen (the picture with its controls) from the button or F11.
// The viewer (viewer.js) adds its own hooks to the Module.
'use strict';

var Module = (function () {
  var stage = document.getElementById('stage');
  var player = document.getElementById('player');
  var view = document.getElementById('view');
  var screen = document.getElementById('screen');
  var viewContext = view.getContext('2d', {alpha: false});
  var hasFrame = false;

  // The largest exact 4:3 rectangle of device pixels inside the stage; the
  // view canvas holds the frame in whole blocks at least that large.
  function layout() {
    var ratio = window.devicePixelRatio || 1;
    var width = Math.floor(stage.clientWidth * ratio);
    var height = Math.floor(stage.clientHeight * ratio);
    var shown = Math.floor(Math.min(width, height * 4 / 3) / 4) * 4;
    if (shown < 4) return;
    var blocks = Math.max(1, Math.ceil(Math.max(shown / 320, shown * 3 / 4 / 200)));
    if (view.width !== 320 * blocks) {
      view.width = 320 * blocks;
      view.height = 200 * blocks;
    }
    view.style.width = shown / ratio + 'px';
    view.style.height = shown * 3 / 4 / ratio + 'px';
    if (hasFrame) drawView();
  }

  function drawView() {
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(screen, 0, 0, view.width, view.height);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (player.requestFullscreen) player.requestFullscreen();
  }

  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.addEventListener('keydown', function (event) {
    if (event.key !== 'F11' || event.repeat) return;
    event.preventDefault();
    toggleFullscreen();
  });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();

  return {
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onFrame: function () {
      hasFrame = true;
      drawView();
    },
    onExit: function (code) {
      document.body.dataset.exitCode = String(code);
    },
    startedAt: performance.now(),
  };
})();
