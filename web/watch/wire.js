// The room service's binary wire format (server/PROTOCOL.md), for the
// browser watch page and its tests. One transport message holds frames;
// each frame is a varint length and a body that starts with its type byte.

export const PROTOCOL = 1;

export const Target = Object.freeze({ All: 0, Others: 1, MasterClient: 2, Player: 3, AllViaServer: 4 });

export const C2S = Object.freeze({
  Hello: 1, SetNickname: 2, CreateRoom: 3, JoinRoom: 4, Rejoin: 5, LeaveRoom: 6, SetProperties: 7, Call: 8, Ack: 9,
});

export const S2C = Object.freeze({
  Welcome: 64, Joined: 65, Rejoined: 66, OpFailed: 67, PlayerEntered: 68, PlayerLeft: 69, MasterChanged: 70,
  PropertiesChanged: 71, NicknameChanged: 72, CallEvent: 73, Error: 74, Disconnect: 75, Acked: 76, Redirect: 77,
});

// RoomOp values in OpFailed and Redirect.
export const Op = Object.freeze({ Create: 1, Join: 2, Rejoin: 3 });

const MAX_LIST = 4096;

// Values carry their wire tag so an int stays an int and a float a float.
export const V = Object.freeze({
  nil: () => ({ t: 0 }),
  int: (v) => ({ t: 1, v: v | 0 }),
  float: (v) => ({ t: 2, v: Math.fround(v) }),
  bool: (v) => ({ t: v ? 4 : 3, v: !!v }),
  text: (v) => ({ t: 5, v: String(v) }),
  player: (actor) => ({ t: 6, v: actor | 0 }),
  texts: (list) => ({ t: 7, v: list.map(String) }),
});

// The plain JS form of a decoded value.
export function plain(value) {
  return value.t === 0 ? null : value.v;
}

const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder('utf-8', { fatal: true });

class Writer {
  constructor() { this.bytes = []; }
  u8(v) { this.bytes.push(v & 0xff); }
  varint(v) {
    v >>>= 0;
    do {
      let b = v & 0x7f;
      v >>>= 7;
      if (v) b |= 0x80;
      this.bytes.push(b);
    } while (v);
  }
  varint64(v) {
    do {
      let b = v % 128;
      v = Math.floor(v / 128);
      if (v) b |= 0x80;
      this.bytes.push(b);
    } while (v);
  }
  i32(v) { this.varint(((v << 1) ^ (v >> 31)) >>> 0); }
  bool(v) { this.u8(v ? 1 : 0); }
  str(s) {
    const b = utf8.encode(s);
    this.varint(b.length);
    for (const x of b) this.bytes.push(x);
  }
  value(val) {
    this.u8(val.t);
    switch (val.t) {
      case 0: case 3: case 4: break;
      case 1: this.i32(val.v); break;
      case 2: {
        const buf = new DataView(new ArrayBuffer(4));
        buf.setFloat32(0, val.v, true);
        for (let i = 0; i < 4; i++) this.bytes.push(buf.getUint8(i));
        break;
      }
      case 5: this.str(val.v); break;
      case 6: this.i32(val.v); break;
      case 7: this.varint(val.v.length); val.v.forEach((s) => this.str(s)); break;
      default: throw new Error('bad value tag ' + val.t);
    }
  }
  props(obj) {
    const keys = Object.keys(obj);
    this.varint(keys.length);
    for (const k of keys) { this.str(k); this.value(obj[k]); }
  }
}

export class WireError extends Error {}

class Reader {
  constructor(bytes, start, end) { this.b = bytes; this.p = start; this.end = end; }
  need(n) { if (this.p + n > this.end) throw new WireError('truncated'); }
  u8() { this.need(1); return this.b[this.p++]; }
  varint() {
    let v = 0;
    for (let i = 0; i < 5; i++) {
      const b = this.u8();
      v += (b & 0x7f) * 2 ** (7 * i);
      if (!(b & 0x80)) {
        if (v > 0xffffffff) throw new WireError('varint overflow');
        return v;
      }
    }
    throw new WireError('varint too long');
  }
  // Frame counters are 64-bit varints; they stay far below 2^53.
  varint64() {
    let v = 0;
    for (let i = 0; i < 10; i++) {
      const b = this.u8();
      v += (b & 0x7f) * 2 ** (7 * i);
      if (!(b & 0x80)) {
        if (v > Number.MAX_SAFE_INTEGER) throw new WireError('counter too large');
        return v;
      }
    }
    throw new WireError('varint too long');
  }
  i32() { const z = this.varint(); return (z >>> 1) ^ -(z & 1); }
  bool() {
    const b = this.u8();
    if (b > 1) throw new WireError('bad bool');
    return b === 1;
  }
  str() {
    const n = this.varint();
    this.need(n);
    const s = fromUtf8.decode(this.b.subarray(this.p, this.p + n));
    this.p += n;
    return s;
  }
  count() {
    const n = this.varint();
    if (n > MAX_LIST || n > this.end - this.p) throw new WireError('list too long');
    return n;
  }
  value() {
    const t = this.u8();
    switch (t) {
      case 0: return { t };
      case 1: return { t, v: this.i32() };
      case 2: {
        this.need(4);
        const dv = new DataView(this.b.buffer, this.b.byteOffset + this.p, 4);
        this.p += 4;
        return { t, v: dv.getFloat32(0, true) };
      }
      case 3: return { t, v: false };
      case 4: return { t, v: true };
      case 5: return { t, v: this.str() };
      case 6: return { t, v: this.i32() };
      case 7: {
        const n = this.count();
        const list = [];
        for (let i = 0; i < n; i++) list.push(this.str());
        return { t, v: list };
      }
      default: throw new WireError('bad value tag ' + t);
    }
  }
  props() {
    const n = this.count();
    const out = {};
    for (let i = 0; i < n; i++) {
      const k = this.str();
      out[k] = this.value();
    }
    return out;
  }
  values() {
    const n = this.count();
    const out = [];
    for (let i = 0; i < n; i++) out.push(this.value());
    return out;
  }
  player() {
    return { actor: this.i32(), nickname: this.str(), active: this.bool(), props: this.props() };
  }
}

