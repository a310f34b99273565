// The watch page: enters a room as a web guest and shows what the host
// shows. Every text that comes from the room is set with textContent, never
// as markup. Calls that only the host may send are taken from the host only.

import { WatchClient } from './client.js';
import { STRINGS } from './strings.js';
import { V } from './wire.js';

// Network identities of the room's views (fixed across devices).
export const Views = Object.freeze({ Hub: 1, SceneLoader: 2, Category: 3, Game: 4, AI: 5 });
const Scenes = Object.freeze({ Home: 0, EnterMultiplayer: 1, GameSelection: 2, CategorySelection: 3, NHIE: 4, MLT: 5 });
// Calls a web guest accepts, all of them from the host only but the replies
// to its own requests, which come from the host too.
const HOST_ONLY = new Set(['LoadSceneFading', 'SetCurrentGame', 'ClientActivateCategory', 'GuestGotoScrollPosition',
  'ReceiveMasterLanguage', 'ReceiveTwitch', 'UpdateCurrentQuestion', 'UpdateStreamAnswer', 'OpenChooseScreenOnStream',
  'OpenAICategoryDialog', 'CloseAICreationScreen', 'ResetSuggestionsLayout', 'ShowInfoPanel']);
const FROM_ANY = new Set(['AddPlayer', 'PlayerJoined', 'UpdatePlayerAnswer']);

const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);

const page = {
  lang: params.get('lang') === 'ENG' || (!params.get('lang') && !navigator.language.startsWith('pt')) ? 'ENG' : 'PRT',
  content: null,
  client: null,
  scene: null,
  game: null, // the catalogue record of the host's game
  picked: new Set(),
  twitch: false,
  card: null,
  roundStart: 0,
  rows: new Map(), // actor -> { name, state, votes, stream }
  audience: null, // { have, never }
  streamTotal: 0,
  screen: 'enter',
  state: 'idle',
  error: '',
};
window.watchPage = page; // read by the browser tests

function t(key, ...args) {
  const v = STRINGS[page.lang][key];
  return typeof v === 'function' ? v(...args) : v;
}
function text(id, lang) {
  const table = page.content.texts[lang || page.lang] || {};
  return table[id] !== undefined ? table[id] : id;
}

function show(screen) {
  page.screen = screen;
  for (const s of document.querySelectorAll('.screen')) s.classList.toggle('shown', s.id === screen);
  document.body.dataset.screen = screen;
}

function relabel() {
  document.documentElement.lang = page.lang === 'PRT' ? 'pt-BR' : 'en';
  for (const el of document.querySelectorAll('[data-t]')) el.textContent = t(el.dataset.t);
  for (const b of document.querySelectorAll('[data-lang]')) b.classList.toggle('on', b.dataset.lang === page.lang);
  if (page.screen === 'connecting') $('connecting-text').textContent = t(page.state === 'reconnecting' ? 'reconnecting' : 'connecting');
  render();
}

function setAccent() {
  document.documentElement.classList.toggle('mlt', !!page.game && page.game.gameName === 'MLT');
}

// --- rendering -------------------------------------------------------------

function renderPlayers() {
  const list = $('lobby-players');
  list.replaceChildren();
  const players = page.client ? page.client.playingPlayers() : [];
  if (!players.length) {
    const li = document.createElement('li');
    li.textContent = t('noPlayers');
    list.append(li);
  }
  for (const p of players) {
    const li = document.createElement('li');
    li.textContent = p.nickname;
    li.classList.toggle('host', p.actor === page.client.master);
    list.append(li);
  }
}

function renderCategories() {
  $('categories-game').textContent = page.game ? text(page.game.nameTextId) : '';
  const list = $('category-list');
  list.replaceChildren();
  if (!page.game) return;
  for (const c of page.game.categories) {
    const li = document.createElement('li');
    li.dataset.category = c.categoryName;
    li.style.setProperty('--c', c.color);
    li.classList.toggle('picked', page.picked.has(c.categoryName));
    const img = document.createElement('img');
    img.src = c.icon;
    img.alt = '';
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = text(c.nameTextId);
    li.append(img, name);
    if (c.is18plus) {
      const b = document.createElement('span');
      b.className = 'badge18';
      b.textContent = '18+';
      li.append(b);
    }
    const tick = document.createElement('span');
    tick.className = 'tick';
    li.append(tick);
    list.append(li);
  }
}

