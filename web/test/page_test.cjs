// The page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. Every case web_cases wrote goes through the page's file
// input, served over HTTP and from the file system: its canvas must hold the
// host library's RGB import, a damaged file must show the host library's
// sentence; PNG and TIFF files written as CT must equal ctconv's CT of them,
// byte for byte; the PNG and TIFF the page saves must hold what it shows;
// with a CMYK profile chosen on the page, the samples must give the host
// library's RGB through that profile;
// with --large, an 8000 x 8000 CMYK file is timed and its memory measured.
//   node page_test.cjs --page DIR --cases DIR --ctconv PATH --work DIR [--large DIR]
//     [--cmyk-profile ICC] [--memory-budget MIB] [--runs N] [--large-only 1]
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

function Options() {
  const options = {memoryBudget: 900, runs: 1};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '').replace(/-(.)/g, (_, c) => c.toUpperCase());
    options[key] = argv[i + 1];
  }
  for (const key of ['page', 'cases', 'ctconv', 'work']) {
    if (!options[key]) throw new Error('page_test.cjs: --' + key + ' is needed');
  }
  return options;
}

// The page's folder over HTTP on a port of its own.
function Serve(root) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};
  const server = http.createServer((request, response) => {
    let file = path.join(root, path.normalize(decodeURIComponent(request.url.split('?')[0])).replace(/^(\.\.[/\\])+/, ''));
    if (file.endsWith(path.sep)) file = path.join(file, 'index.html');  // as static servers do
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      response.end(bytes);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function Launch(work) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                          headless: true, args, ignoreDefaultArgs: ['--headless=new']});
  return {browser, profile};
}

async function OpenPage(browser, url) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  // Nothing leaves the machine: every request is for the page's own files, a blob or data.
  const origin = new URL(url).origin;
  page.on('request', (request) => {
    const target = request.url();
    const own = url.startsWith('file:') ? target.startsWith('file:') : target.startsWith(origin + '/');
    if (!own && !/^(blob|data):/.test(target)) problems.push('a request left the page: ' + target);
  });
  await page.goto(url);
  await page.waitForFunction(() => /^(Ready|The decoder cannot)/.test(document.getElementById('status').textContent));
  const status = await page.$eval('#status', (element) => element.textContent);
  assert.match(status, /^Ready/, 'the page did not start: ' + status + ' ' + problems.join('; '));
  page.problems = problems;
  return page;
}

// Chooses the files through an input and waits until every card has settled.
async function Choose(page, inputId, files, timeout) {
  const before = await page.$$eval('.file', (cards) => cards.length);
  const input = await page.$('#' + inputId);
  await input.uploadFile(...files);
  await page.waitForFunction((n) => document.querySelectorAll('.file[data-state=done], .file[data-state=failed]').length === n,
                             {timeout, polling: 50}, before + files.length);
}

// What each card shows, by file name: its state, its sentence, its canvas as RGB.
function Cards(page, withPixels) {
  return page.$$eval('.file', (cards, withPixels) => cards.map((card) => {
    const canvas = card.image || {width: 0, height: 0};
    let rgb = '';
    if (withPixels && canvas.width > 0 && card.dataset.state === 'done') {
      const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const bytes = new Uint8Array(canvas.width * canvas.height * 3);
      for (let i = 0, o = 0; o < bytes.length; i += 4) {
        bytes[o++] = rgba[i];
        bytes[o++] = rgba[i + 1];
        bytes[o++] = rgba[i + 2];
      }
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      rgb = btoa(binary);
    }
    return {name: card.querySelector('.file-name').textContent, state: card.dataset.state,
            problem: card.querySelector('.problem').textContent, width: canvas.width, height: canvas.height,
            description: card.querySelector('.description').textContent, rgb};
  }), withPixels);
}

function CheckCases(cards, manifest, casesDir) {
  const byName = new Map(cards.map((card) => [card.name, card]));
  for (const entry of manifest) {
    const card = byName.get(entry.file);
    assert.ok(card, entry.file + ': no card');
    if (entry.error) {
      assert.strictEqual(card.state, 'failed', entry.file);
      assert.strictEqual(card.problem, entry.file + ': ' + entry.error);
      continue;
    }
    assert.strictEqual(card.state, 'done', entry.file + ': ' + card.problem);
    assert.deepStrictEqual([card.width, card.height], [entry.width, entry.height], entry.file);
    const expected = fs.readFileSync(path.join(casesDir, entry.rgb));
    assert.ok(Buffer.from(card.rgb, 'base64').equals(expected), entry.file + ': the canvas differs from the host library\'s RGB');
    assert.match(card.description, /\S/, entry.file + ': no description');
  }
}

