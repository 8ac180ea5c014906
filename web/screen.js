// The screen on the page: the show's 320x200 RGB565 frame drawn in one of
// three looks, switched at once (Module.setLook, from the viewer's setting):
//   - sharp (the default): the largest exact 4:3 rectangle of device pixels
//     the stage holds, sharp at every size. With WebGL the frame is one
//     texture upload of its RGB565 words as they are, and one pass over the
//     canvas at its shown size: each screen pixel a block of whole device
//     pixels, only the one device pixel at a block's edge mixed from its
//     neighbours (nearest, then linear), so nothing is scaled again after it.
//     Without WebGL (a browser without the GPU path, or where it is the GPU's
//     software stand-in, which costs more than the 2D canvas) the frame goes
//     to a 320x200 canvas, is drawn in whole-pixel blocks (the largest that
//     fit) on to the view and smoothed up to its exact size by the browser:
//     the same one mixed pixel at each block's edge;
//   - blocks: each screen pixel a block of whole device pixels, as near 1.2
//     times taller than wide as whole numbers allow (the window's whole
//     blocks), nearest only, centred: pixel-perfect, near 4:3;
//   - vga: a VGA monitor's look (vga_shader.js) drawn by WebGL2 at the exact
//     4:3 rectangle's device pixels, on a canvas of its own (a canvas keeps
//     the one kind of context it was first given). Without WebGL2 the look
//     says so and the picture stays sharp.
'use strict';

