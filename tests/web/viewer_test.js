// The page's viewer in headless Chromium: a link that opens the show at
// 3:20 (in the pictures part) shows the offline show's frame there; seeks to
// golden frames of every part show exactly their frames, and the canvas
// holds what status() says; the keys move by their exact ticks; the control
// bar's play and pause, timeline, volume and mute work (volume and mute kept
// over a reload); a looped part goes round; the end of the show, and
// Escape, leave a page that plays again on a click or a key; taps work as
// clicks do.
//
// usage: node viewer_test.js BUILD_WEB_DIR GOLDEN_LIST
'use strict';

const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {chromium} = require('./node_modules/playwright-core');
const {serve} = require('./serve');

const [root, goldenFile] = process.argv.slice(2);
const prompt = 'Press the anykey to start the demo (ESC will quit)...';
const farewell = 'Verath 3.4.7: And so he proudly declared; Thou shalt not quit an Quillane demo!';

function check(condition, message) {
  if (!condition) throw new Error(message);
  console.log(`ok: ${message}`);
}

function golden() {
  const list = new Map();
  for (const line of fs.readFileSync(goldenFile, 'utf8').split('\n')) {
    const m = /^(\d+) (\d+) (\d+) ([0-9a-f]{16})$/.exec(line.trim());
    if (m) list.set(Number(m[1]), {frameTicks: Number(m[2]), position: Number(m[3]), hash: m[4]});
  }
  return list;
}

async function status(page) { return page.evaluate(() => window.zandrik.status()); }

// The hash of the frame the page's screen draws, read back from it at
// 320x200 (Module.readScreen), each pixel taken back to RGB565 (the drawing
// widens it to 8 bits a channel), hashed as the golden lists hash the frame.
async function canvasHash(page) {
  return page.evaluate(() => {
    const data = Module.readScreen();
    let hash = 0xcbf29ce484222325n;
    const prime = 0x100000001b3n;
    const mask = (1n << 64n) - 1n;
    for (let i = 0; i < data.length; i += 4) {
      const pixel = ((data[i] >> 3) << 11) | ((data[i + 1] >> 2) << 5) | (data[i + 2] >> 3);
      for (const byte of [pixel & 0xFF, pixel >> 8]) hash = ((hash ^ BigInt(byte)) * prime) & mask;
    }
    return hash.toString(16).padStart(16, '0');
  });
}

// A page of `context` (a browser context: its pages share localStorage).
async function open(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(url);
  await page.waitForFunction((text) => document.getElementById('console').textContent.includes(text), prompt,
                             {timeout: 90000});
  return page;
}

// Waits until the view shows `tick` with no seek waiting.
async function shows(page, tick, timeout = 60000) {
  await page.waitForFunction((t) => {
    const s = window.zandrik.status();
    return s && !s.pending && s.tick === t;
  }, tick, {timeout});
}

