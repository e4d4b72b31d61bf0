// What the browser tests share: a zorbolt-service of their own on loopback serving the built
// page, headless Chromium (the system's, through playwright-core), the game's state read through
// the page's test hooks, and taps at the game's design coordinates.
'use strict';
const { chromium } = require('playwright-core');
const { spawn, execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');

const kDesign = { width: 800, height: 1280 };

function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'zorbolt-web-' + name + '-'));
}

// The service on a free loopback port with fresh secrets; stopped by stop() and at exit.
async function startService(options) {
  const dir = options.dir || tempDir('service');
  const config = path.join(dir, 'service.conf');
  if (!fs.existsSync(config)) {
    const credential = Buffer.from('zorbolt:' + crypto.randomBytes(16).toString('hex')).toString('base64');
    fs.writeFileSync(config, `credential = ${credential}\nkey.modulus = ${crypto.randomBytes(64).toString('base64')}\n` +
                             `key.delement = ${crypto.randomBytes(64).toString('base64')}\n`, { mode: 0o600 });
  }
  const child = spawn(options.program, ['--config', config, '--data-dir', path.join(dir, 'data'),
                                        '--web-root', options.webRoot, '--listen', '127.0.0.1:' + (options.port || 0)],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  const stopAtExit = () => child.kill('SIGKILL');
  process.on('exit', stopAtExit);
  let log = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the service did not start:\n' + log)), 30000);
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const found = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
      if (found) { clearTimeout(timer); resolve(Number(found[1])); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error('the service ended (' + code + '):\n' + log)); });
  });
  const credential = /credential = (\S+)/.exec(fs.readFileSync(config, 'utf8'))[1];
  return {
    url: `http://127.0.0.1:${port}/`, port, dir, credential, log: () => log,
    stop: () => new Promise((resolve) => {
      process.removeListener('exit', stopAtExit);
      if (child.exitCode !== null) return resolve();
      child.on('exit', resolve);
      child.kill('SIGTERM');
    }),
  };
}

async function launch() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
                           args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
}

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const desktop = { viewport: { width: kDesign.width, height: kDesign.height }, deviceScaleFactor: 1 };

// What the page went through, for the record of a failed case: its last console lines of any
// kind, and the canvas's lost and restored graphics contexts, resizes and visibility changes.
async function watchPage(page) {
  const lines = [];
  page.on('console', (m) => { lines.push(m.type() + ': ' + m.text()); if (lines.length > 60) lines.shift(); });
  await page.addInitScript(() => {
    const seen = window.zorboltTestEvents = [];
    const note = (event) => seen.push([Math.round(performance.now()), event.type, document.visibilityState]);
    for (const type of ['webglcontextlost', 'webglcontextrestored', 'contextlost', 'contextrestored'])
      document.addEventListener(type, note, true);
    for (const type of ['resize', 'visibilitychange', 'pagehide', 'pageshow']) window.addEventListener(type, note, true);
  });
  return async () => {
    const state = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const gl = canvas.getContext('webgl') || canvas.getContext('webgl2');
      return { events: window.zorboltTestEvents, canvas: [canvas.width, canvas.height, canvas.style.width, canvas.style.height],
               contextLost: gl ? gl.isContextLost() : 'no WebGL context', visibility: document.visibilityState,
               now: Math.round(performance.now()) };
    }).catch((e) => ({ unreadable: String(e) }));
    return { ...state, console: lines };
  };
}

// A page that reports its console's errors into problems (the tests fail on any).
async function openPage(context, url, problems) {
  const page = await context.newPage();
  page.record = await watchPage(page);
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => {
    if ((m.type() === 'error' && !/Failed to load resource/.test(m.text())) || m.text().startsWith('Aborted('))
      problems.push('console: ' + m.text());
  });
  await page.goto(url);
  await started(page);
  return page;
}

async function started(page, timeout = 60000) {
  await page.waitForFunction(() => typeof Module === 'object' && Module.calledRun === true &&
                                   typeof Module._zorbolt_web_dump === 'function', null, { timeout });
}

async function dump(page) {
  return page.evaluate(() => {
    const text = Module._zorbolt_web_dump();
    try { return JSON.parse(UTF8ToString(text)); } finally { Module._free(text); }
  });
}

async function store(page) {
  return page.evaluate(() => {
    const text = Module._zorbolt_web_store();
    try { return JSON.parse(UTF8ToString(text)); } finally { Module._free(text); }
  });
}

// The running scene's first layer's class: "CrossAds", "MenuScene", "HelloWorld", ...
function layerType(d) {
  const children = (d && d.scene && d.scene.children) || [];
  return children.length ? children[0].type : null;
}

