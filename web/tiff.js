// Baseline TIFF images for writing as CT, which browsers do not decode: 8 bits
// a sample, strips, samples together; grey, RGB or CMYK, with or without
// alpha (laid over white paper); no compression, PackBits, LZW or deflate,
// with or without the horizontal predictor; the resolution per inch or centimetre.
'use strict';

const kTiffMaxBytes = 1 << 30;  // decoded bytes the page takes on

function LooksLikeTiff(head) {
  return head.length >= 4 && ((head[0] === 0x49 && head[1] === 0x49 && head[2] === 42 && head[3] === 0) ||
                              (head[0] === 0x4d && head[1] === 0x4d && head[2] === 0 && head[3] === 42));
}

function TiffError(words) { return new Error('this TIFF cannot be read: ' + words); }

// The first image's tags: number -> array of values.
function ReadTiffTags(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const little = bytes[0] === 0x49;
  const need = (offset, count) => {
    if (offset < 0 || count < 0 || offset + count > bytes.length) throw TiffError('it is cut short');
  };
  need(4, 4);
  const ifd = view.getUint32(4, little);
  need(ifd, 2);
  const count = view.getUint16(ifd, little);
  need(ifd + 2, count * 12);
  const sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 16: 8};
  const tags = new Map();
  for (let i = 0; i < count; ++i) {
    const entry = ifd + 2 + i * 12;
    const tag = view.getUint16(entry, little);
    const type = view.getUint16(entry + 2, little);
    const n = view.getUint32(entry + 4, little);
    const size = sizes[type];
    if (size === undefined || type === 16) continue;  // a type this reader does not need
    let at = entry + 8;
    if (size * n > 4) {
      at = view.getUint32(entry + 8, little);
      need(at, size * n);
    }
    const values = [];
    for (let k = 0; k < n; ++k) {
      const p = at + k * size;
      if (type === 5) {
        const denominator = view.getUint32(p + 4, little);
        values.push(denominator === 0 ? 0 : view.getUint32(p, little) / denominator);
        continue;
      }
      values.push(size === 1 ? view.getUint8(p) : size === 2 ? view.getUint16(p, little) : view.getUint32(p, little));
    }
    tags.set(tag, values);
  }
  return tags;
}

function UnpackBits(input, expected) {
  const out = new Uint8Array(expected);
  let o = 0;
  for (let i = 0; i < input.length && o < expected;) {
    const n = (input[i++] << 24) >> 24;
    if (n >= 0) {
      const end = Math.min(i + n + 1, input.length);
      for (; i < end && o < expected;) out[o++] = input[i++];
    } else if (n !== -128) {
      const value = input[i++];
      for (let k = 0; k < 1 - n && o < expected; ++k) out[o++] = value;
    }
  }
  return out;
}

// TIFF's LZW: codes from 9 to 12 bits, most significant bit first, each
// width taken one code early.
function UnpackLzw(input, expected) {
  const out = new Uint8Array(expected);
  const prefix = new Int32Array(4096), suffix = new Uint8Array(4096);
  const first = new Uint8Array(4096), length = new Int32Array(4096);
  for (let i = 0; i < 256; ++i) { prefix[i] = -1; suffix[i] = i; first[i] = i; length[i] = 1; }
  const totalBits = input.length * 8;
  let next = 258, width = 9, bit = 0, o = 0, previous = -1;
  while (o < expected && bit + width <= totalBits) {
    let code = 0;
    for (let k = 0; k < width; ++k, ++bit) code = (code << 1) | ((input[bit >> 3] >> (7 - (bit & 7))) & 1);
    if (code === 257) break;
    if (code === 256) { next = 258; width = 9; previous = -1; continue; }
    if (previous === -1) {
      if (code > 255) throw TiffError('an LZW strip is damaged');
      out[o++] = code;
      previous = code;
      continue;
    }
    if (code > next || (code === next && next >= 4096)) throw TiffError('an LZW strip is damaged');
    if (next < 4096) {
      prefix[next] = previous;
      suffix[next] = code < next ? first[code] : first[previous];
      first[next] = first[previous];
      length[next] = length[previous] + 1;
      ++next;
    }
    // The code's string, written from its last byte back.
    for (let c = code, p = o + length[code] - 1; c !== -1; c = prefix[c], --p) if (p < expected) out[p] = suffix[c];
    o = Math.min(o + length[code], expected);
    previous = code;
    if (next === (1 << width) - 1 && width < 12) ++width;
  }
  return out;
}