// The first Tab reaches the file chooser.
async function CheckKeyboardStart(page) {
  await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'open-ct');
}

// A card's zoom button, reached and pressed from the keyboard, shows 100 % and back.
async function CheckZoomByKeyboard(page) {
  await page.focus('.file[data-state=done] .zoom');
  await page.keyboard.press('Enter');
  const pressed = await page.$eval('.file[data-state=done] .zoom', (button) => [button.getAttribute('aria-pressed'),
                                                             button.closest('.file').querySelector('.view').className]);
  assert.deepStrictEqual(pressed, ['true', 'view actual']);
  await page.keyboard.press('Space');
  assert.strictEqual(await page.$eval('.file[data-state=done] .zoom', (button) => button.getAttribute('aria-pressed')), 'false');
}

function Run(command, args) {
  childProcess.execFileSync(command, args, {stdio: ['ignore', 'ignore', 'inherit']});
}

// PNG files (grey and colour) and TIFF files (CMYK, each compression the
// page reads) written by ctconv, made CT by the page and by ctconv.
async function CheckImagesToCt(page, options) {
  const imageDir = path.join(options.work, 'images');
  const refDir = path.join(options.work, 'images-ct');
  fs.mkdirSync(imageDir, {recursive: true});
  fs.mkdirSync(refDir, {recursive: true});
  const images = [];
  const Make = (sample, name, extra) => {
    const image = path.join(imageDir, name);
    Run(options.ctconv, ['--force', ...extra, path.join(options.cases, sample), image]);
    Run(options.ctconv, ['--force', image, path.join(refDir, name.replace(/\.[a-z]+$/, '.ct'))]);
    images.push(image);
  };
  Make('chart.ct', 'chart.png', []);
  Make('wedge.ct', 'wedge.png', []);
  for (const compression of ['lzw', 'deflate', 'packbits', 'none']) {
    Make('chart.ct', 'chart-' + compression + '.tif', ['--compress', compression]);
  }
  Make('wedge.ct', 'wedge.tif', []);
  await Choose(page, 'make-ct', images, 30000);
  const written = await page.$$eval('.file .save-ct:not([hidden])', async (links) => Promise.all(links.map(async (link) => {
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {name: link.download, bytes: btoa(binary)};
  })));
  assert.strictEqual(written.length, images.length, 'not every image became a CT file');
  for (const file of written) {
    const expected = fs.readFileSync(path.join(refDir, file.name));
    assert.ok(Buffer.from(file.bytes, 'base64').equals(expected), file.name + ': the page\'s CT differs from ctconv\'s');
  }
}

// Dropped on the page, a CT file is shown and a PNG made a CT file, each told
// from the other by its bytes.
async function CheckDrop(page, options) {
  const before = await page.$$eval('.file', (cards) => cards.length);
  const files = [['chart.ct', path.join(options.cases, 'chart.ct')], ['drop.png', path.join(options.work, 'images', 'chart.png')]]
      .map(([name, file]) => ({name, bytes: fs.readFileSync(file).toString('base64')}));
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const file of files) {
      transfer.items.add(new File([Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0))], file.name));
    }
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, files);
  await page.waitForFunction((n) => document.querySelectorAll('.file[data-state=done], .file[data-state=failed]').length === n,
                             {timeout: 30000, polling: 50}, before + files.length);
  const shown = (await Cards(page, false)).slice(0, files.length).map((card) => [card.name, card.state]).sort();
  assert.deepStrictEqual(shown, [['chart.ct', 'done'], ['drop.ct', 'done']]);
}

