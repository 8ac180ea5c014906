// The web build's show on the offline clock, in node, against the golden
// frame hashes (tests/golden/show_frames.txt).
//
// Every listed frame must hash the same twice: with the data files the
// native build forged, and with the data the web build forges itself (as
// the page does). The show's code draws the same frames in WebAssembly, and
// the forge writes the same bytes there.
//
// usage: node golden_frames.js ZANDRIK-WEB-FRAMES.js NATIVE_DATA_DIR GOLDEN_LIST
'use strict';

const {execFile} = require('child_process');
const fs = require('fs');

const [program, nativeData, goldenFile] = process.argv.slice(2);
if (!goldenFile) {
  console.error('usage: node golden_frames.js ZANDRIK-WEB-FRAMES.js NATIVE_DATA_DIR GOLDEN_LIST');
  process.exit(2);
}
if (!fs.existsSync(program)) {
  console.error(`${program} is missing: build the web version first (make web)`);
  process.exit(1);
}

const frameLine = /^(\d+) (\d+) (\d+) ([0-9a-f]{16})$/;
function frames(text) {
  const list = new Map();
  for (const line of text.split('\n')) {
    const m = frameLine.exec(line.trim());
    if (m) list.set(Number(m[1]), {ticks: m[2], position: Number(m[3]), hash: m[4]});
  }
  return list;
}

function runShow(extraArguments) {
  return new Promise((resolve, reject) => {
    execFile('node', ['--no-experimental-fetch', program, ...extraArguments, '35'],
             {encoding: 'utf8', maxBuffer: 64 << 20}, (error, output) => {
               if (error) reject(error);
               else resolve(frames(output));
             });
  });
}

const golden = frames(fs.readFileSync(goldenFile, 'utf8'));
if (golden.size < 100) {
  console.error(`${goldenFile}: only ${golden.size} frames`);
  process.exit(1);
}

const runs = [
  {name: 'native data', args: ['--data', nativeData]},
  {name: 'data forged in WebAssembly', args: []},
];

// Prints the share of identical frames; false when any frame differs.
function compare(run, shown) {
  let same = 0;
  const unexpected = [];
  for (const [frame, expected] of golden) {
    const got = shown.get(frame);
    const identical = got && got.ticks === expected.ticks && got.position === expected.position &&
                      got.hash === expected.hash;
    if (identical) ++same;
    else unexpected.push(frame);
  }
  console.log(`${run.name}: ${same} of ${golden.size} frames identical (${(100 * same / golden.size).toFixed(1)}%)`);
  if (unexpected.length === 0) return true;
  console.error(`${run.name}: frames that differ: ${unexpected.slice(0, 10).join(', ')}` +
                (unexpected.length > 10 ? ` and ${unexpected.length - 10} more` : ''));
  return false;
}

Promise.all(runs.map((run) => runShow(run.args))).then(
    (shows) => {
      const results = runs.map((run, index) => compare(run, shows[index]));
      process.exit(results.every(Boolean) ? 0 : 1);
    },
    (error) => {
      console.error(`FAILED: ${error.message}`);
      process.exit(1);
    });
