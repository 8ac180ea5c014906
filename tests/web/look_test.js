// The page's looks in headless Chromium (WebGL2 there is SwiftShader): the
// vga look's shader draws what the CPU path draws (zandrik-capture --look
// vga, made in the set-up for the same show frames) at 2160 lines, the full
// look, and at 1080, the adapted one: mean absolute difference under 2 of
// 255, the mean level within 5 % of sharp, the beam lines visible at 2160;
// the look setting switches between sharp, blocks and vga at once, on the
// picture the viewer sees, and back, without restarting the show; it is
// kept for the next visit, ?look= chooses one for a visit, a look that does
// not exist is said; without WebGL2 the vga look says so and the picture
// stays sharp.
//
// usage: node look_test.js BUILD_WEB_DIR NATIVE_BIN_DIR
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {execFileSync} = require('child_process');
const {chromium} = require('./node_modules/playwright-core');
const {serve} = require('./serve');
const {until} = require('./page_tools');

const prompt = 'Press the anykey to start the demo (ESC will quit)...';
const stageWidth = 1440, stageHeight = 1080;  // CSS pixels: 2160 lines at 2 device pixels each, 1080 at 1

function check(condition, message) {
  if (!condition) throw new Error(message);
  console.log(`ok: ${message}`);
}

function usage(message) {
  console.error(`look_test: ${message} (usage: node look_test.js BUILD_WEB_DIR NATIVE_BIN_DIR)`);
  process.exit(1);
}

// The show frames compared, by frame number (70 a second): the title over
// the aurora, and the 3D scene.
const frames = [{at: '0:30', frame: 2100}, {at: '1:40', frame: 7000}];
// The outputs: the look in full, faded most of the way to sharp, and the
// sharp picture itself; the page's stage in CSS pixels and its device pixels each.
const outputs = [
  {lines: 2160, ratio: 2, capture: '2880x2160', stage: [stageWidth, stageHeight]},
  {lines: 1080, ratio: 1, capture: '1920x1080', stage: [stageWidth, stageHeight]},
  {lines: 900, ratio: 1, capture: '1200x900', stage: [1200, 900]},
];

// The CPU path's frames: for each show frame its RGB565 words, its hash as
// the page's status() gives it, and per output the vga look's picture (RGB,
// the 4:3 rectangle without the bars).
function capture(bin, work) {
  const made = {};
  for (const {at, frame} of frames) {
    const entry = {outputs: {}};
    for (const output of outputs) {
      const [width, height] = output.capture.split('x').map(Number);
      const dir = path.join(work, `${frame}-${output.lines}`);
      const video = path.join(dir, 'vga.mkv');
      fs.mkdirSync(dir, {recursive: true});
      // One frame: the next starts 1/70 s later.
      execFileSync(path.join(bin, 'zandrik-capture'),
                   ['--quiet', '--look', 'vga', '--size', output.capture, '-o', video, '--frames', dir, '--raw',
                    '--hashes', path.join(dir, 'hashes.txt'), '--from', at, '--to', `${at}.01`]);
      const rgb = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', video, '-frames:v', '1',
                                          '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], {maxBuffer: 1 << 26});
      check(rgb.length === width * height * 3, `the CPU path's ${output.capture} frame at ${at} (${rgb.length} bytes)`);
      // The picture: 4:3, as tall as the output, centred.
      const pictureWidth = output.lines * 4 / 3, left = (width - pictureWidth) / 2;
      const picture = Buffer.alloc(pictureWidth * output.lines * 3);
      for (let y = 0; y < output.lines; ++y)
        rgb.copy(picture, y * pictureWidth * 3, (y * width + left) * 3, (y * width + left + pictureWidth) * 3);
      entry.outputs[output.lines] = picture;
      const hashes = fs.readFileSync(path.join(dir, 'hashes.txt'), 'utf8').trim().split('\n');
      const [number, , , hash] = hashes[0].split(' ');
      check(hashes.length === 1 && Number(number) === frame, `the capture from ${at} is frame ${frame} alone`);
      entry.hash = hash;
      entry.words = new Uint16Array(new Uint8Array(fs.readFileSync(path.join(dir, `frame_${String(frame).padStart(6, '0')}.raw`))).buffer);
    }
    made[frame] = entry;
  }
  return made;
}

function widen(word) {
  const r = word >> 11, g = (word >> 5) & 63, b = word & 31;
  return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)];
}

// The frame's mean level in code values: what sharp shows (every source
// pixel an equal share of the 4:3 rectangle).
function sharpMean(words) {
  let sum = 0;
  for (const word of words) for (const v of widen(word)) sum += v;
  return sum / (words.length * 3);
}

