// The page: files chosen or dropped go to the worker (worker-scope.js), which
// runs the host library in WebAssembly; CT files come back in bands drawn on
// a canvas as they decode, other images come back as CT files to save.
'use strict';

const g_cards = new Map();  // job id -> the file's card
let g_nextId = 1;
let g_worker = null;
let g_modules = null;       // the modules' bytes, kept to start a new worker
let g_ready = null;         // resolves when the worker can take jobs

function Status(text) { document.getElementById('status').textContent = text; }

// ---- The modules and the worker -------------------------------------------

function LoadScript(source) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = source;
    script.onload = resolve;
    script.onerror = () => reject(new Error('the page is missing ' + source));
    document.head.appendChild(script);
  });
}

function Base64Bytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

// From a server the .wasm files beside the page; from the file system, where
// a page may fetch nothing, the same bytes from modules.js.
async function LoadModules() {
  if (location.protocol === 'file:') {
    await LoadScript('modules.js');
    return {host: Base64Bytes(self.CtModuleBytes.host), filter: Base64Bytes(self.CtModuleBytes.filter)};
  }
  const Fetch = async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error('the page is missing ' + name);
    return response.arrayBuffer();
  };
  const [host, filter] = await Promise.all([Fetch('cthost.wasm'), Fetch('ctfilter.wasm')]);
  return {host, filter};
}

// The worker's source is in this page already (worker-scope.js): started from
// a blob, it works from the file system as from a server.
function StartWorker() {
  const source = '(' + self.CtWorkerScope.toString() + ')();';
  const worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
  g_ready = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'ready') resolve();
      else if (message.type === 'broken') reject(new Error(message.message));
      else OnJobMessage(message);
    };
    worker.onerror = (event) => reject(new Error(event.message || 'the decoder stopped'));
  });
  worker.postMessage({type: 'init', host: g_modules.host.slice(0), filter: g_modules.filter.slice(0)});
  g_worker = worker;
}

// ---- Cards ------------------------------------------------------------------

function NewCard(file) {
  const id = g_nextId++;
  const card = document.getElementById('file-card').content.firstElementChild.cloneNode(true);
  card.querySelector('.file-name').textContent = file.name;
  card.dataset.id = String(id);
  const view = card.querySelector('.view');
  view.setAttribute('aria-label', file.name);
  const state = {card, file, view, screen: view.querySelector('canvas'), sizer: view.querySelector('.sizer'),
                 image: null, context: null, info: null, actual: false};
  const zoom = card.querySelector('.zoom');
  zoom.addEventListener('click', () => {
    state.actual = !state.actual;
    view.classList.toggle('actual', state.actual);
    zoom.setAttribute('aria-pressed', String(state.actual));
    zoom.textContent = state.actual ? 'Fit' : '100 %';
    Redraw(state);
  });
  view.addEventListener('scroll', () => { if (state.actual) Redraw(state); }, {passive: true});
  card.querySelector('.save-png').addEventListener('click', () => SavePng(state));
  card.querySelector('.save-tiff').addEventListener('click', () => SaveTiff(state));
  document.getElementById('files').prepend(card);
  g_cards.set(id, state);
  return id;
}

// ---- The view ---------------------------------------------------------------
// The image is held at full size in a canvas off the page; the page shows a
// canvas no larger than the view, drawn from it: scaled down to fit, or the
// part scrolled to at 100 % (one image pixel a CSS pixel). A displayed canvas
// of the whole image would cost the browser two more copies of it.

function Redraw(state) {
  if (state.image === null) return;
  const {view, screen, sizer, image} = state;
  const ratio = window.devicePixelRatio || 1;
  if (state.actual) {
    sizer.style.width = image.width + 'px';
    sizer.style.height = image.height + 'px';
    // As tall as the image, up to most of the window, with room for a scroll bar across.
    const across = image.width > view.clientWidth ? view.offsetHeight - view.clientHeight || 16 : 0;
    view.style.height = Math.min(image.height + across, Math.round(window.innerHeight * 0.8)) + 'px';
    const width = Math.min(view.clientWidth, image.width), height = Math.min(view.clientHeight, image.height);
    screen.width = Math.max(1, Math.round(width * ratio));
    screen.height = Math.max(1, Math.round(height * ratio));
    screen.style.width = width + 'px';
    screen.style.height = height + 'px';
    screen.style.transform = 'translate(' + view.scrollLeft + 'px, ' + view.scrollTop + 'px)';
    state.source = {left: view.scrollLeft, top: view.scrollTop, width, height};
  } else {
    sizer.style.width = sizer.style.height = view.style.height = '';
    // Small images are enlarged to fit too, one image pixel a block of screen pixels.
    const fit = Math.min(view.clientWidth / image.width, (window.innerHeight * 0.8) / image.height);
    const width = Math.max(1, Math.round(image.width * fit)), height = Math.max(1, Math.round(image.height * fit));
    screen.width = Math.round(width * ratio);
    screen.height = Math.round(height * ratio);
    screen.style.width = width + 'px';
    screen.style.height = height + 'px';
    screen.style.transform = '';
    state.source = {left: 0, top: 0, width: image.width, height: image.height};
  }
  DrawRows(state, 0, image.height);
}

