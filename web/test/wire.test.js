// The page's wire codec against the encoding of server/PROTOCOL.md.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeMessage, encode, join, V, WireError } from '../watch/wire.js';

const bytes = (...b) => Uint8Array.from(b);

test('primitives encode as the protocol says', () => {
  // Hello: type 1, protocol 1, "a", "1", "n" -> body of 8 bytes.
  assert.deepEqual(Array.from(join([encode.hello('a', '1', 'n')])), [8, 1, 1, 1, 97, 1, 49, 1, 110]);
  // Call with every value kind: zig-zag ints, little-endian floats, tags.
  const f = encode.call(300, 'M', 3, -2, [V.int(-1), V.float(1.5), V.bool(true), V.bool(false), V.nil(),
    V.text('é'), V.player(7), V.texts(['x'])]);
  assert.deepEqual(f.slice(1), [8, 0xd8, 0x04, 1, 77, 3, 3, 8,
    1, 1, 2, 0, 0, 0xc0, 0x3f, 4, 3, 0, 5, 2, 0xc3, 0xa9, 6, 14, 7, 1, 1, 120]);
  assert.equal(f[0], f.length - 1);
});

test('server frames decode, several to a message', () => {
  // CallEvent(sender 2, view 4, "Go", [int 5, player 3]) then PlayerLeft(9).
  const call = [73, 4, 8, 2, 71, 111, 2, 1, 10, 6, 6];
  const left = [69, 18];
  const msgs = decodeMessage(bytes(call.length, ...call, left.length, ...left));
  assert.deepEqual(msgs[0], { type: 'CallEvent', sender: 2, viewId: 4, method: 'Go', args: [{ t: 1, v: 5 }, { t: 6, v: 3 }] });
  assert.deepEqual(msgs[1], { type: 'PlayerLeft', actor: 9 });
});

test('delivery frames: counters, the rejoin and the stamped sender of a property change', () => {
  assert.deepEqual(Array.from(join([encode.ack(300)])), [3, 9, 0xac, 0x02]);
  assert.deepEqual(Array.from(join([encode.rejoin('r', 't', 1, 2 ** 33)])).slice(1),
    [5, 1, 114, 1, 116, 1, 0x80, 0x80, 0x80, 0x80, 0x20]);
  const [acked, rejoined, changed] = decodeMessage(bytes(2, 76, 5, 4, 66, 6, 3, 1, 4, 71, 2, 0, 8));
  assert.deepEqual(acked, { type: 'Acked', received: 5 });
  assert.deepEqual(rejoined, { type: 'Rejoined', actor: 3, received: 3, missed: 1 });
  assert.deepEqual(changed, { type: 'PropertiesChanged', actor: 1, props: {}, sender: 4 });
});

test('malformed messages are refused, never half read', () => {
  const cases = [
    [5, 73, 2], // frame longer than the message
    [2, 99, 0], // unknown frame type
    [3, 69, 2, 7], // trailing byte inside a frame
    [7, 73, 2, 2, 1, 65, 1, 9], // bad value tag
    [6, 73, 2, 2, 0, 0xff, 0x7f], // list count past the bytes left
    [4, 73, 2, 2, 0x80], // varint cut short
  ];
  for (const c of cases) assert.throws(() => decodeMessage(bytes(...c)), WireError, JSON.stringify(c));
});

test('delivery numbering: rejoin and ack carry counts, the server answers with its own', () => {
  // Rejoin "r" "t", got 300 room frames, numbered 2 of its own.
  assert.deepEqual(Array.from(join([encode.rejoin('r', 't', 300, 2)])), [8, 5, 1, 114, 1, 116, 0xac, 0x02, 2]);
  assert.deepEqual(Array.from(join([encode.ack(5)])), [2, 9, 5]);
  // Rejoined(actor 2, server got 7, missed 1), PropertiesChanged by actor 1, Acked(129).
  const rejoined = [66, 4, 7, 1];
  const changed = [71, 4, 1, 1, 107, 1, 2, 2];
  const acked = [76, 0x81, 0x01];
  const msgs = decodeMessage(bytes(rejoined.length, ...rejoined, changed.length, ...changed, acked.length, ...acked));
  assert.deepEqual(msgs[0], { type: 'Rejoined', actor: 2, received: 7, missed: 1 });
  assert.deepEqual(msgs[1], { type: 'PropertiesChanged', actor: 2, props: { k: { t: 1, v: 1 } }, sender: 1 });
  assert.deepEqual(msgs[2], { type: 'Acked', received: 129 });
});

test('a redirect names the operation, the server to go to and the room; a create says how often it was sent on', () => {
  // Redirect(join, "ws://b/", "sala").
  const body = [77, 2, 7, ...Buffer.from('ws://b/'), 4, ...Buffer.from('sala')];
  assert.deepEqual(decodeMessage(bytes(body.length, ...body))[0],
    { type: 'Redirect', op: 2, url: 'ws://b/', room: 'sala' });
  assert.throws(() => decodeMessage(bytes(4, 77, 0, 0, 0)), WireError, 'op 0 is no operation');
  assert.throws(() => decodeMessage(bytes(4, 77, 4, 0, 0)), WireError, 'op 4 is no operation');
  // Without redirects the create is what it always was; with them, one more varint.
  const plain = Array.from(join([encode.createRoom('r', 10, 1000, {})]));
  assert.deepEqual(plain, [7, 3, 1, 114, 10, 0xe8, 0x07, 0]);
  assert.deepEqual(Array.from(join([encode.createRoom('r', 10, 1000, {}, 2)])), [8, 3, 1, 114, 10, 0xe8, 0x07, 0, 2]);
});
