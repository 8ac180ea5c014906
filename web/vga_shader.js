// The vga look in the browser: the 320x200 RGB565 frame as a VGA monitor
// showed it, drawn by WebGL2 per device pixel of the canvas. It computes what
// platform/video/vga_look.cpp draws on the CPU, from the same constants (they
// must stay in step with that file's), so a capture and the page show the
// same pixels:
//   - the frame's light: each channel widened to 8 bits (its top bits
//     repeated) and decoded at gamma 2.2;
//   - a little glow of that light (a separable Gaussian, 320x200);
//   - 400 beam lines, two per source row, each a Gaussian across the line
//     whose width grows with the channel's light, integrated over the output
//     row (the difference of two normal distributions), so no size beats
//     against the line pitch; as on the CPU, each output row's share of each
//     line near it is a cubic in the channel's light, fitted once per size
//     (the row plans, a small float texture), so a pixel costs a few
//     multiply-adds per line instead of the integrals;
//   - along the line a short ramp at each pixel's edge;
//   - the aperture grille (one stripe per output column) that bright light
//     saturates, then the light encoded back to 8-bit levels.
// Its strength follows the picture's lines: full from 1440, fading below and
// the sharp picture itself (whole-factor blocks, then linear) from 1000 down.
//
// An upload and four passes a frame: the frame's words into a 320x200
// integer texture; its light, the glow across and down (float textures at
// 320x200), then the look at the canvas's size. A frame is drawn only once
// the GPU has finished the last one, and where a frame takes it longer than
// a few refreshes (the CPU's stand-in for a GPU, at 4K), only after as long
// again: a slow GPU shows fewer pictures, and the page (its animation
// frames, the show and its sound, all waiting on the same GPU) goes on at
// its pace. window.ZandrikVga.start(canvas) gives the drawer, or null where
// WebGL2 (with float render targets) is missing.
'use strict';