// A PNG screenshot's pixels as RGBA rows (8-bit RGB or RGBA, not interlaced).
function decodePng(png) {
  const width = png.readUInt32BE(16), height = png.readUInt32BE(20);
  const depth = png[24], kind = png[25], interlaced = png[28];
  if (depth !== 8 || (kind !== 2 && kind !== 6) || interlaced) throw new Error('a PNG this test cannot read');
  const channels = kind === 6 ? 4 : 3;
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + i] = v & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0, o = 0; i < rows.length; i += channels, o += 4) {
    rgba[o] = rows[i];
    rgba[o + 1] = rows[i + 1];
    rgba[o + 2] = rows[i + 2];
    rgba[o + 3] = 255;
  }
  return {width, height, data: rgba};
}

// Mean absolute difference per channel between RGBA `got` (width wide) at
// (left, top) and the RGB `want` picture (w x h), and both means.
function compare(got, gotWidth, left, top, want, w, h) {
  let difference = 0, gotSum = 0, wantSum = 0;
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const g = ((top + y) * gotWidth + left + x) * 4, e = (y * w + x) * 3;
      for (let c = 0; c < 3; ++c) {
        difference += Math.abs(got[g + c] - want[e + c]);
        gotSum += got[g + c];
        wantSum += want[e + c];
      }
    }
  const n = w * h * 3;
  return {difference: difference / n, gotMean: gotSum / n, wantMean: wantSum / n};
}

// A page whose stage is exactly `stage` CSS pixels, the show started and
// paused at `frame` (or left playing when frame is null).
async function openAt(context, url, frame, stage = [stageWidth, stageHeight]) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(url);
  await until(page, (text) => document.getElementById('console').textContent.includes(text), prompt, 90000,
              'the prompt');
  await page.keyboard.press('Enter');
  await until(page, () => window.zandrik.status().stage === 'playing', null, 30000, 'the show');
  const extra = await page.evaluate(() => window.innerHeight - document.getElementById('stage').clientHeight);
  await page.setViewportSize({width: stage[0], height: stage[1] + extra});
  await until(page, (size) => document.getElementById('stage').clientHeight === size, stage[1], 5000,
              'the stage\'s size');
  if (frame !== null) {
    await page.evaluate(() => window.zandrik.pause(true));
    await page.evaluate((f) => window.zandrik.seek(f), frame);
    await until(page, (f) => {
      const s = window.zandrik.status();
      return !s.pending && s.tick === f;
    }, frame, 60000, `frame ${frame}`);
  }
  return page;
}

