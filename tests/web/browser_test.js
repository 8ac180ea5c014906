// The web build in a real browser: serves build/web on a free port of
// 127.0.0.1, drives Debian's headless Chromium through playwright-core and
// checks what a viewer gets: the console with the demo's banners and prompt,
// a click that starts the show, frames that come and change, 70 ticks a
// second from the heard audio clock, sound with signal, a 4:3 picture at two
// window sizes, Escape ending the show with the farewell line, and Escape at
// the prompt refusing it with the demo's error line.
//
// usage: node browser_test.js BUILD_WEB_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {chromium} = require('./node_modules/playwright-core');
const {serve} = require('./serve');

const root = process.argv[2];
const farewell = 'Verath 3.4.7: And so he proudly declared; Thou shalt not quit an Quillane demo!';
const prompt = 'Press the anykey to start the demo (ESC will quit)...';

function fail(message) {
  throw new Error(message);
}

function check(condition, message) {
  if (!condition) fail(message);
  console.log(`ok: ${message}`);
}

// Width and height from a PNG's header.
function pngSize(bytes) {
  return {width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20)};
}

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
}

async function status(page) {
  return page.evaluate(() => ({
    periods: Module.pageStatus.periods,
    pageTime: Module.pageStatus.pageTime,
    frames: Module.pageStatus.frames,
    contextRunning: Module.pageStatus.contextRunning,
    state: Module.audioContext() ? Module.audioContext().state : 'none',
  }));
}

async function checkFourByThree(page, width, height) {
  await page.setViewportSize({width, height});
  await page.waitForTimeout(300);
  const box = await page.evaluate(() => {
    const rect = document.getElementById('view').getBoundingClientRect();
    return {width: rect.width, height: rect.height};
  });
  const shot = pngSize(await page.locator('#view').screenshot());
  // The element is exactly 4:3; its screenshot may take one more row where it
  // sits on a fraction of a pixel.
  check(box.width * 3 === box.height * 4 && Math.abs(shot.width * 3 - shot.height * 4) <= 4,
        `at ${width}x${height} the screen is 4:3 (${box.width}x${box.height}, screenshot ${shot.width}x${shot.height})`);
}

async function main() {
  if (!root || !fs.existsSync(path.join(root, 'index.html')))
    fail(`${root}/index.html is missing: build the web version first (make web)`);
  const server = await serve(path.resolve(root));
  const args = ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({executablePath: chromiumPath(), args});
  try {
    const page = await browser.newPage({viewport: {width: 1280, height: 800}, bypassCSP: true});
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));

    const started = Date.now();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction((text) => document.getElementById('console').textContent.includes(text), prompt,
                               {timeout: 90000});
    const forge = await page.evaluate(() => Module.forgeMilliseconds);
    console.log(`prompt after ${Date.now() - started} ms (forge ${Math.round(forge)} ms)`);
    const banners = await page.locator('#console').textContent();
    check(banners.includes("Initializing Quillane's hypedemo...") &&
          banners.includes(' \u25a0 Initializing MIDAS digital sound system 1.1.1'), 'the banners are on the page');
    check(await page.locator('#prompt-hint').isVisible(), 'the page asks for a click or a key');

    await page.locator('#stage').click();
    await page.waitForFunction(() => Module.pageStatus.frames > 10, null, {timeout: 30000});
    check(await page.locator('#view').isVisible(), 'the click starts the show');
    await page.waitForTimeout(1500);  // warm-up

    const first = await status(page);
    const firstPicture = (await page.locator('#view').screenshot()).toString('base64');
    let loudest = 0;
    for (let i = 0; i < 15; ++i) {
      await page.waitForTimeout(200);
      loudest = Math.max(loudest, await page.evaluate(() => Module.audioLevel()));
    }
    const second = await status(page);
    const secondPicture = (await page.locator('#view').screenshot()).toString('base64');

    const seconds = (second.pageTime - first.pageTime) / 1000;
    const ticksPerSecond = (second.periods - first.periods) / seconds;
    const framesPerSecond = (second.frames - first.frames) / seconds;
    console.log(`${ticksPerSecond.toFixed(2)} ticks/s, ${framesPerSecond.toFixed(1)} frames/s, ` +
                `loudest ${loudest.toFixed(4)} RMS over ${seconds.toFixed(2)} s`);
    check(Math.abs(ticksPerSecond - 70) <= 2, `ticks advance at 70 per second (${ticksPerSecond.toFixed(2)})`);
    check(second.frames > first.frames + 20, 'frames keep coming');
    check(firstPicture !== secondPicture, 'the picture changes');
    check(second.state === 'running' && second.contextRunning === 1, 'the audio context runs and keeps the time');
    check(loudest > 0.001, `the music has signal (RMS ${loudest.toFixed(4)})`);

    await checkFourByThree(page, 1280, 800);
    await checkFourByThree(page, 700, 900);

    await page.keyboard.press('Escape');
    await page.waitForFunction((text) => document.getElementById('console').textContent.includes(text), farewell,
                               {timeout: 10000});
    check(await page.locator('#console').isVisible() && !(await page.locator('#view').isVisible()),
          'Escape ends the show with the farewell line on the console');
    check(await page.evaluate(() => document.body.dataset.exitCode) === '1', 'the program exits with code 1');
    check(errors.length === 0, `no errors on the page${errors.length ? ': ' + errors.join('; ') : ''}`);

    // Escape at the prompt refuses the show with the demo's own error line.
    const refused = await browser.newPage({viewport: {width: 800, height: 600}, bypassCSP: true});
    await refused.goto(`http://127.0.0.1:${server.address().port}/`);
    await refused.waitForFunction((text) => document.getElementById('console').textContent.includes(text), prompt,
                                  {timeout: 90000});
    await refused.keyboard.press('Escape');
    await refused.waitForFunction(() => document.body.dataset.exitCode !== undefined, null, {timeout: 10000});
    const refusal = (await refused.locator('#console').textContent()).trim();
    check(refusal === 'Error(USER): User tried to escape and suceeded' &&
          await refused.evaluate(() => document.body.dataset.exitCode) === '1',
          'Escape at the prompt ends with the USER error line alone and exit code 1');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
