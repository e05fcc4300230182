// @ts-check
// The hall of fame for the browser tests: brikfall-server on a free port with a fresh SQLite
// file, serving the browser build under /play/; requests to it; the native replay's last screen.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const { readRgbPng } = require('../png');
const page = require('./page');

/** @typedef {{ url: string, log: () => string, stop: () => Promise<void> }} Hall */

// The server beside the native runner; resolves once it listens.
/** @param {string[]} [extra] more options @returns {Promise<Hall>} */
function startHall(extra = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-hall-'));
  const program = path.join(path.dirname(page.nativeRunner), 'brikfall-server');
  const child = spawn(
    program,
    [
      '--listen',
      '127.0.0.1:0',
      '--db',
      path.join(dir, 'hall.db'),
      '--data',
      page.dataDir,
      '--play',
      page.site,
      ...extra,
    ],
    { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let log = '';
  child.stderr.on('data', (d) => {
    log += d;
  });
  return new Promise((resolve, reject) => {
    let out = '';
    // A deadline for the start, not a wait.
    const timer = setTimeout(() => reject(new Error('the server did not start: ' + log)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/[^\s]+)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      resolve({
        url: m[1],
        log: () => log,
        stop: () =>
          new Promise((r) => {
            child.on('exit', () => {
              fs.rmSync(dir, { recursive: true, force: true });
              r();
            });
            child.kill('SIGTERM');
          }),
      });
    });
    child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${log}`)));
  });
}

// An HTTP request to the hall: { status, body }.
/**
 * @param {string} url @param {string} [method] @param {string | null} [body]
 * @returns {Promise<{ status: number, body: string }>}
 */
function request(url, method = 'GET', body = null) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers: body ? { 'Content-Type': 'text/plain' } : {} }, (res) => {
      let text = '';
      res.setEncoding('latin1');
      res.on('data', (c) => {
        text += c;
      });
      res.on('end', () => resolve({ status: res.statusCode || 0, body: text }));
    });
    req.on('error', reject);
    if (body) req.write(body, 'latin1');
    req.end();
  });
}

// The final screen of the native runner's replay of a recording (final.png).
/** @param {string} recording */
function nativeReplayFinal(recording) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brikfall-final-'));
  try {
    execFileSync(page.nativeRunner, ['--replay', recording, '--shots', dir], { cwd: page.dataDir, stdio: 'ignore' });
    return readRgbPng(path.join(dir, 'final.png')).rgb;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { startHall, request, nativeReplayFinal };
