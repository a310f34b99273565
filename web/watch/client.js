// A web guest's connection to a room: says hello, enters the room with the
// "Guest" property, hands every remote call to the page, and takes its seat
// back with the reconnect token after a drop within the room's time-to-live.

import { decodeMessage, encode, join, Op, plain, ROOM_FRAMES, Target, V } from './wire.js';

export const Codes = Object.freeze({ GameDoesNotExist: 32758, GameFull: 32765, RejoinFailed: -9 });

export function guestIdentifier() {
  if (globalThis.crypto && crypto.randomUUID) return crypto.randomUUID();
  // 36 characters in the same shape where randomUUID is missing.
  const hex = [...crypto.getRandomValues(new Uint8Array(16))].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-4${hex.slice(13, 16)}-a${hex.slice(17, 20)}-${hex.slice(20, 32)}`;
}

export class WatchClient {
  // handlers: { onJoined(room), onCall(call), onPlayers(players), onMaster(actor),
  //             onState(state, detail) }
  constructor({ url, appId, gameVersion, WebSocketImpl = globalThis.WebSocket, handlers = {} }) {
    this.url = url;
    this.appId = appId;
    this.gameVersion = gameVersion;
    this.WebSocket = WebSocketImpl;
    this.h = handlers;
    this.nickname = guestIdentifier();
    this.room = null;
    this.token = null;
    this.ttlMs = 0;
    this.actor = 0;
    this.master = 0;
    this.players = new Map();
    this.ws = null;
    this.wanted = false;
    this.lostAt = 0;
    this.retry = 0;
    // Delivery numbering: the room frames got from the server, the calls
    // numbered by the page and those not yet acknowledged (resent after a
    // rejoin from the server's count).
    this.received = 0;
    this.acked = 0;
    this.sent = 0;
    this.unacked = [];
    this.ackTimer = null;
    // Redirects followed for the join (or rejoin) in flight.
    this.redirects = 0;
  }

  static get maxRedirects() { return 3; }

  enter(room) {
    this.wanted = true;
    this.room = room.trim().toLowerCase();
    this.token = null;
    this.redirects = 0;
    this.open();
  }

  leave() {
    this.wanted = false;
    clearInterval(this.ackTimer);
    if (this.ws && this.ws.readyState === 1) this.ws.send(join([encode.leaveRoom(false)]));
    if (this.ws) this.ws.close(1000);
    this.ws = null;
  }

  call(viewId, method, target, targetActor, args) {
    if (!this.token) return false;
    const frame = encode.call(viewId, method, target, targetActor, args);
    this.sent += 1;
    this.unacked.push({ n: this.sent, frame });
    if (this.ws && this.ws.readyState === 1) this.ws.send(join([frame]));
    return true;
  }

  ack() {
    if (this.ws && this.ws.readyState === 1 && this.received !== this.acked) {
      this.acked = this.received;
      this.ws.send(join([encode.ack(this.received)]));
    }
  }

  toMaster(viewId, method, args) { return this.call(viewId, method, Target.MasterClient, 0, args); }

  me() { return V.player(this.actor); }

  state(s, detail) { if (this.h.onState) this.h.onState(s, detail); }

  open() {
    const ws = new this.WebSocket(this.url);
    ws.binaryType = 'arraybuffer';
    this.ws = ws;
    this.state(this.token ? 'reconnecting' : 'connecting');
    ws.onopen = () => {
      const hello = encode.hello(this.appId, this.gameVersion, this.nickname);
      const second = this.token ? encode.rejoin(this.room, this.token, this.received, this.sent)
        : encode.joinRoom(this.room, { Guest: V.bool(true) });
      ws.send(join([hello, second]));
    };
    ws.onmessage = (ev) => {
      if (this.ws !== ws) return;
      let frames;
      try {
        frames = decodeMessage(new Uint8Array(ev.data));
      } catch (e) {
        this.state('error', 'protocol');
        ws.close(1002);
        return;
      }
      for (const f of frames) {
        if (ROOM_FRAMES.has(f.type)) this.received += 1;
        this.handle(f);
        if (this.ws !== ws) return; // redirected: the rest was for the old connection
      }
      if (this.received - this.acked >= 32) this.ack();
    };
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.ws = null;
      clearInterval(this.ackTimer);
      if (!this.wanted) return;
      if (!this.token) {
        if (this.lastFailure) return;
        this.state('error', 'unreachable');
        return;
      }
      // A seat is kept for the room's time-to-live: come back inside it.
      if (!this.lostAt) this.lostAt = Date.now();
      if (Date.now() - this.lostAt > this.ttlMs) {
        this.state('ended', 'lost');
        return;
      }
      const delay = Math.min(2000, 100 * 2 ** this.retry++);
      this.state('reconnecting');
      setTimeout(() => { if (this.wanted) this.open(); }, delay);
    };
  }

  handle(f) {
    switch (f.type) {
      case 'Joined':
        this.redirects = 0;
        this.actor = f.actor;
        this.master = f.master;
        // The host the page came to watch; when it leaves, the game is over.
        this.host = f.master;
        this.token = f.token;
        this.ttlMs = f.ttlMs;
        this.room = f.room;
        this.players = new Map(f.players.map((p) => [p.actor, p]));
        this.lostAt = 0;
        this.retry = 0;
        this.received = 0;
        this.acked = 0;
        this.sent = 0;
        this.unacked = [];
        this.startAcks();
        this.state('joined');
        if (this.h.onJoined) this.h.onJoined(f.room);
        this.players$();
        break;
      case 'Rejoined':
        this.redirects = 0;
        this.lostAt = 0;
        this.retry = 0;
        this.acked = this.received;
        // The server has our calls up to its count: send the rest, in order.
        this.unacked = this.unacked.filter((u) => u.n > f.received);
        if (this.unacked.length) this.ws.send(join(this.unacked.map((u) => u.frame)));
        this.startAcks();
        this.state('rejoined');
        break;
      case 'Acked':
        this.unacked = this.unacked.filter((u) => u.n > f.received);
        break;
      case 'Redirect': {
        // The room lives on another server: go there and ask again; the page
        // sees only a longer connect.
        const wanted = f.op === (this.token ? Op.Rejoin : Op.Join);
        if (!wanted) break;
        const old = this.ws;
        this.ws = null;
        if (old) old.close(1000);
        if (++this.redirects > WatchClient.maxRedirects || !f.url) {
          this.wanted = false;
          this.state('error', 'failed');
          break;
        }
        this.url = f.url;
        this.open();
        break;
      }
      case 'OpFailed':
        this.lastFailure = f;
        this.wanted = f.code === Codes.RejoinFailed ? false : this.wanted;
        if (f.op === 3) {
          this.state('ended', 'lost');
        } else {
          this.state('error', f.code === Codes.GameDoesNotExist ? 'noroom' : f.code === Codes.GameFull ? 'full' : 'failed');
        }
        this.wanted = false;
        break;
      case 'PlayerEntered':
        this.players.set(f.player.actor, f.player);
        this.players$();
        break;
      case 'PlayerLeft':
        this.players.delete(f.actor);
        this.players$();
        break;
      case 'MasterChanged':
        this.master = f.actor;
        if (this.h.onMaster) this.h.onMaster(f.actor);
        break;
      case 'PropertiesChanged': {
        const p = this.players.get(f.actor);
        if (p) {
          for (const [k, v] of Object.entries(f.props)) {
            if (v.t === 0) delete p.props[k]; else p.props[k] = v;
          }
          this.players$();
        }
        break;
      }
      case 'NicknameChanged': {
        const p = this.players.get(f.actor);
        if (p) { p.nickname = f.nickname; this.players$(); }
        break;
      }
      case 'CallEvent':
        if (this.h.onCall) {
          this.h.onCall({ sender: f.sender, fromMaster: f.sender === this.master, viewId: f.viewId,
            method: f.method, args: f.args, values: f.args.map(plain) });
        }
        break;
      case 'Disconnect':
        this.wanted = false;
        this.state('ended', f.cause === 3 ? 'shutdown' : 'closed');
        break;
      default:
        break;
    }
  }

  startAcks() {
    clearInterval(this.ackTimer);
    this.ackTimer = setInterval(() => this.ack(), 1000);
  }

  // Players of the room that play: web guests are never listed.
  playingPlayers() {
    return [...this.players.values()].filter((p) => !(p.props.Guest && p.props.Guest.v === true));
  }

  players$() { if (this.h.onPlayers) this.h.onPlayers(this.playingPlayers()); }
}