function frame(write) {
  const body = new Writer();
  write(body);
  const out = new Writer();
  out.varint(body.bytes.length);
  return out.bytes.concat(body.bytes);
}

// Client messages, each one frame.
export const encode = {
  hello: (appId, gameVersion, nickname) => frame((w) => {
    w.u8(C2S.Hello); w.varint(PROTOCOL); w.str(appId); w.str(gameVersion); w.str(nickname);
  }),
  joinRoom: (room, props) => frame((w) => { w.u8(C2S.JoinRoom); w.str(room); w.props(props); }),
  rejoin: (room, token, received, sent) => frame((w) => {
    w.u8(C2S.Rejoin); w.str(room); w.str(token); w.varint64(received); w.varint64(sent);
  }),
  ack: (received) => frame((w) => { w.u8(C2S.Ack); w.varint64(received); }),
  leaveRoom: (asInactive) => frame((w) => { w.u8(C2S.LeaveRoom); w.bool(asInactive); }),
  call: (viewId, method, target, targetActor, args) => frame((w) => {
    w.u8(C2S.Call); w.i32(viewId); w.str(method); w.u8(target); w.i32(targetActor);
    w.varint(args.length); args.forEach((a) => w.value(a));
  }),
  // Used by the tests' scripted host.
  // redirects: how many the client followed to get here (only sent when not 0).
  createRoom: (room, maxPlayers, ttlMs, props, redirects = 0) => frame((w) => {
    w.u8(C2S.CreateRoom); w.str(room); w.varint(maxPlayers); w.varint(ttlMs); w.props(props);
    if (redirects) w.varint(redirects);
  }),
};

// Frames that count in the room's delivery numbering.
export const ROOM_FRAMES = new Set(['PlayerEntered', 'PlayerLeft', 'MasterChanged', 'PropertiesChanged',
  'NicknameChanged', 'CallEvent']);

export function join(frames) {
  return Uint8Array.from(frames.flat());
}

// Decodes every frame of one transport message. Throws WireError on a
// malformed message (the caller drops the connection).
export function decodeMessage(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const out = [];
  const r = new Reader(b, 0, b.length);
  while (r.p < b.length) {
    const len = r.varint();
    r.need(len);
    const body = new Reader(b, r.p, r.p + len);
    r.p += len;
    out.push(decodeBody(body));
    if (body.p !== body.end) throw new WireError('trailing bytes in frame');
  }
  return out;
}

function decodeBody(r) {
  const type = r.u8();
  switch (type) {
    case S2C.Welcome: return { type: 'Welcome' };
    case S2C.Joined: {
      const m = { type: 'Joined', room: r.str(), actor: r.i32(), master: r.i32(), maxPlayers: r.varint(),
        ttlMs: r.varint(), token: r.str(), players: [] };
      const n = r.count();
      for (let i = 0; i < n; i++) m.players.push(r.player());
      return m;
    }
    case S2C.Rejoined: return { type: 'Rejoined', actor: r.i32(), received: r.varint64(), missed: r.varint64() };
    case S2C.OpFailed: return { type: 'OpFailed', op: r.u8(), code: r.i32(), message: r.str() };
    case S2C.PlayerEntered: return { type: 'PlayerEntered', player: r.player() };
    case S2C.PlayerLeft: return { type: 'PlayerLeft', actor: r.i32() };
    case S2C.MasterChanged: return { type: 'MasterChanged', actor: r.i32() };
    case S2C.PropertiesChanged: return { type: 'PropertiesChanged', actor: r.i32(), props: r.props(), sender: r.i32() };
    case S2C.NicknameChanged: return { type: 'NicknameChanged', actor: r.i32(), nickname: r.str() };
    case S2C.CallEvent: return { type: 'CallEvent', sender: r.i32(), viewId: r.i32(), method: r.str(), args: r.values() };
    case S2C.Error: return { type: 'Error', code: r.i32(), message: r.str() };
    case S2C.Disconnect: return { type: 'Disconnect', cause: r.u8(), message: r.str() };
    case S2C.Acked: return { type: 'Acked', received: r.varint64() };
    case S2C.Redirect: {
      const op = r.u8();
      if (op < Op.Create || op > Op.Rejoin) throw new WireError('bad op');
      return { type: 'Redirect', op, url: r.str(), room: r.str() };
    }
    default: throw new WireError('unknown frame type ' + type);
  }
}
