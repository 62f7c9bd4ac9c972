// The viewer page. Every text from a record goes into the page through
// textContent, so markup in a record shows as text.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const token = params.get('token') || '';
  const MAX_ROWS = 500;
  const RANKS = { Info: 0, FYI: 1, Warning: 2, Error: 3, Enter: 0, Exit: 0 };
  const LEVELS = { '': -1, fyi: 1, warning: 2, error: 3 };
  let keep = 100000, dropped = 0, lastSeq = 0, paused = false, pending = [];
  let records = [], live = false;
  let selected = null;
  const clients = new Map();
  const memoryPoints = [];
  const classes = new Set(), apps = new Set();

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = String(text);
    return e;
  }
  function api(path) {
    return path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
  }

  // Filters live in the URL, so a filtered view can be bookmarked.
  const filter = {
    level: params.get('level') || '', cls: params.get('class') || '',
    app: params.get('app') || '', text: params.get('q') || '',
  };
  $('level').value = filter.level; $('cls').value = filter.cls;
  $('app').value = filter.app; $('text').value = filter.text;
  function saveFilter() {
    const p = new URLSearchParams();
    p.set('token', token);
    if (filter.level) p.set('level', filter.level);
    if (filter.cls) p.set('class', filter.cls);
    if (filter.app) p.set('app', filter.app);
    if (filter.text) p.set('q', filter.text);
    history.replaceState(null, '', '?' + p.toString());
  }
  function shown(r) {
    if (r.kind !== 'record') return false;
    if (filter.level && (RANKS[r.level] ?? 0) < LEVELS[filter.level]) return false;
    if (filter.cls && r.class !== filter.cls) return false;
    if (filter.app && r.app !== filter.app) return false;
    if (filter.text) {
      const t = filter.text.toLowerCase();
      if (!String(r.text).toLowerCase().includes(t) &&
          !JSON.stringify(r.data ?? '').toLowerCase().includes(t)) return false;
    }
    return true;
  }

  // JSON as nested, coloured text nodes.
  function jsonNode(v, indent) {
    const pad = '  '.repeat(indent);
    const frag = document.createDocumentFragment();
    if (Array.isArray(v)) {
      if (!v.length) { frag.append('[]'); return frag; }
      frag.append('[\n');
      v.forEach((x, i) => {
        frag.append(pad + '  ', jsonNode(x, indent + 1), i + 1 < v.length ? ',\n' : '\n');
      });
      frag.append(pad + ']');
    } else if (v && typeof v === 'object') {
      const keys = Object.keys(v);
      if (!keys.length) { frag.append('{}'); return frag; }
      frag.append('{\n');
      keys.forEach((key, i) => {
        frag.append(pad + '  ', el('span', 'k', JSON.stringify(key)), ': ',
          jsonNode(v[key], indent + 1), i + 1 < keys.length ? ',\n' : '\n');
      });
      frag.append(pad + '}');
    } else if (typeof v === 'string') {
      frag.append(el('span', 's', JSON.stringify(v)));
    } else if (typeof v === 'number') {
      frag.append(el('span', 'n', String(v)));
    } else {
      frag.append(el('span', 'b', String(v)));
    }
    return frag;
  }
  function payload(r) {
    if (r.data === null || r.data === undefined) return null;
    if (r.format === 'strings' && Array.isArray(r.data)) {
      const ul = el('ul', 'list');
      r.data.forEach((s) => ul.append(el('li', '', s)));
      return ul;
    }
    if (typeof r.data === 'object') {
      const d = el('details', 'obj');
      const keys = Array.isArray(r.data) ? r.data.length + ' items' :
        Object.keys(r.data).length + ' members';
      d.append(el('summary', '', r.format + ' (' + keys + ')'));
      const pre = el('pre', 'json');
      d.addEventListener('toggle', () => {
        if (d.open && !pre.firstChild) pre.append(jsonNode(r.data, 0));
      });
      d.append(pre);
      return d;
    }
    return el('div', 'muted', r.format + ': ' + r.data);
  }
  function clientName(r) { return r.clientId ? r.clientId.slice(-6) : ''; }
  function row(r) {
    const tr = el('tr', r.level);
    // The time of day; the whole ISO time with its zone when hovered.
    const when = el('td', '', r.time.slice(11, 23));
    when.title = r.time;
    tr.append(when,
      el('td', 'lvl lvl-' + r.level, r.level), el('td', '', r.app), el('td', '', r.pid),
      el('td', '', clientName(r)), el('td', '', r.class));
    const td = el('td', 'text');
    td.style.paddingLeft = (6 + 18 * (r.depth || 0)) + 'px';
    const mark = r.level === 'Enter' ? '\u2192 ' : r.level === 'Exit' ? '\u2190 ' : '';
    td.append(document.createTextNode(mark + r.text));
    const p = payload(r);
    if (p) td.append(p);
    tr.append(td);
    return tr;
  }

  const rows = $('rows');
  function render() {
    rows.textContent = '';
    const out = [];
    for (let i = records.length - 1; i >= 0 && out.length < MAX_ROWS; --i)
      if (shown(records[i])) out.push(records[i]);
    const frag = document.createDocumentFragment();
    for (let i = out.length - 1; i >= 0; --i) frag.append(row(out[i]));
    rows.append(frag);
    notice();
    scrollEnd();
  }
  function status() {
    $('status').textContent = (paused ? 'paused' : live ? 'live' : 'reconnecting') + ' \u00b7 ' +
      records.length.toLocaleString('en') + ' records';
    $('status').dataset.records = String(records.length);
  }
  function notice() {
    status();
    const parts = [];
    if (dropped) parts.push(dropped + ' older records were dropped (the viewer keeps ' + keep + ').');
    if (rows.childElementCount >= MAX_ROWS) parts.push('Showing the last ' + MAX_ROWS + ' matching records.');
    $('notice').hidden = !parts.length;
    $('notice').textContent = parts.join(' ');
  }
  function scrollEnd() {
    const box = document.querySelector('.records');
    box.scrollTop = box.scrollHeight;
  }
  function option(list, set, value) {
    if (!value || set.has(value)) return;
    set.add(value);
    const o = el('option');
    o.value = value;
    $(list).append(o);
  }
  // Records are taken in batches at most every 50 ms, and only the rows that
  // stay in the table are made, so a fast stream does not stall the page.
  let incoming = [], flushing = false;
  function add(batch) {
    for (const r of batch) incoming.push(r);
    if (!flushing) { flushing = true; setTimeout(flush, 50); }
  }
  function flush() {
    flushing = false;
    const batch = incoming;
    incoming = [];
    const fresh = [];
    for (const r of batch) {
      if (r.kind === 'reply') { reply(r); continue; }
      records.push(r);
      option('classes', classes, r.class);
      option('apps', apps, r.app);
      if (shown(r)) fresh.push(r);
    }
    if (records.length > keep) records.splice(0, records.length - keep);
    const frag = document.createDocumentFragment();
    for (const r of fresh.slice(-MAX_ROWS)) frag.append(row(r));
    const box = document.querySelector('.records');
    const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 40;
    rows.append(frag);
    while (rows.childElementCount > MAX_ROWS) rows.firstChild.remove();
    notice();
    if (atEnd) scrollEnd();
  }

  // The live stream: batches of records as they arrive.
  let source = null;
  function connect() {
    source = new EventSource(api('api/events?since=' + lastSeq));
    source.addEventListener('state', (e) => {
      const s = JSON.parse(e.data);
      keep = s.keep; dropped = s.dropped;
      notice();
    });
    source.onmessage = (e) => {
      const batch = JSON.parse(e.data);
      if (batch.length) lastSeq = batch[batch.length - 1].seq;
      if (paused) { pending.push(...batch); return; }
      add(batch);
    };
    source.onopen = () => { live = true; status(); };
    source.onerror = () => { live = false; status(); };
  }

  function onFilter() {
    filter.level = $('level').value; filter.cls = $('cls').value.trim();
    filter.app = $('app').value.trim(); filter.text = $('text').value;
    saveFilter();
    render();
  }
  ['level', 'cls', 'app', 'text'].forEach((id) => $(id).addEventListener('input', onFilter));
  $('pause').addEventListener('click', () => {
    paused = !paused;
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    $('pause').classList.toggle('on', paused);
    status();
    if (!paused) { const p = pending; pending = []; add(p); }
  });
  $('clear').addEventListener('click', () => { records = []; pending = []; incoming = []; rows.textContent = ''; notice(); });

  // Clients and their commands.
  function ago(ms) {
    const s = Math.max(0, Math.round((Date.now() - ms) / 1000));
    return s < 60 ? s + ' s ago' : s < 3600 ? Math.round(s / 60) + ' min ago' : Math.round(s / 3600) + ' h ago';
  }
  async function loadClients() {
    try {
      const res = await fetch(api('api/clients'));
      if (!res.ok) return;
      const list = await res.json();
      const body = $('clientRows');
      body.textContent = '';
      for (const c of list) {
        clients.set(c.peer, c);
        const tr = el('tr', c.peer === selected ? 'sel' : '');
        const id = el('td', '', clientName(c));
        id.title = c.clientId;
        tr.append(el('td', '', c.app), el('td', '', c.pid), id,
          el('td', '', ago(c.lastSeen)), el('td', '', c.records), el('td', '', c.bad));
        tr.addEventListener('click', () => choose(c.peer));
        body.append(tr);
      }
    } catch (e) { /* the next round tries again */ }
  }
  function choose(peer) {
    selected = peer;
    const c = clients.get(peer);
    $('client').hidden = false;
    $('clientTitle').textContent = c.app + ' \u00b7 pid ' + c.pid;
    $('replies').textContent = '';
    memoryPoints.length = 0;
    loadClients();
  }
  async function ask(what) {
    if (!selected) return;
    await fetch(api('api/ask'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ peer: selected, ask: what }),
    });
  }
  document.querySelectorAll('[data-ask]').forEach((b) =>
    b.addEventListener('click', () => ask(b.dataset.ask)));
  $('cmdForm').addEventListener('submit', (e) => {
    e.preventDefault();
    ask('cmd ' + $('cmdText').value);
  });
  function reply(r) {
    if (r.peer !== selected) return;
    if (r.reply === 'live-watches') { watches(r.data); return; }
    if (r.reply === 'memory-usage' && r.data && typeof r.data === 'object') { memory(r.data); return; }
    const box = el('div', 'reply');
    const text = r.note ? '(' + r.note + ')' : typeof r.data === 'string' ? r.data : JSON.stringify(r.data);
    box.append(el('b', '', r.reply + ': '), document.createTextNode(text));
    $('replies').prepend(box);
    while ($('replies').childElementCount > 20) $('replies').lastChild.remove();
  }
  function watches(list) {
    $('watches').hidden = false;
    const body = $('watchRows');
    body.textContent = '';
    if (!Array.isArray(list) || !list.length) {
      const td = el('td', 'muted', 'The client has no live watches.');
      td.colSpan = 2;
      const tr = el('tr');
      tr.append(td);
      body.append(tr);
    }
    for (const w of Array.isArray(list) ? list : []) {
      const tr = el('tr');
      const v = el('td', '', w.value);
      if (w.align === 1) v.style.textAlign = 'right';
      tr.append(el('td', '', w.name), v);
      body.append(tr);
    }
  }
  function memory(m) {
    $('memory').hidden = false;
    memoryPoints.push({ t: Date.now(), v: Number(m.allocatedBytes) || 0 });
    if (memoryPoints.length > 300) memoryPoints.shift();
    const n = (m.entries || []).reduce((a, e) => a + (e.count || 0), 0);
    $('memoryNow').textContent = (memoryPoints[memoryPoints.length - 1].v / 1024).toFixed(1) +
      ' KiB allocated, ' + n + ' objects';
    draw();
  }
  function draw() {
    const c = $('chart'), g = c.getContext('2d');
    const css = getComputedStyle(document.documentElement);
    const w = c.width, h = c.height;
    g.clearRect(0, 0, w, h);
    g.strokeStyle = css.getPropertyValue('--line'); g.lineWidth = 1;
    for (let i = 1; i < 4; ++i) { g.beginPath(); g.moveTo(0, h * i / 4); g.lineTo(w, h * i / 4); g.stroke(); }
    if (!memoryPoints.length) return;
    const vs = memoryPoints.map((p) => p.v);
    let lo = Math.min(...vs), hi = Math.max(...vs);
    if (hi - lo < hi * 0.02) { lo -= hi * 0.01 + 1; hi += hi * 0.01 + 1; }
    const span = hi - lo;
    const t0 = memoryPoints[0].t, tspan = (memoryPoints[memoryPoints.length - 1].t - t0) || 1;
    const xy = (p) => [6 + (w - 12) * (memoryPoints.length > 1 ? (p.t - t0) / tspan : 0.5),
      h - 10 - (h - 20) * (p.v - lo) / span];
    g.strokeStyle = css.getPropertyValue('--accent'); g.lineWidth = 2;
    g.beginPath();
    memoryPoints.forEach((p, i) => { const [x, y] = xy(p); if (i) g.lineTo(x, y); else g.moveTo(x, y); });
    g.stroke();
    g.fillStyle = css.getPropertyValue('--accent');
    memoryPoints.forEach((p) => { const [x, y] = xy(p); g.beginPath(); g.arc(x, y, 3, 0, 7); g.fill(); });
    g.fillStyle = css.getPropertyValue('--muted');
    g.font = '11px sans-serif';
    g.fillText((hi / 1024).toFixed(0) + ' KiB', 4, 12);
    g.fillText((lo / 1024).toFixed(0) + ' KiB', 4, h - 2);
    c.dataset.points = String(memoryPoints.length);
  }
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', draw);
  setInterval(() => {
    if (!selected) return;
    if ($('liveWatches').checked) ask('watches');
    if ($('liveMemory').checked) ask('memory');
  }, 3000);
  $('liveMemory').addEventListener('change', () => { if ($('liveMemory').checked) ask('memory'); });
  $('liveWatches').addEventListener('change', () => { if ($('liveWatches').checked) ask('watches'); });

  saveFilter();
  connect();
  loadClients();
  setInterval(loadClients, 2000);
})();
