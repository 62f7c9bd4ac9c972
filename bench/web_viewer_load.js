// Load on the viewer's web page: RATE records a second for SECONDS seconds
// (ktool log send, one process a second) into an open page in headless
// Chromium. Reports how many records the page holds, how long a click on the
// level filter takes to answer while records stream, the page's JavaScript
// heap after a collection and the viewer's resident memory.
//   node bench/web_viewer_load.js build/bin/ktool [RATE] [SECONDS] [KEEP]
// playwright-core comes from tests/web (scripts/setup installs it);
// QUILLON_CHROMIUM names the browser (default /usr/bin/chromium).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'web', 'node_modules', 'playwright-core'));

const [ktool, rate = '10000', seconds = '10', keep = '50000'] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const rss = (pid) => Number((fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/) || [])[1]);

(async () => {
  const viewer = spawn(ktool, ['viewer', '--bind', 'tcp://127.0.0.1:*', '--http', '0', '--keep', keep],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  viewer.stderr.on('data', (d) => { err += d; });
  viewer.on('exit', (code) => { console.error('viewer ended (' + code + '): ' + err); process.exit(1); });
  while (!/listening on \S+\n[^]*web page at \S+\n/.test(err)) await sleep(20);
  const endpoint = err.match(/listening on (\S+)/)[1];
  const url = err.match(/web page at (\S+)/)[1];
  const browser = await chromium.launch({
    executablePath: process.env.QUILLON_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--enable-precise-memory-info', '--js-flags=--expose-gc'],
  });
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('live'));
  const count = () => page.evaluate(() => Number(document.getElementById('status').dataset.records || 0));

  const clicks = [], inPage = [];
  const start = Date.now();
  for (let s = 0; s < Number(seconds); ++s) {
    const texts = [];
    for (let i = 0; i < Number(rate); ++i) texts.push(`record ${s}.${i}`);
    const sender = spawn(ktool, ['log', 'send', '--broker', endpoint, ...texts], { stdio: 'ignore' });
    const sent = new Promise((r) => sender.on('exit', r));
    // A click on the filter mid-second: from the click to the next frame drawn.
    await sleep(500);
    const level = s % 2 ? '' : 'warning';
    const t0 = Date.now();
    await page.selectOption('#level', level);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    clicks.push(Date.now() - t0);
    // The same inside the page, without the driver's round trips.
    inPage.push(await page.evaluate((v) => new Promise((r) => {
      const t = performance.now();
      const sel = document.getElementById('level');
      sel.value = v;
      sel.dispatchEvent(new Event('input'));
      requestAnimationFrame(() => setTimeout(() => r(performance.now() - t), 0));
    }), s % 2 ? 'warning' : ''));
    await sent;
    const wait = start + (s + 1) * 1000 - Date.now();
    if (wait > 0) await sleep(wait);
  }
  const sent = Number(rate) * Number(seconds);
  const expect = Math.min(sent, Number(keep));
  const settleStart = Date.now();
  while ((await count()) < expect && Date.now() - settleStart < 10000) await sleep(50);
  const held = await count();
  const heap = await page.evaluate(() => { gc(); return performance.memory.usedJSHeapSize; });
  clicks.sort((a, b) => a - b);
  inPage.sort((a, b) => a - b);
  console.log(`sent ${sent} records in ${(Date.now() - start - (Date.now() - settleStart)) / 1000} s; ` +
    `page holds ${held} (keep ${keep}), caught up ${Date.now() - settleStart} ms after the last send`);
  console.log(`filter click to next frame (driver): median ${clicks[clicks.length >> 1]} ms, max ${clicks[clicks.length - 1]} ms`);
  console.log(`filter change to next frame (in the page): median ${inPage[inPage.length >> 1].toFixed(0)} ms, ` +
    `max ${inPage[inPage.length - 1].toFixed(0)} ms`);
  console.log(`page JS heap ${(heap / 1048576).toFixed(1)} MiB; viewer RSS ${(rss(viewer.pid) / 1024).toFixed(1)} MiB`);
  await browser.close();
  viewer.removeAllListeners('exit');
  viewer.kill();
})().catch((e) => { console.error(e); process.exit(1); });