function categoryOf(card) {
  if (!page.content) return null;
  for (const g of page.content.games) {
    const c = g.categories.find((x) => x.categoryName === card.categoryName);
    if (c) return c;
  }
  return null;
}

function renderCard() {
  const card = page.card;
  const el = $('card');
  if (!card) {
    $('card-text').textContent = t('waitingCard');
    $('card-category').textContent = '';
    $('card-icon').src = '';
    return;
  }
  const cat = categoryOf(card);
  el.style.setProperty('--card', /^#[0-9A-Fa-f]{6}$/.test(card.categoryColor) ? card.categoryColor : '#6A3BD1');
  $('card-text').textContent = card.text || '';
  $('card-text').classList.toggle('long', (card.text || '').length > 90);
  $('card-category').textContent = card.isAIQuestion ? card.category || t('aiCard') : text(card.category);
  $('card-icon').src = cat ? cat.icon : '';
}

function renderAnswers() {
  const list = $('answers');
  list.replaceChildren();
  const mlt = page.game && page.game.gameName === 'MLT';
  $('chat-help').hidden = !page.twitch;
  $('chat-help').textContent = t(mlt ? 'chatHelpMlt' : 'chatHelp');
  if (!mlt && page.audience) {
    const li = document.createElement('li');
    li.className = 'audience';
    li.dataset.audience = '1';
    const who = document.createElement('span');
    who.className = 'who';
    who.textContent = t('audience');
    const counts = document.createElement('span');
    counts.className = 'counts';
    counts.textContent = `${t('have')} ${page.audience.have} · ${t('never')} ${page.audience.never}`;
    const bar = document.createElement('div');
    bar.className = 'bar';
    const fill = document.createElement('i');
    const { have, never } = page.audience;
    fill.style.width = `${(have + never === 0 ? 0.5 : never / (have + never)) * 100}%`;
    bar.append(fill);
    li.append(who, counts, bar);
    list.append(li);
  }
  const totalVotes = [...page.rows.values()].length + page.streamTotal;
  for (const [actor, row] of page.rows) {
    const li = document.createElement('li');
    li.dataset.actor = String(actor);
    const who = document.createElement('span');
    who.className = 'who';
    who.textContent = row.name;
    li.append(who);
    if (mlt) {
      const votes = row.votes + row.stream;
      const count = document.createElement('span');
      count.className = 'state';
      count.textContent = t('votes', votes);
      const bar = document.createElement('div');
      bar.className = 'bar';
      const fill = document.createElement('i');
      fill.style.width = `${totalVotes ? (votes / totalVotes) * 100 : 0}%`;
      bar.append(fill);
      li.append(count, bar);
    } else {
      const st = document.createElement('span');
      st.className = 'state ' + (row.state === 0 ? 'have' : row.state === 1 ? 'never' : 'wait');
      st.textContent = row.state === 0 ? t('have') : row.state === 1 ? t('never') : t('waitingAnswer');
      li.append(st);
    }
    list.append(li);
  }
}

function render() {
  if (!page.content) return;
  document.querySelectorAll('.room-name').forEach((e) => { e.textContent = page.client ? page.client.room : ''; });
  $('lobby-room').textContent = page.client ? page.client.room : '';
  renderPlayers();
  renderCategories();
  renderCard();
  renderAnswers();
}

// --- following the host ----------------------------------------------------

function enterScene(index) {
  page.scene = index;
  const me = page.client.me();
  if (index === Scenes.CategorySelection) {
    page.picked.clear();
    $('ai-panel').hidden = true;
    page.client.toMaster(Views.Category, 'RequestCurrentGame', [me]);
    show('categories');
  } else if (index === Scenes.NHIE || index === Scenes.MLT) {
    page.game = page.content.games.find((g) => g.gameScene === (index === Scenes.NHIE ? 'NHIE' : 'MLT')) || page.game;
    setAccent();
    page.card = null;
    page.rows.clear();
    page.audience = null;
    page.streamTotal = 0;
    page.client.toMaster(Views.Game, 'RequestCurrentQuestion', [me]);
    page.client.call(Views.Game, 'RequestAllPlayers', 1, 0, [me]);
    page.client.call(Views.Game, 'PlayerJoined', 1, 0, [me]);
    show('game');
  } else {
    show('lobby');
  }
  render();
}

function playerName(actor) {
  const p = page.client.players.get(actor);
  return p ? p.nickname : '';
}
function isWebGuest(actor) {
  const p = page.client.players.get(actor);
  return !p || (p.props.Guest && p.props.Guest.v === true);
}
function addRow(actor) {
  if (isWebGuest(actor) || page.rows.has(actor)) return;
  page.rows.set(actor, { name: playerName(actor), state: -1, votes: 0, stream: 0 });
}

function newRound() {
  for (const row of page.rows.values()) { row.state = -1; row.votes = 0; row.stream = 0; }
  page.streamTotal = 0;
  if (page.audience) page.audience = { have: 0, never: 0 };
}

function onCall(call) {
  if (HOST_ONLY.has(call.method) ? !call.fromMaster : !FROM_ANY.has(call.method)) return;
  const v = call.values;
  const tag = (i) => (call.args[i] ? call.args[i].t : -1);
  switch (call.method) {
    case 'LoadSceneFading':
      if (tag(0) === 1 && v[0] >= 0 && v[0] <= 5) enterScene(v[0]);
      return;
    case 'ReceiveMasterLanguage':
      if (tag(0) === 5 && (v[0] === 'PRT' || v[0] === 'ENG')) { page.lang = v[0]; relabel(); }
      return;
    case 'ReceiveTwitch':
      if (tag(0) === 3 || tag(0) === 4) { page.twitch = v[0]; render(); }
      return;
    case 'SetCurrentGame': {
      const g = page.content.games.find((x) => x.recordName === v[0]);
      if (g) { page.game = g; page.picked.clear(); setAccent(); render(); }
      return;
    }
    case 'ClientActivateCategory':
      if (tag(0) === 5 && (tag(1) === 3 || tag(1) === 4)) {
        if (v[1]) page.picked.add(v[0]); else page.picked.delete(v[0]);
        renderCategories();
      }
      return;
    case 'GuestGotoScrollPosition':
      if (tag(0) === 2) scrollTo(v[0]);
      return;
    case 'OpenAICategoryDialog':
      $('ai-panel').hidden = false;
      $('ai-info').hidden = true;
      return;
    case 'CloseAICreationScreen':
      $('ai-panel').hidden = true;
      return;
    case 'ResetSuggestionsLayout': {
      const list = $('ai-suggestions');
      list.replaceChildren();
      for (const s of v.flat().filter((x) => typeof x === 'string')) {
        const li = document.createElement('li');
        li.textContent = s;
        list.append(li);
      }
      return;
    }
    case 'ShowInfoPanel':
      $('ai-info-name').textContent = String(v[0] ?? '');
      $('ai-info-text').textContent = String(v[1] ?? '');
      $('ai-info').hidden = false;
      return;
    case 'UpdateCurrentQuestion': {
      let card = null;
      try { card = JSON.parse(v[0]); } catch { return; }
      if (!card || typeof card !== 'object') return;
      page.card = { text: String(card.text ?? ''), categoryName: String(card.categoryName ?? ''),
        category: String(card.category ?? ''), categoryColor: String(card.categoryColor ?? ''),
        isAIQuestion: card.isAIQuestion === true };
      page.roundStart = performance.now() - (typeof v[1] === 'number' ? v[1] * 1000 : 0);
      newRound();
      $('card').classList.remove('dealt');
      void $('card').offsetWidth;
      $('card').classList.add('dealt');
      render();
      return;
    }
    case 'AddPlayer':
    case 'PlayerJoined':
      if (tag(0) === 6) { addRow(v[0]); renderAnswers(); }
      return;
    case 'UpdatePlayerAnswer': {
      // The answering player must be the stamped sender.
      if (tag(0) !== 6 || v[0] !== call.sender || tag(1) !== 1) return;
      addRow(v[0]);
      const mlt = page.game && page.game.gameName === 'MLT';
      if (mlt) {
        const chosen = page.rows.get(v[1]);
        if (chosen) chosen.votes += 1;
      } else {
        const row = page.rows.get(v[0]);
        if (row) row.state = v[1] === 0 || v[1] === 1 ? v[1] : -1;
      }
      renderAnswers();
      return;
    }
    case 'UpdateStreamAnswer':
      if (page.game && page.game.gameName === 'MLT') {
        if (tag(0) === 6 && tag(1) === 1 && tag(2) === 1) {
          const row = page.rows.get(v[0]);
          if (row) row.stream = Math.max(0, v[1]);
          page.streamTotal = Math.max(0, v[2]);
        }
      } else if (tag(0) === 1 && tag(1) === 1) {
        page.audience = { have: Math.max(0, v[0]), never: Math.max(0, v[1]) };
      }
      renderAnswers();
      return;
    case 'OpenChooseScreenOnStream':
      return;
    default:
  }
}

let scrollAnim = null;
function scrollTo(position) {
  const box = $('category-scroller');
  const list = $('category-list');
  const max = Math.max(0, list.scrollHeight - box.clientHeight);
  // The host's position is normalised: 0 at the top, 1 at the bottom.
  const target = Math.min(1, Math.max(0, position)) * max;
  const from = box.scrollTop;
  const start = performance.now();
  if (scrollAnim) cancelAnimationFrame(scrollAnim);
  const step = (now) => {
    const k = Math.min(1, (now - start) / 1000);
    const eased = 1 - (1 - k) * (1 - k);
    box.scrollTop = from + (target - from) * eased;
    if (k < 1) scrollAnim = requestAnimationFrame(step);
  };
  scrollAnim = requestAnimationFrame(step);
}

function tickTimer() {
  if (page.card && page.content) {
    const total = page.content.roundSeconds || 30;
    const k = Math.min(1, (performance.now() - page.roundStart) / 1000 / total);
    $('timer-fill').style.width = `${k * 100}%`;
  }
  requestAnimationFrame(tickTimer);
}

// --- entering --------------------------------------------------------------

function serverUrl() {
  if (params.get('server')) return params.get('server');
  return `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/`;
}

function enter(room) {
  room = room.trim().toLowerCase();
  if (!room) { $('enter-error').textContent = t('emptyName'); return; }
  $('enter-error').textContent = '';
  if (page.client) page.client.leave();
  page.scene = null;
  page.client = new WatchClient({
    url: serverUrl(),
    appId: page.content.appId,
    gameVersion: page.content.gameVersion,
    handlers: {
      onState: (state, detail) => {
        page.state = state;
        page.error = detail || '';
        if (state === 'connecting' || state === 'reconnecting') {
          if (page.screen === 'enter' || state === 'connecting') show('connecting');
          $('connecting-text').textContent = t(state);
        } else if (state === 'joined') {
          if (page.scene === null) show('lobby');
          page.client.toMaster(Views.Hub, 'RequestMasterLanguage', [page.client.me()]);
          page.client.toMaster(Views.Hub, 'RequestTwitch', [page.client.me()]);
          render();
        } else if (state === 'rejoined') {
          // Back in the same seat: what was missed follows, nothing to ask again.
          page.state = 'joined';
          if (page.screen === 'connecting') show(page.scene === null ? 'lobby' : page.screen);
        } else if (state === 'error') {
          show('enter');
          $('enter-error').textContent = t(detail === 'noroom' ? 'noRoom' : detail === 'full' ? 'full'
            : detail === 'unreachable' ? 'unreachable' : 'failed');
        } else if (state === 'ended') {
          show('ended');
        }
      },
      onPlayers: () => {
        // The host left: the game is over for its watchers.
        if (page.client.host && !page.client.players.has(page.client.host)) {
          page.client.leave();
          page.state = 'ended';
          show('ended');
          return;
        }
        render();
      },
      onMaster: () => render(),
      onCall,
    },
  });
  if (params.get('room') !== room) history.replaceState(null, '', `?${new URLSearchParams({ ...Object.fromEntries(params), room })}`);
  page.client.enter(room);
}

async function main() {
  if (params.get('overlay') === '1') document.documentElement.classList.add('overlay');
  page.content = await (await fetch('content.json', { cache: 'no-cache' })).json();
  relabel();
  show('enter');
  $('enter-form').addEventListener('submit', (e) => { e.preventDefault(); enter($('room-input').value); });
  $('again-button').addEventListener('click', () => { show('enter'); $('room-input').focus(); });
  for (const b of document.querySelectorAll('[data-lang]')) b.addEventListener('click', () => { page.lang = b.dataset.lang; relabel(); });
  requestAnimationFrame(tickTimer);
  if (params.get('room')) {
    $('room-input').value = params.get('room');
    enter(params.get('room'));
  }
  page.ready = true;
}

main();