async function main() {
  if (!root || !fs.existsSync(path.join(root, 'index.html')))
    throw new Error(`${root}/index.html is missing: build the web version first (make web)`);
  const frames = golden();
  const server = await serve(path.resolve(root));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
  const browser = await chromium.launch({executablePath, args});
  const newContext = () => browser.newContext({viewport: {width: 1024, height: 768}, bypassCSP: true});
  try {
    // Links into the show: 3:20 is frame 14000, just into the shades part
    // (from 3:17, after the pictures from 3:02); 90 s is 1:30; a part's name
    // opens at its start, a song position at the first frame that hears it;
    // a link that names nothing opens at the start.
    const links = [
      {link: '#t=3:20', part: 'shades', tick: 14000},
      {link: '#t=90', part: 'scene3d', tick: 6300},
      {link: '#part=pictures', part: 'pictures', partStart: 3},
      {link: '#pos=27', part: 'shades', position: 27},
      {link: '#t=soon', part: 'opening', tick: 0},
    ];
    for (const {link, part, tick, partStart, position} of links) {
      const page = await open(await newContext(), base + link);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.zandrik.lastJump !== null, null, {timeout: 60000});
      const jump = await page.evaluate(() => window.zandrik.lastJump);
      const s = await status(page);
      const start = partStart === undefined ? -1 : await page.evaluate((p) => Module._zv_part_start(p), partStart);
      const where = tick !== undefined ? jump.tick === tick && jump.hash === frames.get(tick).hash
                  : partStart !== undefined ? jump.tick === start
                  : s.position === position;
      check(where && s.part === part && s.stage === 'playing',
            `${link} opens at frame ${jump.tick} in the ${s.part} part` +
            (tick !== undefined ? ', the offline show\'s picture' : ''));
      const playedFrom = s.tick;
      await page.waitForTimeout(500);
      check((await status(page)).tick > playedFrom + 20, `${link}: the show plays on from there`);
      await page.close();
    }

    const visits = await newContext();
    let page = await open(visits, base);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.zandrik.status().checkpointsDone, null, {timeout: 120000});

    // Play and pause on the bar's button.
    await page.locator('#play').click();
    let s = await status(page);
    await page.waitForTimeout(300);
    const still = await status(page);
    check(s.paused && still.paused && still.tick === s.tick && still.hash === s.hash,
          'the play button pauses: the frame stands');
    await page.locator('#play').click();
    await page.waitForTimeout(300);
    const moving = await status(page);
    check(!moving.paused && moving.tick > still.tick + 10, 'the play button resumes: the show plays on');

    // Golden frames of every part, sought while paused: exactly those frames,
    // and the canvas holds the frame status() names.
    await page.keyboard.press(' ');
    const targets = [35, 4060, 5460, 8260, 11060, 12740, 13300, 13860, 15260, 16660, 18060, 19460, 20825, 700];
    for (const tick of targets) {
      await page.evaluate((t) => window.zandrik.seek(t), tick);
      await shows(page, tick);
      s = await status(page);
      const expected = frames.get(tick);
      const onCanvas = await canvasHash(page);
      check(s.hash === expected.hash && s.frameTicks === expected.frameTicks && s.position === expected.position &&
            onCanvas === s.hash,
            `a seek to frame ${tick} (${s.part}) shows the offline frame, and the canvas holds it`);
    }

    // Keys, paused: the steps are exact.
    await page.evaluate(() => window.zandrik.seek(7000));
    await shows(page, 7000);
    const keys = [['ArrowRight', 7350], ['ArrowLeft', 7000], ['Shift+ArrowRight', 7070], ['Shift+ArrowLeft', 7000],
                  ['.', 7001], [',', 7000], ['Home', 0]];
    for (const [key, tick] of keys) {
      await page.keyboard.press(key);
      await shows(page, tick, 10000);
      check((await status(page)).paused, `${key} while paused shows tick ${tick}`);
    }
    s = await status(page);
    await page.keyboard.press('5');
    await shows(page, Math.floor(s.total * 5 / 10), 10000);
    check((await status(page)).part === 'flares', '5 goes to half the show (in the flares part)');
    const partStarts = await page.evaluate(() => [0, 1, 2, 3, 4, 5, 6].map((p) => Module._zv_part_start(p)));
    const steps = [['PageDown', 3, 'the next part'], ['ArrowRight', null, ''], ['PageUp', 3, 'the part\'s start'],
                   ['PageUp', 2, 'the part before, within its first 2 s'], ['PageDown', 3, 'the next part']];
    for (const [key, part, what] of steps) {
      const before = (await status(page)).tick;
      await page.keyboard.press(key);
      if (part === null) {
        await shows(page, before + 350, 10000);
        continue;
      }
      await shows(page, partStarts[part], 10000);
      check((await status(page)).part === ['opening', 'scene3d', 'flares', 'pictures'][part],
            `${key} goes to ${what} (${partStarts[part]})`);
    }

    // The timeline: a click at three quarters seeks there and plays on.
    await page.keyboard.press(' ');
    const box = await page.locator('#timeline').boundingBox();
    await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    const wanted = Math.floor(s.total * 0.75);
    await page.waitForFunction((t) => {
      const now = window.zandrik.status();
      return !now.pending && Math.abs(now.tick - t) < 70;
    }, wanted, {timeout: 10000});
    await page.waitForTimeout(500);
    s = await status(page);
    // The pointer's pixel is 1/600 or so of the show: some 35 frames.
    check(s.tick > wanted - 70 && s.tick < wanted + 140 && !s.paused,
          `a click on the timeline at 3/4 seeks to about ${wanted} and plays on (${s.tick})`);
    check(await page.locator('#pointer-time').isVisible() &&
          /^\d:\d\d$/.test(await page.locator('#pointer-time').textContent()),
          'the timeline shows the time under the pointer');

    // Volume and mute: the output's gain follows, the sound goes quiet, and
    // both are kept for the next visit.
    await page.locator('#volume').evaluate((slider) => {
      slider.value = '30';
      slider.dispatchEvent(new Event('input', {bubbles: true}));
    });
    await page.waitForTimeout(200);
    s = await status(page);
    let gain = await page.evaluate(() => Module.audioOutput().gain.value);
    check(Math.abs(s.volume - 0.3) < 1e-9 && Math.abs(gain - 0.3) < 0.02, `the volume slider sets 30 % (gain ${gain.toFixed(3)})`);
    await page.keyboard.press('+');
    check(Math.abs((await status(page)).volume - 0.4) < 1e-9, '+ raises the volume by 10 %');
    await page.keyboard.press('-');
    await page.locator('#mute').click();
    await page.waitForTimeout(300);
    gain = await page.evaluate(() => Module.audioOutput().gain.value);
    const level = await page.evaluate(() => Module.audioLevel());
    check((await status(page)).muted && gain < 0.001 && level < 0.0005,
          `the mute button silences the show (gain ${gain.toFixed(4)}, RMS ${level.toFixed(5)})`);
    await page.keyboard.press('m');
    check(!(await status(page)).muted, 'M unmutes');
    await page.keyboard.press('m');

    // A looped part goes round: near the pictures part's end, it starts again.
    const shades = await page.evaluate(() => Module._zv_part_start(4));
    const picturesStart = await page.evaluate(() => Module._zv_part_start(3));
    await page.evaluate((t) => window.zandrik.seek(t), shades - 35);
    await page.keyboard.press('l');
    await page.waitForTimeout(1500);
    s = await status(page);
    check(s.looping && s.part === 'pictures' && s.tick >= picturesStart && s.tick < picturesStart + 140,
          `L loops the part: half a second after its end it plays its start again (${s.tick})`);
    await page.keyboard.press('l');
    check(!(await status(page)).looping, 'L again lets the show go on');

    // The end, then a click plays again without a reload.
    await page.evaluate((t) => window.zandrik.seek(t), s.total - 35);
    await page.waitForFunction(() => window.zandrik.status().stage === 'ended', null, {timeout: 10000});
    check(await page.evaluate(() => document.body.dataset.exitCode) === '0' &&
          !(await page.locator('#view').isVisible()), 'the show ends at its end');
    await page.locator('#stage').click();
    await page.waitForTimeout(500);
    s = await status(page);
    check(s.stage === 'playing' && s.tick > 0 && s.tick < 140 && await page.locator('#view').isVisible(),
          `a click after the end plays the show again from its start (${s.tick})`);

    // Escape ends it with the farewell line; a key plays again.
    await page.keyboard.press('Escape');
    check((await page.locator('#console').textContent()).includes(farewell), 'Escape ends with the farewell line');
    await page.keyboard.press('x');
    await page.waitForTimeout(300);
    check((await status(page)).stage === 'playing', 'a key after Escape plays again');
    check(page.errors.length === 0, `no errors on the page${page.errors.length ? ': ' + page.errors.join('; ') : ''}`);
    await page.close();

    // Volume and mute are remembered.
    page = await open(visits, base);
    s = await status(page);
    check(Math.abs(s.volume - 0.3) < 1e-9 && s.muted, 'a new visit keeps the volume (30 %) and the mute');
    await page.close();

    // By touch: a tap starts the show, a tap on the picture pauses it and
    // another resumes it; a tap on the timeline seeks.
    page = await open(await browser.newContext({viewport: {width: 800, height: 600}, hasTouch: true, bypassCSP: true}), base);
    await page.locator('#stage').tap();
    await page.waitForFunction(() => window.zandrik.status().tick > 10, null, {timeout: 10000});
    await page.locator('#stage').tap();
    const tapped = await status(page);
    await page.waitForTimeout(300);
    check(tapped.paused && (await status(page)).tick === tapped.tick, 'a tap on the picture pauses the show');
    await page.locator('#stage').tap();
    await page.waitForTimeout(300);
    check(!(await status(page)).paused && (await status(page)).tick > tapped.tick, 'another tap resumes it');
    const bar = await page.locator('#timeline').boundingBox();
    await page.touchscreen.tap(bar.x + bar.width * 0.1, bar.y + bar.height / 2);
    const sought = await page.waitForFunction((t) => Math.abs(window.zandrik.status().tick - t) < 140,
                                              Math.floor(s.total * 0.1), {timeout: 10000}).then(() => true, () => false);
    check(sought, 'a tap on the timeline seeks there');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
