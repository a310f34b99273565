// A scripted room host for the watch page's tests: a real client of the room
// server (the same wire codec as the page) that plays the host's side of the
// remote calls a web guest receives.

import WebSocket from 'ws';
import { decodeMessage, encode, join, plain, Target, V } from '../watch/wire.js';

export class ScriptedClient {
  constructor(url, { appId = 'partycards', gameVersion = '1', nickname = 'Host' } = {}) {
    this.url = url;
    this.appId = appId;
    this.gameVersion = gameVersion;
    this.nickname = nickname;
    this.frames = [];
    this.waiters = [];
    this.handlers = new Map(); // method -> (call) => void
    this.players = new Map();
  }

  open() {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(this.url);
      this.ws.binaryType = 'arraybuffer';
      this.ws.on('open', () => {
        this.ws.send(join([encode.hello(this.appId, this.gameVersion, this.nickname)]));
        resolve();
      });
      this.ws.on('error', reject);
      this.ws.on('message', (data) => {
        for (const f of decodeMessage(new Uint8Array(data))) this.handle(f);
      });
    });
  }

  handle(f) {
    if (f.type === 'Joined') {
      this.actor = f.actor;
      this.master = f.master;
      for (const p of f.players) this.players.set(p.actor, p);
    } else if (f.type === 'PlayerEntered') {
      this.players.set(f.player.actor, f.player);
    } else if (f.type === 'PlayerLeft') {
      this.players.delete(f.actor);
    } else if (f.type === 'CallEvent') {
      const h = this.handlers.get(f.method);
      if (h) h({ ...f, values: f.args.map(plain) });
    }
    this.frames.push(f);
    this.waiters = this.waiters.filter((w) => !w(f));
  }

  next(pred, ms = 5000) {
    const found = this.frames.find(pred);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('timed out waiting for a frame')), ms);
      this.waiters.push((f) => {
        if (!pred(f)) return false;
        clearTimeout(timer);
        resolve(f);
        return true;
      });
    });
  }

  send(frames) { this.ws.send(join(frames)); }
  async create(room) {
    this.send([encode.createRoom(room, 10, 2000, {})]);
    return this.next((f) => f.type === 'Joined' || f.type === 'OpFailed');
  }
  async joinRoom(room, props = {}) {
    this.send([encode.joinRoom(room, props)]);
    return this.next((f) => f.type === 'Joined' || f.type === 'OpFailed');
  }
  call(viewId, method, target, targetActor, args) { this.send([encode.call(viewId, method, target, targetActor, args)]); }
  close() { if (this.ws) this.ws.close(1000); }
}

export { Target, V };