// Rows top to top + rows of the image onto the screen, where they show.
function DrawRows(state, top, rows) {
  const {screen, image, source} = state;
  const from = Math.max(top, source.top), to = Math.min(top + rows, source.top + source.height);
  if (from >= to) return;
  const scaleX = screen.width / source.width, scaleY = screen.height / source.height;
  const context = screen.getContext('2d');
  context.imageSmoothingEnabled = scaleX < 1;  // enlarged, pixels stay crisp
  context.imageSmoothingQuality = 'low';  // 'high' builds mipmaps of the whole image at each band
  const y0 = Math.floor((from - source.top) * scaleY), y1 = Math.ceil((to - source.top) * scaleY);
  // Whole screen rows, from the image rows they cover.
  context.drawImage(image, source.left, source.top + y0 / scaleY, source.width, (y1 - y0) / scaleY,
                    0, y0, screen.width, y1 - y0);
}

function Fail(state, words) {
  const problem = state.card.querySelector('.problem');
  problem.textContent = state.file.name + ': ' + words;
  problem.hidden = false;
  state.card.dataset.state = 'failed';
}

function ShowInfo(state, info) {
  state.info = info;
  const image = document.createElement('canvas');
  image.width = info.width;
  image.height = info.height;
  const context = image.getContext('2d');
  if (context === null) {
    Fail(state, 'the image is too large for this browser to show');
    return;
  }
  context.fillStyle = '#fff';
  context.fillRect(0, 0, info.width, info.height);
  state.image = image;
  state.context = context;
  state.card.image = image;  // the pixels as decoded, for the page's tests
  state.card.querySelector('.description').textContent = info.text;
  state.card.querySelector('.tools').hidden = false;
  state.view.hidden = false;
  state.card.dataset.state = 'decoding';
  Redraw(state);
}

// The CMYK profile the next files are shown (and images written) with.
function ShowProfile(message) {
  const line = document.getElementById('profile');
  if (message.message) {
    line.textContent = 'That profile cannot be used: ' + message.message;
    return;
  }
  line.textContent = message.name ? 'Colours: through the CMYK profile ' + message.name + ' to sRGB.'
                                  : 'Colours: the filter\'s own (no CMYK profile).';
  document.getElementById('no-profile').hidden = !message.name;
}

async function ChooseProfile(file) {
  await g_ready;
  const bytes = file === null ? null : await file.arrayBuffer();
  g_worker.postMessage({type: 'profile', bytes, name: file && file.name}, bytes === null ? [] : [bytes]);
}

function OnJobMessage(message) {
  if (message.type === 'profile') {
    ShowProfile(message);
    return;
  }
  const state = g_cards.get(message.id);
  if (state === undefined) return;
  switch (message.type) {
    case 'info':
      ShowInfo(state, message.info);
      break;
    case 'band':
      if (state.context !== null) {
        const pixels = new ImageData(new Uint8ClampedArray(message.pixels), message.width, message.rows);
        state.context.putImageData(pixels, 0, message.top);
        DrawRows(state, message.top, message.rows);
      }
      break;
    case 'progress':
      state.card.querySelector('progress').value = message.percent;
      break;
    case 'encoded': {
      const link = state.card.querySelector('.save-ct');
      link.href = URL.createObjectURL(message.bytes);
      link.download = message.name;
      link.hidden = false;
      state.encoded = message;
      // What was written, shown as any CT file is.
      const file = new File([message.bytes], message.name);
      state.file = file;
      state.card.querySelector('.file-name').textContent = message.name;
      g_worker.postMessage({type: 'open', id: message.id, file});
      break;
    }
    case 'done':
      if (message.moduleBytes) state.card.dataset.moduleBytes = String(message.moduleBytes);
      if (message.message !== '') Fail(state, message.message);
      else state.card.dataset.state = 'done';
      Status('Done: ' + state.file.name);
      break;
  }
}

async function Submit(files, type) {
  await g_ready;
  for (const file of files) {
    const id = NewCard(file);
    g_worker.postMessage({type, id, file});
  }
}

// ---- Saving -----------------------------------------------------------------

function Download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function StemOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function SavePng(state) {
  state.image.toBlob((blob) => {
    if (blob === null) Fail(state, 'the browser could not make a PNG of it');
    else Download(blob, StemOf(state.file.name) + '.png');
  }, 'image/png');
}

