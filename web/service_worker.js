// The game offline: every file of one build in a cache named by that build's hash, checked
// against the hashes the build wrote here; a page is served from one cache only, so it never
// mixes files of two versions. A new version waits until the page asks for it (or no page of
// the old one is open).
'use strict';

const kVersion = '@VERSION@';
const kFiles = /* @FILES@ */ []; // [[path, sha256 hex], ...], written in by the build
const kCache = 'brikfall-' + kVersion;

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    for (const [file, hash] of kFiles) {
      const response = await fetch(file, { cache: 'reload' });
      if (!response.ok) throw new Error(file + ': ' + response.status);
      // A file of another build (a deployment half done): no version is installed from it.
      if (await sha256(await response.clone().arrayBuffer()) !== hash) throw new Error(file + ' is not of this version');
      await cache.put(file, response);
    }
  })().catch(async (e) => {
    await caches.delete(kCache);
    throw e;
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('brikfall-') && name !== kCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'update') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let file = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  // The folder's address (with the game's arguments or not) is the page; every other page of
  // the site (the benchmarks') is not this cache's.
  if (file === '') file = 'index.html';
  if (file === null || !kFiles.some(([f]) => f === file)) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const cached = await cache.match(file);
    return cached || fetch(request);
  })());
});
