// The web edition in a real browser: node tests/web/run.js CASE --service PROGRAM
// --desktop PROGRAM --web-root DIR. Each case starts its own zorbolt-service on loopback and
// headless Chromium, and stops both at the end, also when it fails. Exit status 0: passed.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const t = require('./support');

// What a player taps, found on the screen as it is (the last one drawn, so a dialog's own
// button wins over one under it): pictures by file, buttons by their label, edit boxes by their
// placeholder. Only the leap has a place of its own: anywhere in the shaft.
const kLeap = [400, 760];
const picture = (image) => (n) => n.image === image;
const label = (text) => (n) => n.type === 'Label' && n.text === text;
const box = (placeholder) => (n) => n.placeholder === placeholder;

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error('missing ' + name);
  return process.argv[at + 1];
}

function lastShown(d, test) {
  const found = t.findAll(d.scene, (n) => n.visible !== false && test(n));
  return found[found.length - 1];
}

async function tapOn(page, test, what) {
  const d = await t.until(page, (x) => !x.transition && lastShown(x, test), what);
  const [x0, y0, x1, y1] = lastShown(d, test).bbox;
  await t.tap(page, (x0 + x1) / 2, (y0 + y1) / 2);
}

const runner = (d) => t.findAll(d.scene, (n) => /^(Run_|flip|die_)/.test(n.image || ''))[0];
const shows = (d, text) => t.texts(d).some((s) => s.includes(text));
const hasImage = (d, image) => lastShown(d, picture(image)) !== undefined;

async function closePromotion(page) {
  await t.until(page, (d) => t.layerType(d) === 'CrossAds', 'the cross-promotion');
  await tapOn(page, picture('adclose1.png'), 'the promotion\'s close button');
}

async function toMenu(page) {
  await closePromotion(page);
  await t.until(page, (d) => t.layerType(d) !== 'CrossAds' && hasImage(d, 'play.png') && !d.transition, 'the main menu');
}

async function openLeaderboard(page) {
  await toMenu(page);
  await tapOn(page, picture('1.png'), 'the leaderboard button');
  await t.until(page, (d) => shows(d, 'AllTime'), 'the leaderboard');
}

// Types each [placeholder, text] into its edit box, in order.
async function fill(page, fields) {
  for (const [placeholder, text] of fields) {
    await tapOn(page, box(placeholder), 'the box "' + placeholder + '"');
    await page.keyboard.type(text, { delay: 20 });
  }
}

// In the open login dialog: the user and password, then the login button.
async function logIn(page, user, password) {
  await fill(page, [['Enter User Name', user], ['Enter Password', password]]);
  await tapOn(page, label('Login'), 'the login button');
}

