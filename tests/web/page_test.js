// The page as a visitor meets it, in headless Chromium: scripts/serve's
// answers (precompressed files with their Content-Encoding, the wasm type,
// the page's Content-Security-Policy, caching headers, revalidation, nothing
// outside the folder); the show playing under that policy with no violation
// and no message on the console; the data kept for the next visit and forged
// anew when the kept copy is wrong; the sound held back by the browser said
// on the picture; the loading line advancing on a slow link;
// the page's own message when opened from a file and when the program is
// missing; each way of drawing the screen showing the frame itself; the
// layouts of a phone and two desktops; Tab reaching every
// control with a focus ring while the browser keeps its own keys.
//
// usage: node page_test.js BUILD_WEB_DIR [NATIVE_BIN_DIR]
//   NATIVE_BIN_DIR holds the native forge's data files: the page's must be the same bytes
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {execFileSync, spawnSync} = require('child_process');
const {chromium} = require('./node_modules/playwright-core');
const {startServe} = require('./serve');
const {until} = require('./page_tools');

const root = path.resolve(process.argv[2] || '');
const nativeData = process.argv[3] ? path.resolve(process.argv[3]) : null;  // the native build's forged files
const prompt = 'Press the anykey to start the demo (ESC will quit)...';

function check(condition, message) {
  if (!condition) throw new Error(message);
  console.log(`ok: ${message}`);
}

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
}

// A GET of `url` whose path goes out as written (no dot segments resolved).
function get(url, headers = {}) {
  const m = /^http:\/\/([^:/]+):(\d+)(\/.*)$/.exec(url);
  return new Promise((resolve, reject) => {
    http.get({host: m[1], port: Number(m[2]), path: m[3], headers}, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers,
                                        body: Buffer.concat(chunks)}));
    }).on('error', reject);
  });
}

const atPrompt = (text) => document.getElementById('console').textContent.includes(text);

// Bad input to scripts/serve: one line on standard error and exit code 1.
function checkServeInput() {
  const script = path.join(__dirname, '..', '..', 'scripts', 'serve');
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrik-serve-'));
  for (const [args, said] of [[['--port', 'eighty', root], /--port takes a number/],
                              [['--port', '70000', root], /--port takes a number/],
                              [['--port', '0', empty], /has no index.html: build the page first \(make web\)/]]) {
    const run = spawnSync('python3', [script, ...args], {encoding: 'utf8', timeout: 10000});
    check(run.status === 1 && said.test(run.stderr) && run.stderr.trim().split('\n').length === 1,
          `scripts/serve ${args.join(' ')}: exit 1 with "${run.stderr.trim()}"`);
  }
  fs.rmSync(empty, {recursive: true, force: true});
}