// An uncompressed RGB TIFF of the image, read in strips so no second copy of
// the whole image is made at once; resolution as the CT file says.
function SaveTiff(state) {
  const {width, height} = state.image;
  const rowsPerStrip = Math.max(1, Math.floor((1 << 20) / (width * 3)));
  const strips = Math.ceil(height / rowsPerStrip);
  const entries = 12;
  const ifdBytes = 2 + entries * 12 + 4;
  const extra = 8 * 2 + 6 + strips * 8;  // two resolutions, bits per sample, strip tables
  const header = new ArrayBuffer(8 + ifdBytes + extra);
  const view = new DataView(header);
  view.setUint16(0, 0x4949, true);
  view.setUint16(2, 42, true);
  view.setUint32(4, 8, true);
  let extraAt = 8 + ifdBytes;
  const Take = (bytes) => { const at = extraAt; extraAt += bytes; return at; };
  const xResAt = Take(8), yResAt = Take(8), bitsAt = Take(6), offsetsAt = Take(strips * 4), countsAt = Take(strips * 4);
  let entry = 10;
  view.setUint16(8, entries, true);
  const Tag = (tag, type, count, value) => {
    view.setUint16(entry, tag, true);
    view.setUint16(entry + 2, type, true);
    view.setUint32(entry + 4, count, true);
    if (type === 3 && count === 1) view.setUint16(entry + 8, value, true);
    else view.setUint32(entry + 8, value, true);
    entry += 12;
  };
  const ppi = (value) => Math.max(1, Math.round((value || 72) * 1000));
  Tag(256, 4, 1, width);
  Tag(257, 4, 1, height);
  Tag(258, 3, 3, bitsAt);
  Tag(259, 3, 1, 1);
  Tag(262, 3, 1, 2);
  Tag(273, 4, strips, strips === 1 ? 0 : offsetsAt);
  Tag(277, 3, 1, 3);
  Tag(278, 4, 1, rowsPerStrip);
  Tag(279, 4, strips, strips === 1 ? 0 : countsAt);
  Tag(282, 5, 1, xResAt);
  Tag(283, 5, 1, yResAt);
  Tag(296, 3, 1, 2);  // inches
  view.setUint32(entry, 0, true);
  view.setUint32(xResAt, ppi(state.info.xPixelsPerInch), true);
  view.setUint32(xResAt + 4, 1000, true);
  view.setUint32(yResAt, ppi(state.info.yPixelsPerInch), true);
  view.setUint32(yResAt + 4, 1000, true);
  for (let i = 0; i < 3; ++i) view.setUint16(bitsAt + 2 * i, 8, true);
  const parts = [header];
  let offset = header.byteLength;
  for (let s = 0; s < strips; ++s) {
    const top = s * rowsPerStrip;
    const rows = Math.min(rowsPerStrip, height - top);
    const rgba = state.context.getImageData(0, top, width, rows).data;
    const rgb = new Uint8Array(width * rows * 3);
    for (let i = 0, o = 0; o < rgb.length; i += 4) {
      rgb[o++] = rgba[i];
      rgb[o++] = rgba[i + 1];
      rgb[o++] = rgba[i + 2];
    }
    if (strips === 1) {
      view.setUint32(10 + 5 * 12 + 8, offset, true);
      view.setUint32(10 + 8 * 12 + 8, rgb.length, true);
    } else {
      view.setUint32(offsetsAt + 4 * s, offset, true);
      view.setUint32(countsAt + 4 * s, rgb.length, true);
    }
    offset += rgb.length;
    parts.push(rgb);
  }
  Download(new Blob(parts, {type: 'image/tiff'}), StemOf(state.file.name) + '.tif');
}

// ---- Input ------------------------------------------------------------------

function ListenForFiles() {
  document.getElementById('open-ct').addEventListener('change', (event) => {
    Submit([...event.target.files], 'open');
    event.target.value = '';
  });
  document.getElementById('cmyk-profile').addEventListener('change', (event) => {
    if (event.target.files.length > 0) ChooseProfile(event.target.files[0]);
    event.target.value = '';
  });
  document.getElementById('no-profile').addEventListener('click', () => {
    ChooseProfile(null);
    document.getElementById('cmyk-profile').focus();  // the button hides itself
  });
  document.getElementById('make-ct').addEventListener('change', (event) => {
    Submit([...event.target.files], 'encode');
    event.target.value = '';
  });
  let depth = 0;
  document.addEventListener('dragenter', (event) => {
    event.preventDefault();
    if (++depth === 1) document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => {
    if (--depth === 0) document.body.classList.remove('dragging');
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    depth = 0;
    document.body.classList.remove('dragging');
    // The worker tells a PNG, JPEG or TIFF (written as CT) from anything else (read as CT).
    Submit([...event.dataTransfer.files], 'any');
  });
}

async function Start() {
  ListenForFiles();
  // Served, the page's files are kept to open again offline; from the disk they are there anyway.
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  window.addEventListener('resize', () => { for (const state of g_cards.values()) Redraw(state); });
  try {
    g_modules = await LoadModules();
    StartWorker();
    await g_ready;
    Status('Ready. Nothing you open here leaves this computer.');
  } catch (e) {
    Status('The decoder cannot start: ' + (e.message || e));
  }
}

Start();
