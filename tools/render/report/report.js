// The mission report's page: the findings table, the timeline (zoom, pan,
// a playhead, click to hear from there) and the players, from the data the
// simulator embedded. No outside script, font or file.
'use strict';

(function () {
  const SVG = 'http://www.w3.org/2000/svg';
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const tl = data.timeline;

  // The drawing's fixed measures, in CSS pixels.
  const LABEL_W = 150;       // the lane names' column
  const RIGHT_PAD = 12;
  const STAGE_Y = 14;        // the stage labels' baseline
  const TICK_Y = 32;         // the time labels' baseline
  const AXIS_Y = 38;
  const ROW_H = 30;
  const BAR_INSET = 4;
  const BAR_H = 22;
  const LOG_H = 22;
  const MIN_SPAN_MS = 20;    // the closest zoom: a millisecond is ~50 px wide
  const MERGE_PX = 3;        // log marks closer than this share one
  const HOVER_LINES = 40;    // log lines named in one mark's hover text
  const FONT = '11px system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';

  const svg = document.getElementById('plot');
  const mix = document.getElementById('mix');
  const filePlayer = document.getElementById('file-player');
  const panInput = document.getElementById('pan');

  const endMs = Math.max(tl.end, 1);
  const view = { start: 0, span: endMs };

  // ---- text ---------------------------------------------------------------

  const measure = document.createElement('canvas').getContext('2d');
  function textWidth(text, font) {
    measure.font = font || FONT;
    return measure.measureText(text).width;
  }

  // The text, or its start with an ellipsis, that fits `room` px; '' when
  // not even two characters do.
  function fitLabel(text, room, font) {
    if (textWidth(text, font) <= room) return text;
    let lo = 0;
    let hi = text.length;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (textWidth(text.slice(0, mid) + '\u2026', font) <= room) lo = mid; else hi = mid - 1;
    }
    return lo >= 2 ? text.slice(0, lo) + '\u2026' : '';
  }

  function clock(ms, withMs) {
    const s = Math.floor(ms / 1000);
    const pad = (n, w) => String(n).padStart(w, '0');
    let text = s >= 3600 ? Math.floor(s / 3600) + ':' + pad(Math.floor(s / 60) % 60, 2) + ':' + pad(s % 60, 2)
                         : Math.floor(s / 60) + ':' + pad(s % 60, 2);
    if (withMs) text += '.' + pad(Math.round(ms) % 1000, 3);
    return text;
  }

  function seconds(ms) {
    return (ms / 1000).toFixed(3) + ' s';
  }

  // ---- layout -------------------------------------------------------------

  const lanes = [];
  let y = AXIS_Y + 6;
  for (const lane of tl.lanes) {
    lanes[lane.id] = { name: lane.name, holds: lane.holds, rows: lane.rows, top: y };
    y += lane.rows * ROW_H;
  }
  const gameY = y;
  if (tl.game) y += ROW_H;
  const logY = y + 6;
  const height = logY + LOG_H + 8;
  svg.setAttribute('height', height);

  // Each sound's label may run up to where the next sound of its row begins.
  const nextStart = new Map();
  {
    const byRow = new Map();
    tl.sounds.forEach((s, i) => {
      const key = s.lane + ':' + s.row;
      if (!byRow.has(key)) byRow.set(key, []);
      byRow.get(key).push(i);
    });
    for (const list of byRow.values()) {
      list.sort((a, b) => tl.sounds[a].start - tl.sounds[b].start);
      for (let k = 0; k + 1 < list.length; ++k) nextStart.set(list[k], tl.sounds[list[k + 1]].start);
    }
  }

  function plotWidth() {
    return Math.max(svg.clientWidth - LABEL_W - RIGHT_PAD, 50);
  }
  function xOf(ms) {
    return LABEL_W + (ms - view.start) / view.span * plotWidth();
  }
  function msAt(x) {
    return view.start + (x - LABEL_W) / plotWidth() * view.span;
  }

  // ---- drawing ------------------------------------------------------------

  function el(name, attrs, parent, text) {
    const node = document.createElementNS(SVG, name);
    for (const key in attrs) node.setAttribute(key, attrs[key]);
    if (text !== undefined) node.textContent = text;
    if (parent) parent.appendChild(node);
    return node;
  }
  function titled(parent, title, cls) {
    const g = el('g', cls ? { class: cls } : {}, parent);
    el('title', {}, g, title);
    return g;
  }

  function tickStep() {
    const steps = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000,
      300000, 600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000];
    const pxPerMs = plotWidth() / view.span;
    for (const step of steps) if (step * pxPerMs >= 80) return step;
    return 7 * 86400000;
  }

  // The sound's passes within the view, those closer than a pixel together.
  function drawSound(s, i, g, top) {
    const viewEnd = view.start + view.span;
    const bottom = top + BAR_H;
    const level = (v) => bottom - BAR_H * v / 1000;
    const volumeAt = (t) => {
      let v = 1000;
      for (const [when, volume] of s.volumes) { if (when > t) break; v = volume; }
      return v;
    };
    let k = 0;
    while (k < s.passes.length) {
      let [start, stop, cut] = s.passes[k];
      let j = k + 1;
      while (j < s.passes.length && xOf(s.passes[j][0]) - xOf(stop) < 1) {
        stop = Math.max(stop, s.passes[j][1]);
        cut = s.passes[j][2];
        ++j;
      }
      k = j;
      if (stop < view.start || start > viewEnd) continue;
      const x0 = xOf(start);
      const x1 = Math.max(xOf(stop), x0 + 1);
      el('rect', { class: 'seg-' + s.route, x: x0, y: top, width: x1 - x0, height: BAR_H }, g);
      let v = volumeAt(start);
      let d = 'M' + x0 + ' ' + bottom + 'L' + x0 + ' ' + level(v);
      for (const [when, volume] of s.volumes) {
        if (when <= start) continue;
        if (when >= stop) break;
        const x = xOf(when);
        d += 'L' + x + ' ' + level(v) + 'L' + x + ' ' + level(volume);
        v = volume;
      }
      d += 'L' + x1 + ' ' + level(v) + 'L' + x1 + ' ' + bottom + 'Z';
      el('path', { class: 'vol-' + s.route, d: d }, g);
      if (cut) el('line', { class: 'cut', x1: x1, y1: top, x2: x1, y2: bottom }, g);
    }
    for (const [start, stop] of s.pauses) {
      if (stop < view.start || start > viewEnd) continue;
      el('rect', { class: 'paused', x: xOf(start), y: top, width: Math.max(xOf(stop) - xOf(start), 1), height: BAR_H }, g);
    }
    // The label stays in sight while its bar does, cut to its room.
    const labelX = Math.max(xOf(s.start), LABEL_W) + 3;
    const limit = Math.min(nextStart.has(i) ? xOf(nextStart.get(i)) : Infinity, svg.clientWidth - RIGHT_PAD);
    const label = fitLabel(s.name, limit - labelX - 6);
    if (label) el('text', { class: 'sound-label', x: labelX, y: top + 15 }, g, label);
  }

  // Marks with labels on one line: each label cut to the room before the
  // next mark's; marks out of view are left out.
  function labelledMarks(list, at, draw) {
    const viewEnd = view.start + view.span;
    for (let i = 0; i < list.length; ++i) {
      const ms = at(list[i]);
      if (ms < view.start || ms > viewEnd) continue;
      const next = i + 1 < list.length ? Math.min(xOf(at(list[i + 1])), svg.clientWidth) : svg.clientWidth;
      draw(list[i], xOf(ms), next);
    }
  }

  function render() {
    const width = svg.clientWidth;
    svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    svg.setAttribute('width', width);
    svg.textContent = '';
    const viewEnd = view.start + view.span;

    const defs = el('defs', {}, svg);
    const clip = el('clipPath', { id: 'plot-clip' }, defs);
    el('rect', { x: LABEL_W, y: 0, width: width - LABEL_W, height: height }, clip);

    let shade = 0;
    for (const lane of tl.lanes) {
      const l = lanes[lane.id];
      el('rect', { class: 'lane' + (shade++ % 2), x: 0, y: l.top, width: width, height: l.rows * ROW_H }, svg);
    }
    if (tl.game) el('rect', { class: 'lane' + (shade % 2), x: 0, y: gameY, width: width, height: ROW_H }, svg);

    const plot = el('g', { 'clip-path': 'url(#plot-clip)' }, svg);

    // Time ticks.
    const step = tickStep();
    el('line', { class: 'axis', x1: LABEL_W, y1: AXIS_Y, x2: width - RIGHT_PAD, y2: AXIS_Y }, plot);
    for (let t = Math.ceil(view.start / step) * step; t <= viewEnd; t += step) {
      const x = xOf(t);
      el('line', { class: 'grid', x1: x, y1: AXIS_Y - 4, x2: x, y2: logY + LOG_H }, plot);
      el('text', { class: 'tick', x: x + 2, y: TICK_Y }, plot, clock(t, step < 1000));
    }

    // Sounds.
    tl.sounds.forEach((s, i) => {
      if (s.end < view.start || s.start > viewEnd) return;
      const g = titled(plot, s.detail, 'sound');
      drawSound(s, i, g, lanes[s.lane].top + s.row * ROW_H + BAR_INSET);
    });

    // Failed starts.
    const failLane = lanes.findIndex((l) => l && l.name === 'failed starts');
    if (failLane >= 0) {
      labelledMarks(tl.failures, (f) => f.ms, (f, x, next) => {
        const top = lanes[failLane].top + BAR_INSET;
        const g = titled(plot, seconds(f.ms) + '  ' + f.reason, 'failure');
        el('rect', { class: 'failed', x: x - 1.5, y: top, width: 3, height: BAR_H }, g);
        const label = fitLabel(f.name, next - x - 10);
        if (label) el('text', { class: 'fail-label', x: x + 4, y: top + 15 }, g, label);
      });
    }

    // Stage events.
    labelledMarks(tl.stages, (s) => s[0], (s, x, next) => {
      const g = titled(plot, seconds(s[0]) + '  stage ' + s[1], 'stage-mark');
      el('line', { class: 'stage', x1: x, y1: STAGE_Y - 10, x2: x, y2: logY + LOG_H }, g);
      const room = next - x - 9;
      const label = textWidth('stage ' + s[1]) <= room ? 'stage ' + s[1] : fitLabel(s[1], room);
      if (label) el('text', { class: 'stage-label', x: x + 3, y: STAGE_Y }, g, label);
    });

    // The game: its pauses, and slider labels on two lines in turn.
    if (tl.game) {
      for (const [start, stop] of tl.paused) {
        if (stop < view.start || start > viewEnd) continue;
        const g = titled(plot, 'game paused ' + seconds(start) + ' to ' + seconds(stop));
        el('rect', { class: 'paused', x: xOf(start), y: gameY + BAR_INSET, width: Math.max(xOf(stop) - xOf(start), 1),
          height: BAR_H }, g);
      }
      tl.sliders.forEach((s, i) => {
        if (s[0] < view.start || s[0] > viewEnd) return;
        const x = xOf(s[0]);
        const next = i + 2 < tl.sliders.length ? xOf(tl.sliders[i + 2][0]) : width;
        const g = titled(plot, seconds(s[0]) + '  slider: ' + s[1]);
        el('line', { class: 'axis', x1: x, y1: gameY + BAR_INSET, x2: x, y2: gameY + BAR_INSET + BAR_H }, g);
        const label = fitLabel(s[1], next - x - 8, '9.5px system-ui, sans-serif');
        if (label) el('text', { class: 'slider-label', x: x + 2, y: gameY + 13 + 11 * (i % 2) }, g, label);
      });
    }

    // The log, lines within a few pixels under one mark.
    for (let i = 0; i < tl.log.length;) {
      const x = xOf(tl.log[i][0]);
      let j = i;
      let text = '';
      let bad = false;
      while (j < tl.log.length && xOf(tl.log[j][0]) - x < MERGE_PX) {
        if (j - i < HOVER_LINES) text += (j > i ? '\n' : '') + seconds(tl.log[j][0]) + '  ' + tl.log[j][1];
        bad = bad || /FAIL|ERROR/.test(tl.log[j][1]);
        ++j;
      }
      if (j - i > HOVER_LINES) text += '\n\u2026 and ' + (j - i - HOVER_LINES) + ' more lines';
      if (x >= LABEL_W - 1 && x <= width) {
        const g = titled(plot, text);
        el('rect', { class: bad ? 'logbad' : 'log', x: x - 1, y: logY, width: 2, height: LOG_H }, g);
      }
      i = j;
    }

    if (tl.end >= view.start && tl.end <= viewEnd) {
      el('line', { class: 'end', x1: xOf(tl.end), y1: AXIS_Y - 4, x2: xOf(tl.end), y2: logY + LOG_H }, plot);
    }

    // Lane names over everything, in their column.
    el('rect', { x: 0, y: 0, width: LABEL_W, height: AXIS_Y + 4, fill: '#fff' }, svg);
    for (const lane of tl.lanes) {
      const l = lanes[lane.id];
      el('text', { class: 'lane-name', x: 8, y: l.top + 13 }, svg, l.name);
      el('text', { class: 'lane-holds', x: 8, y: l.top + 25 }, svg, l.holds);
    }
    if (tl.game) {
      el('text', { class: 'lane-name', x: 8, y: gameY + 13 }, svg, 'game');
      el('text', { class: 'lane-holds', x: 8, y: gameY + 25 }, svg, 'pause, menu, sliders');
    }
    el('text', { class: 'lane-name', x: 8, y: logY + 15 }, svg, 'log');

    const head = el('g', { id: 'playhead' }, svg);
    el('line', { class: 'playhead', x1: 0, y1: AXIS_Y - 4, x2: 0, y2: logY + LOG_H }, head);
    el('path', { class: 'playhead-knob', d: 'M-5 ' + (AXIS_Y - 10) + 'L5 ' + (AXIS_Y - 10) + 'L0 ' + (AXIS_Y - 3) + 'Z' }, head);

    document.getElementById('view-range').textContent =
      clock(view.start, view.span < 60000) + ' \u2013 ' + clock(viewEnd, view.span < 60000);
    const room = endMs - view.span;
    panInput.value = room > 0 ? Math.round(view.start / room * 1000) : 0;
    panInput.disabled = room <= 0;
    placePlayhead();
  }

  // ---- the view -----------------------------------------------------------

  function setView(start, span) {
    span = Math.min(Math.max(span, MIN_SPAN_MS), endMs);
    start = Math.min(Math.max(start, 0), endMs - span);
    if (start === view.start && span === view.span) return;
    view.start = start;
    view.span = span;
    scheduleRender();
  }

  let pending = false;
  function scheduleRender() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; render(); });
  }

  function zoomAround(ms, factor) {
    const span = Math.min(Math.max(view.span * factor, MIN_SPAN_MS), endMs);
    setView(ms - (ms - view.start) * (span / view.span), span);
  }

  function focusMs() {
    const t = mix.currentTime * 1000;
    return t >= view.start && t <= view.start + view.span ? t : view.start + view.span / 2;
  }

  document.getElementById('zoom-in').addEventListener('click', () => zoomAround(focusMs(), 0.5));
  document.getElementById('zoom-out').addEventListener('click', () => zoomAround(focusMs(), 2));
  document.getElementById('zoom-fit').addEventListener('click', () => setView(0, endMs));
  panInput.addEventListener('input', () => setView(panInput.value / 1000 * (endMs - view.span), view.span));

  svg.addEventListener('wheel', (e) => {
    const x = e.clientX - svg.getBoundingClientRect().left;
    if (e.ctrlKey) {
      e.preventDefault();
      zoomAround(msAt(Math.max(x, LABEL_W)), Math.exp(e.deltaY * 0.002));
    } else if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
      e.preventDefault();
      const delta = e.shiftKey && !e.deltaX ? e.deltaY : e.deltaX;
      setView(view.start + delta / plotWidth() * view.span, view.span);
    }
  }, { passive: false });

  // A drag pans; a click (no drag) plays from where it points.
  let drag = null;
  svg.addEventListener('pointerdown', (e) => {
    drag = { x: e.clientX, start: view.start, moved: false };
    svg.setPointerCapture(e.pointerId);
  });
  svg.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const dx = e.clientX - drag.x;
    if (Math.abs(dx) > 4) drag.moved = true;
    if (drag.moved) setView(drag.start - dx / plotWidth() * view.span, view.span);
  });
  svg.addEventListener('pointerup', (e) => {
    const wasClick = drag && !drag.moved;
    drag = null;
    const x = e.clientX - svg.getBoundingClientRect().left;
    if (wasClick && x >= LABEL_W) playFrom(msAt(x));
  });

  window.addEventListener('resize', scheduleRender);

  // ---- the mix and the playhead -------------------------------------------

  function blobUrl(base64) {
    const bytes = atob(base64);
    const buffer = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) buffer[i] = bytes.charCodeAt(i);
    return URL.createObjectURL(new Blob([buffer], { type: 'audio/mpeg' }));
  }

  const mixBase64 = document.getElementById('mix-data').textContent.trim();
  if (mixBase64) {
    mix.src = blobUrl(mixBase64);
  } else {
    mix.hidden = true;
    document.getElementById('mix-note').textContent = data.mixNote || 'No mix was made.';
  }

  function playFrom(ms) {
    ms = Math.min(Math.max(ms, 0), endMs);
    if (!mixBase64) return;
    filePlayer.pause();
    mix.currentTime = ms / 1000;
    placePlayhead();
    const playing = mix.play();
    if (playing && playing.catch) playing.catch(() => {});
  }

  function placePlayhead() {
    const head = document.getElementById('playhead');
    if (!head) return;
    const ms = mix.currentTime * 1000;
    head.setAttribute('data-ms', Math.round(ms));
    const x = xOf(ms);
    head.setAttribute('transform', 'translate(' + x + ',0)');
    head.style.display = x >= LABEL_W && x <= svg.clientWidth ? '' : 'none';
  }

  // While it plays the playhead runs, and the view turns the page when it
  // reaches the edge.
  function follow() {
    const ms = mix.currentTime * 1000;
    if (!drag && (ms > view.start + view.span || ms < view.start)) {
      setView(ms - view.span * 0.05, view.span);
    }
    placePlayhead();
    if (!mix.paused) requestAnimationFrame(follow);
  }
  mix.addEventListener('play', () => { filePlayer.pause(); requestAnimationFrame(follow); });
  mix.addEventListener('seeked', placePlayhead);
  mix.addEventListener('timeupdate', placePlayhead);

  const stageButtons = document.getElementById('stage-buttons');
  for (const [ms, stage] of tl.stages) {
    const button = document.createElement('button');
    button.className = 'stage-button';
    button.dataset.ms = ms;
    button.title = 'Hear stage ' + stage + ' from its start, at ' + clock(ms, true);
    button.append('Stage ' + stage);
    const when = document.createElement('small');
    when.textContent = clock(ms, false);
    button.append(when);
    button.addEventListener('click', () => {
      if (ms < view.start || ms > view.start + view.span) setView(ms - view.span * 0.05, view.span);
      playFrom(ms);
    });
    stageButtons.append(button);
  }

  // ---- the findings -------------------------------------------------------

  // What to do about each problem check names, in the author's words.
  const FIXES = [
    [/^in a folder whose name begins with a dot/, 'Move it out of the dot folder if it should play.'],
    [/^too deep/, 'Move it into the code folder or at most two folders below it.'],
    [/^no stage number/, 'Rename it: the stage number first, then the cue, as 3_voice.mp3.'],
    [/leading zero/, 'Rename it without the leading zero.'],
    [/is outside 1-16384/, 'Number it with the stage its objective reaches (1 to 16384).'],
    [/is no cue name/, 'Rename it with a cue name: _, _loop, _voice, _sfx, _amb, _amb_loop, or nothing (narration).'],
    [/^a marker has no extension/, 'Remove the extension: a marker is an empty file named as 3_stop.'],
    [/^no extension/, 'Convert it to .mp3 or .wav.'],
    [/^the extension .* is never played/, 'Convert it to MP3 or WAV (for example with lame or sox).'],
    [/^no route plays it/, 'Convert it to 16-bit PCM WAV or to MP3.'],
    [/^shadowed by/, 'Remove or rename one of the two files so each cue has one file.'],
    [/^never acts/, 'Move the marker to another stage, or remove the marker that comes first.'],
    [/^plays in place of/, 'Fix or remove the file that cannot start.'],
    [/^never starts/, 'See the reason; re-encode the file or rename it so the plugin finds it.'],
    [/^clipping/, 'Lower its level by a few dB and export it again.'],
    [/^the stream changes/, 'Re-encode it as one stream (one rate and channel count), for example with lame.'],
  ];
  function fixFor(problem) {
    for (const [pattern, fix] of FIXES) if (pattern.test(problem)) return fix;
    return '';
  }

  // Fields this page shows in their own columns; any other a newer check
  // writes is shown beside the problems.
  const SHOWN = new Set(['path', 'stage', 'cue', 'kind', 'marker', 'root', 'depth', 'prefix', 'route', 'why',
    'in_memory_fallback', 'seconds', 'format', 'peak_dbfs', 'plays', 'set_aside', 'problems']);

  function cell(row, cls, text) {
    const td = document.createElement('td');
    if (cls) td.className = cls;
    if (text !== undefined) td.textContent = text;
    row.append(td);
    return td;
  }

  function verdictOf(f) {
    if (f.set_aside) return 'set aside';
    if (f.marker) return f.plays ? 'acts' : 'never acts';
    return f.plays ? 'plays' : 'never plays';
  }

  function fileRows() {
    const body = document.querySelector('#files tbody');
    const files = data.check.files.map((f, i) => ({ f: f, i: i }));
    // Numeric stage order, files without a stage last, then by path.
    files.sort((a, b) => {
      const sa = a.f.stage === null ? Infinity : a.f.stage;
      const sb = b.f.stage === null ? Infinity : b.f.stage;
      return sa !== sb ? sa - sb : (a.f.path < b.f.path ? -1 : a.f.path > b.f.path ? 1 : 0);
    });
    const urls = new Map();
    for (const { f, i } of files) {
      const row = document.createElement('tr');
      row.className = f.set_aside ? 'aside' : !f.plays ? 'never' : 'ok';
      row.dataset.path = f.path;
      cell(row, 'stage', f.stage === null ? '\u2014' : String(f.stage));
      cell(row, 'file', f.path);
      cell(row, 'cue', f.kind === null ? '\u2014' : f.kind);
      cell(row, 'verdict', verdictOf(f));
      const how = cell(row, 'route');
      if (!f.marker && f.kind !== null) {
        how.append(f.route);
        const why = document.createElement('div');
        why.className = 'why';
        why.textContent = f.why;
        how.append(why);
      }
      const sound = [];
      if (f.seconds !== undefined) sound.push(f.seconds.toFixed(2) + ' s', f.format);
      if (f.peak_dbfs !== undefined) sound.push(f.peak_dbfs === null ? 'silent' : 'peak ' + f.peak_dbfs.toFixed(1) + ' dBFS');
      cell(row, 'sound', sound.join(', '));

      const problems = cell(row, 'problems');
      const list = document.createElement('ul');
      list.className = 'problems';
      for (const p of f.problems) {
        const item = document.createElement('li');
        item.append(p);
        const fix = fixFor(p);
        if (fix) {
          const span = document.createElement('span');
          span.className = 'fix';
          span.textContent = fix;
          item.append(span);
        }
        list.append(item);
      }
      for (const key of Object.keys(f)) {
        if (SHOWN.has(key)) continue;
        const value = f[key];
        const item = document.createElement('li');
        item.className = 'extra';
        item.textContent = key.replace(/_/g, ' ') + ': ' +
          (Array.isArray(value) ? value.join('; ') : typeof value === 'object' && value ? JSON.stringify(value) : value);
        if (Array.isArray(value) && !value.length) continue;
        list.append(item);
      }
      if (list.childElementCount) problems.append(list);

      const listen = cell(row, 'listen');
      const sound64 = data.files[i];
      if (sound64 && sound64.mp3) {
        const button = document.createElement('button');
        button.className = 'play-file';
        button.textContent = '\u25B6 play';
        button.addEventListener('click', () => {
          if (!filePlayer.paused && filePlayer.dataset.index === String(i)) {
            filePlayer.pause();
            return;
          }
          if (!urls.has(i)) urls.set(i, blobUrl(sound64.mp3));
          mix.pause();
          filePlayer.src = urls.get(i);
          filePlayer.dataset.index = String(i);
          const playing = filePlayer.play();
          if (playing && playing.catch) playing.catch(() => {});
        });
        listen.append(button);
      } else if (sound64 && sound64.why) {
        listen.textContent = sound64.why;
      }
      body.append(row);
    }
    // Each row's button says what a click does now.
    const mark = () => {
      for (const button of body.querySelectorAll('button.play-file')) {
        const row = button.closest('tr');
        const index = data.check.files.findIndex((f) => f.path === row.dataset.path);
        const on = !filePlayer.paused && filePlayer.dataset.index === String(index);
        button.textContent = on ? '\u25A0 stop' : '\u25B6 play';
      }
    };
    filePlayer.addEventListener('play', mark);
    filePlayer.addEventListener('pause', mark);
    filePlayer.addEventListener('ended', mark);
  }

  // ---- the page -----------------------------------------------------------

  document.getElementById('title').textContent = data.title;
  const verdict = document.getElementById('verdict');
  if (data.check) {
    verdict.textContent = data.verdict;
    verdict.className = data.check.status === 0 ? 'ok' : 'bad';
    fileRows();
    document.getElementById('check-text').textContent = data.checkText;
  } else {
    document.getElementById('check-note').textContent = data.checkNote || 'No sound folder was checked.';
    document.getElementById('files').hidden = true;
  }
  document.getElementById('log').textContent = tl.log.map((l) => seconds(l[0]) + '\t' + l[1]).join('\n');

  render();
})();
