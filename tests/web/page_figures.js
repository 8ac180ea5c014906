// The page's figures as a visitor meets them, for the README: navigation to
// the prompt on a first visit and on a repeat visit (fresh browser contexts,
// each loaded and then reloaded), the longest main-thread task until the
// prompt, the bytes sent, and while the show plays the CPU of the browser's
// processes and a frame's drawing in the heaviest parts (scene3d, flares,
// fog), with the browser's defaults and with --disable-gpu. Not part of
// make test.
//
// usage: node page_figures.js BUILD_WEB_DIR [RUNS] [--server serve|node] [--startup-only]
//   serve: scripts/serve (compressed, cache headers); node: tests/web/serve.js
'use strict';

const fs = require('fs');
const path = require('path');
const {execFileSync, spawn} = require('child_process');
const {chromium} = require('./node_modules/playwright-core');
const {serve} = require('./serve');
const {browserCpuSeconds} = require('./page_tools');

const args = process.argv.slice(2);
const root = path.resolve(args[0]);
const runs = Number(args[1] || 5);
const serverKind = args.includes('--server') ? args[args.indexOf('--server') + 1] : 'serve';
const startupOnly = args.includes('--startup-only');
const prompt = 'Press the anykey to start the demo (ESC will quit)...';
const ticksPerSecond = 70;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
}

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
}

// scripts/serve on a free port, or the tests' node server; {url, close}.
async function startServer() {
  if (serverKind === 'node') {
    const server = await serve(root);
    return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()};
  }
  const {startServe} = require('./serve');
  return startServe(root);
}

async function waitPrompt(page) {
  await page.waitForFunction(() => window.promptAt, null, {timeout: 90000});
  await page.waitForTimeout(200);  // the long task that held the prompt is reported after it
  return page.evaluate(() => ({
    promptAt: window.promptAt,
    longest: Math.max(0, ...window.longTasks.filter((t) => t.startTime < window.promptAt).map((t) => t.duration)),
    // The show's opening, a step a task (a build that opens it in one task has no such figure).
    longestStep: Module.openingSteps ? Math.max(0, ...Module.openingSteps) : NaN,
  }));
}

async function startups(browser, url) {
  const first = [];
  const repeat = [];
  const longest = [];
  const steps = {first: [], repeat: []};
  let bytes = 0;
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext({bypassCSP: true});
    await context.addInitScript((text) => {
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push(entry);
      }).observe({entryTypes: ['longtask']});
      new MutationObserver(() => {
        const console = document.getElementById('console');
        if (!window.promptAt && console && console.textContent.includes(text)) window.promptAt = performance.now();
      }).observe(document, {childList: true, characterData: true, subtree: true});
    }, prompt);
    const page = await context.newPage();
    const sizes = [];
    page.on('requestfinished', (request) => sizes.push(request.sizes()));
    await page.goto(url);
    let figures = await waitPrompt(page);
    first.push(figures.promptAt);
    longest.push(figures.longest);
    steps.first.push(figures.longestStep);
    if (i === 0) {
      await page.waitForTimeout(500);
      bytes = (await Promise.all(sizes)).reduce((sum, s) => sum + s.responseBodySize + s.responseHeadersSize, 0);
    }
    await page.waitForTimeout(300);  // the page keeps what it forged
    await page.reload();
    figures = await waitPrompt(page);
    repeat.push(figures.promptAt);
    longest.push(figures.longest);
    steps.repeat.push(figures.longestStep);
    await context.close();
  }
  return {first, repeat, longest, steps, bytes};
}