// The chart saved as PNG and as TIFF through the page's buttons, read back
// by Pillow: the host library's RGB.
async function CheckSaved(page, options, manifest) {
  const downloads = path.join(options.work, 'downloads');
  fs.mkdirSync(downloads, {recursive: true});
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  const entry = manifest.find((item) => item.file === 'chart.ct');
  const card = await page.evaluateHandle(() => [...document.querySelectorAll('.file')]
      .find((element) => element.querySelector('.file-name').textContent === 'chart.ct'));
  await (await card.$('.save-png')).click();
  await (await card.$('.save-tiff')).click();
  const saved = ['chart.png', 'chart.tif'].map((name) => path.join(downloads, name));
  for (let waited = 0; !saved.every((file) => fs.existsSync(file)); waited += 100) {
    assert.ok(waited < 20000, 'the saved files did not arrive');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const script = 'import sys\nfrom PIL import Image\nfor path in sys.argv[2:]:\n' +
                 '    im = Image.open(path)\n    im.load()\n' +
                 '    if im.convert("RGB").tobytes() != open(sys.argv[1], "rb").read(): sys.exit(path + ": differs")\n';
  childProcess.execFileSync('/usr/bin/python3', ['-c', script, path.join(options.cases, entry.rgb), ...saved],
                            {stdio: ['ignore', 'inherit', 'inherit']});
}

// Peak resident memory of the browser's processes (KiB), by kind.
function PeakMemory(browser) {
  const peaks = {renderer: 0, gpu: 0, browser: 0, other: 0};
  const root = browser.process().pid;
  const all = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name));
  const parent = new Map();
  for (const pid of all) {
    try {
      const stat = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
      parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch (e) { /* gone */ }
  }
  const Descends = (pid) => { for (let p = pid; p > 1; p = parent.get(p)) if (p === root) return true; return false; };
  for (const [pid] of parent) {
    if (!Descends(pid)) continue;
    try {
      const cmdline = fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8');
      const status = fs.readFileSync('/proc/' + pid + '/status', 'utf8');
      const hwm = Number((status.match(/VmHWM:\s+(\d+)/) || [0, 0])[1]);
      const kind = pid === root ? 'browser' : /--type=renderer/.test(cmdline) ? 'renderer' : /--type=gpu/.test(cmdline) ? 'gpu' : 'other';
      peaks[kind] = Math.max(peaks[kind], hwm);
    } catch (e) { /* gone */ }
  }
  return peaks;
}

// The large file in a fresh browser: time to show it (choice to last band
// drawn), a few rows against the host library's, and the peak memory.
async function CheckLarge(options, url) {
  const large = JSON.parse(fs.readFileSync(path.join(options.large, 'large.json'), 'utf8'));
  const times = [];
  let peaks = null;
  let moduleMiB = 0;
  for (let run = 0; run < Number(options.runs); ++run) {
    const {browser} = await Launch(options.work);
    try {
      const page = await OpenPage(browser, url);
      const start = Date.now();
      await Choose(page, 'open-ct', [path.join(options.large, large.file)], 300000);
      times.push((Date.now() - start) / 1000);
      const card = (await Cards(page, false))[0];
      assert.strictEqual(card.state, 'done', 'large.ct: ' + card.problem);
      // Stored by rows, it is read in pieces: the module never holds it whole.
      moduleMiB = Number(await page.$eval('.file', (element) => element.dataset.moduleBytes)) / (1 << 20);
      assert.ok(moduleMiB > 0 && moduleMiB <= 64, 'the module grew to ' + moduleMiB + ' MiB for a file read in pieces');
      peaks = PeakMemory(browser);
      for (const row of large.rows) {
        const rgb = await page.$eval('.file', (card, y) => {
          const canvas = card.image;
          const rgba = canvas.getContext('2d').getImageData(0, y, canvas.width, 1).data;
          let binary = '';
          for (let i = 0; i < rgba.length; i += 4) binary += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
          return btoa(binary);
        }, row.row);
        assert.ok(Buffer.from(rgb, 'base64').equals(fs.readFileSync(path.join(options.large, row.rgb))),
                  'large.ct: row ' + row.row + ' differs from the host library\'s');
      }
    } finally {
      await browser.close();
    }
  }
  const renderer = Math.round(peaks.renderer / 1024);
  console.log('large.ct (8000 x 8000 CMYK, 256 MB): shown in ' + times.map((t) => t.toFixed(2) + ' s').join(', ') +
              '; peak memory: page ' + renderer + ' MiB, GPU process ' + Math.round(peaks.gpu / 1024) +
              ' MiB, browser ' + Math.round(peaks.browser / 1024) + ' MiB (budget for the page: ' + options.memoryBudget +
              ' MiB); the module\'s memory ' + moduleMiB + ' MiB');
  assert.ok(renderer <= Number(options.memoryBudget), 'the page took ' + renderer + ' MiB, over its budget');
}

