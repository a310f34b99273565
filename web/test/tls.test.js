// The watch page served over https by a room server with a certificate from
// a test CA: the game app hosts the room over wss:// trusting that CA
// (--room-ca), and the page, loaded over https in Debian's Chromium, enters
// the room over wss:// built from its own address.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { DrivenApp, startRoomServer } from './apps.js';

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

before(async () => {
  makeCertificates();
  ({ proc: server, port } = await startRoomServer(['--tls-cert', path.join(pki, 'server.pem'),
    '--tls-key', path.join(pki, 'server.key')]));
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
    '--room-ca', path.join(pki, 'ca.pem')], 'watch-tls-app-');
  try {
    await host.ready();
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
