// The page's worker: the host library in WebAssembly (cthost.js, before this
// script in the worker's source) opens CT files read in pieces from their File,
// draws them through the page in bands, and writes images as CT files.
// Messages in:  {type: 'init', host, filter} (the modules' bytes),
//               {type: 'open' | 'encode' | 'any', id, file}, {type: 'profile', bytes, name}.
// Messages out: {type: 'ready'} | {type: 'broken', message},
//               {type: 'info', id, info}, {type: 'band', id, top, rows, width, pixels},
//               {type: 'progress', id, percent}, {type: 'done', id, message, moduleBytes},
//               {type: 'encoded', id, bytes, name, width, height, depth},
//               {type: 'profile', name} | {type: 'profile', message}.
'use strict';

const kFilterPath = '/ctfilter.wasm';
const kResourceDir = '/resources';
const kReadPiece = 16 << 20;    // bytes read from the File at once: fewer, larger reads are faster
const kBandBytes = 4 << 20;     // RGBA bytes a band holds

let g_module = null;
let g_host = 0;
let g_modulesBytes = null;
let g_job = null;               // the file being read or written
let g_cmykProfile = null;       // {bytes, fileName} of the CMYK profile set, kept for a fresh module

// ---- Reading the File in pieces -------------------------------------------

// A window of the file, refilled as the reads move on.
class FILEWINDOW {
  constructor(file) {
    this.file = file;
    this.reader = new FileReaderSync();
    this.start = 0;
    this.bytes = new Uint8Array(0);
  }
  readInto(offset, heap, pointer, count) {
    let done = 0;
    while (done < count && offset + done < this.file.size) {
      const at = offset + done;
      if (at < this.start || at >= this.start + this.bytes.length) {
        const end = Math.min(this.file.size, at + Math.max(kReadPiece, count - done));
        this.bytes = new Uint8Array(this.reader.readAsArrayBuffer(this.file.slice(at, end)));
        this.start = at;
        if (this.bytes.length === 0) return -1;
      }
      const from = at - this.start;
      const n = Math.min(count - done, this.bytes.length - from);
      heap().set(this.bytes.subarray(from, from + n), pointer + done);
      done += n;
    }
    return done;
  }
}

function ModuleCallbacks() {
  return {
    ctRead(offset, pointer, count) {
      try {
        return g_job.window.readInto(offset, () => g_module.HEAPU8, pointer, count);
      } catch (e) {
        return -1;  // the file went away or cannot be read: the host says so
      }
    },
    ctFileSize() { return g_job.window.file.size; },
    ctBand(top, rows, pointer, width) {
      const pixels = g_module.HEAPU8.slice(pointer, pointer + rows * width * 4).buffer;
      postMessage({type: 'band', id: g_job.id, top, rows, width, pixels}, [pixels]);
    },
    ctProgress(percent) {
      if (percent !== g_job.percent) {
        g_job.percent = percent;
        postMessage({type: 'progress', id: g_job.id, percent});
      }
    },
    ctWrite(pointer, count) {
      g_job.output.push(g_module.HEAPU8.slice(pointer, pointer + count));
      return 1;
    },
  };
}

// ---- The module -------------------------------------------------------------

async function StartModule() {
  const callbacks = ModuleCallbacks();
  const module = await CreateCtHostModule(Object.assign({
    wasmBinary: g_modulesBytes.host,
    print: () => {},
    printErr: () => {},
  }, callbacks));
  module.FS.writeFile(kFilterPath, new Uint8Array(g_modulesBytes.filter));
  const host = module.ccall('CtWebCreate', 'number', ['string', 'string'], [kFilterPath, kResourceDir]);
  if (host === 0) throw new Error('the page ran out of memory');
  const code = module._CtHostErrorCode(host);
  if (code !== 0) throw new Error(module.UTF8ToString(module._CtHostErrorMessage(host)));
  g_module = module;
  g_host = host;
  if (g_cmykProfile !== null) SetProfile(g_cmykProfile.bytes, g_cmykProfile.fileName);
}