async function Inflate(input, expected) {
  const stream = new Blob([input]).stream().pipeThrough(new DecompressionStream('deflate'));
  const inflated = new Uint8Array(await new Response(stream).arrayBuffer());
  if (inflated.length < expected) {
    const out = new Uint8Array(expected);
    out.set(inflated);
    return out;
  }
  return inflated.subarray(0, expected);
}

async function DecodeTiff(bytes) {
  if (!LooksLikeTiff(bytes)) throw TiffError('it is not a TIFF file');
  const tags = ReadTiffTags(bytes);
  const one = (tag, fallback) => (tags.has(tag) ? tags.get(tag)[0] : fallback);
  const width = one(256, 0), height = one(257, 0);
  const samples = one(277, 1);
  const compression = one(259, 1), photometric = one(262, 1), predictor = one(317, 1);
  if (width === 0 || height === 0) throw TiffError('it has no width or height');
  if ((tags.get(258) || [1]).some((b) => b !== 8)) throw TiffError('only 8 bits a sample are read here');
  if (one(284, 1) !== 1) throw TiffError('only samples stored together are read here');
  if (tags.has(322)) throw TiffError('tiled TIFF files are not read here');
  const colours = {0: 1, 1: 1, 2: 3, 5: 4}[photometric];
  if (colours === undefined || samples < colours) throw TiffError('its colours are neither grey, RGB nor CMYK');
  if (photometric === 5 && one(332, 1) !== 1) throw TiffError('its inks are not CMYK');
  if (width * height * samples > kTiffMaxBytes) throw TiffError('it is too large for the page');
  const extras = tags.get(338) || [];
  const alpha = samples > colours && (extras[0] === 1 || extras[0] === 2) ? colours : -1;
  const rowsPerStrip = Math.min(one(278, height), height);
  const offsets = tags.get(273) || [], counts = tags.get(279) || [];
  const rowBytes = width * samples;
  const strips = Math.ceil(height / rowsPerStrip);
  if (offsets.length < strips || counts.length < strips) throw TiffError('its strips are missing');
  const decoded = new Uint8Array(rowBytes * height);
  for (let s = 0; s < strips; ++s) {
    if (offsets[s] + counts[s] > bytes.length) throw TiffError('it is cut short');
    const input = bytes.subarray(offsets[s], offsets[s] + counts[s]);
    const rows = Math.min(rowsPerStrip, height - s * rowsPerStrip);
    const expected = rows * rowBytes;
    let strip;
    if (compression === 1) strip = input.subarray(0, expected);
    else if (compression === 32773) strip = UnpackBits(input, expected);
    else if (compression === 5) strip = UnpackLzw(input, expected);
    else if (compression === 8 || compression === 32946) strip = await Inflate(input, expected);
    else throw TiffError('its compression ' + compression + ' is not read here');
    if (predictor === 2) {
      for (let r = 0; r < rows; ++r) {
        for (let i = r * rowBytes + samples; i < (r + 1) * rowBytes; ++i) strip[i] = (strip[i] + strip[i - samples]) & 255;
      }
    } else if (predictor !== 1) {
      throw TiffError('its predictor ' + predictor + ' is not read here');
    }
    decoded.set(strip.subarray(0, expected), s * rowsPerStrip * rowBytes);
  }
  // Packed at the CT depth: grey, RGB or CMYK ink, alpha laid over white paper.
  const pixels = new Uint8Array(width * height * colours);
  for (let p = 0, i = 0, o = 0; p < width * height; ++p, i += samples) {
    const a = alpha >= 0 ? decoded[i + alpha] : 255;
    for (let c = 0; c < colours; ++c) {
      let v = decoded[i + c];
      if (photometric === 0) v = 255 - v;
      pixels[o++] = photometric === 5 ? Math.floor((v * a + 127) / 255)
                                      : Math.floor((v * a + 255 * (255 - a) + 127) / 255);
    }
  }
  // Pixels per inch (unit 2, the default) or per centimetre (3); none without either.
  const unit = one(296, 2);
  const x = one(282, 0), y = one(283, x);
  const resolution = (unit === 2 || unit === 3) && x > 0 && y > 0 ? [x, y, unit] : [0, 0, 0];
  return {width, height, depth: colours * 8, pixels, resolution};
}
