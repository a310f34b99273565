// The watch page following the game itself: a real room server, the game
// app as the host driven through --drive, and the page in Debian's Chromium.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const BUILD = process.env.GAME_BUILD_DIR || path.resolve(import.meta.dirname, '../../build');
const ARTIFACTS = path.join(BUILD, 'test-artifacts/watch-e2e');

let server;
let port;
let browser;

function startServer() {
  server = spawn(path.join(BUILD, 'bin/roomserver'),
    ['--listen', '127.0.0.1', '--port', '0', '--app', 'partycards', '--static', `/watch=${path.join(BUILD, 'web/watch')}`],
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

// The game app, one JSON answer per command line.
class DrivenApp {
  constructor(args) {
    this.data = fs.mkdtempSync(path.join(os.tmpdir(), 'watch-e2e-'));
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
  async ready() { const a = await this.next(); assert.ok(a.ready, JSON.stringify(a)); }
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

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, 'chromium');
    if (fs.existsSync(p)) return p;
  }
  throw new Error('chromium not found on PATH (set CHROMIUM)');
}

before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  port = await startServer();
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill('SIGTERM');
});

// Every visible text of the driven app's screen.
async function hostTexts(app) {
  const a = await app.do('list');
  return (a.objects || []).flatMap((o) => o.texts || []).join('\n');
}

test('the page follows the game app hosting a room: game, picks and three cards', { timeout: 90000 }, async () => {
  const host = new DrivenApp(['--scene', '1', '--language', 'PRT', '--room-server', `ws://127.0.0.1:${port}/`]);
  try {
    await host.ready();
    await host.do('type playerNameInput Ana');
    await host.do('type roomNameInput sextou');
    await host.do('tap createRoom');
    await host.do('wait scene 2 20');

    const page = await (await browser.newContext({ viewport: { width: 540, height: 960 } })).newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`http://127.0.0.1:${port}/watch/index.html?room=Sextou`);
    await page.waitForSelector('#lobby.shown');
    await page.waitForFunction(() => /Ana/.test(document.querySelector('#lobby-players').textContent));
    await page.screenshot({ path: path.join(ARTIFACTS, '01-lobby.png') });

    await host.do('call gameChooseButton_NHIEGame Press');
    await host.do('wait scene 3 20');
    await page.waitForSelector('#categories.shown');
    await page.waitForFunction(() => document.querySelector('#categories-game').textContent === 'Eu Nunca');
    await host.do('call categoryButton_friends ActivateCategory');
    await page.waitForFunction(() => document.querySelector('[data-category=friends]')?.classList.contains('picked'));
    await page.screenshot({ path: path.join(ARTIFACTS, '02-categories.png') });

    await host.do('wait enabled playControl');
    await host.do('tap playControl');
    await host.do('wait scene 4 20');
    await page.waitForSelector('#game.shown');
    const seen = new Set();
    for (let i = 0; i < 3; i++) {
      await page.waitForFunction((prev) => {
        const t = document.querySelector('#card-text').textContent;
        return t.startsWith('Eu nunca') && !prev.includes(t);
      }, [...seen], { timeout: 20000 });
      const text = await page.textContent('#card-text');
      seen.add(text);
      // The page shows the very card the host shows.
      await host.do(`wait text ${text.slice(0, 40)}`);
      await page.waitForTimeout(700); // the card's turn, for the picture
      await page.screenshot({ path: path.join(ARTIFACTS, `0${3 + i}-card${i + 1}.png`) });
      // The host answers; its row on the page follows; the next card is dealt.
      await host.do('wait enabled answerHave');
      await host.do('tap answerHave');
      await page.waitForFunction(() => /Eu já/.test(document.querySelector('#answers').textContent));
      await host.do('wait enabled onlineNextCardButton');
      await host.do('tap onlineNextCardButton');
    }
    assert.equal(seen.size, 3);
    assert.match(await hostTexts(host), /Eu nunca/);
    assert.deepEqual(errors, []);
  } finally {
    await host.close();
  }
});