function HostMessage() {
  return g_module.UTF8ToString(g_module._CtHostErrorMessage(g_host));
}

// A module that trapped (memory exhausted inside the library) is not used again.
async function AfterTrap(job, error) {
  postMessage({type: 'done', id: job.id,
               message: 'the page ran out of memory for this file (' + String(error.message || error) + ')'});
  g_module = null;
  g_host = 0;
  await StartModule();
}

// ---- Jobs --------------------------------------------------------------------

const kTruncatedCode = 104;  // CTHOST_ERR_TRUNCATED: shown as far as it goes, then reported
const kCmykProfile = 0;      // CTHOST_PROFILE_CMYK

function OpenCt(job) {
  job.window = new FILEWINDOW(job.file);
  let result = g_module._CtWebOpen(g_host, 0);
  let failure = '';
  if (result === kTruncatedCode) {
    failure = HostMessage();
    result = g_module._CtWebOpen(g_host, 1);
  }
  if (result !== 0) {
    postMessage({type: 'done', id: job.id, message: HostMessage()});
    return;
  }
  const info = JSON.parse(g_module.UTF8ToString(g_module._CtWebDescribe(g_host)));
  postMessage({type: 'info', id: job.id, info});
  const bandRows = Math.max(1, Math.floor(kBandBytes / (info.width * 4)));
  result = g_module._CtWebImport(g_host, bandRows);
  const message = result !== 0 ? HostMessage() : failure;
  g_module._CtHostCloseFile(g_host);
  // The module's memory as it grew (it never shrinks): a file stored by rows leaves it small.
  postMessage({type: 'done', id: job.id, message, moduleBytes: g_module.HEAPU8.length});
}

// The image's pixels at the depth a CT file of it takes: grey stays grey,
// colour is RGB, CMYK (TIFF) stays ink.
async function DecodeImage(file) {
  const head = new Uint8Array(await file.slice(0, 64).arrayBuffer());
  if (LooksLikeTiff(head)) return DecodeTiff(new Uint8Array(await file.arrayBuffer()));
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
  } catch (e) {
    throw new Error('the browser cannot read this image');
  }
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', {willReadFrequently: true});
  // Transparent parts become white paper.
  context.fillStyle = '#fff';
  context.fillRect(0, 0, bitmap.width, bitmap.height);
  context.drawImage(bitmap, 0, 0);
  const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  const grey = IsGreyPng(head);
  const resolution = IsPng(head) ? await PngResolution(file) : [0, 0, 0];
  const channels = grey ? 1 : 3;
  const pixels = new Uint8Array(bitmap.width * bitmap.height * channels);
  for (let i = 0, o = 0; o < pixels.length; i += 4) {
    pixels[o++] = rgba[i];
    if (!grey) {
      pixels[o++] = rgba[i + 1];
      pixels[o++] = rgba[i + 2];
    }
  }
  return {width: bitmap.width, height: bitmap.height, depth: channels * 8, pixels, resolution};
}

function IsPng(head) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  return head.length >= 8 && signature.every((b, i) => head[i] === b);
}

// A PNG of grey levels (colour type 0 or 4) is written as a grey CT file.
function IsGreyPng(head) {
  return IsPng(head) && head.length >= 26 && (head[25] === 0 || head[25] === 4);
}

// The pHYs chunk's pixels per metre across and down, [x, y, 1]; [0, 0, 0]
// without one (or with an aspect ratio alone), which leaves the CT file's default.
async function PngResolution(file) {
  for (let at = 8; at + 8 <= file.size;) {
    const chunk = new DataView(await file.slice(at, at + 8 + 9).arrayBuffer());
    const length = chunk.getUint32(0);
    const type = String.fromCharCode(chunk.getUint8(4), chunk.getUint8(5), chunk.getUint8(6), chunk.getUint8(7));
    if (type === 'IDAT' || type === 'IEND') break;
    if (type === 'pHYs' && length === 9 && chunk.byteLength === 17) {
      return chunk.getUint8(16) === 1 ? [chunk.getUint32(8), chunk.getUint32(12), 1] : [0, 0, 0];
    }
    at += 12 + length;
  }
  return [0, 0, 0];
}

