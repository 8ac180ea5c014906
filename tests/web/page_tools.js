// What the browser tests and figures share beside their servers (serve.js):
// polling a page, and the CPU the browser has used.
'use strict';

const fs = require('fs');
const {execFileSync} = require('child_process');

// Polls `predicate` in the page (Playwright's own waiting evaluates strings,
// which the page's policy forbids).
async function until(page, predicate, arg, timeout, what) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(predicate, arg)) return;
    if (Date.now() > end) throw new Error(`${what}: not within ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}).trim());

// CPU seconds of this process's descendants (the browser's processes), from /proc.
function browserCpuSeconds() {
  const children = {};
  const times = {};
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch (e) { continue; }  // gone meanwhile
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    (children[parent] = children[parent] || []).push(Number(entry));
    times[entry] = (Number(fields[11]) + Number(fields[12])) / clockTicks;
  }
  let total = 0;
  const stack = [...(children[process.pid] || [])];
  while (stack.length) {
    const p = stack.pop();
    total += times[p] || 0;
    stack.push(...(children[p] || []));
  }
  return total;
}

module.exports = {until, browserCpuSeconds};