// Chooses a look on the page's own control, then lets two animation frames pass.
async function choose(page, look) {
  await page.selectOption('#look', look);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// The stage's top left stageWidth x stageHeight as the viewer sees it, in device pixels.
async function shot(page) {
  const box = await page.evaluate(() => {
    const rect = document.getElementById('stage').getBoundingClientRect();
    return {x: rect.left, y: rect.top};
  });
  return decodePng(await page.screenshot({clip: {x: box.x, y: box.y, width: stageWidth, height: stageHeight}}));
}

// The shader's frame against the CPU path's, per show frame and output.
async function checkAgainstCpu(browser, url, made) {
  for (const output of outputs) {
    const context = await browser.newContext({viewport: {width: output.stage[0], height: output.stage[1] + 100},
                                              deviceScaleFactor: output.ratio, bypassCSP: true});
    for (const {at, frame} of frames) {
      const page = await openAt(context, `${url}?look=vga`, frame, output.stage);
      const s = await page.evaluate(() => window.zandrik.status());
      check(s.hash === made[frame].hash, `the page shows frame ${frame} as the capture has it (${s.hash})`);
      // The CPU path's picture is fetched by the page, and the canvas read
      // and compared there: 25 MB a frame stay in the browser.
      const name = `/expected/${frame}-${output.lines}.rgb`;
      await page.route(`**${name}`, (route) => route.fulfill({body: made[frame].outputs[output.lines]}));
      const view = await page.evaluate(async (name) => {
        const want = new Uint8Array(await (await fetch(name)).arrayBuffer());
        const v = Module.readView();
        const n = v.width * v.height;
        let difference = 0, gotSum = 0, wantSum = 0, off = 0, largest = 0;
        const rowLight = new Float64Array(v.height);
        for (let i = 0; i < n; ++i)
          for (let c = 0; c < 3; ++c) {
            const got = v.data[i * 4 + c], expected = want[i * 3 + c];
            const d = Math.abs(got - expected);
            difference += d;
            if (d > 1) ++off;
            largest = Math.max(largest, d);
            gotSum += got;
            wantSum += expected;
            rowLight[Math.floor(i / v.width)] += got;
          }
        return {look: v.look, width: v.width, height: v.height, sizeWanted: want.length === n * 3,
                difference: difference / (n * 3), off: off / (n * 3), largest: largest, gotMean: gotSum / (n * 3), wantMean: wantSum / (n * 3),
                rowLight: Array.from(rowLight)};
      }, name);
      const width = output.lines * 4 / 3;
      check(view.look === 'vga' && view.width === width && view.height === output.lines && view.sizeWanted,
            `at ${output.lines} lines the vga canvas is ${view.width}x${view.height} device pixels`);
      const sharp = sharpMean(made[frame].words);
      // The acceptance is a mean difference under 2; the same look differs
      // by rounding alone, so more than a level off is rare.
      check(view.difference < 2 && view.off < 0.001,
            `${at}, ${output.lines} lines: the shader's frame against the CPU path's: mean absolute difference ` +
            `${view.difference.toFixed(4)} of 255, ${(100 * view.off).toFixed(3)}% of values more than a level ` +
            `off (at most ${view.largest})`);
      check(Math.abs(view.gotMean / sharp - 1) < 0.05,
            `${at}, ${output.lines} lines: the mean level ${(100 * view.gotMean / sharp).toFixed(1)}% of sharp's ` +
            `(CPU ${(100 * view.wantMean / sharp).toFixed(1)}%)`);
      if (output.lines === 2160) {
        // 400 beam lines of 5.4 rows: the rows at the lines' centres against
        // those on the gaps between them, over the whole width.
        const pitch = output.lines / 400;
        let centres = 0, gaps = 0;
        for (let line = 1; line < 399; ++line) {
          centres += view.rowLight[Math.floor((line + 0.5) * pitch)];
          gaps += view.rowLight[Math.floor(line * pitch)];
        }
        check(centres > 1.1 * gaps, `${at}, 2160 lines: the beam lines show, their centres ` +
              `${(100 * centres / gaps - 100).toFixed(0)}% brighter than the gaps between them`);
        // What the viewer sees is the canvas as drawn.
        const seen = await shot(page);
        const onScreen = compare(seen.data, seen.width, 0, 0, made[frame].outputs[output.lines], width,
                                 output.lines);
        check(seen.width === width && onScreen.difference < 2,
              `${at}: the picture on screen is the CPU path's too (${onScreen.difference.toFixed(3)})`);
      }
      check(page.errors.length === 0, `no error on the page (${page.errors.join('; ') || 'none'})`);
      await page.close();
    }
    await context.close();
  }
}

// The setting switches at once, on the picture the viewer sees, and back.
async function checkSwitching(browser, url, made) {
  const context = await browser.newContext({viewport: {width: stageWidth, height: stageHeight + 100},
                                            deviceScaleFactor: 2, bypassCSP: true});
  const {frame} = frames[0];
  const page = await openAt(context, url, frame);
  const words = made[frame].words;
  const device = {width: 2 * stageWidth, height: 2 * stageHeight};
  // Every source pixel's centre in a picture of w x h at (left, top) shows
  // that pixel, widened.
  const centresMatch = (image, left, top, w, h) => {
    let wrong = 0;
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 320; ++x) {
        const px = left + Math.floor((x + 0.5) * w / 320), py = top + Math.floor((y + 0.5) * h / 200);
        const at = (py * image.width + px) * 4;
        const want = widen(words[y * 320 + x]);
        if (want.some((v, c) => Math.abs(image.data[at + c] - v) > 1)) ++wrong;
      }
    return wrong;
  };
  check((await page.evaluate(() => document.getElementById('look').value)) === 'sharp', 'the look is sharp at first');
  const sharp = await shot(page);
  check(sharp.width === device.width && sharp.height === device.height &&
        centresMatch(sharp, 0, 0, device.width, device.height) === 0,
        `sharp: the exact 4:3 picture over the ${device.width}x${device.height} stage, every pixel's centre its colour`);
  const cases = [
    // look, then what the picture on screen must be
    {look: 'vga', want: (image) => compare(image.data, image.width, 0, 0, made[frame].outputs[2160], device.width,
                                           device.height).difference < 2},
    // Whole blocks at 2880x2160: 10 rows a line, 8 columns a pixel (10 / 8 nearest 1.2), centred.
    {look: 'blocks', want: (image) => centresMatch(image, (device.width - 2560) / 2, (device.height - 2000) / 2,
                                                   2560, 2000) === 0 &&
                                      centresMatch(image, 0, 0, device.width, device.height) > 1000},
    {look: 'sharp', want: (image) => image.data.equals(sharp.data)},
    {look: 'vga', want: (image) => compare(image.data, image.width, 0, 0, made[frame].outputs[2160], device.width,
                                           device.height).difference < 2},
    {look: 'sharp', want: (image) => image.data.equals(sharp.data)},
  ];
  for (const {look, want} of cases) {
    await choose(page, look);
    const image = await shot(page);
    const s = await page.evaluate(() => window.zandrik.status());
    check(want(image) && s.tick === frame && s.paused && s.stage === 'playing',
          `${look}: the picture on screen switches within two frames; the show stays at frame ${frame}`);
  }
  // While playing: the show goes on through a switch.
  await page.evaluate(() => window.zandrik.pause(false));
  for (const look of ['vga', 'blocks', 'sharp']) {
    const before = (await page.evaluate(() => window.zandrik.status())).tick;
    await choose(page, look);
    await page.waitForTimeout(300);
    const s = await page.evaluate(() => window.zandrik.status());
    check(s.tick > before && !s.paused && await page.evaluate(() => Module.look()) === look,
          `playing, ${look} takes over and the show plays on (tick ${before} to ${s.tick})`);
  }
  // V steps through the looks.
  await page.locator('#player').focus();
  const stepped = [];
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press('v');
    stepped.push(await page.evaluate(() => Module.look()));
  }
  check(stepped.join(' ') === 'blocks vga sharp', `V steps from sharp through ${stepped.join(', ')}`);
  check(page.errors.length === 0, `no error on the page (${page.errors.join('; ') || 'none'})`);
  await context.close();
}

