// Offline: the service worker keeps this version of the game; a new one is offered, never forced.
import { byId } from './dom.js';

/** @type {Promise<ServiceWorkerRegistration | null> | null} */
let offline = null;
let updateAsked = false;

/** @param {boolean} wanted false for ?nosw (tests of one version) */
export function startUpdates(wanted) {
  byId('updateNow').addEventListener('click', () => {
    updateAsked = true;
  });
  byId('updateLater').addEventListener('click', () => {
    byId('update').style.display = 'none';
  });
  if (!wanted || !('serviceWorker' in navigator) || !/^https?:$/.test(window.location.protocol)) return;
  offline = navigator.serviceWorker
    .register('sw.js')
    .then((registration) => {
      /** @param {ServiceWorker | null} worker */
      const offer = (worker) => {
        if (!worker || !navigator.serviceWorker.controller) return; // the first version: nothing to offer
        byId('update').style.display = 'block';
        byId('updateNow').onclick = () => worker.postMessage('update');
      };
      if (registration.waiting) offer(registration.waiting);
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        if (!worker) return;
        worker.addEventListener('statechange', () => {
          if (worker.state === 'installed') offer(worker);
        });
      });
      let reloading = false;
      navigator.serviceWorker.addEventListener('controllerchange', () => {
        if (!updateAsked || reloading) return;
        reloading = true;
        window.location.reload();
      });
      return registration;
    })
    .catch((e) => {
      console.error('brikfall: no offline copy', e);
      return null;
    });
}

/** Whether this version is kept for offline play (once the worker is ready). */
export function offlineReady() {
  return offline ? offline.then(() => navigator.serviceWorker.ready).then(() => true) : Promise.resolve(false);
}