(function () {
  var stage = document.getElementById('stage');
  var view = document.getElementById('view');
  var vgaView = document.getElementById('view-vga');
  var width = 320, height = 200;
  var last = null;          // the last frame's RGB565 words (a copy), for redraws and reading back
  var shown = {width: 0, height: 0};
  var gl = null, program = null, texture = null, scaleAt = null;
  var flat = null, flatContext = null, flatImage = null, viewContext = null;
  // How the sharp and blocks looks are drawn: 'blocks' (the default:
  // whole-pixel blocks no larger than the shown size, then smoothed up to it
  // by the browser), 'webgl' (one pass at the shown size, taken only where
  // WebGL runs on a GPU, or when asked for with ?screen=webgl) or
  // 'pixelated' (the 320x200 canvas scaled by the browser, nearest neighbour).
  var asked = (/[?&]screen=(blocks|webgl|pixelated)\b/.exec(window.location.search) || [])[1];
  var mode = 'blocks';
  var look = 'sharp';       // 'sharp', 'blocks' or 'vga'
  var vga = null;           // the vga look's drawer, once started
  var vgaFailed = false;    // the browser could not start it

  var vertexShader =
    'attribute vec2 corner;\n' +
    'varying vec2 at;\n' +
    'void main() {\n' +
    '  at = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);\n' +
    '  gl_Position = vec4(corner, 0.0, 1.0);\n' +
    '}\n';
  // `at` runs over the texture (0 to 1); `scale` is device pixels per screen
  // pixel. Inside a texel the lookup stays on its centre; within half a
  // device pixel of its edge it slides linearly to the neighbour's.
  var fragmentShader =
    'precision highp float;\n' +
    'uniform sampler2D frame;\n' +
    'uniform vec2 scale;\n' +
    'varying vec2 at;\n' +
    'const vec2 size = vec2(320.0, 200.0);\n' +
    'void main() {\n' +
    '  vec2 texel = at * size;\n' +
    '  vec2 offset = fract(texel) - 0.5;\n' +
    '  vec2 edge = max(vec2(0.0), 0.5 - 0.5 / scale);\n' +
    '  vec2 slide = (offset - clamp(offset, -edge, edge)) * scale;\n' +
    '  gl_FragColor = vec4(texture2D(frame, (floor(texel) + 0.5 + slide) / size).rgb, 1.0);\n' +
    '}\n';

  function compileShader(kind, source) {
    var shader = gl.createShader(kind);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  // Whether this browser's WebGL runs on a GPU: a software renderer costs
  // more than the 2D canvas for the same picture.
  function hardwareGl() {
    var probe = document.createElement('canvas').getContext('webgl', {failIfMajorPerformanceCaveat: true});
    if (!probe) return false;
    var info = probe.getExtension('WEBGL_debug_renderer_info');
    var renderer = info ? String(probe.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    var lose = probe.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return !/swiftshader|llvmpipe|softpipe|software/i.test(renderer);
  }

  function startGl() {
    gl = view.getContext('webgl', {alpha: false, antialias: false, depth: false, stencil: false,
                                   premultipliedAlpha: false, preserveDrawingBuffer: false,
                                   powerPreference: 'low-power', failIfMajorPerformanceCaveat: true});
    if (!gl) return false;
    try {
      program = gl.createProgram();
      gl.attachShader(program, compileShader(gl.VERTEX_SHADER, vertexShader));
      gl.attachShader(program, compileShader(gl.FRAGMENT_SHADER, fragmentShader));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    } catch (e) {
      gl = null;
      return false;
    }
    gl.useProgram(program);
    var corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    var corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 2);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, width, height, 0, gl.RGB, gl.UNSIGNED_SHORT_5_6_5,
                  new Uint16Array(width * height));
    gl.uniform1i(gl.getUniformLocation(program, 'frame'), 0);
    scaleAt = gl.getUniformLocation(program, 'scale');
    return true;
  }

  // Every RGB565 colour as the canvas's RGBA word (bytes R, G, B, A in
  // memory), each channel widened by repeating its top bits so white stays white.
  var wideColours = null, flatWords = null;
  function widen() {
    wideColours = new Uint32Array(65536);
    var littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    for (var p = 0; p < 65536; ++p) {
      var r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      r = (r << 3) | (r >> 2);
      g = (g << 2) | (g >> 4);
      b = (b << 3) | (b >> 2);
      wideColours[p] = littleEndian ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0
                                    : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
    }
    flatWords = new Uint32Array(flatImage.data.buffer);
  }

  function startFlat() {
    flat = document.createElement('canvas');
    flat.width = width;
    flat.height = height;
    flatContext = flat.getContext('2d', {alpha: false});
    flatImage = flatContext.createImageData(width, height);
    viewContext = view.getContext('2d', {alpha: false});
    widen();
  }

  view.addEventListener('webglcontextlost', function (event) { event.preventDefault(); });
  view.addEventListener('webglcontextrestored', function () {
    if (startGl()) { layout(); }
  });

  // Whole blocks near 4:3 (window_layout.cpp's rule): as many rows per
  // source line as fit, then the column count nearest rows / 1.2 that fits
  // the width (the rows giving way when the width is the tighter side);
  // null when not even 1x1 blocks fit.
  var pixelAspect = 1.2;
  function aspectError(columns, rows) { return Math.abs(Math.log(rows / columns / pixelAspect)); }
  function nearer(a, b) { return aspectError(b.columns, b.rows) < aspectError(a.columns, a.rows) ? b : a; }
  function wholeBlocks(across, down) {
    var mostColumns = Math.floor(across / width), mostRows = Math.floor(down / height);
    if (mostColumns < 1 || mostRows < 1) return null;
    var low = Math.max(1, Math.floor(mostRows / pixelAspect));
    var columns = nearer({columns: low, rows: mostRows}, {columns: low + 1, rows: mostRows}).columns;
    if (columns <= mostColumns) return {columns: columns, rows: mostRows};
    var lowRows = Math.min(Math.max(Math.floor(mostColumns * pixelAspect), 1), mostRows);
    var highRows = Math.min(lowRows + 1, mostRows);
    return nearer({columns: mostColumns, rows: lowRows}, {columns: mostColumns, rows: highRows});
  }

  function setSize(canvas, deviceWidth, deviceHeight, cssWidth, cssHeight) {
    if (canvas.width !== deviceWidth || canvas.height !== deviceHeight) {
      canvas.width = deviceWidth;
      canvas.height = deviceHeight;
    }
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssHeight + 'px';
  }

  // The picture's rectangle in device pixels: the largest exact 4:3 inside
  // the stage (to whole 4x3 steps), or for the blocks look the whole blocks.
  function layout() {
    var ratio = window.devicePixelRatio || 1;
    var across = Math.floor(stage.clientWidth * ratio);
    var down = Math.floor(stage.clientHeight * ratio);
    var w = Math.floor(Math.min(across, down * 4 / 3) / 4) * 4;
    if (w < 4) return;
    shown = {width: w, height: w * 3 / 4};
    var blocks = look === 'blocks' ? wholeBlocks(across, down) : null;
    if (blocks) shown = {width: width * blocks.columns, height: height * blocks.rows};
    if (look === 'vga') {
      setSize(vgaView, shown.width, shown.height, shown.width / ratio, shown.height / ratio);
    } else if (gl) {
      setSize(view, shown.width, shown.height, shown.width / ratio, shown.height / ratio);
    } else if (mode === 'blocks') {
      // Whole-pixel blocks no larger than the shown rectangle, smoothed up
      // to it by the browser; for the blocks look, its blocks exactly.
      var columns = blocks ? blocks.columns : Math.max(1, Math.floor(Math.min(w / width, shown.height / height)));
      var rows = blocks ? blocks.rows : columns;
      setSize(view, width * columns, height * rows, shown.width / ratio, shown.height / ratio);
    } else {
      setSize(view, width, height, shown.width / ratio, shown.height / ratio);
    }
    if (last) draw();
  }

  // The vga look's GPU may still be on the last frame: then the newest is
  // drawn on the next animation frame it is free, and frames in between are
  // left out.
  var vgaWaiting = false;
  function drawVga() {
    if (vga.draw(last, false)) {
      ++Module.screenPictures;
      return;
    }
    if (vgaWaiting) return;
    vgaWaiting = true;
    requestAnimationFrame(function () {
      vgaWaiting = false;
      if (look === 'vga' && vga) drawVga();
    });
  }

  function draw() {
    if (look === 'vga') {
      drawVga();
      return;
    }
    if (gl) {
      gl.viewport(0, 0, view.width, view.height);
      gl.uniform2f(scaleAt, view.width / width, view.height / height);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGB, gl.UNSIGNED_SHORT_5_6_5, last);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      ++Module.screenPictures;
      return;
    }
    ++Module.screenPictures;
    var out = flatWords, table = wideColours;
    for (var i = 0; i < last.length; ++i) out[i] = table[last[i]];
    flatContext.putImageData(flatImage, 0, 0);
    if (mode === 'pixelated') return;
    // The blocks look's canvas is its blocks: nothing to smooth.
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(flat, 0, 0, view.width, view.height);
  }

  function startVga() {
    if (vga || vgaFailed) return !!vga;
    try {
      vga = window.ZandrikVga ? window.ZandrikVga.start(vgaView) : null;
    } catch (e) {
      vga = null;
    }
    vgaFailed = !vga;
    return !!vga;
  }

  vgaView.addEventListener('webglcontextlost', function (event) { event.preventDefault(); });
  vgaView.addEventListener('webglcontextrestored', function () {
    vga = null;
    vgaFailed = false;
    if (!startVga() && look === 'vga') look = 'sharp';
    show();
  });

  // The canvas of the look on screen, the other hidden.
  function show() {
    view.hidden = look === 'vga';
    vgaView.hidden = look !== 'vga';
    layout();
  }

  if (asked === 'webgl' || (!asked && hardwareGl())) {
    if (startGl()) mode = 'webgl';
  }
  if (mode !== 'webgl') {
    mode = asked === 'pixelated' ? 'pixelated' : 'blocks';
    if (mode === 'pixelated') {
      // The view itself is the 320x200 canvas.
      flat = view;
      flatContext = view.getContext('2d', {alpha: false});
      flatImage = flatContext.createImageData(width, height);
      widen();
    } else {
      startFlat();
    }
  }
  view.classList.add(mode);

  // A frame of the show: width x height RGB565 words (a view of the program's memory).
  Module.drawFrame = function (pixels, w, h) {
    if (w !== width || h !== height) return;
    if (!last) last = new Uint16Array(width * height);
    last.set(pixels);
    draw();
  };

  // Switches the look at once, the frame on screen drawn again in it.
  // Returns the look now shown and, when it is not the one asked for, why.
  Module.setLook = function (name) {
    var problem = '';
    if (name !== 'sharp' && name !== 'blocks' && name !== 'vga') {
      problem = 'there is no look "' + name + '": sharp, blocks or vga';
    } else if (name === 'vga' && !startVga()) {
      problem = 'the vga look needs WebGL2, which this browser does not offer: the picture stays sharp';
    } else {
      look = name;
    }
    if (problem && look === 'vga') look = 'sharp';
    show();
    return {look: look, problem: problem};
  };
  Module.look = function () { return look; };

  // The frame on screen as the drawing holds it: 320x200 RGBA, read back
  // from the texture drawn one device pixel a screen pixel (for tests).
  Module.readScreen = function () {
    if (!last) return null;
    if (!gl) return flatContext.getImageData(0, 0, width, height).data;
    var target = gl.createFramebuffer();
    var colour = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, colour);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.bindFramebuffer(gl.FRAMEBUFFER, target);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, colour, 0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.viewport(0, 0, width, height);
    gl.uniform2f(scaleAt, 1, 1);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    var pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.deleteFramebuffer(target);
    gl.deleteTexture(colour);
    // Rows come bottom first; the frame's first row is its top.
    var rows = new Uint8Array(pixels.length);
    for (var y = 0; y < height; ++y)
      rows.set(pixels.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
    layout();
    draw();
    return rows;
  };

  // The canvas on screen as drawn, at its own size: {look, width, height,
  // data (RGBA rows top first)}; the vga look's is its device pixels (for
  // tests and figures). Null before the first frame or for the WebGL sharp
  // path, whose drawing is not kept.
  Module.readView = function () {
    if (!last) return null;
    if (look === 'vga') {
      vga.draw(last, true);
      return {look: look, width: vgaView.width, height: vgaView.height, data: vga.read()};
    }
    if (gl) return null;
    var canvas = mode === 'pixelated' ? flat : view;
    var context = mode === 'pixelated' ? flatContext : viewContext;
    return {look: look, width: canvas.width, height: canvas.height,
            data: context.getImageData(0, 0, canvas.width, canvas.height).data};
  };

  // Draws the frame on screen again and waits for the drawing to be done
  // (for timing a look).
  Module.redrawScreen = function () {
    if (!last) return;
    if (look === 'vga') {
      vga.draw(last, true);
      vga.finish();
      return;
    }
    draw();
    if (gl) gl.finish();
    else viewContext.getImageData(0, 0, 1, 1);
  };
  Module.screenPictures = 0;  // pictures drawn on the canvas, in any look (for figures)
  Module.vgaRenderer = function () { return vga ? vga.renderer() : ''; };
  Module.screenPath = mode;

  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  if (window.ResizeObserver) new ResizeObserver(layout).observe(stage);
  show();
})();
