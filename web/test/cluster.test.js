// A web guest's client against two room servers sharing one Redis: the room
// lives on the other server than the one the guest reaches first, and the
// guest follows the redirect to it without the page noticing more than a
// longer connect.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';
import { WatchClient } from '../watch/client.js';
import { ScriptedClient, Target, V } from './host.js';

const BUILD = process.env.GAME_BUILD_DIR || path.resolve(import.meta.dirname, '../../build');
const REDIS = process.env.REDIS_SERVER || 'redis-server';

let dir;
let redis;
const servers = [];

function until(check, ms, what) {
  const deadline = Date.now() + ms;
  return new Promise((resolve, reject) => {
    const step = async () => {
      try {
        const v = await check();
        if (v) { resolve(v); return; }
      } catch { /* not yet */ }
      if (Date.now() > deadline) { reject(new Error('timed out: ' + what)); return; }
      setImmediate(step);
    };
    step();
  });
}

function startServer(id, socket) {
  const proc = spawn(path.join(BUILD, 'bin/roomserver'),
    ['--listen', '127.0.0.1', '--port', '0', '--app', 'partycards', '--redis', `unix:${socket}`,
      '--server-id', id, '--presence-ttl-ms', '900', '--redis-prefix', 'webtest:'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on [^:]+:(\d+)/);
      if (m) resolve({ proc, port: Number(m[1]), url: `ws://127.0.0.1:${m[1]}/` });
    });
    proc.on('exit', (code) => reject(new Error('roomserver exited ' + code)));
  });
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'watch-cluster-'));
  const socket = path.join(dir, 'redis.sock');
  redis = spawn(REDIS, ['--port', '0', '--unixsocket', socket, '--save', '', '--appendonly', 'no'],
    { stdio: 'ignore' });
  await until(() => fs.existsSync(socket), 5000, 'redis socket');
  servers.push(await startServer('w0', socket), await startServer('w1', socket));
  for (const s of servers) {
    await until(async () => /directory ok 2 servers/.test(await (await fetch(`http://127.0.0.1:${s.port}/health`)).text()),
      5000, 'both servers in the directory');
  }
});

after(() => {
  for (const s of servers) s.proc.kill('SIGTERM');
  if (redis) redis.kill('SIGKILL');
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('a guest reaching the wrong server is sent to the room and gets its calls', async () => {
  const host = new ScriptedClient(servers[1].url, { nickname: 'Eva' });
  await host.open();
  assert.equal((await host.create('farroom')).type, 'Joined');

  const states = [];
  const calls = [];
  const guest = new WatchClient({
    url: servers[0].url,
    appId: 'partycards',
    gameVersion: '1',
    WebSocketImpl: WebSocket,
    handlers: { onState: (s) => states.push(s), onCall: (c) => calls.push(c) },
  });
  guest.enter('farroom');
  await until(() => states.includes('joined'), 5000, 'the guest joined');
  assert.equal(guest.url, servers[1].url, 'the guest now talks to the room\'s server');
  assert.ok(!states.includes('error'), JSON.stringify(states));

  const entered = await host.next((f) => f.type === 'PlayerEntered');
  assert.equal(entered.player.props.Guest.v, true);
  host.call(4, 'UpdateCurrentQuestion', Target.Player, entered.player.actor, [V.text('card'), V.float(4)]);
  await until(() => calls.length === 1, 5000, 'the call reached the guest');
  assert.deepEqual(calls[0].values, ['card', 4]);
  guest.leave();
  host.close();
});

test('a room nobody holds is reported as missing through either server', async () => {
  for (const s of servers) {
    const states = [];
    const guest = new WatchClient({
      url: s.url, appId: 'partycards', gameVersion: '1', WebSocketImpl: WebSocket,
      handlers: { onState: (st, detail) => states.push(`${st}:${detail}`) },
    });
    guest.enter('nowhere');
    await until(() => states.includes('error:noroom'), 5000, 'the missing room reported');
    guest.leave();
  }
});
