// The web edition's figures, measured in one run on this machine (not a test):
//   node bench/web/figures.js --service PROGRAM --desktop PROGRAM --frame-bench bench_game_scene_frame --web-root DIR
// - the download: the page's files as the service sends them (gzip, and brotli over HTTPS),
//   the gzip total against the 2 MB goal;
// - the first frame after navigation on loopback (headless Chromium, software GL), against the
//   desktop program's start-up to its first offscreen frame: the ratio and both times;
// - the game scene's frame in the page (the bot playing: the update and the drawing calls, the
//   GPU process's SwiftShader work not counted), against the desktop engine's frame of the game
//   mid-run drawn into a software canvas (bench_game_scene_frame's engine_ms): both per frame.
// Medians of several tries; the machine's load average beside them.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const t = require('../../tests/web/support');

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0) throw new Error('missing ' + name);
  return process.argv[at + 1];
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kTries = 5;

function download(root) {
  const rows = [];
  for (const name of ['zorbolt.wasm', 'zorbolt.js', 'zorbolt.data', 'index.html', 'zorbolt-page.js', 'zorbolt-page.css']) {
    const plain = fs.statSync(path.join(root, name)).size;
    const copy = (suffix) => {
      const file = path.join(root, name + suffix);
      return fs.existsSync(file) ? fs.statSync(file).size : plain;
    };
    rows.push({ name, plain, gzip: copy('.gz'), brotli: copy('.br') });
  }
  return rows;
}

// Seconds from the process's start to its first frame drawn offscreen and written.
function desktopStart(program, dir) {
  const script = path.join(dir, 'first.txt');
  fs.writeFileSync(script, `frames 1\nscreenshot ${path.join(dir, 'first.png')}\nquit\n`);
  const began = process.hrtime.bigint();
  execFileSync(program, ['--headless', '--bridge', 'record', '--seed', '5', '--data-dir', path.join(dir, 'data'),
                         '--script', script]);
  return Number(process.hrtime.bigint() - began) / 1e6;
}

// Milliseconds of one game frame (mid-run, the bot playing) drawn by the desktop's engine into an
// 800 x 1280 software canvas: bench_game_scene_frame's own figure.
function desktopFrame(benchmark) {
  const out = JSON.parse(execFileSync(benchmark, ['--benchmark_format=json'], { encoding: 'utf8' }));
  return out.benchmarks[0].engine_ms;
}

(async () => {
  const root = path.resolve(option('--web-root'));
  const scratch = t.tempDir('bench');
  const files = download(root);
  const module = files.filter((f) => f.name.startsWith('zorbolt.'));
  const total = module.reduce((sum, f) => sum + f.gzip, 0);
  const totalBrotli = module.reduce((sum, f) => sum + f.brotli, 0);

  const service = await t.startService({ program: option('--service'), webRoot: root, dir: scratch });
  const browser = await t.launch();
  const pageStarts = [];
  const desktopStarts = [];
  let pageFrame = 0;
  try {
    for (let i = 0; i < kTries; ++i) {
      const context = await browser.newContext(t.desktop);
      const page = await context.newPage();
      await page.goto(service.url);
      pageStarts.push(await page.evaluate(() => new Promise((done) => {
        const check = () => {
          if (typeof Module === 'object' && Module.calledRun && typeof Module._zorbolt_web_dump === 'function') {
            const text = Module._zorbolt_web_dump();
            const frame = JSON.parse(UTF8ToString(text)).frame;
            Module._free(text);
            if (frame >= 1) return done(performance.now());
          }
          requestAnimationFrame(check);
        };
        check();
      })));
      if (i === kTries - 1) {
        await page.goto(service.url + '?autoplay=1&seed=5');
        await t.started(page);
        await t.until(page, (d) => t.layerType(d) === 'CrossAds', 'the promotion');
        await t.tap(page, 770, 1248);
        await t.until(page, (d) => t.layerType(d) === 'HelloWorld', 'the game', 60000);
        await page.waitForTimeout(8000);
        pageFrame = await page.evaluate(() => Module._zorbolt_web_frame_ms());
      }
      await context.close();
      desktopStarts.push(desktopStart(option('--desktop'), scratch));
    }
  } finally {
    await browser.close();
    await service.stop();
  }
  const desktopFrameMs = desktopFrame(option('--frame-bench'));
  const page = median(pageStarts), desktop = median(desktopStarts);
  console.log(JSON.stringify({
    load_average_1min: os.loadavg()[0], cores: os.cpus().length,
    download: files, download_gzip_total_bytes: total, download_vs_goal_2MB: total / 2e6,
    download_brotli_total_bytes: totalBrotli,
    first_frame_ms_page: page, first_frame_ms_desktop: desktop, first_frame_ratio_page_vs_desktop: page / desktop,
    frame_ms_page: pageFrame, frame_ms_desktop_offscreen: desktopFrameMs, frame_ratio_page_vs_desktop: pageFrame / desktopFrameMs,
  }, null, 2));
})().catch((e) => { console.error(e); process.exit(1); });
