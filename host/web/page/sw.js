// Keeps the game's files so that it starts without a network once it has been loaded. The
// build writes the version, which changes with every file, so a new build replaces the cache.
'use strict';
const CACHE = 'zorbolt-@VERSION@';
const FILES = ['./', 'index.html', 'zorbolt-page.js', 'zorbolt-page.css', 'zorbolt.js', 'zorbolt.wasm', 'zorbolt.data',
               'manifest.webmanifest', 'zorbolt-web.json', 'icons/zorbolt-192.png', 'icons/zorbolt-512.png',
               'icons/zorbolt-maskable-512.png'];
// Asked of the network first (a service may change its settings), the cache when offline.
const FRESH = ['zorbolt-web.json'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('zorbolt-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  // The game's requests to the service (POST) and anything of another origin pass untouched.
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const name = url.pathname.split('/').pop();
  if (FRESH.includes(name)) {
    event.respondWith(fetch(request).then((answer) => {
      if (answer.ok) {
        const copy = answer.clone();
        caches.open(CACHE).then((cache) => cache.put(request, copy));
      }
      return answer;
    }).catch(() => caches.match(request, { ignoreSearch: true })));
    return;
  }
  event.respondWith(caches.match(request, { ignoreSearch: true }).then((kept) => kept || fetch(request)));
});
