// The viewer's page in headless Chromium: refused without its token; a
// record shows within a second of reaching the viewer; filters hide it and
// show in the URL; alive answers; an object payload expands; the memory chart
// draws points; markup in a record shows as text.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const ktool = process.argv[2];
const screens = process.env.QUILLON_WEB_SCREENS || fs.mkdtempSync(path.join(os.tmpdir(), 'web-'));
const children = [];
function fail(msg) {
  console.error('FAIL: ' + msg);
  for (const c of children) c.kill();
  process.exit(1);
}
function run(args) {
  const c = spawn(ktool, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  c.out = '';
  c.err = '';
  c.stdout.on('data', (d) => { c.out += d; });
  c.stderr.on('data', (d) => { c.err += d; });
  c.done = new Promise((resolve) => c.on('exit', (code) => resolve(code)));
  children.push(c);
  return c;
}
async function until(what, test, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end) fail('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

(async () => {
  const viewer = run(['viewer', '--bind', 'tcp://127.0.0.1:*', '--http', '0', '--timeout', '60']);
  const endpoint = await until('the ROUTER endpoint',
    () => (viewer.err.match(/listening on (\S+)/) || [])[1]);
  const url = await until('the page URL', () => (viewer.err.match(/web page at (\S+)/) || [])[1]);
  const send = (...args) => run(['log', 'send', '--broker', endpoint, ...args]);

  const browser = await chromium.launch({
    executablePath: process.env.QUILLON_CHROMIUM, args: ['--no-sandbox'],
  });
  const page = await browser.newPage({ viewport: { width: 1400, height: 780 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    // The token.
    const refused = await page.goto(url.replace(/token=\w+/, 'token=nope'));
    if (refused.status() !== 403) fail('the page without its token answered ' + refused.status());
    const ok = await page.goto(url);
    if (ok.status() !== 200) fail('the page with its token answered ' + ok.status());
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('live'));

    // A record shows within a second of the viewer printing it.
    const client = send('--stay', '30', '--watches', '--interval', '100', 'hello from the browser test');
    await until('the record in the terminal', () => viewer.out.includes('hello from the browser test'));
    const seen = Date.now();
    await page.locator('#rows td.text', { hasText: 'hello from the browser test' })
      .waitFor({ timeout: 1000 }).catch(() => fail('the record was not in the page within a second'));
    console.log('record in the page ' + (Date.now() - seen) + ' ms after the viewer printed it');

    // More kinds of records, from other clients.
    const markup = '<img src=x onerror="window.pwned=1"><b>bold</b> & <script>window.pwned=2</script>';
    const others = [
      send('--level', 'warning', '--object', '{"user":"ada","roles":["admin","dev"],"tries":3,"ok":false}',
        'login took 3 tries'),
      send('--level', 'error', markup),
      send('--strings', 'first,"second item",third', 'a string list'),
      send('--level', 'enter', 'TOrder.Save'),
    ];
    for (const c of others) if ((await c.done) !== 0) fail('log send: ' + c.err);
    await send('--level', 'exit', 'TOrder.Save').done;
    await page.locator('#rows td.text', { hasText: 'TOrder.Save' }).nth(1).waitFor();

    // Markup shows as text and runs nothing.
    const cell = page.locator('#rows td.text', { hasText: 'bold' });
    if ((await cell.textContent()) !== markup) fail('markup not shown as text: ' + await cell.textContent());
    if (await page.locator('#rows img, #rows b, #rows script').count()) fail('markup became elements');
    if (await page.evaluate(() => window.pwned)) fail('markup ran');

    // Enter and exit nest: the record between would be indented; the entry is marked.
    const enter = await page.locator('#rows td.text', { hasText: '\u2192 TOrder.Save' }).count();
    if (enter !== 1) fail('the method entry is not marked');

    // The level filter hides the Info record and shows in the URL.
    await page.selectOption('#level', 'warning');
    if (await page.locator('#rows td.text', { hasText: 'hello from the browser test' }).count())
      fail('the level filter did not hide the Info record');
    if (!page.url().includes('level=warning')) fail('the filter is not in the URL: ' + page.url());
    if (!(await page.locator('#rows td.text', { hasText: 'login took' }).count()))
      fail('the level filter hid a warning');
    // A bookmarked filter applies when the page opens.
    await page.goto(page.url());
    await page.locator('#rows td.text', { hasText: 'login took' }).waitFor();
    if ((await page.inputValue('#level')) !== 'warning') fail('the filter was not read from the URL');
    if (await page.locator('#rows td.text', { hasText: 'hello from the browser test' }).count())
      fail('the bookmarked filter was not applied');
    await page.selectOption('#level', '');

    // Pause holds new records back until Resume; Clear empties the view.
    await page.click('#pause');
    await send('while paused').done;
    await until('the paused record in the terminal', () => viewer.out.includes('while paused'));
    await page.waitForTimeout(300);
    if (await page.locator('#rows td.text', { hasText: 'while paused' }).count())
      fail('a record showed while paused');
    await page.click('#pause');
    await page.locator('#rows td.text', { hasText: 'while paused' }).waitFor({ timeout: 2000 });

    // The object payload expands into coloured JSON.
    await page.locator('details.obj summary').first().click();
    const json = page.locator('details.obj pre.json').first();
    await json.waitFor();
    if (!(await json.textContent()).includes('"roles"')) fail('the object did not expand');
    if (!(await json.locator('span.k').count())) fail('the object is not coloured');
    // The string list as a list.
    if ((await page.locator('ul.list li').count()) !== 3) fail('the string list is not a list');

    // The clients panel: alive answers AllGood; the memory chart draws points.
    await page.locator('#clientRows tr', { hasText: String(client.pid) }).click();
    await page.click('button[data-ask="alive"]');
    await page.locator('.reply', { hasText: 'AllGood' }).waitFor({ timeout: 3000 });
    // Live watches as a table of name and value.
    await page.click('button[data-ask="watches"]');
    await page.locator('#watchRows tr td:nth-child(2)').first().waitFor({ timeout: 3000 });
    await page.check('#liveMemory');
    await page.waitForFunction(() => Number(document.getElementById('chart').dataset.points) >= 1);
    await page.click('button[data-ask="memory"]');
    await page.waitForFunction(() => Number(document.getElementById('chart').dataset.points) >= 2);
    const drawn = await page.evaluate(() => {
      const c = document.getElementById('chart');
      const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 3; i < px.length; i += 4) if (px[i]) ++n;
      return n;
    });
    if (drawn < 50) fail('the memory chart is empty');

    await page.emulateMedia({ colorScheme: 'light' });
    await page.screenshot({ path: path.join(screens, 'web-light.png') });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: path.join(screens, 'web-dark.png') });
    await page.click('#clear');
    if (await page.locator('#rows tr').count()) fail('Clear left rows');
    if (errors.length) fail('page errors: ' + errors.join('; '));
  } finally {
    await browser.close();
    for (const c of children) c.kill();
  }
  if (process.env.QUILLON_WEB_SCREENS) console.log('OK (screenshots in ' + screens + ')');
  else {
    fs.rmSync(screens, { recursive: true, force: true });
    console.log('OK');
  }
})().catch((e) => fail(e.stack || String(e)));
