// Opens the demo mission's report in headless Chromium and checks what a
// person would: the verdict and the files in stage order, the lanes by
// name with the sounds in them, labels that never overlap, the mix as long
// as the run, stage buttons and clicks that move the playhead, a playhead
// that runs while it plays, zoom down to milliseconds, a file played from
// its row, and nothing fetched from anywhere. Saves a screenshot.
//
// usage: node report_test.mjs REPORT.html SCREENSHOT.png
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [reportPath, screenshotPath] = process.argv.slice(2);
let failures = 0;
function check(ok, what) {
  if (ok) {
    console.log('ok   ' + what);
  } else {
    console.log('FAIL ' + what);
    ++failures;
  }
}
const near = (a, b, tolerance) => Math.abs(a - b) <= tolerance;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A new, empty profile; the flags keep a machine without network quiet.
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'soundtether-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  const fetched = [];
  page.on('request', (request) => {
    if (!/^(file|blob|data):/.test(request.url())) fetched.push(request.url());
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto('file://' + path.resolve(reportPath), { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('mix').readyState >= 1, { timeout: 20000 });

  // The verdict and the files, in numeric stage order.
  const verdict = await page.$eval('#verdict', (e) => e.textContent);
  check(verdict === 'all 17 files play (1 set aside in dot folders)', 'verdict: ' + verdict);
  const rows = await page.$$eval('#files tbody tr', (trs) => trs.map((tr) => ({
    stage: tr.querySelector('td.stage').textContent,
    file: tr.querySelector('td.file').textContent,
    verdict: tr.querySelector('td.verdict').textContent,
    problems: tr.querySelector('td.problems').textContent,
    playable: !!tr.querySelector('button.play-file'),
    listen: tr.querySelector('td.listen').textContent,
  })));
  check(rows.length === 18, 'the findings table has a row per file (18): ' + rows.length);
  const stages = rows.map((r) => Number(r.stage));
  check(stages.every((s, i) => i === 0 || s >= stages[i - 1]), 'rows in numeric stage order: ' + stages.join(' '));
  check(rows[0].file === 'userfiles/SD/DEMO1/1_.mp3', 'the first row is stage 1\'s music: ' + rows[0].file);
  const aside = rows.find((r) => r.file.endsWith('.drafts/5_.mp3'));
  check(aside && aside.verdict === 'set aside' && /begins with a dot/.test(aside.problems) &&
        /Move it out of the dot folder/.test(aside.problems), 'the set-aside file says why and what to do');
  const markers = rows.filter((r) => /acts/.test(r.verdict));
  check(markers.length === 5 && markers.every((r) => !r.listen) &&
        rows.filter((r) => r.playable).length === 12 && /not a sound/.test(aside.listen),
    'every sound file has a play button, the empty draft says why it has none, a marker has neither');

  // The lanes, named for what they hold, and the sounds in them.
  const lanes = await page.$$eval('#plot text.lane-name', (ts) => ts.map((t) => {
    const box = t.getBBox();
    return { name: t.textContent, top: box.y - 4 };
  }));
  const names = lanes.map((l) => l.name);
  check(JSON.stringify(names) === JSON.stringify(['music A', 'music B', 'voice', 'narration', 'effect', 'ambience',
    'event voices', 'preview', 'failed starts', 'log']), 'lanes: ' + names.join(', '));
  const laneOf = (y) => {
    let name = '';
    for (const l of lanes) if (y >= l.top) name = l.name;
    return name;
  };
  const sounds = await page.$$eval('#plot g.sound', (gs) => gs.map((g) => ({
    file: g.querySelector('title').textContent.split('\n')[0].replace(/^.*\\/, ''),
    y: g.querySelector('rect').getBBox().y,
  })));
  const lanesOfSounds = Object.fromEntries(sounds.map((s) => [s.file, laneOf(s.y)]));
  for (const [file, lane] of [['1_voice.wav', 'voice'], ['3_voice.mp3', 'voice'], ['STD_6_voice.wav', 'voice'],
    ['3.wav', 'narration'], ['7.mp3', 'narration'], ['2_loop.mp3', 'music B'], ['2_sfx.wav', 'effect'],
    ['1_amb_loop.wav', 'ambience']])
    check(lanesOfSounds[file] === lane, file + ' in the ' + lane + ' lane (' + lanesOfSounds[file] + ')');

  // No two labels on one line run into each other, at any zoom.
  const overlaps = () => page.$$eval('#plot text', (ts) => {
    const boxes = ts.filter((t) => t.textContent).map((t) => {
      const b = t.getBBox();
      return { text: t.textContent, x: b.x, y: t.getAttribute('y'), right: b.x + b.width };
    });
    const found = [];
    for (let i = 0; i < boxes.length; ++i)
      for (let k = i + 1; k < boxes.length; ++k)
        if (boxes[i].y === boxes[k].y && boxes[i].x < boxes[k].right - 0.5 && boxes[k].x < boxes[i].right - 0.5)
          found.push(boxes[i].text + ' / ' + boxes[k].text);
    return found;
  });
  let overlap = await overlaps();
  check(overlap.length === 0, 'no labels overlap at the whole run: ' + overlap.join('; '));

  // The mix is as long as the run.
  const runMs = await page.evaluate(() => JSON.parse(document.getElementById('report-data').textContent).timeline.end);
  const duration = await page.$eval('#mix', (a) => a.duration);
  check(near(duration, runMs / 1000, 0.03), 'the mix lasts ' + duration + ' s, the run ' + runMs / 1000 + ' s');

  // A stage button moves the playhead to the stage; then it runs.
  const headMs = () => page.$eval('#playhead', (g) => Number(g.getAttribute('data-ms')));
  const headX = () => page.$eval('#playhead line', (l) => l.getBoundingClientRect().x);
  // Read in the same task as the click: on a busy machine the mix plays on
  // before a later look.
  const [stage4, at] = await page.$eval('button.stage-button:nth-of-type(4)', (b) => {
    b.click();
    return [Number(b.dataset.ms), Number(document.getElementById('playhead').getAttribute('data-ms'))];
  });
  check(near(at, stage4, 1), 'stage 4\'s button puts the playhead at ' + stage4 + ' ms: ' + at);
  const x0 = await headX();
  await sleep(1200);
  const later = await headMs();
  const x1 = await headX();
  check(later > at + 600 && x1 > x0, 'the playhead runs while the mix plays: ' + at + ' -> ' + later + ' ms');
  await page.$eval('#mix', (a) => a.pause());

  // A click on the timeline plays from there.
  const plot = await page.$eval('#plot', (s) => { const r = s.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width }; });
  const clickX = plot.x + 150 + (plot.w - 150 - 12) * 0.5;
  await page.mouse.click(clickX, plot.y + 120);
  await sleep(150);
  const clicked = await page.$eval('#mix', (a) => a.currentTime * 1000);
  // Halfway, and at most the time the machine took to look since.
  check(clicked >= runMs * 0.5 - 100 && clicked <= runMs * 0.5 + 1500,
    'a click halfway along plays from ' + Math.round(clicked) + ' ms');
  await page.$eval('#mix', (a) => a.pause());

  // Zoom: buttons and ctrl+wheel, down to the millisecond.
  const range = () => page.$eval('#view-range', (e) => e.textContent);
  const before = await range();
  await page.keyboard.down('Control');
  await page.mouse.move(clickX, plot.y + 120);
  await page.mouse.wheel({ deltaY: -400 });
  await page.keyboard.up('Control');
  await sleep(100);
  check((await range()) !== before, 'ctrl+wheel zooms: ' + before + ' -> ' + (await range()));
  for (let i = 0; i < 14; ++i) {
    await page.click('#zoom-in');
    await sleep(30);
  }
  const ticks = await page.$$eval('#plot text.tick', (ts) => ts.map((t) => t.textContent));
  check(ticks.length >= 2 && ticks.every((t) => /\.\d{3}$/.test(t)) && new Set(ticks.map((t) => t.slice(-3))).size === ticks.length,
    'zoomed in, the ticks are milliseconds apart: ' + ticks.slice(0, 4).join(' '));
  overlap = await overlaps();
  check(overlap.length === 0, 'no labels overlap zoomed in: ' + overlap.join('; '));
  await page.click('#zoom-fit');
  await sleep(50);

  // A file plays on its own from its row.
  await page.click('#files tbody tr:first-child button.play-file');
  await page.waitForFunction(() => !document.getElementById('file-player').paused, { timeout: 5000 }).catch(() => {});
  const file = await page.$eval('#file-player', (a) => ({ paused: a.paused, duration: a.duration }));
  check(!file.paused && near(file.duration, 2.53, 0.05), '1_.mp3 plays from its row (' + file.duration + ' s)');
  await page.$eval('#file-player', (a) => a.pause());

  check(fetched.length === 0, 'nothing fetched from outside the page: ' + fetched.join(' '));
  check(errors.length === 0, 'no script errors: ' + errors.join('; '));

  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: screenshotPath, fullPage: false });
  console.log('screenshot: ' + screenshotPath);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