(function () {
  var modeWidth = 320, modeHeight = 200;
  // The look at full strength (vga_look.cpp).
  var look = {
    fullLines: 1440,        // full strength from this many picture lines
    sharpLines: 1000,       // the sharp picture up to this many
    gamma: 2.2,
    darkBeamWidth: 0.20,    // the beam's Gaussian sigma across the line, in line pitches, at no light
    brightBeamWidth: 0.45,  // and at full light
    edgeRamp: 0.5,          // a source pixel's edge along the line, in source pixels
    maskSwing: 0.12,        // the stripes' share of the light
    glowShare: 0.08,        // of each channel's light, spread around it
    glowSigma: 2.0,         // source pixels across; down, the same size on screen (1.2 times fewer rows)
  };

  var vertexSource = [
    '#version 300 es',
    'in vec2 corner;',
    'void main() { gl_Position = vec4(corner, 0.0, 1.0); }',
  ].join('\n');

  // Row 0 of every 320x200 texture is the frame's top row.
  var lightSource = [
    '#version 300 es',
    'precision highp float;',
    'precision highp int;',
    'uniform highp usampler2D frame;',
    'out vec4 light;',
    'void main() {',
    '  uint word = texelFetch(frame, ivec2(gl_FragCoord.xy), 0).r;',
    '  uvec3 level = uvec3(word >> 11, (word >> 5) & 63u, word & 31u);',
    '  vec3 wide = vec3((level.r << 3) | (level.r >> 2), (level.g << 2) | (level.g >> 4),',
    '                   (level.b << 3) | (level.b >> 2)) / 255.0;',
    '  light = vec4(mix(vec3(0.0), pow(max(wide, vec3(1e-6)), vec3(' + look.gamma.toFixed(4) + ')),',
    '                   step(vec3(0.5 / 255.0), wide)), 1.0);',
    '}',
  ].join('\n');

  // One axis of the glow: `kernel` centre first, `radius` taps each side,
  // `axis` (1, 0) across or (0, 1) down; edges clamped.
  var glowSource = [
    '#version 300 es',
    'precision highp float;',
    'precision highp int;',
    'uniform highp sampler2D source;',
    'uniform float kernel[16];',
    'uniform int radius;',
    'uniform ivec2 axis;',
    'out vec4 glow;',
    'void main() {',
    '  ivec2 at = ivec2(gl_FragCoord.xy);',
    '  ivec2 last = ivec2(' + (modeWidth - 1) + ', ' + (modeHeight - 1) + ');',
    '  vec3 sum = kernel[0] * texelFetch(source, at, 0).rgb;',
    '  for (int i = 1; i <= radius; ++i) {',
    '    vec3 before = texelFetch(source, clamp(at - i * axis, ivec2(0), last), 0).rgb;',
    '    vec3 after = texelFetch(source, clamp(at + i * axis, ivec2(0), last), 0).rgb;',
    '    sum += kernel[i] * (before + after);',
    '  }',
    '  glow = vec4(sum, 1.0);',
    '}',
  ].join('\n');

  // The look at the canvas's size. `size` is the picture (the whole canvas)
  // in device pixels, `strength` 0 to 1, `prescale` the sharp picture's
  // whole factor; `plans` per output row (one texel row each, top first):
  // texel 0 the source rows of up to three terms and their count, texels 1
  // to 3 each term's cubic in the light, c0 to c3 (zero for a term not used).
  var lookSource = [
    '#version 300 es',
    'precision highp float;',
    'precision highp int;',
    'uniform highp usampler2D frame;',
    'uniform highp sampler2D light;',
    'uniform highp sampler2D glow;',
    'uniform highp sampler2D plans;',
    'uniform ivec2 size;',
    'uniform int prescale;',
    'uniform float strength;',
    'out vec4 colour;',
    '',
    'const int modeWidth = ' + modeWidth + ', modeHeight = ' + modeHeight + ';',
    'const int beamLines = 2 * modeHeight;',
    'const float edgeRamp = ' + look.edgeRamp.toFixed(4) + ';',
    'const float maskSwing = ' + look.maskSwing.toFixed(4) + ';',
    // v^(1/2.2) as a quartic in the light's fourth root (vga_look.cpp's fit).
    'const vec4 encode = vec4(0.05121079, 1.15189907, -0.27841893, 0.07539203);',
    '',
    // The sharp picture's two source pixels for output position i of span,
    // and the second one's weight in 1/256 (the window\'s rule).
    'struct Step { int first; int second; float weight; };',
    'Step sharpStep(int i, int span, int sourceLength) {',
    '  float u = (float(i) + 0.5) * (float(sourceLength * prescale) / float(span)) - 0.5;',
    '  float base = floor(u);',
    '  int low = clamp(int(base), 0, sourceLength * prescale - 1);',
    '  int high = clamp(int(base) + 1, 0, sourceLength * prescale - 1);',
    '  Step s = Step(low / prescale, high / prescale, 0.0);',
    '  if (s.first != s.second) s.weight = floor((u - base) * 256.0 + 0.5);',
    '  return s;',
    '}',
    '',
    'vec3 widened(int x, int y) {',
    '  uint word = texelFetch(frame, ivec2(x, y), 0).r;',
    '  uvec3 level = uvec3(word >> 11, (word >> 5) & 63u, word & 31u);',
    '  return vec3((level.r << 3) | (level.r >> 2), (level.g << 2) | (level.g >> 4), (level.b << 3) | (level.b >> 2));',
    '}',
    '',
    // Whole-factor blocks, then linear, in 8-bit steps as the window\'s
    // texture filter does it (and the CPU path).
    'vec3 sharpPicture(int x, int y) {',
    '  Step across = sharpStep(x, size.x, modeWidth), down = sharpStep(y, size.y, modeHeight);',
    '  vec3 top = widened(across.first, down.first) * (256.0 - across.weight) +',
    '             widened(across.second, down.first) * across.weight;',
    '  vec3 bottom = widened(across.first, down.second) * (256.0 - across.weight) +',
    '                widened(across.second, down.second) * across.weight;',
    '  return floor((top * (256.0 - down.weight) + bottom * down.weight + 32768.0) / 65536.0);',
    '}',
    '',
    'vec3 lightAt(ivec2 at) { return texelFetch(light, at, 0).rgb; }',
    '',
    'void main() {',
    '  int x = int(gl_FragCoord.x);',
    '  int y = size.y - 1 - int(gl_FragCoord.y);  // from the top',
    '  if (strength <= 0.0) {',
    '    colour = vec4(sharpPicture(x, y) / 255.0, 1.0);',
    '    return;',
    '  }',
    '  float s = strength;',
    '  int lastColumn = modeWidth - 1;',
    '',
    // Along the line: the source column and the next one's weight, the
    // pixel's edge a short ramp, blended with the sharp picture's step.
    '  float t = (float(x) + 0.5) * float(modeWidth) / float(size.x) - 0.5;',
    '  float columnBase = floor(t), f = t - columnBase;',
    '  int column = clamp(int(columnBase), 0, lastColumn);',
    '  int next = min(column + 1, lastColumn);',
    '  float ramp = edgeRamp * s + 1e-9;',
    '  float soft = smoothstep(0.5 - ramp / 2.0, 0.5 + ramp / 2.0, f);',
    '  Step across = sharpStep(x, size.x, modeWidth);',
    '  float sharpWeight = across.first == across.second ? (across.first > column ? 1.0 : 0.0)',
    '                                                   : (across.first == column ? across.weight / 256.0 : 1.0);',
    '  float weight = columnBase < 0.0 ? 0.0 : min(s * soft + (1.0 - s) * sharpWeight, 1.0);',
    '',
    // The glow, linear between the source rows and columns around: the
    // texture's own filter at the pixel's centre (clamped at the edges).
    '  vec2 centre = (vec2(float(x), float(y)) + 0.5) / vec2(size);',
    '  vec3 sum = texture(glow, centre).rgb;',
    '',
    // Across the lines: the row's plan, each term the light of a source row
    // along the line times its cubic (a plan's unused terms are zero).
    '  vec4 rows = texelFetch(plans, ivec2(0, y), 0);',
    '  vec3 v0 = mix(lightAt(ivec2(column, int(rows.x))), lightAt(ivec2(next, int(rows.x))), weight);',
    '  vec3 v1 = mix(lightAt(ivec2(column, int(rows.y))), lightAt(ivec2(next, int(rows.y))), weight);',
    '  vec3 v2 = mix(lightAt(ivec2(column, int(rows.z))), lightAt(ivec2(next, int(rows.z))), weight);',
    '  vec4 c0 = texelFetch(plans, ivec2(1, y), 0), c1 = texelFetch(plans, ivec2(2, y), 0);',
    '  vec4 c2 = texelFetch(plans, ivec2(3, y), 0);',
    '  sum += v0 * (c0.x + v0 * (c0.y + v0 * (c0.z + v0 * c0.w)));',
    '  sum += v1 * (c1.x + v1 * (c1.y + v1 * (c1.z + v1 * c1.w)));',
    '  sum += v2 * (c2.x + v2 * (c2.y + v2 * (c2.z + v2 * c2.w)));',
    '',
    // The grille: this column\'s own channel lifted, the other two lowered
    // by as much as keeps a triad\'s mean; bright light saturates it.
    '  int stripe = x - 3 * (x / 3);',
    '  vec3 mask = maskSwing * s * vec3(stripe == 0 ? 2.0 : -1.0, stripe == 1 ? 2.0 : -1.0, stripe == 2 ? 2.0 : -1.0);',
    '  vec3 o = clamp(sum, 0.0, 1.0);',
    '  o = o + mask * o * (1.0 - o);',
    '  vec3 w = sqrt(sqrt(o));',
    '  vec3 code = min(255.0 * w * (encode.x + w * (encode.y + w * (encode.z + w * encode.w))) + 0.5, 255.0);',
    '  colour = vec4(floor(code) / 255.0, 1.0);',
    '}',
  ].join('\n');

  function smoothstep(edge0, edge1, x) {
    var t = Math.min(1, Math.max(0, (x - edge0) / (edge1 - edge0)));
    return t * t * (3 - 2 * t);
  }

  // How much of the look a picture `lines` high shows.
  function strength(lines) { return smoothstep(look.sharpLines, look.fullLines, lines); }

  // The share of the normal distribution below x standard deviations
  // (Abramowitz and Stegun 7.1.26 for erf, within 1.5e-7).
  function normalBelow(x) {
    var z = Math.abs(x) / Math.SQRT2;
    var t = 1 / (1 + 0.3275911 * z);
    var poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
    var erf = 1 - poly * Math.exp(-z * z);
    return x >= 0 ? 0.5 + erf / 2 : 0.5 - erf / 2;
  }

  // Solves the 4x4 system a x = b in place (Gaussian elimination with pivoting).
  function solve4(a, b) {
    for (var i = 0; i < 4; ++i) {
      var pivot = i;
      for (var r = i + 1; r < 4; ++r) if (Math.abs(a[r][i]) > Math.abs(a[pivot][i])) pivot = r;
      var row = a[i]; a[i] = a[pivot]; a[pivot] = row;
      var value = b[i]; b[i] = b[pivot]; b[pivot] = value;
      for (r = 0; r < 4; ++r) {
        if (r === i || a[i][i] === 0) continue;
        var f = a[r][i] / a[i][i];
        for (var c = 0; c < 4; ++c) a[r][c] -= f * a[i][c];
        b[r] -= f * b[i];
      }
    }
    return a.map(function (line, k) { return line[k] === 0 ? 0 : b[k] / line[k]; });
  }

  // The share of a beam line's light (light v spread with sigma(v)) that
  // falls on an output row spanning [top, bottom) in line pitches from the
  // line's centre, per unit of the row's height, fitted as a cubic in v over
  // 17 samples; and the largest share met, so lines too far to matter can be
  // left out.
  function fitBeamShare(top, bottom) {
    var samples = 17, largest = 0;
    var normal = [[0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]], right = [0, 0, 0, 0];
    for (var i = 0; i < samples; ++i) {
      var v = i / (samples - 1);
      var sigma = look.darkBeamWidth + (look.brightBeamWidth - look.darkBeamWidth) * v;
      var share = (normalBelow(bottom / sigma) - normalBelow(top / sigma)) / (bottom - top);
      largest = Math.max(largest, share);
      var powers = [1, v, v * v, v * v * v];
      for (var r = 0; r < 4; ++r) {
        for (var c = 0; c < 4; ++c) normal[r][c] += powers[r] * powers[c];
        right[r] += powers[r] * share;
      }
    }
    return {coefficients: solve4(normal, right), largest: largest};
  }

  // The sharp picture's two source pixels for output position i of `span`
  // (pre-scaled by a whole factor, then linear), the second's weight in 1/256.
  function sharpStep(i, span, sourceLength, prescale) {
    var u = (i + 0.5) * (sourceLength * prescale / span) - 0.5;
    var base = Math.floor(u);
    var low = Math.min(Math.max(base, 0), sourceLength * prescale - 1);
    var high = Math.min(Math.max(base + 1, 0), sourceLength * prescale - 1);
    var first = Math.floor(low / prescale), second = Math.floor(high / prescale);
    return {first: first, second: second, weight: first === second ? 0 : Math.round((u - base) * 256)};
  }

  // Each output row's plan (the plans texture's rows): the source rows whose
  // beam lines reach it, each with the cubic in the channel's light that
  // gives the row's share of that light; below full strength the sharp
  // picture's two rows take the rest. Summed in single precision, as the
  // CPU's plans are.
  function rowPlans(height, s, prescale) {
    var beamLines = 2 * modeHeight;
    var pitch = height / beamLines;  // output rows per line
    var beamWeight = s * (1 - look.glowShare * s);
    var flat = (1 - s) * (1 - look.glowShare * s);
    var plans = new Float32Array(height * 16);
    for (var y = 0; y < height; ++y) {
      var at = y * 16, terms = 0;
      var add = function (source, c) {
        var term = 0;
        while (term < terms && plans[at + term] !== source) ++term;
        if (term === terms) plans[at + terms++] = source;
        for (var k = 0; k < 4; ++k) {
          var i = at + 4 + 4 * term + k;
          plans[i] = Math.fround(plans[i] + Math.fround(c[k]));
        }
      };
      var top = y / pitch, bottom = (y + 1) / pitch;
      var nearest = Math.floor((y + 0.5) / pitch);
      for (var line = nearest - 2; line <= nearest + 2; ++line) {
        if (line < 0 || line >= beamLines) continue;
        var fit = fitBeamShare(top - (line + 0.5), bottom - (line + 0.5));
        // Under a thousandth of the line's light: less than a level anywhere.
        if (fit.largest < 1e-3) continue;
        add(line >> 1, fit.coefficients.map(function (k) { return k * beamWeight; }));
      }
      if (flat > 0) {
        var sharp = sharpStep(y, height, modeHeight, prescale);
        add(sharp.first, [flat * (256 - sharp.weight) / 256, 0, 0, 0]);
        if (sharp.weight > 0) add(sharp.second, [flat * sharp.weight / 256, 0, 0, 0]);
      }
      plans[at + 3] = terms;
    }
    return plans;
  }

  // The glow's two kernels (across, then down), centre first, normalised;
  // the across one carries the glow's share of the light.
  function glowKernels(s) {
    var sigmas = [look.glowSigma, look.glowSigma / 1.2];
    return sigmas.map(function (sigma, axis) {
      var radius = Math.min(15, Math.ceil(3 * sigma));
      var weights = new Float32Array(16);
      var sum = 0;
      for (var i = 0; i <= radius; ++i) {
        var w = Math.exp(-0.5 * i * i / (sigma * sigma));
        weights[i] = w;
        sum += i === 0 ? w : 2 * w;
      }
      for (var k = 0; k <= radius; ++k) weights[k] = weights[k] / sum * (axis === 0 ? look.glowShare * s : 1);
      return {weights: weights, radius: radius};
    });
  }

  // The drawer on `canvas` (its own WebGL2 context), or null where the
  // browser has no WebGL2 or cannot draw into float textures.
  function start(canvas) {
    var gl = canvas.getContext('webgl2', {alpha: false, antialias: false, depth: false, stencil: false,
                                          premultipliedAlpha: false, preserveDrawingBuffer: false,
                                          powerPreference: 'high-performance'});
    if (!gl || !gl.getExtension('EXT_color_buffer_float')) return null;

    function compile(kind, source) {
      var shader = gl.createShader(kind);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      return shader;
    }
    function link(fragment) {
      var program = gl.createProgram();
      gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexSource));
      gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragment));
      gl.bindAttribLocation(program, 0, 'corner');
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
      var uniforms = {};
      var count = gl.getProgramParameter(program, gl.ACTIVE_UNIFORMS);
      for (var i = 0; i < count; ++i) {
        var name = gl.getActiveUniform(program, i).name.replace(/\[0\]$/, '');
        uniforms[name] = gl.getUniformLocation(program, name);
      }
      return {program: program, uniforms: uniforms};
    }
    function texture(internal, format, type, filter) {
      var made = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, made);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter || gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter || gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      gl.texImage2D(gl.TEXTURE_2D, 0, internal, modeWidth, modeHeight, 0, format, type, null);
      return made;
    }
    function target(colour) {
      var framebuffer = gl.createFramebuffer();
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, colour, 0);
      var complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      if (!complete) throw new Error('a float texture cannot be drawn into');
      return framebuffer;
    }

    var passes, textures, targets;
    try {
      passes = {light: link(lightSource), glow: link(glowSource), look: link(lookSource)};
      textures = {
        frame: texture(gl.R16UI, gl.RED_INTEGER, gl.UNSIGNED_SHORT),
        light: texture(gl.RGBA32F, gl.RGBA, gl.FLOAT),
        across: texture(gl.RGBA32F, gl.RGBA, gl.FLOAT),
        // Half floats filter linearly everywhere; the glow is a small share of the light.
        glow: texture(gl.RGBA16F, gl.RGBA, gl.HALF_FLOAT, gl.LINEAR),
        plans: texture(gl.RGBA32F, gl.RGBA, gl.FLOAT),
      };
      targets = {light: target(textures.light), across: target(textures.across), glow: target(textures.glow)};
    } catch (e) {
      console.warn('the vga look cannot start: ' + e.message);
      return null;
    }
    var corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 2);

    function pass(step, into, width, height) {
      gl.useProgram(step.program);
      gl.bindFramebuffer(gl.FRAMEBUFFER, into);
      gl.viewport(0, 0, width, height);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
    function bind(unit, made, step, name) {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, made);
      gl.useProgram(step.program);
      gl.uniform1i(step.uniforms[name], unit);
    }

    var kernelsFor = -1, kernels = null;
    var plannedFor = '';
    var drawn = null;      // the fence after the last frame's commands
    var submitted = 0;     // when they were given, ms
    var doneAt = -1;       // when the GPU was seen done with them (-1: not yet), watched every few ms
    var slowFrame = 40;    // ms: a frame that took the GPU longer is followed by as long a rest
    var watchEvery = 4;    // ms
    function watch() {
      if (!drawn || doneAt >= 0 || gl.isContextLost()) return;
      if (gl.getSyncParameter(drawn, gl.SYNC_STATUS) === gl.SIGNALED) doneAt = performance.now();
      else setTimeout(watch, watchEvery);
    }
    return {
      // Draws the frame (320x200 RGB565 words) over the whole canvas, unless
      // the GPU is still on the last one (then false: draw again later);
      // `always` waits for it instead.
      draw: function (frame, always) {
        var now = performance.now();
        if (drawn && !always) {
          if (doneAt < 0) return false;
          var took = doneAt - submitted;
          if (took > slowFrame && now < doneAt + took) return false;
        }
        if (drawn) gl.deleteSync(drawn);
        var width = canvas.width, height = canvas.height;
        var s = strength(height);
        var prescale = Math.max(1, Math.ceil(width / modeWidth), Math.ceil(height / modeHeight));
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, textures.frame);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, modeWidth, modeHeight, gl.RED_INTEGER, gl.UNSIGNED_SHORT, frame);
        if (s > 0) {
          if (kernelsFor !== s) {
            kernels = glowKernels(s);
            kernelsFor = s;
          }
          if (plannedFor !== width + 'x' + height) {
            plannedFor = width + 'x' + height;
            gl.bindTexture(gl.TEXTURE_2D, textures.plans);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, 4, height, 0, gl.RGBA, gl.FLOAT,
                          rowPlans(height, s, prescale));
          }
          bind(0, textures.frame, passes.light, 'frame');
          pass(passes.light, targets.light, modeWidth, modeHeight);
          var glow = passes.glow;
          [[textures.light, targets.across, [1, 0]], [textures.across, targets.glow, [0, 1]]].forEach(
            function (step, axis) {
              bind(1, step[0], glow, 'source');
              gl.uniform1fv(glow.uniforms.kernel, kernels[axis].weights);
              gl.uniform1i(glow.uniforms.radius, kernels[axis].radius);
              gl.uniform2i(glow.uniforms.axis, step[2][0], step[2][1]);
              pass(glow, step[1], modeWidth, modeHeight);
            });
        }
        var shade = passes.look;
        bind(0, textures.frame, shade, 'frame');
        bind(1, textures.light, shade, 'light');
        bind(2, textures.glow, shade, 'glow');
        bind(3, textures.plans, shade, 'plans');
        gl.uniform2i(shade.uniforms.size, width, height);
        gl.uniform1i(shade.uniforms.prescale, prescale);
        gl.uniform1f(shade.uniforms.strength, s);
        pass(shade, null, width, height);
        drawn = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
        submitted = now;
        doneAt = -1;
        gl.flush();
        setTimeout(watch, watchEvery);
        return true;
      },
      // The canvas as drawn, RGBA rows top first; call right after draw
      // (the drawing buffer is not kept once the page is painted).
      read: function () {
        var width = canvas.width, height = canvas.height;
        var pixels = new Uint8Array(width * height * 4);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        var rows = new Uint8Array(pixels.length);
        for (var y = 0; y < height; ++y)
          rows.set(pixels.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
        return rows;
      },
      // Waits for the GPU to finish what was asked (for timing).
      finish: function () {
        var one = new Uint8Array(4);
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, one);
      },
      renderer: function () {
        var info = gl.getExtension('WEBGL_debug_renderer_info');
        return info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
      },
      lost: function () { return gl.isContextLost(); },
    };
  }

  window.ZandrikVga = {start: start, strength: strength};
})();
