// The service worker: the workbench works offline after its first visit.
// Every file of the site is fetched from the network when it answers, so
// that a new build shows at once, and kept; without a network the kept
// copy is served. What it serves is cross-origin isolated, also where the
// site's server does not say so, so that the installed or offline page
// shares memory with its worker as well.
const cacheName = 'tovconv-workbench';
// The build names the page's chunks here too.
const scriptFiles = ['app.js', 'worker.js'];
const siteFiles = ['./', 'index.html', ...scriptFiles, 'style.css', 'tovconv.mjs', 'tovconv.wasm', 'icon.svg', 'manifest.webmanifest'];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(cacheName)
      .then((cache) => cache.addAll(siteFiles))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

function isolated(response) {
  if (response.type === 'opaque' || response.headers.has('Cross-Origin-Embedder-Policy')) return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(cacheName);
      try {
        const response = await fetch(request);
        if (response.ok) await cache.put(request, response.clone());
        return isolated(response);
      } catch (err) {
        const kept = await cache.match(request, { ignoreSearch: true });
        if (kept) return isolated(kept);
        throw err;
      }
    })(),
  );
});
