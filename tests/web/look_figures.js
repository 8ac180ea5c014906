// The looks' cost in headless Chromium, for the README: per frame, each look
// drawn again over a paused frame and waited for, at the 4:3 picture of a
// full 1920x1080 screen (1440x1080) and of a 3840x2160 one (2880x2160); and
// the browser's CPU (all its processes, from /proc) while the show plays in
// each look. Run once as the browser starts and once with --disable-gpu.
// Chromium here has no GPU: WebGL2 is SwiftShader, on the CPU.
//
// usage: node look_figures.js BUILD_WEB_DIR [SECONDS_PLAYED [SCREENS]]
//   SCREENS: 1080, 2160 or both (the default)
'use strict';

const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {chromium} = require('./node_modules/playwright-core');
const {serve} = require('./serve');
const {until, browserCpuSeconds} = require('./page_tools');

const prompt = 'Press the anykey to start the demo (ESC will quit)...';
const [root, playedText, screensText] = process.argv.slice(2);
const played = Number(playedText || 15);
const ratios = {'1080': [1], '2160': [2], 'both': [1, 2]}[screensText || 'both'];

if (!root || !fs.existsSync(path.join(root, 'index.html')) || !(played > 0) || !ratios) {
  console.error('look_figures: usage: node look_figures.js BUILD_WEB_DIR [SECONDS_PLAYED [1080|2160|both]] ' +
                '(build the page first: make web)');
  process.exit(1);
}

// A page whose stage is 1920x1080 CSS pixels at `ratio` device pixels each, playing.
async function open(browser, url, ratio) {
  const context = await browser.newContext({viewport: {width: 1920, height: 1200}, deviceScaleFactor: ratio,
                                            bypassCSP: true});
  const page = await context.newPage();
  await page.goto(url);
  await until(page, (text) => document.getElementById('console').textContent.includes(text), prompt, 90000,
              'the prompt');
  await page.keyboard.press('Enter');
  await until(page, () => window.zandrik.status().stage === 'playing', null, 30000, 'the show');
  const extra = await page.evaluate(() => window.innerHeight - document.getElementById('stage').clientHeight);
  await page.setViewportSize({width: 1920, height: 1080 + extra});
  await page.waitForTimeout(300);
  return {context, page};
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function measure(label, launchArgs, url) {
  const browser = await chromium.launch({executablePath: execFileSync('sh', ['-c', 'command -v chromium'],
                                                                      {encoding: 'utf8'}).trim(),
                                         args: launchArgs});
  try {
    for (const ratio of ratios) {
      const {context, page} = await open(browser, url, ratio);
      await page.evaluate(() => window.zandrik.seek(7000));  // the 3D scene
      await until(page, () => !window.zandrik.status().pending, null, 60000, 'the seek');
      await page.evaluate(() => window.zandrik.pause(true));
      for (const look of ['sharp', 'blocks', 'vga']) {
        await page.selectOption('#look', look);
        const times = await page.evaluate(() => {
          const took = [];
          for (let i = 0; i < 23; ++i) {
            const began = performance.now();
            Module.redrawScreen();
            took.push(performance.now() - began);
          }
          return took.slice(3);
        });
        const size = await page.evaluate(() => {
          const canvas = Module.look() === 'vga' ? document.getElementById('view-vga') : document.getElementById('view');
          return `${canvas.width}x${canvas.height}`;
        });
        console.log(`${label}: ${1920 * ratio}x${1080 * ratio} screen, ${look} (canvas ${size}, path ` +
                    `${await page.evaluate(() => Module.screenPath)}): ${median(times).toFixed(2)} ms a frame ` +
                    `(median of ${times.length}, least ${Math.min(...times).toFixed(2)})`);
      }
      // Playing: the browser's CPU and the frames it draws.
      await page.evaluate(() => window.zandrik.pause(false));
      for (const look of ['sharp', 'vga']) {
        await page.selectOption('#look', look);
        await page.evaluate(() => window.zandrik.seek(7000));
        await page.waitForTimeout(1000);
        const frames = await page.evaluate(() => Module.pageStatus.frames);
        const pictures = await page.evaluate(() => Module.screenPictures);
        const tick = (await page.evaluate(() => window.zandrik.status())).tick;
        const cpu = browserCpuSeconds(), began = Date.now();
        await page.waitForTimeout(played * 1000);
        const seconds = (Date.now() - began) / 1000;
        const used = browserCpuSeconds() - cpu;
        const drawn = (await page.evaluate(() => Module.pageStatus.frames)) - frames;
        const painted = (await page.evaluate(() => Module.screenPictures)) - pictures;
        const ticks = (await page.evaluate(() => window.zandrik.status())).tick - tick;
        console.log(`${label}: ${1920 * ratio}x${1080 * ratio} screen, playing in ${look}: the browser's CPU ` +
                    `${(100 * used / seconds).toFixed(0)}% of a core, ${(drawn / seconds).toFixed(1)} show frames ` +
                    `a second, ${(painted / seconds).toFixed(1)} pictures drawn a second, the show at ` +
                    `${(ticks / seconds / 70).toFixed(2)}x its pace`);
      }
      if (ratio === 1) console.log(`${label}: WebGL2 renderer ${await page.evaluate(() => Module.vgaRenderer())}`);
      await context.close();
    }
  } finally {
    await browser.close();
  }
}

async function main() {
  const server = await serve(path.resolve(root));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const base = ['--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) base.push('--no-sandbox');
  try {
    await measure('as started', base, url);
    await measure('--disable-gpu', [...base, '--disable-gpu'], url);
  } finally {
    server.close();
  }
}

main().catch((error) => {
  console.error(`look_figures: ${error.message}`);
  process.exit(1);
});
