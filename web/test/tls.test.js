// The watch page served over https by a room server with a certificate from
// a test CA: the game app hosts the room over wss:// trusting that CA
// (--room-ca), and the page, loaded over https in Debian's Chromium, enters
// the room over wss:// built from its own address.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const BUILD = process.env.GAME_BUILD_DIR || path.resolve(import.meta.dirname, '../../build');

let pki;
let server;
let port;
let browser;

function openssl(...args) {
  execFileSync('openssl', args, { cwd: pki, stdio: ['ignore', 'ignore', 'pipe'] });
}

// ca.pem, and server.pem/server.key for localhost signed by it.
function makeCertificates() {
  pki = fs.mkdtempSync(path.join(os.tmpdir(), 'watch-tls-'));
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=watch test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', '-new', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=localhost');
  fs.writeFileSync(path.join(pki, 'server.ext'),
    'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'server.pem', '-days', '2', '-extfile', 'server.ext');
}

function startServer() {
  server = spawn(path.join(BUILD, 'bin/roomserver'),
    ['--port', '0', '--app', 'partycards', '--static', `/watch=${path.join(BUILD, 'web/watch')}`,
      '--tls-cert', path.join(pki, 'server.pem'), '--tls-key', path.join(pki, 'server.key')],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on [^:]+:(\d+)/);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', (code) => reject(new Error('roomserver exited ' + code)));
  });
}

// The game app driven through --drive: one JSON answer per command.
class DrivenApp {
  constructor(args) {
    this.data = fs.mkdtempSync(path.join(os.tmpdir(), 'watch-tls-app-'));
    this.proc = spawn(path.join(BUILD, 'bin/partycards'), ['--drive', '--data-dir', this.data, ...args],
      { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } });
    this.answers = [];
    this.waiting = [];
    readline.createInterface({ input: this.proc.stdout }).on('line', (line) => {
      let a;
      try { a = JSON.parse(line); } catch { return; }
      const w = this.waiting.shift();
      if (w) w(a); else this.answers.push(a);
    });
  }
  next() {
    const a = this.answers.shift();
    return a ? Promise.resolve(a) : new Promise((resolve) => this.waiting.push(resolve));
  }
  async do(cmd) {
    this.proc.stdin.write(cmd + '\n');
    const a = await this.next();
    assert.ok(a.ok, `${cmd}: ${JSON.stringify(a)}`);
    return a;
  }
  async close() {
    const exited = new Promise((resolve) => this.proc.once('exit', resolve));
    this.proc.stdin.end('quit\n');
    await exited;
    fs.rmSync(this.data, { recursive: true, force: true });
  }
}

before(async () => {
  makeCertificates();
  port = await startServer();
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || 'chromium',
    // The test CA is not in Chromium's store; the app's side checks it for real.
    args: ['--ignore-certificate-errors', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill('SIGTERM');
  if (pki) fs.rmSync(pki, { recursive: true, force: true });
});

test('over https the page enters the room of a host on wss:// with the test CA', { timeout: 90000 }, async () => {
  const host = new DrivenApp(['--scene', '1', '--language', 'ENG', '--room-server', `wss://localhost:${port}/`,
    '--room-ca', path.join(pki, 'ca.pem')]);
  try {
    const ready = await host.next();
    assert.ok(ready.ready, JSON.stringify(ready));
    await host.do('type playerNameInput Ana');
    await host.do('type roomNameInput segura');
    await host.do('tap createRoom');
    await host.do('wait scene 2 20');

    const page = await (await browser.newContext({ viewport: { width: 540, height: 960 } })).newPage();
    const sockets = [];
    const errors = [];
    page.on('websocket', (ws) => sockets.push(ws.url()));
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`https://localhost:${port}/watch/index.html?room=segura`);
    await page.waitForSelector('#lobby.shown');
    await page.waitForFunction(() => /Ana/.test(document.querySelector('#lobby-players').textContent));
    assert.deepEqual(sockets, [`wss://localhost:${port}/`]);
    assert.deepEqual(errors, []);
  } finally {
    await host.close();
  }
});