const cases = {
  // The first frames are the desktop program's, the loop keeps real time, and every frame the
  // page shows of a still screen shows it (a capture without the scene is a player's flicker).
  async firstFrames({ browser, service, problems, scratch }) {
    const context = await browser.newContext(t.desktop);
    const page = await t.openPage(context, service.url + '?seed=5', problems);
    // Once the cards have come in, the promotion above them stands still (the cards keep moving).
    // The browser's pictures are quantised to palettes (scripts/web/pack-assets), so the still
    // promotion must match within 1.5 of 255 on average, under 0.5 % of its pixels more than 48 off.
    await t.until(page, (x) => t.layerType(x) === 'CrossAds' && x.frame >= 150, 'the cross-promotion');
    const shots = [await t.canvasPicture(page)];
    const reference = t.desktopPicture(option('--desktop'), 150, scratch);
    const check = async (shot, when) => {
      const still = await t.compare(page, shot, reference, 680);
      const whole = await t.compare(page, shot, reference);
      console.log('against the desktop program,', when + ': the promotion', JSON.stringify(still), 'the whole',
                  JSON.stringify(whole));
      const fault = !(still.mean < 1.5 && still.offShare < 0.005) ? 'the page draws another picture'
                  : !(whole.mean < 8 && whole.offShare < 0.08) ? 'the page draws another screen' : null;
      if (fault) await t.keepRecord(page, scratch, 'firstFrames', shot, fault + ' ' + when + ': ' + JSON.stringify(still));
    };
    await check(shots[0], 'at once');

    const before = await t.dump(page);
    const startedAt = Date.now();
    await page.waitForTimeout(2000);
    const after = await t.dump(page);
    const rate = (after.frame - before.frame) / ((Date.now() - startedAt) / 1000);
    console.log('frames a second:', rate.toFixed(1));
    assert.ok(rate > 15 && rate < 66, 'the loop ran ' + rate + ' frames a second');

    // A few more over a second and a half, each one compared as the first.
    for (let i = 1; i <= 4; ++i) {
      await page.waitForTimeout(350);
      await check(await t.canvasPicture(page), 'capture ' + (i + 1));
    }
  },

  // A lost WebGL context (a reset graphics driver) blanks the page; once the browser gives it
  // back the page shows the screen again, and takes taps.
  async lostGraphics({ browser, service, problems, scratch }) {
    const context = await browser.newContext(t.desktop);
    const page = await t.openPage(context, service.url + '?seed=5', problems);
    await t.until(page, (x) => t.layerType(x) === 'CrossAds' && x.frame >= 150, 'the cross-promotion');
    const before = await t.canvasPicture(page);
    // (A lost context offers no extensions, so the one that lost it is kept for the restore.)
    await page.evaluate(() => {
      window.testLoss = document.getElementById('canvas').getContext('webgl').getExtension('WEBGL_lose_context');
      window.testLoss.loseContext();
    });
    await page.waitForFunction(() => document.getElementById('canvas').getContext('webgl').isContextLost());
    const blank = await t.compare(page, await t.canvasPicture(page), before, 680);
    assert.ok(blank.mean > 40, 'the lost context left the picture: ' + JSON.stringify(blank));
    await page.evaluate(() => window.testLoss.restoreContext());
    const end = Date.now() + 30000;
    for (let shown = null; ;) {
      shown = await t.canvasPicture(page);
      const still = await t.compare(page, shown, before, 680);
      if (still.mean < 1.5 && still.offShare < 0.005) break;
      if (Date.now() > end) await t.keepRecord(page, scratch, 'lostGraphics', shown, 'no picture after the restore: ' + JSON.stringify(still));
      await page.waitForTimeout(300);
    }
    await toMenu(page);
  },

  // On a phone: a tap on the shaft leaps.
  async phoneLeap({ browser, service, problems }) {
    const context = await browser.newContext(t.phone);
    const page = await t.openPage(context, service.url, problems);
    const shape = await page.locator('#canvas').boundingBox();
    assert.ok(Math.abs(shape.width / shape.height - 5 / 8) < 0.01, 'the canvas is not 5:8: ' + JSON.stringify(shape));
    const pixels = await page.evaluate(() => [document.getElementById('canvas').width, window.devicePixelRatio]);
    assert.ok(pixels[0] >= Math.floor(shape.width * pixels[1]) - 1, 'the canvas is not drawn at the pixel ratio: ' + pixels);
    await toMenu(page);
    await tapOn(page, picture('play.png'), 'the play button');
    const game = await t.until(page, (d) => t.layerType(d) === 'HelloWorld' && !d.transition && runner(d), 'the game');
    const before = runner(game);
    await page.waitForTimeout(500);
    await t.tap(page, ...kLeap);
    await t.until(page, (d) => {
      const now = runner(d);
      return now && (now.image.startsWith('flip') || now.flipX !== before.flipX);
    }, 'a leap');
    // The browser's Back is the phone's back key, which pauses a run; the page stays.
    const address = page.url();
    await page.goBack();
    await t.until(page, (d) => t.layerType(d) === 'HelloWorld' && hasImage(d, 'play.png'), 'the pause after Back');
    assert.strictEqual(page.url(), address, 'Back left the page');
  },

  // On a phone an edit box opens the keyboard, and what it types (and deletes) reaches the box.
  async phoneKeyboard({ browser, service, problems }) {
    const context = await browser.newContext(t.phone);
    const page = await t.openPage(context, service.url, problems);
    await openLeaderboard(page);
    await tapOn(page, label('Login'), 'the login button');
    await tapOn(page, box('Enter User Name'), 'the user box');
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'keyboard');
    await page.keyboard.type('Adax', { delay: 30 });
    await page.keyboard.press('Backspace');
    const typed = (d) => lastShown(d, box('Enter User Name'));
    await t.until(page, (d) => typed(d) && typed(d).text === 'Ada', 'the typed name in the box');
  },

  // The bot plays a run to its end; the best height outlives a reload; then the player signs up,
  // logs in, posts it and finds it on the all-time board, which the service's own answer shows
  // too; a second browser logged in to the account restores it.
  async playPostRestore({ browser, service, problems }) {
    const context = await browser.newContext(t.desktop);
    let page = await t.openPage(context, service.url + '?autoplay=1&seed=5', problems);
    await closePromotion(page);  // the bot starts its runs from the menu
    const end = Date.now() + 240000;
    let best = 0;
    while (!(best > 0)) {
      assert.ok(Date.now() < end, 'no run ended with a best height');
      await page.waitForTimeout(1000);
      best = (await t.store(page)).nBestScore || 0;
    }
    await page.evaluate(() => new Promise((done) => FS.syncfs(false, done)));
    await page.goto(service.url);
    await t.started(page);
    assert.strictEqual((await t.store(page)).nBestScore, best, 'the best height did not outlive the reload');

    let boardRequest = null;
    page.on('request', (r) => { if (r.url().endsWith('/Score.svc/Rest/topscores')) boardRequest = r.postData(); });
    await openLeaderboard(page);
    await tapOn(page, label('Login'), 'the login button');
    await tapOn(page, label('Signup'), 'the sign-up button');
    await fill(page, [['Enter Display Name', 'Ada'], ['Enter User Name', 'Ada'], ['Enter Password', 'secret1'],
                      ['Enter Emailid', 'ada@example.org']]);
    await tapOn(page, label('New Account'), 'the new-account button');
    await page.waitForTimeout(3000);
    await tapOn(page, label('Close'), 'the sign-up dialog\'s close button');
    await logIn(page, 'Ada', 'secret1');
    await t.until(page, (d) => shows(d, 'Logout'), 'the login');
    await fill(page, [['Enter name', 'Ada'], ['Enter City', 'Paris'], ['Enter Country', 'France']]);
    await tapOn(page, label('Post Score'), 'the post button');
    await page.waitForTimeout(3000);
    await tapOn(page, label('AllTime'), 'the AllTime tab');
    await t.until(page, (d) => shows(d, 'Ada') && shows(d, String(Math.floor(best))), 'the posted row on the board');

    assert.ok(boardRequest, 'the page asked for no board');
    const answer = await (await fetch(service.url + 'Score.svc/Rest/topscores', {
      method: 'POST', body: boardRequest,
      headers: { 'ZentuAuth': 'Basic ' + service.credential, 'Content-Type': 'application/json' },
    })).text();
    assert.ok(answer.includes('"Ada"') && answer.includes(String(Math.floor(best))), 'the service does not list it: ' + answer);

    const second = await browser.newContext(t.desktop);
    page = await t.openPage(second, service.url, problems);
    assert.ok(!((await t.store(page)).nBestScore > 0), 'a new browser already has a best height');
    await openLeaderboard(page);
    await tapOn(page, label('Login'), 'the login button');
    await logIn(page, 'Ada', 'secret1');
    await t.until(page, (d) => shows(d, 'Logout'), 'the login in the second browser');
    await tapOn(page, label('Restore Score'), 'the restore button');
    const deadline = Date.now() + 20000;
    while ((await t.store(page)).nBestScore !== best) {
      assert.ok(Date.now() < deadline, 'the restore brought back ' + (await t.store(page)).nBestScore + ', not ' + best);
      await page.waitForTimeout(200);
    }
  },

  // Once loaded, the page starts and plays from its offline copy.
  async offline({ browser, service, problems }) {
    const context = await browser.newContext(t.desktop);
    const page = await t.openPage(context, service.url, problems);
    // The worker has kept every file and taken the page over.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
    await service.stop();
    await context.setOffline(true);
    await page.reload();
    await t.started(page);
    await toMenu(page);
    await tapOn(page, picture('play.png'), 'the play button');
    await t.until(page, (d) => t.layerType(d) === 'HelloWorld', 'the game, offline');
  },

  // A service that fails, or has gone, gives the online screens' own messages.
  async serviceFailures({ browser, service, problems }) {
    const context = await browser.newContext(t.desktop);
    const page = await t.openPage(context, service.url, problems);
    await page.route('**/*.svc/Rest/**', (route) => route.fulfill({ status: 500, body: 'broken' }));
    await openLeaderboard(page);
    await tapOn(page, label('AllTime'), 'the AllTime tab');
    await t.until(page, (d) => shows(d, 'Error! while retrieving list'), 'the board\'s failure message');
    await page.unroute('**/*.svc/Rest/**');
    await service.stop();
    await tapOn(page, label('Submit'), 'the Submit tab');
    await tapOn(page, label('Login'), 'the login button');
    await logIn(page, 'Ada', 'secret1');
    await t.until(page, (d) => shows(d, 'Error! while aurhentication'), 'the login\'s failure message');
  },
};

(async () => {
  const name = process.argv[2];
  if (!cases[name]) throw new Error('no case ' + name + '; the cases: ' + Object.keys(cases).join(' '));
  const scratch = t.tempDir(name);
  const service = await t.startService({ program: option('--service'), webRoot: path.resolve(option('--web-root')),
                                         dir: scratch });
  const browser = await t.launch();
  const problems = [];
  let passed = false;
  try {
    await cases[name]({ browser, service, problems, scratch });
    assert.deepStrictEqual(problems, [], 'the page reported errors');
    console.log('passed:', name);
    passed = true;
  } finally {
    await browser.close();
    await service.stop();
    // A failed case's folder stays, with what it kept for a look (see keepRecord).
    if (passed) fs.rmSync(scratch, { recursive: true, force: true });
    else console.error('the case\'s folder:', scratch);
  }
})().catch((e) => {
  console.error('FAILED:', e && e.stack || e);
  process.exit(1);
});