// Plays the three heaviest parts (scene3d, flares, fog) for a few seconds
// each once every checkpoint is taken: the browser's CPU share, and a frame's
// drawing (the show's frames since the last animation frame, one or two, and
// handing the picture to the canvas).
async function playing(browser, url) {
  const page = await browser.newPage({viewport: {width: 1280, height: 800}, bypassCSP: true});
  await page.goto(url);
  await page.waitForFunction((text) => document.getElementById('console').textContent.includes(text), prompt,
                             {timeout: 90000});
  await page.locator('#stage').click();
  await page.waitForFunction(() => window.zandrik.status().checkpointsDone, null, {timeout: 120000});
  const results = [];
  for (const part of [1, 2, 5]) {
    await page.evaluate((p) => window.zandrik.seek(Module._zv_part_start(p) + 140), part);
    await page.waitForTimeout(1000);
    const cpuBefore = browserCpuSeconds();
    const before = await page.evaluate(() => ({
      frames: Module.pageStatus.frames, tick: window.zandrik.status().tick,
      work: Module.pageStatus.frameWork.map((v) => (v ? v.length : 0)),
    }));
    const began = Date.now();
    await page.waitForTimeout(5000);
    const seconds = (Date.now() - began) / 1000;
    const cpu = (browserCpuSeconds() - cpuBefore) / seconds;
    const after = await page.evaluate((b) => {
      const values = [];
      Module.pageStatus.frameWork.forEach((v, position) => { if (v) values.push(...v.slice(b.work[position] || 0)); });
      const s = window.zandrik.status();
      return {frames: Module.pageStatus.frames, tick: s.tick, part: s.part, values};
    }, before);
    const work = after.values;
    const mean = work.reduce((a, b) => a + b, 0) / work.length;
    results.push({part: after.part, cpu, framesPerSecond: (after.frames - before.frames) / seconds,
                  drawMs: median(work), meanDrawMs: mean,
                  // Show frames drawn per animation frame: the ticks gone by over the frames presented.
                  showFramesPerDraw: (after.tick - before.tick) / (after.frames - before.frames)});
  }
  await page.close();
  return results;
}

async function main() {
  const server = await startServer();
  const baseArgs = ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) baseArgs.push('--no-sandbox');
  try {
    let browser = await chromium.launch({executablePath: chromiumPath(), args: baseArgs});
    const s = await startups(browser, server.url);
    console.log(`first visit to the prompt: median ${median(s.first).toFixed(0)} ms (${s.first.map(Math.round).join(' ')})`);
    console.log(`repeat visit to the prompt: median ${median(s.repeat).toFixed(0)} ms ` +
                `(${s.repeat.map(Math.round).join(' ')})`);
    console.log(`longest main-thread task until the prompt: ${Math.max(...s.longest).toFixed(0)} ms ` +
                `(per load: ${s.longest.map(Math.round).join(' ')})`);
    if (!s.steps.first.some(Number.isNaN)) {
      console.log(`longest step of the show's opening: first visits ${s.steps.first.map(Math.round).join(' ')} ms, ` +
                  `repeat visits ${s.steps.repeat.map(Math.round).join(' ')} ms`);
    }
    console.log(`transferred on a first visit: ${(s.bytes / 1e6).toFixed(3)} MB`);
    for (const gpu of startupOnly ? [] : [true, false]) {
      if (!gpu || browser === null) {
        await browser.close();
        browser = await chromium.launch({executablePath: chromiumPath(), args: [...baseArgs, '--disable-gpu']});
      }
      for (const p of await playing(browser, server.url)) {
        console.log(`${gpu ? 'default' : '--disable-gpu'}, ${p.part}: browser CPU ${(100 * p.cpu).toFixed(0)} % ` +
                    `of a core, ${p.framesPerSecond.toFixed(1)} frames/s, a frame's drawing ` +
                    `${p.drawMs.toFixed(2)} ms median, ${p.meanDrawMs.toFixed(2)} ms mean ` +
                    `(${p.showFramesPerDraw.toFixed(2)} show frames each: ` +
                    `${(p.meanDrawMs / p.showFramesPerDraw).toFixed(2)} ms a show frame)`);
      }
    }
    await browser.close();
  } finally {
    server.close();
  }
}

main().catch((error) => {
  console.error(`FAILED: ${error.stack || error.message}`);
  process.exit(1);
});
