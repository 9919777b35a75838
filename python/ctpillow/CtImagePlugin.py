"""Scitex CT files in Pillow, through the host library.

Colour files open as CMYK (ink, 0 for none), grey files as L. Before the
image is loaded, draft("RGB" or "L", size) asks the filter for its own RGB or
luma rows and for a reduced import (the average of the pixels each covers,
or the filter's nearest neighbour), and crop() of an image not yet loaded
imports the region alone. Saves L, RGB and CMYK images (16- and 32-bit
integer grey scaled to 8 bits, others converted first, alpha laid over
white) with the dpi and name options, a loaded CT file's own by default.

Colour through ICC profiles (LittleCMS, in the host library): with a CMYK
profile (set_profiles(cmyk=...), or a CMYK image's info["icc_profile"] set
before draft), draft("RGB") and draft("L") convert the inks through it, and
the loaded image's info["icc_profile"] is the RGB or grey profile it is in;
save(..., cmyk_profile=...) separates an RGB or L image through it, from the
image's own info["icc_profile"], else from the RGB profile (default sRGB).
Without one, nothing is converted.
"""

import math
import os
import warnings

from PIL import Image, ImageFile

from . import _cthost

FORMAT = "CT"
EXTENSIONS = [".ct", ".sct"]
MIME = "image/x-scitex-ct"

