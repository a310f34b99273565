// The real programs the browser tests drive: the room server started on an
// ephemeral loopback port, and the game app driven through --drive.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const BUILD = process.env.GAME_BUILD_DIR || path.resolve(import.meta.dirname, '../../build');

// The room server with the watch page under /watch and the given extra
// arguments; resolves to { proc, port } once it says where it listens.
export function startRoomServer(args = []) {
  const proc = spawn(path.join(BUILD, 'bin/roomserver'),
    ['--port', '0', '--app', 'partycards', '--static', `/watch=${path.join(BUILD, 'web/watch')}`, ...args],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on [^:]+:(\d+)/);
      if (m) resolve({ proc, port: Number(m[1]) });
    });
    proc.on('exit', (code) => reject(new Error('roomserver exited ' + code)));
  });
}

// The game app driven through --drive: one JSON answer per command line,
// with its own data folder (named after dataPrefix) removed on close().
export class DrivenApp {
  constructor(args, dataPrefix = 'driven-app-') {
    this.data = fs.mkdtempSync(path.join(os.tmpdir(), dataPrefix));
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
