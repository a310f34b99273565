// The watch page following the game itself: a real room server, the game
// app as the host driven through --drive, and the page in Debian's Chromium.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { BUILD, DrivenApp, startRoomServer } from './apps.js';

const ARTIFACTS = path.join(BUILD, 'test-artifacts/watch-e2e');

let server;
let port;
let browser;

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
  ({ proc: server, port } = await startRoomServer(['--listen', '127.0.0.1']));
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
  const host = new DrivenApp(['--scene', '1', '--language', 'PRT', '--room-server', `ws://127.0.0.1:${port}/`], 'watch-e2e-');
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
