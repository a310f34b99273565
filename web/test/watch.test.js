// The watch page in Debian's Chromium, headless, against the real room
// server on loopback and a scripted host and guest.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { ScriptedClient, Target, V } from './host.js';

const BUILD = process.env.GAME_BUILD_DIR || path.resolve(import.meta.dirname, '../../build');
const PAGE_DIR = path.join(BUILD, 'web/watch');
const ARTIFACTS = path.join(BUILD, 'test-artifacts/watch');
const Views = { Hub: 1, SceneLoader: 2, Category: 3, Game: 4 };

let server;
let base;
let browser;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('chromium not found on PATH (set CHROMIUM)');
}

before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  server = spawn(path.join(BUILD, 'bin/roomserver'),
    ['--listen', '127.0.0.1', '--port', '0', '--app', 'partycards', '--static', `/watch=${PAGE_DIR}`],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on [^:]+:(\d+)/);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', (code) => reject(new Error('roomserver exited ' + code)));
  });
  base = `127.0.0.1:${port}`;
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

async function openPage(query) {
  const context = await browser.newContext({ viewport: { width: 540, height: 960 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(`http://${base}/watch/index.html?${query}`);
  await page.waitForFunction(() => window.watchPage && window.watchPage.ready);
  return { page, errors, requests };
}

async function shot(page, name) {
  await page.waitForTimeout(350); // let the screen's fade finish before the picture
  await page.screenshot({ path: path.join(ARTIFACTS, name + '.png') });
}

// The mean colour of a screenshot of one element, read back in the page.
async function meanColour(page, selector) {
  const png = await page.locator(selector).screenshot();
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    const sum = [0, 0, 0];
    for (let i = 0; i < d.length; i += 4) { sum[0] += d[i]; sum[1] += d[i + 1]; sum[2] += d[i + 2]; }
    const n = d.length / 4;
    return sum.map((s) => s / n);
  }, png.toString('base64'));
}

// The host side of what a web guest asks for.
function actAsHost(host, state) {
  host.handlers.set('RequestMasterLanguage', (c) => host.call(Views.Hub, 'ReceiveMasterLanguage', Target.Player, c.sender, [V.text(state.lang)]));
  host.handlers.set('RequestTwitch', (c) => host.call(Views.Hub, 'ReceiveTwitch', Target.Player, c.sender, [V.bool(state.twitch)]));
  host.handlers.set('RequestCurrentGame', (c) => host.call(Views.Category, 'SetCurrentGame', Target.Player, c.sender, [V.text(state.game)]));
  host.handlers.set('RequestCurrentQuestion', (c) => {
    if (state.card) host.call(Views.Game, 'UpdateCurrentQuestion', Target.Player, c.sender, [V.text(JSON.stringify(state.card)), V.float(4)]);
  });
  host.handlers.set('RequestAllPlayers', (c) => host.call(Views.Game, 'AddPlayer', Target.Player, c.sender, [V.player(host.actor), V.int(0)]));
}

const card = (text, categoryName, category, categoryColor) => ({ text, categoryName, category, categoryColor, isAIQuestion: false });

test('a web guest follows a whole NHIE game: menus, picks, cards, answers and chat counts', async () => {
  const host = new ScriptedClient(`ws://${base}/`, { nickname: 'Ana' });
  await host.open();
  assert.equal((await host.create('sextou')).type, 'Joined');
  const state = { lang: 'PRT', twitch: true, game: 'NHIEGame', card: null };
  actAsHost(host, state);
  // The newcomer rule: the host moves whoever enters to its own screen.
  host.handlers.set('__entered', null);
  let hostScene = 2;
  const origHandle = host.handle.bind(host);
  host.handle = (f) => {
    origHandle(f);
    if (f.type === 'PlayerEntered') host.call(Views.SceneLoader, 'LoadSceneFading', Target.Player, f.player.actor, [V.int(hostScene)]);
  };

  const { page, errors, requests } = await openPage('room=Sextou');
  await page.waitForSelector('#lobby.shown');
  await page.waitForFunction(() => document.querySelector('#lobby-title').textContent.includes('anfitrião'));
  assert.match(await page.textContent('#lobby-players'), /Ana/);
  await shot(page, '01-lobby-PRT');

  hostScene = 3;
  host.call(Views.SceneLoader, 'LoadSceneFading', Target.AllViaServer, 0, [V.int(3)]);
  await page.waitForSelector('#categories.shown');
  await page.waitForFunction(() => document.querySelectorAll('#category-list li').length >= 6);
  assert.equal(await page.textContent('#categories-game'), 'Eu Nunca');
  host.call(Views.Category, 'ClientActivateCategory', Target.Others, 0, [V.text('party'), V.bool(true)]);
  host.call(Views.Category, 'ClientActivateCategory', Target.Others, 0, [V.text('travel'), V.bool(true)]);
  host.call(Views.Category, 'ClientActivateCategory', Target.Others, 0, [V.text('travel'), V.bool(false)]);
  await page.waitForFunction(() => document.querySelector('[data-category=party]').classList.contains('picked'));
  await page.waitForFunction(() => !document.querySelector('[data-category=travel]').classList.contains('picked'));
  await shot(page, '02-categories-PRT');

  // A second phone joins as a player.
  const guest = new ScriptedClient(`ws://${base}/`, { nickname: 'Bia <b>x</b>' });
  await guest.open();
  assert.equal((await guest.joinRoom('sextou')).type, 'Joined');

  hostScene = 4;
  state.card = card('Eu nunca dormi numa festa.', 'party', 'NHIE_CAT_PARTY_NAME', '#6A3BD1');
  host.call(Views.SceneLoader, 'LoadSceneFading', Target.AllViaServer, 0, [V.int(4)]);
  await page.waitForSelector('#game.shown');
  await page.waitForFunction(() => document.querySelector('#card-text').textContent === 'Eu nunca dormi numa festa.');
  guest.call(Views.Game, 'PlayerJoined', Target.Others, 0, [V.player(guest.actor)]);
  guest.call(Views.Game, 'UpdatePlayerAnswer', Target.Others, 0, [V.player(guest.actor), V.int(1), V.int(0), V.bool(false)]);
  host.call(Views.Game, 'UpdateStreamAnswer', Target.Others, 0, [V.int(1), V.int(3)]);
  await page.waitForFunction(() => document.querySelector('[data-audience]'));
  await page.waitForFunction(() => /1.*3/.test(document.querySelector('[data-audience] .counts').textContent));
  await page.waitForFunction(() => document.querySelectorAll('#answers li').length === 3);
  // The nickname is shown as typed, not as markup.
  const rows = await page.$$eval('#answers li .who', (els) => els.map((e) => e.textContent));
  assert.deepEqual(rows.slice(1).sort(), ['Ana', 'Bia <b>x</b>']);
  assert.equal(await page.$$eval('#answers b', (els) => els.length), 0);
  assert.match(await page.textContent(`[data-actor="${guest.actor}"] .state`), /Eu nunca/);
  // One "I have" and three "I never": the bar shows three quarters.
  const width = await page.$eval('[data-audience] .bar i', (e) => e.style.width);
  assert.equal(width, '75%');
  const purple = await meanColour(page, '#card');
  assert.ok(purple[2] > purple[1] + 20, `card drawn in the category colour, got ${purple}`);
  await shot(page, '03-card-answers-PRT');

  // Two more cards; the host's language switches the page.
  for (const [i, c] of [card('Eu nunca perdi um voo.', 'travel', 'NHIE_CAT_TRAVEL_NAME', '#00796B'),
    card('Eu nunca mandei áudio de 5 minutos.', 'friends', 'NHIE_CAT_FRIENDS_NAME', '#2E7D32')].entries()) {
    state.card = c;
    host.call(Views.Game, 'UpdateCurrentQuestion', Target.Others, 0, [V.text(JSON.stringify(c)), V.float(0)]);
    await page.waitForFunction((t) => document.querySelector('#card-text').textContent === t, c.text);
    // A new card starts a new round: the answer marks go back to waiting.
    assert.doesNotMatch(await page.textContent(`[data-actor="${guest.actor}"] .state`), /Eu nunca/);
    await shot(page, `04-card${i + 2}-PRT`);
  }
  const green = await meanColour(page, '#card');
  assert.ok(green[1] > green[0] + 15, `second colour followed, got ${green}`);

  // A forged host-only call from a guest changes nothing.
  guest.call(Views.Game, 'UpdateCurrentQuestion', Target.Others, 0, [V.text(JSON.stringify(card('forged', 'x', 'x', '#FF0000'))), V.float(0)]);
  guest.call(Views.SceneLoader, 'LoadSceneFading', Target.Others, 0, [V.int(3)]);
  // A forged answer naming another player is refused too.
  guest.call(Views.Game, 'UpdatePlayerAnswer', Target.Others, 0, [V.player(host.actor), V.int(0), V.int(0), V.bool(false)]);
  host.call(Views.Game, 'UpdateStreamAnswer', Target.Others, 0, [V.int(2), V.int(0)]);
  await page.waitForFunction(() => /2.*0/.test(document.querySelector('[data-audience] .counts').textContent));
  assert.equal(await page.textContent('#card-text'), 'Eu nunca mandei áudio de 5 minutos.');
  assert.ok(await page.isVisible('#game.shown'));
  assert.match(await page.textContent(`[data-actor="${host.actor}"] .state`), /Pensando/);

  state.lang = 'ENG';
  host.call(Views.Hub, 'ReceiveMasterLanguage', Target.Others, 0, [V.text('ENG')]);
  await page.waitForFunction(() => document.querySelector('[data-audience] .who').textContent === 'Chat' && document.documentElement.lang === 'en');
  await page.waitForFunction(() => /I have/.test(document.querySelector('[data-audience] .counts').textContent));
  await shot(page, '05-card-ENG');

  // The host leaves: the page says the game has ended.
  host.close();
  await page.waitForSelector('#ended.shown');
  assert.equal(await page.textContent('#ended .title'), 'The game has ended');
  await shot(page, '06-ended-ENG');
  guest.close();

  assert.deepEqual(errors, []);
  // Nothing is fetched from anywhere but the room server.
  assert.deepEqual(requests.filter((u) => !u.startsWith(`http://${base}/`)), []);
});

test('an MLT game: votes fill the bars, chat votes add to them', async () => {
  const host = new ScriptedClient(`ws://${base}/`, { nickname: 'Caio' });
  await host.open();
  assert.equal((await host.create('mltnight')).type, 'Joined');
  const state = { lang: 'ENG', twitch: true, game: 'MLTGame', card: card('Who is most likely to get lost?', 'travel', 'MLT_CAT_TRAVEL_NAME', '#00796B') };
  actAsHost(host, state);
  const guest = new ScriptedClient(`ws://${base}/`, { nickname: 'Duda' });
  await guest.open();
  await guest.joinRoom('mltnight');
  const origHandle = host.handle.bind(host);
  host.handle = (f) => {
    origHandle(f);
    if (f.type === 'PlayerEntered') host.call(Views.SceneLoader, 'LoadSceneFading', Target.Player, f.player.actor, [V.int(5)]);
  };
  const { page, errors } = await openPage('room=mltnight&lang=PRT');
  await page.waitForSelector('#game.shown');
  await page.waitForFunction(() => document.querySelector('#card-text').textContent === 'Who is most likely to get lost?');
  guest.call(Views.Game, 'PlayerJoined', Target.Others, 0, [V.player(guest.actor)]);
  await page.waitForFunction(() => document.querySelectorAll('#answers li').length === 2);
  host.call(Views.Game, 'UpdatePlayerAnswer', Target.Others, 0, [V.player(host.actor), V.int(guest.actor), V.int(0), V.bool(false)]);
  guest.call(Views.Game, 'UpdatePlayerAnswer', Target.Others, 0, [V.player(guest.actor), V.int(guest.actor), V.int(0), V.bool(false)]);
  host.call(Views.Game, 'UpdateStreamAnswer', Target.Others, 0, [V.player(guest.actor), V.int(2), V.int(2)]);
  await page.waitForFunction((a) => /4 votes/.test(document.querySelector(`[data-actor="${a}"] .state`).textContent), guest.actor);
  // 4 of (2 players + 2 chat votes).
  assert.equal(await page.$eval(`[data-actor="${guest.actor}"] .bar i`, (e) => e.style.width), '100%');
  assert.equal(await page.$eval(`[data-actor="${host.actor}"] .bar i`, (e) => e.style.width), '0%');
  await shot(page, '07-mlt-votes-ENG');
  host.close();
  guest.close();
  assert.deepEqual(errors, []);
});

test('a wrong room name shows a clear error and the page stays usable', async () => {
  const { page, errors } = await openPage('lang=ENG');
  await page.fill('#room-input', 'nosuchroom');
  await page.click('#watch-button');
  await page.waitForFunction(() => document.querySelector('#enter-error').textContent.length > 0);
  assert.equal(await page.textContent('#enter-error'), 'There is no room with that name.');
  assert.ok(await page.isVisible('#enter.shown'));
  await shot(page, '08-wrong-room-ENG');
  await page.click('[data-lang=PRT]');
  await page.fill('#room-input', '   ');
  await page.click('#watch-button');
  assert.equal(await page.textContent('#enter-error'), 'Digite o nome da sala.');
  await shot(page, '09-enter-PRT');
  assert.deepEqual(errors, []);
});

// A TCP hop between the page and the server that the test can cut without a
// WebSocket close, as a network drop would.
function cuttableProxy(port) {
  const sockets = new Set();
  const proxy = net.createServer((client) => {
    const upstream = net.connect(port, '127.0.0.1');
    sockets.add(client);
    sockets.add(upstream);
    client.pipe(upstream);
    upstream.pipe(client);
    const end = () => { client.destroy(); upstream.destroy(); sockets.delete(client); sockets.delete(upstream); };
    client.on('error', end);
    upstream.on('error', end);
    client.on('close', end);
    upstream.on('close', end);
  });
  return new Promise((resolve) => proxy.listen(0, '127.0.0.1', () => resolve({
    port: proxy.address().port,
    cut: () => { for (const s of sockets) s.resetAndDestroy ? s.resetAndDestroy() : s.destroy(); sockets.clear(); },
    close: () => proxy.close(),
  })));
}

test('a dropped connection comes back to its seat and catches up', async () => {
  const host = new ScriptedClient(`ws://${base}/`, { nickname: 'Eva' });
  await host.open();
  assert.equal((await host.create('dropin')).type, 'Joined');
  const state = { lang: 'PRT', twitch: false, game: 'NHIEGame', card: card('Eu nunca caí no sono no cinema.', 'party', 'NHIE_CAT_PARTY_NAME', '#6A3BD1') };
  actAsHost(host, state);
  const origHandle = host.handle.bind(host);
  host.handle = (f) => {
    origHandle(f);
    if (f.type === 'PlayerEntered') host.call(Views.SceneLoader, 'LoadSceneFading', Target.Player, f.player.actor, [V.int(4)]);
  };
  const proxy = await cuttableProxy(Number(base.split(':')[1]));
  const started = Date.now();
  const { page, errors } = await openPage(`room=dropin&server=ws://127.0.0.1:${proxy.port}/`);
  await page.waitForFunction(() => document.querySelector('#card-text').textContent.startsWith('Eu nunca caí'));
  const firstCardMs = Date.now() - started;
  const webGuest = [...host.players.values()].find((p) => p.props.Guest);
  assert.ok(webGuest, 'the page entered as a web guest');

  let asked = 0;
  host.handlers.set('RequestTwitch', () => { asked += 1; });
  proxy.cut();
  await page.waitForFunction(() => window.watchPage.state === 'reconnecting' || window.watchPage.state === 'connecting');
  // A call the page makes while it is away is sent once it is back, once.
  assert.ok(await page.evaluate(() => window.watchPage.client.toMaster(1, 'RequestTwitch', [window.watchPage.client.me()])));
  // A card dealt while the page is away reaches it after it is back.
  const missed = card('Eu nunca esqueci um aniversário.', 'friends', 'NHIE_CAT_FRIENDS_NAME', '#2E7D32');
  host.call(Views.Game, 'UpdateCurrentQuestion', Target.Others, 0, [V.text(JSON.stringify(missed)), V.float(0)]);
  await page.waitForFunction((t) => document.querySelector('#card-text').textContent === t, missed.text);
  assert.equal(await page.evaluate(() => window.watchPage.state), 'joined');
  await host.next((f) => f.type === 'CallEvent' && f.method === 'RequestTwitch');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(asked, 1);
  // Same seat: no second web guest entered the room.
  assert.equal([...host.players.values()].filter((p) => p.props.Guest).length, 1);
  assert.equal(await page.evaluate(() => window.watchPage.client.actor), webGuest.actor);
  await shot(page, '10-after-reconnect-PRT');
  host.close();
  proxy.close();
  assert.deepEqual(errors, []);

  // What a person loading the page pays: bytes of the page's files and the
  // time from opening it to the first card on loopback.
  let bytes = 0;
  for (const f of fs.readdirSync(PAGE_DIR, { recursive: true })) {
    const st = fs.statSync(path.join(PAGE_DIR, f));
    if (st.isFile() && !f.endsWith('.txt')) bytes += st.size;
  }
  console.log(`watch page: ${(bytes / 1024).toFixed(1)} KiB of files, first card after ${firstCardMs} ms`);
});

