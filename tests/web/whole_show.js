// The whole show in headless Chromium, start to end (about five minutes),
// for the figures of the web build: start-up to the prompt, the forge's time,
// each part's frame cost in the page, what a yield to the browser costs,
// ticks per second, the audio clock against the page's clock and the ticks
// against the heard audio, and five screenshots of the screen.
// Not part of make test.
//
// usage: node whole_show.js BUILD_WEB_DIR OUTPUT_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {chromium} = require('./node_modules/playwright-core');
const {serve} = require('./serve');

const [root, out] = process.argv.slice(2);
const prompt = 'Press the anykey to start the demo (ESC will quit)...';
// Song positions where the parts run, and the moments to take a screenshot at.
const parts = [['opening', 0], ['scene3d', 11], ['flares', 16], ['pictures', 25], ['shades', 27], ['fog', 31],
               ['light', 36]];
const shots = [5, 13, 22, 34, 38];

function partOf(position) {
  let name = parts[0][0];
  for (const [part, first] of parts) if (position >= first) name = part;
  return name;
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
  return {count: sorted.length, mean, median: at(0.5), p99: at(0.99)};
}

async function main() {
  fs.mkdirSync(out, {recursive: true});
  const server = await serve(path.resolve(root));
  const args = ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
  const browser = await chromium.launch({executablePath, args});
  const page = await browser.newPage({viewport: {width: 1280, height: 800}, bypassCSP: true});
  const started = Date.now();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction((text) => document.getElementById('console').textContent.includes(text), prompt,
                             {timeout: 120000});
  const startup = Date.now() - started;
  const forge = await page.evaluate(() => Module.forgeMilliseconds);
  await page.locator('#stage').click();
  await page.waitForFunction(() => Module.pageStatus.periods > 0, null, {timeout: 30000});
  const sampleRate = await page.evaluate(() => Module.audioContext().sampleRate);

  const samples = [];
  const taken = new Set();
  for (;;) {
    const s = await page.evaluate(() => ({
      exit: document.body.dataset.exitCode,
      periods: Module.pageStatus.periods,
      position: Module.pageStatus.position,
      heardFrame: Module.pageStatus.heardFrame,
      gaps: Module.pageStatus.gaps,
      audioTime: Module.pageStatus.audioTime,
      pageTime: Module.pageStatus.pageTime,
      frames: Module.pageStatus.frames,
    }));
    if (s.exit !== undefined) break;
    if (samples.length % 40 === 0) console.log(`position ${s.position}, ${s.periods} ticks`);
    if (Date.now() - started > 15 * 60 * 1000) throw new Error(`the show did not end (position ${s.position})`);
    samples.push(s);
    const shot = shots.find((position) => position === s.position && !taken.has(position));
    if (shot !== undefined) {
      taken.add(shot);
      await page.locator('#view').screenshot({path: path.join(out, `position-${shot}.png`)});
    }
    await page.waitForTimeout(250);
  }

  const figures = await page.evaluate(() => ({work: Module.pageStatus.frameWork,
                                             yieldOverhead: Module.pageStatus.yieldOverhead}));
  const exitCode = await page.evaluate(() => document.body.dataset.exitCode);
  await browser.close();
  server.close();

  const first = samples[Math.min(8, samples.length - 1)];  // after two seconds of warm-up
  const last = samples[samples.length - 1];
  const pageSeconds = (last.pageTime - first.pageTime) / 1000;
  const perPart = {};
  figures.work.forEach((values, position) => {
    if (!values) return;
    (perPart[partOf(position)] = perPart[partOf(position)] || []).push(...values);
  });
  const report = {
    exitCode,
    startupToPromptMs: startup,
    forgeMs: forge,
    showSeconds: pageSeconds,
    ticksPerSecond: (last.periods - first.periods) / pageSeconds,
    framesPerSecond: (last.frames - first.frames) / pageSeconds,
    // The audio context's clock against the page's over the show, in ms.
    audioClockDriftMs: ((last.audioTime - first.audioTime) - pageSeconds) * 1000,
    // The ticks run against the audio heard, at the end, in ms (a frame's wait at most).
    ticksBehindHeardMs: (last.heardFrame / sampleRate - last.periods / 70) * 1000,
    lateStretches: last.gaps,
    frameWorkMs: Object.fromEntries(Object.entries(perPart).map(([part, values]) => [part, summary(values)])),
    yieldOverheadMs: summary(figures.yieldOverhead),
    screenshots: [...taken].sort((a, b) => a - b),
  };
  fs.writeFileSync(path.join(out, 'figures.json'), JSON.stringify(report, null, 2));
  console.log(JSON.stringify(report, null, 2));
}

main().catch((error) => {
  console.error(`FAILED: ${error.stack || error.message}`);
  process.exit(1);
});