// Once served, the page opens again with the server gone (its service
// worker keeps its files) and still reads a file.
async function CheckOffline(options, server, url, manifest) {
  const {browser} = await Launch(options.work);
  try {
    let page = await OpenPage(browser, url);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    server.close();
    server.closeAllConnections();
    await page.reload();
    await page.waitForFunction(() => /^(Ready|The decoder cannot)/.test(document.getElementById('status').textContent));
    assert.match(await page.$eval('#status', (element) => element.textContent), /^Ready/);
    const entry = manifest.find((item) => item.file === 'chart.ct');
    if (entry) {
      await Choose(page, 'open-ct', [path.join(options.cases, entry.file)], 30000);
      CheckCases(await Cards(page, true), [entry], options.cases);
    }
    console.log('offline: the page opened again from its service worker with the server gone');
  } finally {
    await browser.close();
  }
}

async function Main() {
  const options = Options();
  fs.mkdirSync(options.work, {recursive: true});
  const manifest = options.largeOnly ? [] : JSON.parse(fs.readFileSync(path.join(options.cases, 'manifest.json'), 'utf8'));
  const caseFiles = manifest.map((entry) => path.join(options.cases, entry.file));
  const server = await Serve(options.page);
  const url = 'http://127.0.0.1:' + server.address().port + '/index.html';
  const {browser} = options.largeOnly ? {browser: null} : await Launch(options.work);
  try {
    if (browser === null) throw 'skip';
    // Served: every case at once, then PNG to CT.
    let page = await OpenPage(browser, url);
    await CheckKeyboardStart(page);
    await Choose(page, 'open-ct', caseFiles, 60000);
    CheckCases(await Cards(page, true), manifest, options.cases);
    await CheckZoomByKeyboard(page);
    await CheckSaved(page, options, manifest);
    await CheckImagesToCt(page, options);
    await CheckDrop(page, options);
    assert.deepStrictEqual(page.problems, []);
    console.log('served: ' + manifest.length + ' CT files as the host library reads them, saved as PNG and TIFF ' +
                'as shown; PNG and TIFF to CT as ctconv writes them; dropped files told apart');
    await page.close();
    // From the file system: the same files.
    page = await OpenPage(browser, 'file://' + path.resolve(options.page, 'index.html'));
    await Choose(page, 'open-ct', caseFiles, 60000);
    CheckCases(await Cards(page, true), manifest, options.cases);
    assert.deepStrictEqual(page.problems, []);
    console.log('from the file system: the same');
    if (options.cmykProfile) {
      // Through a CMYK profile: the samples as the host library converts them.
      page = await OpenPage(browser, url);
      const input = await page.$('#cmyk-profile');
      await input.uploadFile(options.cmykProfile);
      await page.waitForFunction(() => /^(Colours: through|That profile)/.test(document.getElementById('profile').textContent));
      const line = await page.$eval('#profile', (element) => element.textContent);
      assert.match(line, /^Colours: through the CMYK profile /, line);
      const managed = manifest.filter((entry) => entry.managedRgb)
                              .map((entry) => Object.assign({}, entry, {rgb: entry.managedRgb}));
      assert.ok(managed.length > 0, 'no case was written with the profile');
      await Choose(page, 'open-ct', managed.map((entry) => path.join(options.cases, entry.file)), 60000);
      CheckCases(await Cards(page, true), managed, options.cases);
      assert.deepStrictEqual(page.problems, []);
      console.log('through the CMYK profile: ' + managed.length + ' samples as the host library converts them');
    }
  } catch (e) {
    if (e !== 'skip') throw e;
  } finally {
    if (browser !== null) await browser.close();
  }
  if (options.large) await CheckLarge(options, url);
  await CheckOffline(options, server, url, manifest);
}

Main().then(() => console.log('page tests passed'), (error) => {
  console.error('page test failed: ' + (error.stack || error));
  process.exit(1);
});