async function checkServing(url, names) {
  const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]+)"/.exec(
      fs.readFileSync(path.join(root, 'index.html'), 'utf8'))[1];
  const wasm = names.find((name) => /^zandrik-[0-9a-f]{12}\.wasm$/.test(name));
  check(wasm !== undefined, `the program's name carries the build's hash (${wasm})`);
  const cases = [
    // [file, Accept-Encoding, expected encoding, expected type, cache]
    ['', 'gzip, deflate, br', 'br', 'text/html; charset=utf-8', 'no-cache'],
    [wasm, 'gzip, deflate, br', 'br', 'application/wasm', 'public, max-age=31536000, immutable'],
    [wasm, 'gzip', 'gzip', 'application/wasm', 'public, max-age=31536000, immutable'],
    [wasm, 'br;q=0, gzip', 'gzip', 'application/wasm', 'public, max-age=31536000, immutable'],
    [wasm, '', undefined, 'application/wasm', 'public, max-age=31536000, immutable'],
    [names.find((name) => /^page-.*\.css$/.test(name)), 'br', 'br', 'text/css; charset=utf-8',
     'public, max-age=31536000, immutable'],
    [names.find((name) => /^icon-.*\.png$/.test(name)), 'br, gzip', undefined, 'image/png',
     'public, max-age=31536000, immutable'],
  ];
  for (const [file, accept, encoding, type, cache] of cases) {
    const r = await get(url + file, {'Accept-Encoding': accept});
    const original = fs.readFileSync(path.join(root, file || 'index.html'));
    const body = encoding === 'br' ? zlib.brotliDecompressSync(r.body) :
                 encoding === 'gzip' ? zlib.gunzipSync(r.body) : r.body;
    check(r.status === 200 && r.headers['content-encoding'] === encoding && r.headers['content-type'] === type &&
          r.headers['cache-control'] === cache && r.headers['content-security-policy'] === policy &&
          body.equals(original),
          `/${file} with Accept-Encoding "${accept}": ${encoding || 'identity'}, ${type}, "${cache}", ` +
          `the page's policy, the file's bytes`);
  }
  const first = await get(url, {'Accept-Encoding': 'br'});
  const again = await get(url, {'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag});
  check(again.status === 304 && again.body.length === 0, 'index.html is revalidated through its ETag (304)');
  for (const [asked, status] of [['missing.js', 404], ['..%2f..%2fREADME.md', 403], ['%2e%2e/%2e%2e/README.md', 403]]) {
    const r = await get(url + asked);
    check(r.status === status, `/${asked}: ${status}`);
  }
}

// Opens the page and waits for the prompt; the console's messages and the
// policy's violations go to page.said.
async function open(context, url) {
  const page = await context.newPage();
  page.said = [];
  page.on('console', (message) => page.said.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => page.said.push(`error: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      (window.violations = window.violations || []).push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  await page.goto(url);
  await until(page, atPrompt, prompt, 60000, 'the prompt');
  return page;
}

async function viewBox(page) {
  return page.evaluate(() => {
    const view = document.getElementById('view').getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    return {left: view.left, top: view.top, width: view.width, height: view.height, stageTop: stage.top,
            stageHeight: stage.height, windowWidth: window.innerWidth};
  });
}

// Exact 4:3 up to the layout's unit (1/64 of a CSS pixel).
function fourByThree(box) { return Math.abs(box.width * 3 - box.height * 4) <= 4 / 64 * 3; }

async function checkPlayingUnderPolicy(browser, url) {
  const context = await browser.newContext({viewport: {width: 1280, height: 800}});
  const page = await open(context, url);
  check(await page.evaluate(() => Module.dataSource) === 'forged', 'a first visit forges the data');
  await page.locator('#stage').click();
  await until(page, () => Module.pageStatus.frames > 60, null, 30000, 'frames');
  const s = await page.evaluate(() => window.zandrik.status());
  check(s.stage === 'playing' && s.tick > 0, `the show plays under the page's policy (tick ${s.tick})`);
  const violations = await page.evaluate(() => window.violations || []);
  check(violations.length === 0, `no violation of the policy${violations.length ? ': ' + violations.join('; ') : ''}`);
  // Software WebGL's own notice, from the browser when the page asks whether a GPU draws.
  const said = page.said.filter((line) => !/fallback to software WebGL has been deprecated/.test(line));
  check(said.length === 0, `nothing on the browser's console${said.length ? ': ' + said.join('; ') : ''}`);

  // The show's keys act on the player, which holds the focus.
  check(await page.evaluate(() => document.activeElement.id) === 'player', 'the player takes the focus at start');

  // Tab reaches every control, each with a focus ring.
  const controls = ['play', 'timeline', 'mute', 'volume', 'loop', 'restart', 'moment', 'look', 'fullscreen',
                    'about-summary'];
  const reached = new Map();
  for (let i = 0; i < 20 && reached.size < controls.length; ++i) {
    await page.keyboard.press('Tab');
    const focus = await page.evaluate(() => {
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return {id: element.id || (element.tagName === 'SUMMARY' ? 'about-summary' : element.tagName),
              ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0};
    });
    reached.set(focus.id, focus.ring);
  }
  const missing = controls.filter((id) => !reached.has(id));
  const ringless = controls.filter((id) => reached.has(id) && !reached.get(id));
  check(missing.length === 0 && ringless.length === 0,
        `Tab reaches every control with a focus ring (missing: ${missing.join(' ') || 'none'}; ` +
        `without a ring: ${ringless.join(' ') || 'none'})`);
  const after = await page.evaluate(() => window.zandrik.status());
  check(after.stage === 'playing', 'Tab does not stop or start the show');
  await context.close();
}

// The browser's keys stay the browser's, at the prompt and during the show.
async function checkBrowserKeys(browser, url) {
  const context = await browser.newContext({viewport: {width: 1024, height: 700}});
  const page = await open(context, url);
  await page.evaluate(() => {
    window.prevented = {};
    window.addEventListener('keydown', (event) => {
      window.prevented[(event.ctrlKey ? 'Control+' : '') + event.key] = event.defaultPrevented;
    });
  });
  for (const key of ['F5', 'Control+r', 'Tab', 'Shift']) await page.keyboard.press(key);
  const atPromptKeys = await page.evaluate(() => window.prevented);
  const stage = await page.evaluate(() => window.zandrik.status().stage);
  check(stage === 'prompt' && Object.values(atPromptKeys).every((prevented) => !prevented) &&
        ['F5', 'Control+r', 'Tab', 'Shift'].every((key) => key in atPromptKeys),
        `at the prompt F5, Ctrl+R, Tab and Shift stay the browser's and start nothing (${JSON.stringify(atPromptKeys)})`);
  await page.keyboard.press('Enter');
  await until(page, () => window.zandrik.status().stage === 'playing', null, 10000, 'the show');
  await page.evaluate(() => { window.prevented = {}; });
  for (const key of ['F5', 'Control+r']) await page.keyboard.press(key);
  await page.keyboard.press('Space');
  const playingKeys = await page.evaluate(() => window.prevented);
  await page.keyboard.press('Space');  // playing again
  await page.locator('#controls').hover();
  await page.locator('#fullscreen').click();
  await until(page, () => document.fullscreenElement !== null, null, 5000, 'fullscreen');
  const whole = await page.evaluate(() => document.fullscreenElement.id);
  await page.keyboard.press('Escape');
  await until(page, () => document.fullscreenElement === null, null, 5000, 'leaving fullscreen');
  const still = await page.evaluate(() => window.zandrik.status().stage);
  check(whole === 'player' && still === 'playing',
        `fullscreen takes the player, and Escape there leaves fullscreen only (${whole}, then ${still})`);
  check(!playingKeys.F5 && !playingKeys['Control+r'] && playingKeys[' '],
        `during the show F5 and Ctrl+R stay the browser's, Space is the show's (${JSON.stringify(playingKeys)})`);
  await context.close();
}

// A browser that holds the sound back after the start: the page says so on
// the picture, and the click that allows it does not pause the show.
async function checkSoundHeldBack(browser, url) {
  const context = await browser.newContext({viewport: {width: 1024, height: 700}, bypassCSP: true});
  await context.addInitScript(() => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(options) {
        super(options);
        this.suspend();
      }
      resume() { return window.soundAllowed ? super.resume() : Promise.resolve(); }
    };
  });
  const page = await open(context, url);
  await page.keyboard.press('Enter');
  await until(page, () => !document.getElementById('sound-note').hidden, null, 5000, 'the sound note');
  check(await page.locator('#sound-note').isVisible(), 'sound held back by the browser: the page says to click');
  await page.evaluate(() => { window.soundAllowed = true; });
  await page.locator('#stage').click();
  await until(page, () => document.getElementById('sound-note').hidden, null, 5000, 'the note gone');
  const s = await page.evaluate(() => window.zandrik.status());
  check(!s.paused && s.stage === 'playing' && await page.evaluate(() => Module.audioContext().state) === 'running',
        'the click lets the sound play and the show goes on');
  await context.close();
}

async function checkKeptData(browser, url) {
  const context = await browser.newContext({viewport: {width: 800, height: 600}, bypassCSP: true});
  let page = await open(context, url);
  const forged = await page.evaluate(() => Module.dataSource);
  await until(page, async () => {
    const names = await caches.keys();
    const cache = names.length ? await caches.open(names[0]) : null;
    return cache !== null && (await cache.keys()).length === 3;
  }, null, 10000, 'the kept data');
  if (nativeData) {
    const digests = await page.evaluate(async () => {
      const cache = await caches.open((await caches.keys()).find((name) => name.startsWith('zandrik-data-')));
      const out = {};
      for (const name of ['zandrik.dat', 'ZANDRIK.XM', 'ZANDRIK.3DS'])
        out[name] = (await cache.match(name)).headers.get('X-SHA-256');
      return out;
    });
    for (const [name, digest] of Object.entries(digests)) {
      const native = require('crypto').createHash('sha256').update(fs.readFileSync(path.join(nativeData, name)))
          .digest('hex');
      check(digest === native, `the page's workers forge ${name} byte for byte as the native forge does`);
    }
  }
  await page.reload();
  await until(page, atPrompt, prompt, 60000, 'the prompt again');
  const kept = await page.evaluate(() => Module.dataSource);
  await page.locator('#stage').click();
  await until(page, () => window.zandrik.status().tick >= 0, null, 10000, 'the first frame');
  await page.evaluate(() => window.zandrik.pause(true));
  await page.evaluate(() => window.zandrik.seek(700));
  await until(page, () => window.zandrik.status().tick === 700 && !window.zandrik.status().pending, null, 60000, 'tick 700');
  const keptHash = await page.evaluate(() => window.zandrik.status().hash);
  check(forged === 'forged' && kept === 'kept', 'a repeat visit takes the data the first one kept');

  // A kept file that no longer matches its digest is forged anew.
  await page.evaluate(async () => {
    const cache = await caches.open((await caches.keys()).find((name) => name.startsWith('zandrik-data-')));
    const good = await cache.match('ZANDRIK.XM');
    const bytes = new Uint8Array(await good.arrayBuffer());
    bytes[bytes.length >> 1] ^= 0xFF;
    await cache.put('ZANDRIK.XM', new Response(bytes, {headers: {'X-SHA-256': good.headers.get('X-SHA-256')}}));
  });
  await page.reload();
  await until(page, atPrompt, prompt, 60000, 'the prompt after the damage');
  const again = await page.evaluate(() => Module.dataSource);
  await page.locator('#stage').click();
  await until(page, () => window.zandrik.status().tick >= 0, null, 10000, 'the first frame');
  await page.evaluate(() => window.zandrik.pause(true));
  await page.evaluate(() => window.zandrik.seek(700));
  await until(page, () => window.zandrik.status().tick === 700 && !window.zandrik.status().pending, null, 60000, 'tick 700');
  const hash = await page.evaluate(() => window.zandrik.status().hash);
  check(again === 'forged' && hash === keptHash, `a damaged kept file is forged anew, the same show (${hash})`);
  await context.close();
}

async function checkSlowLink(browser, url) {
  const context = await browser.newContext({viewport: {width: 1024, height: 700}, bypassCSP: true});
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  await session.send('Network.enable');
  await session.send('Network.setCacheDisabled', {cacheDisabled: true});
  await session.send('Network.emulateNetworkConditions',
                     {offline: false, latency: 40, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8});
  await page.addInitScript(() => {
    window.lines = [];
    new MutationObserver(() => {
      const line = document.getElementById('loading');
      if (line && line.textContent !== window.lines[window.lines.length - 1]) window.lines.push(line.textContent);
    }).observe(document, {childList: true, characterData: true, subtree: true});
  });
  await page.goto(url, {waitUntil: 'commit'});
  await until(page, atPrompt, prompt, 60000, 'the prompt on a slow link');
  const lines = await page.evaluate(() => window.lines);
  const amounts = lines.map((line) => /loading (\d+\.\d) of (\d+\.\d) MB/.exec(line)).filter(Boolean)
      .map((m) => Number(m[1]));
  const html = fs.readFileSync(path.join(root, 'index.html'), 'utf8');
  check(/<p id="loading"[^>]*>loading[^<]+<\/p>/.test(html), 'the page says it is loading from its first paint');
  check(amounts.length >= 3 && new Set(amounts).size >= 3 && amounts[amounts.length - 1] > amounts[0],
        `on 1.6 Mbit/s the loading line advances (${[...new Set(amounts)].join(', ')} MB)`);
  check(lines.some((line) => line.includes('making the pictures, music and scene')), 'it says when it forges');
  await context.close();
}

async function checkFailures(browser, url) {
  // Opened from a file.
  let page = await browser.newPage({bypassCSP: true});
  await page.goto('file://' + path.join(root, 'index.html'));
  await until(page, () => document.body.dataset.failure === 'file', null, 2000, 'the file:// message');
  const fileText = await page.locator('#loading').textContent();
  check(await page.locator('#loading').isVisible() && fileText.includes('python3 -m http.server'),
        'opened from a file, the page says to serve the folder, with the command');
  await page.close();

  // A browser without WebAssembly (or with it turned off).
  const bare = await browser.newContext({bypassCSP: true});
  await bare.addInitScript(() => { delete window.WebAssembly; });
  page = await bare.newPage();
  await page.goto(url);
  await until(page, () => document.body.dataset.failure === 'wasm', null, 2000, 'the WebAssembly message');
  check((await page.locator('#loading').textContent()).includes('needs WebAssembly'),
        'without WebAssembly the page says what the browser lacks');
  await bare.close();

  // The program missing from the server.
  const broken = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrik-page-'));
  for (const name of fs.readdirSync(root)) {
    if (!/^zandrik-[0-9a-f]{12}\.wasm/.test(name)) fs.copyFileSync(path.join(root, name), path.join(broken, name));
  }
  const server = await startServe(broken);
  try {
    page = await browser.newPage({bypassCSP: true});
    await page.goto(server.url);
    await until(page, () => document.body.dataset.failure === 'download', null, 2000, 'the download message');
    const text = await page.locator('#loading').textContent();
    check(/Could not download zandrik-[0-9a-f]{12}\.wasm \(HTTP 404\)/.test(text) && text.includes('reload'),
          `without its program the page says which file failed and what to do ("${text.slice(0, 60)}...")`);
    await page.close();
  } finally {
    server.close();
    fs.rmSync(broken, {recursive: true, force: true});
  }
}

// Each way of drawing the screen shows the frame itself: read back at
// 320x200 and taken back to RGB565, it hashes as the golden lists hash it.
async function checkDrawingPaths(browser, url) {
  for (const path of ['blocks', 'webgl', 'pixelated']) {
    const context = await browser.newContext({viewport: {width: 1000, height: 700}, bypassCSP: true});
    const page = await open(context, `${url}?screen=${path}#t=0:30`);
    await page.keyboard.press('Enter');
    await until(page, () => window.zandrik.status().tick >= 2100, null, 30000, 'the frame at 0:30');
    await page.evaluate(() => window.zandrik.pause(true));
    await page.waitForTimeout(100);
    const [drawn, shown, used] = await page.evaluate(() => {
      const data = Module.readScreen();
      let hash = 0xcbf29ce484222325n;
      const prime = 0x100000001b3n;
      const mask = (1n << 64n) - 1n;
      for (let i = 0; i < data.length; i += 4) {
        const pixel = ((data[i] >> 3) << 11) | ((data[i + 1] >> 2) << 5) | (data[i + 2] >> 3);
        for (const byte of [pixel & 0xFF, pixel >> 8]) hash = ((hash ^ BigInt(byte)) * prime) & mask;
      }
      return [hash.toString(16).padStart(16, '0'), window.zandrik.status().hash, Module.screenPath];
    });
    check(used === path && drawn === shown, `?screen=${path} draws the frame itself (${drawn})`);
    await context.close();
  }
}

async function checkLayouts(browser, url) {
  const phone = await browser.newContext({viewport: {width: 390, height: 844}, deviceScaleFactor: 3, hasTouch: true,
                                         isMobile: true, bypassCSP: true});
  let page = await open(phone, url);
  await page.locator('#stage').tap();
  await until(page, () => window.zandrik.status().stage === 'playing', null, 10000, 'the show on the phone');
  await page.waitForTimeout(200);
  let box = await viewBox(page);
  const controls = await page.evaluate(() => document.getElementById('controls').getBoundingClientRect().top);
  check(box.left <= 1 && box.width >= 389 && box.top <= 1 && fourByThree(box) && controls >= box.top + box.height,
        `390x844 upright: the picture the whole width at the top, 4:3, the bar under it (at ${controls.toFixed(1)}) ` +
        `(${box.width.toFixed(1)}x${box.height.toFixed(1)} at ${box.left.toFixed(1)},${box.top.toFixed(1)})`);
  check(await page.locator('#rotate-hint').isVisible(), 'the phone is told a turn or fullscreen is bigger');
  await page.setViewportSize({width: 844, height: 390});
  await page.waitForTimeout(300);
  box = await viewBox(page);
  check(Math.abs(box.height - 390) <= 1 && fourByThree(box) && Math.abs(box.left - (844 - box.width) / 2) <= 1,
        `844x390 on its side: the picture as large as fits (${box.width.toFixed(1)}x${box.height.toFixed(1)})`);
  await phone.close();

  for (const [width, height] of [[1280, 800], [2560, 1080]]) {
    const desktop = await browser.newContext({viewport: {width, height}, bypassCSP: true});
    page = await open(desktop, url);
    check(!(await page.locator('#note').isVisible()) && await page.locator('#about summary').isVisible(),
          `${width}x${height}: the credits folded into an "about" line`);
    await page.locator('#stage').click();
    await until(page, () => window.zandrik.status().stage === 'playing', null, 10000, 'the show');
    await page.waitForTimeout(200);
    box = await viewBox(page);
    const centredAcross = Math.abs(box.left - (width - box.width) / 2) <= 1;
    const centredDown = Math.abs(box.top - box.stageTop - (box.stageHeight - box.height) / 2) <= 1;
    check(fourByThree(box) && centredAcross && centredDown && box.height > box.stageHeight - 3,
          `${width}x${height}: the picture centred, 4:3, as tall as the stage (to whole 4x3 device pixels) ` +
          `(${box.width.toFixed(1)}x${box.height.toFixed(1)} at ${box.left.toFixed(1)},${box.top.toFixed(1)})`);
    await desktop.close();
  }
}

async function main() {
  if (!fs.existsSync(path.join(root, 'index.html')))
    throw new Error(`${root}/index.html is missing: build the web version first (make web)`);
  const names = fs.readdirSync(root);
  const server = await startServe(root);
  const args = ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({executablePath: chromiumPath(), args});
  try {
    checkServeInput();
    await checkServing(server.url, names);
    await checkPlayingUnderPolicy(browser, server.url);
    await checkBrowserKeys(browser, server.url);
    await checkSoundHeldBack(browser, server.url);
    await checkKeptData(browser, server.url);
    await checkSlowLink(browser, server.url);
    await checkFailures(browser, server.url);
    await checkDrawingPaths(browser, server.url);
    await checkLayouts(browser, server.url);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