_MODE_OF_DEPTH = {8: "L", 24: "RGB", 32: "CMYK"}
_DEPTH_OF_MODE = {"L": 8, "RGB": 24, "CMYK": 32}
_BAND_BYTES = 4 << 20  # rows of an image being saved fetched from Pillow at once
_NEAREST = 0  # Pillow's Image.NEAREST, Image.Resampling.NEAREST
# 16-bit samples to 8 bits, rounded, as ctconv scales them; "I" holds 16-bit
# samples in 32 bits (how Pillow opens 16-bit PNG and TIFF), clipped there.
_SIXTEEN_TO_EIGHT = [(value * 255 + 32767) // 65535 for value in range(65536)]

# The colour conversion of the files opened and saved after set_profiles().
_colour = {"cmyk": None, "rgb": None, "intent": "relative", "black_point_compensation": True}


def _profile_bytes(profile):
    """A profile given as bytes or as a path, as bytes."""
    if profile is None or isinstance(profile, (bytes, bytearray, memoryview)):
        return None if profile is None else bytes(profile)
    with open(profile, "rb") as file:
        return file.read()


def set_profiles(cmyk=None, rgb=None, intent="relative", black_point_compensation=True):
    """The ICC profiles (bytes or paths) for CT files opened and saved from
    now on: cmyk, the press their inks are separated for (None: no colour
    conversion, the filter's own RGB); rgb, the RGB side (None: sRGB);
    intent "perceptual", "relative", "saturation" or "absolute"."""
    if intent not in _cthost.INTENTS:
        raise ValueError("intent must be one of " + ", ".join(_cthost.INTENTS) + ", not %r" % (intent,))
    _colour.update(cmyk=_profile_bytes(cmyk), rgb=_profile_bytes(rgb), intent=intent,
                   black_point_compensation=bool(black_point_compensation))


def _set_colour(host, cmyk, rgb, intent, black_point_compensation):
    host.set_profile(_cthost.CTHOST_PROFILE_CMYK, cmyk)
    host.set_profile(_cthost.CTHOST_PROFILE_RGB, rgb)
    host.set_colour(intent, black_point_compensation)


def _accept(prefix):
    # Pillow shows the first 16 bytes only; the mark is checked in _open.
    return len(prefix) >= 16


def _core(image):
    """The image's core, or None before it is loaded (any Pillow version)."""
    fields = vars(image)
    return fields["_im"] if "_im" in fields else fields.get("im")


def _set_mode(image, mode):
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode  # Pillow 10.1 and later
    else:
        image.mode = mode


def _decode_name(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def _open_source(host, image):
    """Opens the image's file in the host: by path when Pillow has one, else
    through the file object."""
    host.allow_truncated(ImageFile.LOAD_TRUNCATED_IMAGES)
    if image.filename and os.path.isfile(image.filename):
        host.open_path(image.filename)
    else:
        host.open_stream(image.fp)


class CtImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "Scitex CT"

    def _open(self):
        head = self.fp.read(_cthost.CTHOST_HEADER_SIZE)
        try:
            is_ct = _cthost.looks_like_ct(head)
        except _cthost.CtHostError as error:
            # No file can be told CT without the library: other formats get their turn.
            raise SyntaxError(str(error)) from error
        if not is_ct:
            raise SyntaxError("not a CT file")
        with _cthost.Host() as host:
            _open_source(host, self)
            info = host.info()
        self._file_depth = info.nDepth
        self._file_size = (info.nWidth, info.nHeight)
        self._depth = 0  # the file's own
        self._scale = None
        self._average = True
        _set_mode(self, _MODE_OF_DEPTH[info.nDepth])
        self._size = self._file_size
        self.info["dpi"] = (info.dXPixelsPerInch, info.dYPixelsPerInch)
        self.info["name"] = _decode_name(info.szName)
        self._managed = None  # the CMYK profile a converting draft goes through
        if info.nDepth == 32 and _colour["cmyk"] is not None:
            self.info["icc_profile"] = _colour["cmyk"]
        self.tile = [("ct", (0, 0) + self.size, 0, None)]

    def _pending(self):
        return bool(self.tile) and _core(self) is None

    def draft(self, mode, size, resample=None):
        """Before the load: mode "RGB" or "L" on a colour file imports the
        filter's RGB or luma rows ("CMYK" the ink again); a size smaller than
        the file's imports the whole image reduced to at least that size with
        the aspect kept: each pixel the average of those it covers (what
        thumbnail() wants), or with resample=Image.NEAREST the filter's
        nearest neighbour. Returns (mode, box) as Pillow's draft does, or None
        once the image is loaded."""
        if not self._pending():
            return None
        self._average = resample != _NEAREST
        if self._file_depth == 32 and mode in _DEPTH_OF_MODE:
            self._depth = _DEPTH_OF_MODE[mode]
            _set_mode(self, mode)
            self._managed = self.info.get("icc_profile") if mode != "CMYK" else None
        width, height = self._file_size
        self._scale = None
        if size:
            factor = max(size[0] / width, size[1] / height)
            if factor < 1:
                self._scale = (max(1, min(width, math.ceil(width * factor))),
                               max(1, min(height, math.ceil(height * factor))))
        self._size = self._scale or self._file_size
        self.tile = [("ct", (0, 0) + self.size, 0, None)]
        return self.mode, (0, 0) + self.size

    def _request(self, region=None):
        """region: (left, top, right, bottom), inclusive, y from the top, as
        the library takes it (Pillow's boxes end one past)."""
        request = _cthost.CTHOST_IMPORT()
        request.nDepth = self._depth
        if region:
            request.bRegion = 1
            request.nLeft, request.nTop, request.nRight, request.nBottom = region
        elif self._scale:
            request.nScaleWidth, request.nScaleHeight = self._scale
        return request

    def _import(self, region=None):
        """The request's pixels as a Pillow core. The 8- and 32-bit rows are
        Pillow's own layout, so the core is built over the buffer the library
        fills; 24-bit rows are unpacked into Pillow's RGB row by row."""
        with _cthost.Host() as host:
            if self._managed is not None:
                _set_colour(host, self._managed, _colour["rgb"], _colour["intent"],
                            _colour["black_point_compensation"])
            _open_source(host, self)
            host.set_scale_filter(_cthost.CTHOST_SCALE_BOX if self._average else _cthost.CTHOST_SCALE_NEAREST)
            request = self._request(region)
            width, height, depth = host.import_size(request)
            mode = _MODE_OF_DEPTH[depth]
            if self._managed is not None:
                # The pixels are now in the RGB or grey profile.
                self.info["icc_profile"] = host.profile(
                    _cthost.CTHOST_PROFILE_RGB if depth == 24 else _cthost.CTHOST_PROFILE_GREY)
            if depth != 24:
                stride = width * (depth // 8)
                pixels = bytearray(stride * height)
                host.import_to_buffer(request, pixels, stride)
                return Image.frombuffer(mode, (width, height), pixels, "raw", mode, 0, 1).im
            return _import_unpacked(host, request, mode, width, height)

    def load(self):
        if self._pending():
            self.im = self._import()
            self.readonly = 0  # the buffer belongs to this image alone
            self.tile = []
            if self._exclusive_fp and self._close_exclusive_fp_after_loading:
                self.fp.close()
            self.fp = None
        return Image.Image.load(self)

    def load_read(self, read_bytes):
        # Never called: defined so that ImageFile.Parser, which decodes tiles
        # itself, waits for the whole file and opens it then.
        raise NotImplementedError("CT files are imported whole by the host library")

    def crop(self, box=None):
        """Before the load (and without a scaled draft), the region alone is
        imported; the image itself stays unloaded. Parts of the box outside
        the image are 0, as Pillow's crop makes them."""
        if box is None or not self._pending() or self._scale:
            return super().crop(box)
        if box[2] < box[0]:
            raise ValueError("Coordinate 'right' is less than 'left'")
        if box[3] < box[1]:
            raise ValueError("Coordinate 'lower' is less than 'upper'")
        left, top, right, bottom = (int(round(value)) for value in box)
        Image._decompression_bomb_check((right - left, bottom - top))  # as Pillow's crop does
        inside = (max(left, 0), max(top, 0), min(right, self.width), min(bottom, self.height))
        if inside == (left, top, right, bottom) and right > left and bottom > top:
            return self._new(self._import((left, top, right - 1, bottom - 1)))
        cropped = Image.new(self.mode, (right - left, bottom - top), 0)
        cropped.info = self.info.copy()
        if inside[2] > inside[0] and inside[3] > inside[1]:
            part = self._new(self._import((inside[0], inside[1], inside[2] - 1, inside[3] - 1)))
            cropped.paste(part, (inside[0] - left, inside[1] - top))
        return cropped


def _import_unpacked(host, request, mode, width, height):
    """24-bit rows, top first, through Pillow's raw decoder into an RGB core."""
    image = Image.core.new(mode, (width, height))
    decoder = Image._getdecoder(mode, "raw", (mode, 0, 1))
    decoder.setimage(image, (0, 0, width, height))
    request.nOrder = _cthost.CTHOST_ORDER_TOP_FIRST
    try:
        host.import_rows(request, lambda row, pixels: decoder.decode(pixels.tobytes()))
    finally:
        decoder.cleanup()
    return image


# ---- Save


def _exportable(image):
    """image as L, RGB or CMYK: alpha laid over white, others converted."""
    if image.mode in _DEPTH_OF_MODE:
        return image
    if image.mode.startswith("I;16") or image.mode == "I":
        return (image if image.mode == "I" else image.convert("I")).point(_SIXTEEN_TO_EIGHT, "L")
    grey = image.mode in ("1", "LA", "La", "F") or image.mode.startswith("I")
    if image.mode in ("RGBA", "RGBa", "LA", "La", "PA") or "transparency" in image.info:
        paper = Image.new("RGBA", image.size, (255, 255, 255, 255))
        image = Image.alpha_composite(paper, image.convert("RGBA"))
    return image.convert("L" if grey else "RGB")


class _BandedRows:
    """The rows of a Pillow image for the export, fetched a band at a time."""

    def __init__(self, image):
        self.image = image
        self.row_bytes = image.width * len(image.getbands())
        self.band_rows = max(1, _BAND_BYTES // max(1, self.row_bytes))
        self.top, self.rows, self.data = 0, 0, b""

    def fill(self, row, pixels):
        if not self.top <= row < self.top + self.rows:
            bottom = min(self.image.height, row + self.band_rows)
            self.top, self.rows = row, bottom - row
            self.data = self.image.crop((0, row, self.image.width, bottom)).tobytes()
        offset = (row - self.top) * self.row_bytes
        pixels[:] = self.data[offset:offset + self.row_bytes]


def _resolutions(dpi):
    if dpi is None:
        return 0, 0  # the library's default, 72 per inch
    if isinstance(dpi, (int, float)):
        dpi = (dpi, dpi)
    return tuple(_cthost.resolution_from_per_inch(value) for value in dpi[:2])


def _save(image, fp, filename):
    options = image.encoderinfo
    # The caller's, else what the image was loaded with, else the file's stem.
    name = options.get("name", image.info.get("name") if image.format == FORMAT else None)
    if name is None and filename:
        name = os.path.splitext(os.path.basename(os.fsdecode(filename)))[0]
    source = _exportable(image)
    cmyk = _profile_bytes(options.get("cmyk_profile", _colour["cmyk"]))
    # An image's own profile describes its pixels only as they were.
    # (Pillow's convert() keeps the info of the image it came from: a profile of
    # another colour space is not this image's.)
    own = image.info.get("icc_profile") if source is image and source.mode != "CMYK" else None
    if own and own[16:20] != (b"RGB " if source.mode == "RGB" else b"GRAY"):
        own = None
    rgb = _profile_bytes(options.get("rgb_profile", own or _colour["rgb"]))
    request = _cthost.CTHOST_EXPORT()
    request.nWidth, request.nHeight = source.size
    request.nDepth = _DEPTH_OF_MODE[source.mode]
    request.nXResolution, request.nYResolution = _resolutions(options.get("dpi", image.info.get("dpi")))
    request.pszName = name.encode("utf-8") if name else None
    if name:
        held = _cthost.header_name_bytes(request.pszName)
        if held < 0:
            warnings.warn(f"the name {name!r} cannot be written in a CT header and is left out",
                          stacklevel=2)
        elif held > _cthost.CTHOST_NAME_SIZE:
            warnings.warn(f"the name {name!r} is longer than a CT header holds "
                          f"({_cthost.CTHOST_NAME_SIZE} bytes) and is cut", stacklevel=2)

    with _cthost.Host() as host:
        if cmyk is not None and source.mode != "CMYK":
            _set_colour(host, cmyk, None, options.get("intent", _colour["intent"]),
                        options.get("black_point_compensation", _colour["black_point_compensation"]))
            if rgb is not None:
                host.set_profile(_cthost.CTHOST_PROFILE_RGB if source.mode == "RGB" else _cthost.CTHOST_PROFILE_GREY,
                                 rgb)
        host.export_stream(request, _BandedRows(source).fill, fp.write)


Image.register_open(FORMAT, CtImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extensions(FORMAT, EXTENSIONS)
Image.register_mime(FORMAT, MIME)