// The setting kept, chosen by the address, said when it cannot be had.
async function checkSetting(browser, url) {
  const context = await browser.newContext({viewport: {width: 1024, height: 768}, bypassCSP: true});
  let page = await openAt(context, url, null);
  await choose(page, 'vga');
  await page.close();
  const visits = [
    // address, the look shown, the note's text
    {address: '', look: 'vga', note: null},
    {address: '?look=blocks', look: 'blocks', note: null},
    {address: '', look: 'vga', note: null},                 // the address's look is for its visit only
    {address: '?look=crt', look: 'sharp', note: /no look "crt": sharp, blocks or vga/},
  ];
  for (const {address, look, note} of visits) {
    page = await openAt(context, url + address, null);
    const got = await page.evaluate(() => ({
      look: Module.look(), chosen: document.getElementById('look').value,
      note: document.getElementById('look-note').hidden ? null : document.getElementById('look-note').textContent,
      vga: !document.getElementById('view-vga').hidden, view: !document.getElementById('view').hidden,
    }));
    check(got.look === look && got.chosen === look && got.vga === (look === 'vga') && got.view === (look !== 'vga') &&
          (note ? note.test(got.note || '') : got.note === null),
          `a visit to "${address || '/'}" shows ${got.look}${got.note ? ` and says "${got.note}"` : ''}`);
    await page.close();
  }
  await context.close();

  // No WebGL2: vga says so, the picture stays sharp, and vga is not kept.
  const bare = await browser.newContext({viewport: {width: 1024, height: 768}, bypassCSP: true});
  await bare.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, options) {
      return kind === 'webgl2' ? null : getContext.call(this, kind, options);
    };
  });
  for (const address of ['?look=vga', '']) {
    page = await openAt(bare, url + address, null);
    if (!address) await choose(page, 'vga');
    const got = await page.evaluate(() => ({
      look: Module.look(), chosen: document.getElementById('look').value,
      note: document.getElementById('look-note').hidden ? null : document.getElementById('look-note').textContent,
      view: document.getElementById('view').getBoundingClientRect().width > 0,
      kept: window.localStorage.getItem('zandrik.look'),
    }));
    check(got.look === 'sharp' && got.chosen === 'sharp' && got.view && /needs WebGL2/.test(got.note || '') &&
          got.kept !== 'vga',
          `without WebGL2 ${address || 'the setting'} says "${got.note}" and the picture stays sharp`);
    await page.close();
  }
  await bare.close();
}

async function main() {
  const [root, bin] = process.argv.slice(2);
  if (!root || !bin) usage('two arguments needed');
  if (!fs.existsSync(path.join(root, 'index.html'))) usage(`${root}/index.html is missing: build the page (make web)`);
  if (!fs.existsSync(path.join(bin, 'zandrik-capture'))) usage(`${bin}/zandrik-capture is missing: make build`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrik-look-'));
  const server = await serve(path.resolve(root));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
  const browser = await chromium.launch({executablePath, args});
  try {
    const made = capture(bin, work);
    await checkAgainstCpu(browser, url, made);
    await checkSwitching(browser, url, made);
    await checkSetting(browser, url);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