function findAll(node, test, out = []) {
  if (!node) return out;
  if (test(node)) out.push(node);
  for (const child of node.children || []) findAll(child, test, out);
  return out;
}

function texts(d) {
  return findAll(d.scene, (n) => typeof n.text === 'string').map((n) => n.text);
}

// Waits until the dump satisfies test; returns that dump.
async function until(page, test, what, timeout = 30000) {
  const end = Date.now() + timeout;
  let last = null;
  while (Date.now() < end) {
    last = await dump(page);
    if (test(last)) return last;
    await page.waitForTimeout(100);
  }
  throw new Error('waited in vain for ' + what + '; the screen shows ' + layerType(last) + ': ' +
                  JSON.stringify(last ? texts(last) : null).slice(0, 400));
}

// The page point of a design point (origin bottom-left, y up) on the canvas as laid out.
async function pagePoint(page, x, y) {
  const box = await page.locator('#canvas').boundingBox();
  return { x: box.x + (x / kDesign.width) * box.width, y: box.y + (1 - y / kDesign.height) * box.height };
}

async function tap(page, x, y) {
  const at = await pagePoint(page, x, y);
  const touch = await page.evaluate(() => navigator.maxTouchPoints > 0);
  if (touch) await page.touchscreen.tap(at.x, at.y);
  else await page.mouse.click(at.x, at.y);
  await page.waitForTimeout(120);  // a few frames for the game to take it
}

async function type(page, x, y, text) {
  await tap(page, x, y);
  await page.keyboard.type(text, { delay: 20 });
}

// The design-size PNG of the canvas as the page shows it (the desktop viewport: 800 x 1280).
async function canvasPicture(page) {
  return page.locator('#canvas').screenshot();
}

// How far two PNGs of one size are apart in their top rows (all when rows is 0): the mean
// difference per channel (0..255) and the share of pixels off by more than 48 in some channel.
// Decoded by the page's own browser.
async function compare(page, pngA, pngB, rows = 0) {
  return page.evaluate(async ([a, b, rows]) => {
    const load = async (data) => {
      // (An image element, as the page's policy lets images come from data: addresses only.)
      const picture = new Image();
      picture.src = 'data:image/png;base64,' + data;
      await picture.decode();
      const c = new OffscreenCanvas(picture.width, picture.height);
      const g = c.getContext('2d');
      g.drawImage(picture, 0, 0);
      return g.getImageData(0, 0, picture.width, picture.height);
    };
    const [x, y] = [await load(a), await load(b)];
    if (x.width !== y.width || x.height !== y.height) return { sizes: [x.width, x.height, y.width, y.height] };
    let sum = 0, off = 0;
    const length = rows > 0 ? Math.min(x.data.length, rows * x.width * 4) : x.data.length;
    for (let i = 0; i < length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 3; ++k) {
        const d = Math.abs(x.data[i + k] - y.data[i + k]);
        sum += d;
        worst = Math.max(worst, d);
      }
      if (worst > 48) ++off;
    }
    const pixels = length / 4;
    return { mean: sum / (pixels * 3), offShare: off / pixels };
  }, [pngA.toString('base64'), pngB.toString('base64'), rows]);
}

// Fails the case with what, after keeping for a look in dir the picture that showed it, the
// game's dump and the page's record at that moment (see watchPage).
async function keepRecord(page, dir, name, picture, what) {
  const stem = path.join(dir, name + '-failed-' + Date.now());
  fs.writeFileSync(stem + '.png', picture);
  const state = await dump(page).catch((e) => ({ unreadable: String(e) }));
  fs.writeFileSync(stem + '.json', JSON.stringify({ what, page: await page.record(), dump: state }, null, 1));
  throw new Error(what + ' (kept: ' + stem + '.png and .json)');
}

// The desktop program's screenshot after frames of the launch (the same seed, no Java part's
// requests answered), as the reference for the page's first frames.
function desktopPicture(program, frames, dir) {
  const out = path.join(dir, 'desktop.png');
  const script = path.join(dir, 'shot.txt');
  fs.writeFileSync(script, `frames ${frames}\nscreenshot ${out}\n`);
  execFileSync(program, ['--headless', '--bridge', 'record', '--consent', '1', '--seed', '5',
                         '--data-dir', path.join(dir, 'desktop-data'), '--script', script], { stdio: 'inherit' });
  return fs.readFileSync(out);
}

module.exports = { startService, launch, phone, desktop, openPage, started, dump, store, layerType, findAll, texts,
                   until, tap, type, canvasPicture, compare, keepRecord, desktopPicture, tempDir };