// "photo" of "photo.png": the CT header's name, as ctconv names it after its output.
function StemOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

async function EncodeCt(job) {
  let image;
  try {
    image = await DecodeImage(job.file);
  } catch (e) {
    postMessage({type: 'done', id: job.id, message: String(e.message || e)});
    return;
  }
  const pointer = g_module._malloc(image.pixels.length);
  if (pointer === 0) {
    postMessage({type: 'done', id: job.id, message: 'the page ran out of memory for this image'});
    return;
  }
  g_module.HEAPU8.set(image.pixels, pointer);
  image.pixels = null;
  job.output = [];
  const result = g_module.ccall('CtWebExport', 'number',
      ['number', 'number', 'number', 'number', 'number', 'string', 'number', 'number', 'number'],
      [g_host, pointer, image.width, image.height, image.depth, StemOf(job.file.name), ...image.resolution]);
  g_module._free(pointer);
  if (result !== 0) {
    postMessage({type: 'done', id: job.id, message: HostMessage()});
    return;
  }
  const bytes = new Blob(job.output, {type: 'application/octet-stream'});
  // The page opens what was written as it opens any CT file; its 'done' follows that.
  postMessage({type: 'encoded', id: job.id, bytes, name: StemOf(job.file.name) + '.ct',
               width: image.width, height: image.height, depth: image.depth});
}

// PNG, JPEG and TIFF by their signatures; anything else is offered to the
// host library as a CT file, which says what is wrong when it is not one.
async function IsImageToEncode(file) {
  const head = new Uint8Array(await file.slice(0, 8).arrayBuffer());
  const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const jpeg = [0xff, 0xd8, 0xff];
  const Starts = (signature) => head.length >= signature.length && signature.every((b, i) => head[i] === b);
  return Starts(png) || Starts(jpeg) || LooksLikeTiff(head);
}

// The CMYK profile for what follows (null: none); the host library's name
// of it, or its sentence when it cannot be used.
function SetProfile(bytes, fileName) {
  let result;
  if (bytes === null) {
    result = g_module._CtHostSetProfileMemory(g_host, kCmykProfile, 0, 0);
  } else {
    const data = new Uint8Array(bytes);
    const pointer = g_module._malloc(Math.max(1, data.length));
    if (pointer === 0) return {message: 'the page ran out of memory for it'};
    g_module.HEAPU8.set(data, pointer);
    result = g_module._CtHostSetProfileMemory(g_host, kCmykProfile, pointer, data.length);
    g_module._free(pointer);
  }
  if (result !== 0) return {message: HostMessage()};
  g_cmykProfile = bytes === null ? null : {bytes, fileName};
  const name = g_module.UTF8ToString(g_module._CtHostProfileName(g_host, kCmykProfile));
  return {name: name === '' ? (bytes === null ? '' : fileName) : name};
}

// One job at a time, in the order they came.
let g_queue = Promise.resolve();

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'init') {
    g_modulesBytes = {host: message.host, filter: message.filter};
    g_queue = g_queue.then(StartModule).then(
        () => postMessage({type: 'ready'}),
        (e) => postMessage({type: 'broken', message: String(e.message || e)}));
    return;
  }
  if (message.type === 'profile') {
    g_queue = g_queue.then(() => {
      if (g_module !== null) postMessage(Object.assign({type: 'profile'}, SetProfile(message.bytes, message.name)));
    });
    return;
  }
  const job = {id: message.id, file: message.file, percent: -1, window: null, output: null};
  g_queue = g_queue.then(async () => {
    if (g_module === null) {
      postMessage({type: 'done', id: job.id, message: 'the decoder could not be started'});
      return;
    }
    g_job = job;
    try {
      const type = message.type === 'any' ? ((await IsImageToEncode(job.file)) ? 'encode' : 'open') : message.type;
      if (type === 'open') {
        OpenCt(job);
      } else if (type === 'encode') {
        await EncodeCt(job);
      }
    } catch (e) {
      await AfterTrap(job, e);
    } finally {
      g_job = null;
    }
  });
};
