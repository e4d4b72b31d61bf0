// The page around the game's WebAssembly module: checks what the browser can do, loads the
// module with a progress bar, keeps the data folder in IndexedDB, lays the canvas out as a 5:8
// portrait box with bars, and serves the module's calls (ZorboltPage.*): fetch to the service
// that served the page, links in a new tab, the clipboard, the phone keyboard and messages.
'use strict';

const ZorboltPage = (() => {
  const canvas = document.getElementById('canvas');
  const keyboardInput = document.getElementById('keyboard');
  const loading = document.getElementById('loading');
  const statusLine = document.getElementById('status');
  const progress = document.getElementById('progress');
  const notice = document.getElementById('notice');
  const messageBox = document.getElementById('message');
  let size = [0, 0];
  let lastTouch = false;
  let saving = null;
  let saveAgain = false;

  function message(text) {
    messageBox.textContent = text;
    messageBox.hidden = false;
    loading.hidden = true;
  }

  function layout() {
    const w = window.innerWidth, h = window.innerHeight;
    const width = Math.max(1, Math.floor(Math.min(w, h * 5 / 8)));
    const height = Math.max(1, Math.floor(width * 8 / 5));
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.style.left = Math.floor((w - width) / 2) + 'px';
    canvas.style.top = Math.floor((h - height) / 2) + 'px';
    size = [width, height];
  }

  function hasWebGL() {
    try {
      const probe = document.createElement('canvas');
      return !!(probe.getContext('webgl2') || probe.getContext('webgl'));
    } catch (e) {
      return false;
    }
  }

  // The service's settings for the game; the page is the Java part's configuration file.
  // The service is wherever the page came from (a proxy may put both under a path of its own);
  // only Base64 texts are taken from its answer, so nothing in it can add a line of its own.
  async function serviceSettings() {
    const lines = ['service.url = ' + new URL('.', location.href).href.replace(/\/+$/, '')];
    try {
      const answer = await fetch('zorbolt-web.json', { cache: 'no-cache', credentials: 'omit' });
      if (!answer.ok) throw new Error('HTTP ' + answer.status);
      const doc = await answer.json();
      const base64 = /^[A-Za-z0-9+/=]{1,4096}$/;
      for (const [field, key] of [['credential', 'service.credential'], ['modulus', 'key.modulus'],
                                  ['delement', 'key.delement']]) {
        if (typeof doc[field] === 'string' && base64.test(doc[field])) lines.push(key + ' = ' + doc[field]);
      }
    } catch (e) {
      console.warn('zorbolt: the service settings could not be read (' + e.message + '): playing offline');
    }
    return lines.join('\n') + '\n';
  }

  function queryWords() {
    const query = new URLSearchParams(location.search);
    const words = [];
    if (query.get('autoplay') === '1') words.push('--autoplay');
    const seed = query.get('seed');
    if (seed !== null && /^[0-9]{1,10}$/.test(seed)) words.push('--seed', seed);
    return words;
  }

  function saveData() {
    if (saving) { saveAgain = true; return; }
    saving = true;
    FS.syncfs(false, (error) => {
      saving = null;
      if (error) console.warn('zorbolt: the data folder could not be saved: ' + error);
      if (saveAgain) { saveAgain = false; saveData(); }
      else window.dispatchEvent(new Event('zorbolt-saved'));
    });
  }

  function withText(text, use) {
    const pointer = allocateUTF8(text);
    try { use(pointer); } finally { Module._free(pointer); }
  }

  function fetchForGame(id, url, body, credential, timeoutMs, maxBytes) {
    const reply = (status, text, fault) => withText(text, (p) => Module._zorbolt_web_reply(id, status, p, fault));
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeoutMs);
    fetch(url, {
      method: 'POST', body, credentials: 'omit', cache: 'no-store', redirect: 'error', signal: abort.signal,
      headers: { 'ZentuAuth': 'Basic ' + credential, 'Content-Type': 'application/json' },
    }).then(async (answer) => {
      const text = await answer.text();
      clearTimeout(timer);
      if (new TextEncoder().encode(text).length > maxBytes) reply(answer.status, '', 3);
      else reply(answer.status, text, 0);
    }).catch(() => {
      clearTimeout(timer);
      reply(0, '', abort.signal.aborted ? 1 : 2);
    });
  }

  function open(url) {
    window.open(url, '_blank', 'noopener,noreferrer');
  }

  function copy(text) {
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text).catch((e) => console.warn('zorbolt: clipboard refused: ' + e));
      return true;
    }
    const area = document.createElement('textarea');
    area.value = text;
    document.body.appendChild(area);
    area.select();
    const done = document.execCommand('copy');
    area.remove();
    return done;
  }

  // The phone keyboard types into a hidden field that keeps one blank in it, so that even a
  // backspace in an empty box reaches the game; its keys never reach SDL's own handlers.
  const kSentinel = ' ';
  function keyboard(shown) {
    if (shown && lastTouch) {
      keyboardInput.value = kSentinel;
      keyboardInput.focus();
    } else if (document.activeElement === keyboardInput) {
      keyboardInput.blur();
    }
  }
  keyboardInput.addEventListener('input', () => {
    const value = keyboardInput.value;
    if (!value.startsWith(kSentinel)) Module._zorbolt_web_key(1);
    const typed = value.startsWith(kSentinel) ? value.slice(kSentinel.length) : value;
    if (typed) withText(typed, (p) => Module._zorbolt_web_text(p));
    keyboardInput.value = kSentinel;
  });
  for (const type of ['keydown', 'keyup', 'keypress']) {
    keyboardInput.addEventListener(type, (event) => {
      event.stopPropagation();
      if (type === 'keydown' && event.key === 'Enter') {
        event.preventDefault();
        Module._zorbolt_web_key(2);
      }
    });
  }
  // A lost WebGL context (a reset graphics driver, a phone that took it back) is asked back
  // rather than left blank for good; the game then makes its renderer again on it.
  canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
  canvas.addEventListener('webglcontextrestored', () => {
    if (Module._zorbolt_web_graphics_restored) Module._zorbolt_web_graphics_restored();
  });
  window.addEventListener('touchstart', () => { lastTouch = true; }, { capture: true, passive: true });
  window.addEventListener('mousedown', () => { lastTouch = false; }, { capture: true, passive: true });

  // The browser's Back is the phone's back key while the game runs: one history entry of
  // our own is kept ahead, and each Back that takes it is handed to the game.
  function catchBack() {
    history.pushState({ zorbolt: true }, '');
    window.addEventListener('popstate', () => {
      if (Module._zorbolt_web_back) Module._zorbolt_web_back();
      history.pushState({ zorbolt: true }, '');
    });
  }

  function showProgress(text) {
    const parts = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
    if (parts) {
      progress.value = Number(parts[1]) / Number(parts[2]);
      statusLine.textContent = 'Loading Zorbolt… ' + Math.round(100 * progress.value) + '%';
    }
  }

  async function start() {
    layout();
    window.addEventListener('resize', layout);
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      message('Zorbolt needs WebAssembly, which this browser does not offer or has turned off. ' +
              'A current Firefox, Chrome, Safari or Edge plays it.');
      return;
    }
    if (!hasWebGL()) {
      notice.textContent = 'This browser offers no WebGL: Zorbolt draws without the graphics card, more slowly.';
      notice.hidden = false;
    }
    if ('serviceWorker' in navigator && window.isSecureContext) {
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn('zorbolt: no offline copy: ' + e));
    }
    const settings = await serviceSettings();
    window.Module = {
      canvas,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      setStatus: showProgress,
      preRun: [() => {
        FS.mkdir('/data');
        FS.mount(IDBFS, {}, '/data');
        FS.mkdir('/run');
        FS.writeFile('/run/zorbolt-web.conf', settings);
        addRunDependency('zorbolt-data');
        FS.syncfs(true, (error) => {
          if (error) console.warn('zorbolt: the saved data could not be read: ' + error);
          removeRunDependency('zorbolt-data');
        });
      }],
      postRun: [() => {
        loading.hidden = true;
        catchBack();
        window.dispatchEvent(new Event('zorbolt-started'));
      }],
      onAbort: (what) => message('Zorbolt stopped: ' + what + '. Reload the page to play again.'),
    };
    const script = document.createElement('script');
    script.src = 'zorbolt.js';
    script.onerror = () => message('Zorbolt could not be loaded. Check the connection and reload the page.');
    document.body.appendChild(script);
  }

  start();
  return { open, copy, saveData, keyboard, canvasSize: () => size, queryWords, message, fetch: fetchForGame };
})();
