// The viewer's figures in headless Chromium, for the README (not part of
// make test): start-up to the prompt; once the checkpoints are all taken,
// seek latency (from the key going down to the exact frame on screen) over
// key seeks of every kind while the show plays, and over seeks to golden
// frames (each checked against its hash); the checkpoints' and the song's
// memory; the longest piece of the page's frame work and the long tasks the
// browser saw; and the sound at jumps: the largest step between two samples
// of the output near a jump against the largest in the music elsewhere.
//
// usage: node viewer_figures.js BUILD_WEB_DIR GOLDEN_LIST [STARTUP_RUNS]
// (for a page without the viewer, only its start-up)
'use strict';

const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {chromium} = require('./node_modules/playwright-core');
const {serve} = require('./serve');

const [root, goldenFile, runsText] = process.argv.slice(2);
const prompt = 'Press the anykey to start the demo (ESC will quit)...';

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `n=${sorted.length} p50 ${at(0.5).toFixed(1)} p90 ${at(0.9).toFixed(1)} worst ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

function golden() {
  const list = [];
  for (const line of fs.readFileSync(goldenFile, 'utf8').split('\n')) {
    const m = /^(\d+) (\d+) (\d+) ([0-9a-f]{16})$/.exec(line.trim());
    if (m) list.push({tick: Number(m[1]), hash: m[4]});
  }
  return list;
}

async function waitPrompt(page) {
  await page.waitForFunction((text) => document.getElementById('console').textContent.includes(text), prompt,
                             {timeout: 90000});
}

// Presses `key` and waits for its seek's frame on screen; its latency, ms.
async function keySeek(page, key) {
  await page.evaluate(() => { window.zandrik.lastJump = null; });
  await page.keyboard.press(key);
  await page.waitForFunction(() => window.zandrik.lastJump !== null, null, {timeout: 10000});
  return page.evaluate(() => window.zandrik.lastJump);
}

async function main() {
  const server = await serve(path.resolve(root));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
  const browser = await chromium.launch({executablePath, args});
  try {
    // From the navigation's start to the prompt's text on the page's console,
    // seen by a mutation observer (not polled, so no frame's work delays it).
    const startups = [];
    let hasViewer = false;
    for (let i = 0; i < Number(runsText || 5); ++i) {
      const page = await browser.newPage({bypassCSP: true});
      await page.addInitScript((text) => {
        new MutationObserver(() => {
          const console = document.getElementById('console');
          if (!window.promptAt && console && console.textContent.includes(text)) window.promptAt = performance.now();
        }).observe(document, {childList: true, characterData: true, subtree: true});
      }, prompt);
      await page.goto(url);
      await page.waitForFunction(() => window.promptAt, null, {timeout: 90000});
      startups.push(await page.evaluate(() => window.promptAt));
      hasViewer = await page.evaluate(() => 'zandrik' in window);
      await page.close();
    }
    console.log(`start-up to the prompt: ${summary(startups)} (${startups.map(Math.round).join(' ')})`);
    if (!hasViewer) return;

    // A link far into the show, opened at once: its seek waits for the checkpoints.
    const early = await browser.newPage({bypassCSP: true});
    await early.goto(url + '#t=4:00');
    await waitPrompt(early);
    const clicked = Date.now();
    await early.keyboard.press('Enter');
    await early.waitForFunction(() => window.zandrik.lastJump !== null, null, {timeout: 120000});
    const earlyJump = await early.evaluate(() => window.zandrik.lastJump);
    console.log(`#t=4:00 started at the prompt: frame ${earlyJump.tick} on screen ${Date.now() - clicked} ms ` +
                `after the key (its latency ${earlyJump.latency.toFixed(0)} ms); longest frame work ` +
                `${(await early.evaluate(() => window.zandrik.status().longestWork)).toFixed(1)} ms`);
    await early.close();

    const page = await browser.newPage({viewport: {width: 1280, height: 800}, bypassCSP: true});
    await page.addInitScript(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
      }).observe({entryTypes: ['longtask']});
    });
    await page.goto(url);
    await waitPrompt(page);
    const began = Date.now();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.zandrik.status().songReady, null, {timeout: 120000});
    const songAt = Date.now() - began;
    await page.waitForFunction(() => window.zandrik.status().checkpointsDone, null, {timeout: 300000});
    const doneAt = Date.now() - began;
    let s = await page.evaluate(() => window.zandrik.status());
    console.log(`after the start: the song rendered by ${(songAt / 1000).toFixed(1)} s, every checkpoint by ` +
                `${(doneAt / 1000).toFixed(1)} s (playing)`);
    console.log(`memory: ${s.checkpoints} checkpoints ${(s.checkpointBytes / 1e6).toFixed(1)} MB, ` +
                `song PCM and timeline ${(s.songBytes / 1e6).toFixed(1)} MB`);
    console.log(`longest frame work (rendering, checkpoints, drawing): ${s.longestWork.toFixed(1)} ms; ` +
                `long tasks so far: ${JSON.stringify(await page.evaluate(() => window.longTasks.map(Math.round)))}`);

    // Taps the output to look at the sound around jumps.
    await page.evaluate(() => {
      const context = Module.audioContext();
      const tap = context.createScriptProcessor(4096, 2, 2);
      window.tapped = [];
      window.jumpTimes = [];
      tap.onaudioprocess = (event) => {
        const left = event.inputBuffer.getChannelData(0);
        window.tapped.push({time: event.playbackTime, data: Float32Array.from(left)});
        if (window.tapped.length > 4000) window.tapped.shift();
      };
      Module.audioOutput().connect(tap);
      tap.connect(context.destination);
      window.tap = tap;
    });

    // Key seeks of every kind while the show plays.
    const keys = ['ArrowRight', 'ArrowLeft', 'Shift+ArrowRight', 'Shift+ArrowLeft', 'PageDown', 'PageUp', '3', '7',
                  '1', '9', '5', 'Home', '2', '8', '4', '6', '0'];
    const keyLatencies = [];
    for (let i = 0; i < 51; ++i) {
      const key = keys[i % keys.length];
      await page.evaluate(() => window.jumpTimes.push(Module.audioContext().currentTime));
      const jump = await keySeek(page, key);
      keyLatencies.push(jump.latency);
      await page.waitForTimeout(250 + (i % 5) * 60);
    }
    console.log(`seek latency, keys while playing: ${summary(keyLatencies)}`);

    // Seeks to golden frames, paused, each checked.
    await page.keyboard.press(' ');
    const list = golden();
    const exact = [];
    const goldenLatencies = [];
    for (let i = 0; i < 40; ++i) {
      const frame = list[(i * 97) % list.length];
      await page.evaluate(() => { window.zandrik.lastJump = null; });
      await page.evaluate((t) => window.zandrik.seek(t), frame.tick);
      await page.waitForFunction(() => window.zandrik.lastJump !== null, null, {timeout: 10000});
      const jump = await page.evaluate(() => window.zandrik.lastJump);
      goldenLatencies.push(jump.latency);
      exact.push(jump.tick === frame.tick && jump.hash === frame.hash);
    }
    console.log(`seek latency to golden frames, paused: ${summary(goldenLatencies)}; ` +
                `${exact.filter(Boolean).length} of ${exact.length} exactly the offline frame`);
    await page.keyboard.press(' ');
    await page.waitForTimeout(1500);

    // The sound: largest sample step within 30 ms after each jump's start
    // against the largest elsewhere.
    const steps = await page.evaluate(() => {
      const rate = Module.audioContext().sampleRate;
      let nearJump = 0;
      let elsewhere = 0;
      for (const block of window.tapped) {
        for (let i = 1; i < block.data.length; ++i) {
          const t = block.time + i / rate;
          const step = Math.abs(block.data[i] - block.data[i - 1]);
          const near = window.jumpTimes.some((j) => t >= j && t < j + 0.2);
          if (near) nearJump = Math.max(nearJump, step);
          else elsewhere = Math.max(elsewhere, step);
        }
      }
      window.tap.disconnect();
      return {nearJump, elsewhere, blocks: window.tapped.length};
    });
    console.log(`sound: largest step between samples within 0.2 s of a seek key ${steps.nearJump.toFixed(4)}, ` +
                `elsewhere in the music ${steps.elsewhere.toFixed(4)} (${steps.blocks} blocks tapped)`);
    s = await page.evaluate(() => window.zandrik.status());
    console.log(`longest frame work by the end: ${s.longestWork.toFixed(1)} ms; long tasks: ` +
                `${JSON.stringify(await page.evaluate(() => window.longTasks.map(Math.round)))}; late sound ${s.late}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
