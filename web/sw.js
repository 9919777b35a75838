// The page's service worker, served over HTTP only: keeps the page's files so
// it opens again without a network. Each build names its own cache (the
// version is the files' hash, set when the page is assembled), so a new build
// replaces the old files at the next visit.
'use strict';

const kCache = 'ct-page-@VERSION@';
const kFiles = ['./', 'index.html', 'page.css', 'page.js', 'worker-scope.js', 'cthost.wasm', 'ctfilter.wasm'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('ct-page-') && name !== kCache)
                                        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(kCache).then((cache) => cache.match(event.request, {ignoreSearch: true}))
      .then((kept) => kept || fetch(event.request)));
});
