"""The host library (libcthost.so, cthost.dll) through ctypes.

Only what the Pillow plug-in needs: a handle, a path or a stream as source,
the description, imports into a buffer or through a row function, the
export to a write function, and the colour profiles. Every failure becomes a CtHostError carrying the
library's code and its English sentence.

Where the library is looked for, first found wins:
  1. the file that the environment variable CTHOST_LIBRARY names (alone);
  2. inside this package (a wheel built beside a build of the library);
  3. the library folder of the prefix this package was installed into with
     cmake --install (_installed.LIBRARY_DIR, relative to the package);
  4. the build tree of the source checkout this package sits in
     (<checkout>/build/bin);
  5. the system's library search path (LD_LIBRARY_PATH, ldconfig, PATH).
The filter library is loaded by the host library from its own folder.
"""

import ctypes
import os
import sys
import threading

try:
    from . import _installed  # written by the wheel's build or cmake --install
except ImportError:
    _installed = None

LIBRARY_VARIABLE = "CTHOST_LIBRARY"

if sys.platform == "win32":
    LIBRARY_NAME = "cthost.dll"
elif sys.platform == "darwin":
    LIBRARY_NAME = "libcthost.dylib"
else:
    LIBRARY_NAME = "libcthost.so.1"  # the soname: no development package needed

CTHOST_OK = 0
CTHOST_ERR_NOFILTER = 100
CTHOST_ERR_RESOLUTION = 113
CTHOST_ERR_STOPPED = 112

CTHOST_HEADER_SIZE = 2048

CTHOST_ORDER_ANY = 0
CTHOST_ORDER_TOP_FIRST = 1

CTHOST_SCALE_NEAREST = 0
CTHOST_SCALE_BOX = 1

CTHOST_NAME_SIZE = 80

CTHOST_PROFILE_CMYK = 0
CTHOST_PROFILE_RGB = 1
CTHOST_PROFILE_GREY = 2
INTENTS = {"perceptual": 0, "relative": 1, "saturation": 2, "absolute": 3}


class CtHostError(OSError):
    """A failure of the host library: its sentence, and its code in .code."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code

    def __reduce__(self):
        return type(self), (self.code, str(self))


class CTHOST_INFO(ctypes.Structure):
    _fields_ = [
        ("nWidth", ctypes.c_int32),
        ("nHeight", ctypes.c_int32),
        ("nDepth", ctypes.c_int32),
        ("nSeparations", ctypes.c_int32),
        ("nSeparationMask", ctypes.c_int32),
        ("nScanDirection", ctypes.c_int32),
        ("nLines", ctypes.c_int32),
        ("nPixelsPerLine", ctypes.c_int32),
        ("nXResolution", ctypes.c_int32),
        ("nYResolution", ctypes.c_int32),
        ("dXPixelsPerInch", ctypes.c_double),
        ("dYPixelsPerInch", ctypes.c_double),
        ("nUnits", ctypes.c_int32),
        ("bPhysicalValid", ctypes.c_int32),
        ("dPhysicalWidth", ctypes.c_double),
        ("dPhysicalHeight", ctypes.c_double),
        ("cbFile", ctypes.c_int64),
        ("cbExpected", ctypes.c_int64),
        ("szName", ctypes.c_char * 81),
        ("szCompression", ctypes.c_char * 128),
        ("szWidthField", ctypes.c_char * 15),
        ("szHeightField", ctypes.c_char * 15),
        ("bWidthFieldValid", ctypes.c_int32),
        ("bHeightFieldValid", ctypes.c_int32),
    ]


class CTHOST_IMPORT(ctypes.Structure):
    _fields_ = [
        ("nDepth", ctypes.c_int32),
        ("bRegion", ctypes.c_int32),
        ("nLeft", ctypes.c_int32),
        ("nTop", ctypes.c_int32),
        ("nRight", ctypes.c_int32),
        ("nBottom", ctypes.c_int32),
        ("nScaleWidth", ctypes.c_int32),
        ("nScaleHeight", ctypes.c_int32),
        ("nOrder", ctypes.c_int32),
        ("nBandRows", ctypes.c_int32),
    ]


class CTHOST_EXPORT(ctypes.Structure):
    _fields_ = [
        ("nWidth", ctypes.c_int32),
        ("nHeight", ctypes.c_int32),
        ("nDepth", ctypes.c_int32),
        ("nXResolution", ctypes.c_int32),
        ("nYResolution", ctypes.c_int32),
        ("pszName", ctypes.c_char_p),
        ("pPalette", ctypes.c_void_p),
    ]


READPROC = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64)
SEEKPROC = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int64)
SIZEPROC = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p)
ROWPROC = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32)
GETROWPROC = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32)
WRITEPROC = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64)


class CTHOST_STREAM(ctypes.Structure):
    _fields_ = [
        ("pUser", ctypes.c_void_p),
        ("pfnRead", READPROC),
        ("pfnSeek", SEEKPROC),
        ("pfnSize", SIZEPROC),
    ]


_PROTOTYPES = {
    "CtHostCreate": (ctypes.c_void_p, [ctypes.c_char_p]),
    "CtHostDestroy": (None, [ctypes.c_void_p]),
    "CtHostErrorCode": (ctypes.c_int, [ctypes.c_void_p]),
    "CtHostErrorMessage": (ctypes.c_char_p, [ctypes.c_void_p]),
    "CtHostDescribeError": (ctypes.c_char_p, [ctypes.c_int]),
    "CtHostOpenPath": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p]),
    "CtHostOpenStream": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(CTHOST_STREAM)]),
    "CtHostAllowTruncated": (None, [ctypes.c_void_p, ctypes.c_int]),
    "CtHostCloseFile": (None, [ctypes.c_void_p]),
    "CtHostLooksLikeCt": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t]),
    "CtHostHeaderNameBytes": (ctypes.c_int32, [ctypes.c_char_p]),
    "CtHostSetScaleFilter": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
    "CtHostGetInfo": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(CTHOST_INFO)]),
    "CtHostImportSize": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(CTHOST_IMPORT),
                                        ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_int32),
                                        ctypes.POINTER(ctypes.c_int32)]),
    "CtHostImport": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(CTHOST_IMPORT), ROWPROC,
                                    ctypes.c_void_p]),
    "CtHostImportToBuffer": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(CTHOST_IMPORT),
                                            ctypes.c_void_p, ctypes.c_ssize_t]),
    "CtHostResolutionFromPerInch": (ctypes.c_int, [ctypes.c_double, ctypes.POINTER(ctypes.c_int32)]),
    "CtHostExportStream": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(CTHOST_EXPORT), GETROWPROC,
                                          ctypes.c_void_p, WRITEPROC, ctypes.c_void_p]),
    "CtHostSetProfilePath": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]),
    "CtHostSetProfileMemory": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t]),
    "CtHostSetIntent": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
    "CtHostSetBlackPointCompensation": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
    "CtHostGetProfile": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t,
                                        ctypes.POINTER(ctypes.c_size_t)]),
}

_library = None
_library_lock = threading.Lock()


def library_candidates():
    """The places looked at for the host library, in order."""
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return [named]
    package = os.path.dirname(os.path.abspath(__file__))
    checkout = os.path.dirname(os.path.dirname(package))
    places = [os.path.join(package, LIBRARY_NAME)]
    if _installed is not None and _installed.LIBRARY_DIR:
        places.append(os.path.normpath(os.path.join(package, _installed.LIBRARY_DIR, LIBRARY_NAME)))
    places.append(os.path.join(checkout, "build", "bin", LIBRARY_NAME))
    places.append(LIBRARY_NAME)
    return places


def _load():
    tried = []
    for candidate in library_candidates():
        if os.sep in candidate and not os.path.exists(candidate):
            tried.append(candidate)
            continue
        try:
            loaded = ctypes.CDLL(candidate)
        except OSError as error:
            tried.append(f"{candidate} ({error})")
            continue
        for name, (restype, argtypes) in _PROTOTYPES.items():
            function = getattr(loaded, name)
            function.restype = restype
            function.argtypes = argtypes
        return loaded
    raise CtHostError(CTHOST_ERR_NOFILTER,
                      f"the host library {LIBRARY_NAME} cannot be loaded; tried " + ", ".join(tried)
                      + f" (set {LIBRARY_VARIABLE} to its path)")


def library():
    """The loaded host library, loaded on first use."""
    global _library
    with _library_lock:
        if _library is None:
            _library = _load()
        return _library


def resolution_from_per_inch(per_inch):
    """Pixels per inch as the filter's pixels per 1000 metres."""
    per_km = ctypes.c_int32()
    code = library().CtHostResolutionFromPerInch(float(per_inch), ctypes.byref(per_km))
    if code != CTHOST_OK:
        raise CtHostError(code, f"{_describe(code)}: {per_inch} pixels per inch")
    return per_km.value


def looks_like_ct(head):
    """True when the bytes (the start of a file) carry the CT mark."""
    return library().CtHostLooksLikeCt(bytes(head), len(head)) != 0


def header_name_bytes(name):
    """The bytes the UTF-8 name takes in a header (which keeps CTHOST_NAME_SIZE),
    or -1 when the header cannot hold it."""
    return library().CtHostHeaderNameBytes(bytes(name))


def _describe(code):
    text = library().CtHostDescribeError(code)
    return text.decode("utf-8", "replace") if text else f"error {code}"


def _memory_at(address, size):
    return memoryview((ctypes.c_char * size).from_address(address)).cast("B")


class Host:
    """One handle of the host library, for one conversion on one thread.

    Exceptions raised by Python inside a callback stop the library's call
    and are raised again, as they were, once it returns."""

    def __init__(self):
        self._lib = library()
        self._handle = self._lib.CtHostCreate(None)
        if not self._handle:
            raise MemoryError("the host library cannot create a handle")
        self._keep = []  # the open stream's functions, alive while the file is open
        self._pending = None

    def close(self):
        if self._handle:
            self._lib.CtHostDestroy(self._handle)
            self._handle = None
        self._keep = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _check(self, code):
        pending, self._pending = self._pending, None
        if pending is not None:
            raise pending
        if code != CTHOST_OK:
            message = self._lib.CtHostErrorMessage(self._handle)
            text = message.decode("utf-8", "replace") if message else ""
            raise CtHostError(code, text or _describe(code))

    def _guard(self, function, failure):
        """function as a callback that turns an exception into failure."""
        def guarded(*args):
            try:
                return function(*args)
            except BaseException as error:  # noqa: B902 - held and raised after the call
                if self._pending is None:
                    self._pending = error
                return failure
        return guarded

    # ---- Sources

    def allow_truncated(self, allow):
        self._lib.CtHostAllowTruncated(self._handle, 1 if allow else 0)

    def set_scale_filter(self, scale_filter):
        self._check(self._lib.CtHostSetScaleFilter(self._handle, scale_filter))

    def open_path(self, path):
        if os.name == "nt":
            encoded = os.fsdecode(path).encode("utf-8")
        else:
            encoded = os.fsencode(path)  # the file's own bytes
        self._check(self._lib.CtHostOpenPath(self._handle, encoded))

    def open_stream(self, stream):
        """A seekable binary file object, read from offset 0 of it."""
        def read(_user, buffer, wanted):
            data = stream.read(wanted)
            ctypes.memmove(buffer, data, len(data))
            return len(data)

        def seek(_user, offset):
            stream.seek(offset)
            return 1

        def size(_user):
            here = stream.tell()
            end = stream.seek(0, os.SEEK_END)
            stream.seek(here)
            return end

        record = CTHOST_STREAM(None, READPROC(self._guard(read, -1)), SEEKPROC(self._guard(seek, 0)),
                               SIZEPROC(self._guard(size, -1)))
        self._keep = [record]
        stream.seek(0)
        self._check(self._lib.CtHostOpenStream(self._handle, ctypes.byref(record)))

    # ---- Colour

    def set_profile(self, role, profile):
        """A CTHOST_PROFILE_* role's ICC profile: bytes, a path, or None for
        the role's default."""
        if profile is None:
            self._check(self._lib.CtHostSetProfilePath(self._handle, role, None))
        elif isinstance(profile, (bytes, bytearray, memoryview)):
            data = bytes(profile)
            self._check(self._lib.CtHostSetProfileMemory(self._handle, role, data, len(data)))
        else:
            path = os.fsdecode(profile).encode("utf-8") if os.name == "nt" else os.fsencode(profile)
            self._check(self._lib.CtHostSetProfilePath(self._handle, role, path))

    def set_colour(self, intent="relative", black_point_compensation=True):
        if intent not in INTENTS:
            raise ValueError("intent must be one of " + ", ".join(INTENTS) + ", not %r" % (intent,))
        self._check(self._lib.CtHostSetIntent(self._handle, INTENTS[intent]))
        self._check(self._lib.CtHostSetBlackPointCompensation(self._handle, 1 if black_point_compensation else 0))

    def profile(self, role):
        """The ICC bytes of the role's profile in use (a default's too); b"" for no CMYK one."""
        size = ctypes.c_size_t()
        self._check(self._lib.CtHostGetProfile(self._handle, role, None, 0, ctypes.byref(size)))
        buffer = ctypes.create_string_buffer(size.value)
        self._check(self._lib.CtHostGetProfile(self._handle, role, buffer, size.value, ctypes.byref(size)))
        return buffer.raw[:size.value]

    # ---- Describe

    def info(self):
        info = CTHOST_INFO()
        self._check(self._lib.CtHostGetInfo(self._handle, ctypes.byref(info)))
        return info

    # ---- Import

    def import_size(self, request):
        width, height, depth = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        self._check(self._lib.CtHostImportSize(self._handle, ctypes.byref(request), ctypes.byref(width),
                                               ctypes.byref(height), ctypes.byref(depth)))
        return width.value, height.value, depth.value

    def import_to_buffer(self, request, buffer, stride):
        """Rows into a writable buffer (a bytearray), row r at r * stride."""
        target = (ctypes.c_char * len(buffer)).from_buffer(buffer)
        self._check(self._lib.CtHostImportToBuffer(self._handle, ctypes.byref(request), target, stride))

    def import_rows(self, request, on_row):
        """on_row(row, memoryview of the row's bytes) for every row; the view
        is valid during the call only."""
        bytes_per_pixel = None

        def row(_user, number, pixels, width):
            nonlocal bytes_per_pixel
            on_row(number, _memory_at(pixels, width * bytes_per_pixel))
            return 1

        bytes_per_pixel = self.import_size(request)[2] // 8
        callback = ROWPROC(self._guard(row, 0))
        self._check(self._lib.CtHostImport(self._handle, ctypes.byref(request), callback, None))

    # ---- Export

    def export_stream(self, request, fill_row, write):
        """fill_row(row, memoryview to fill) for every row, top first;
        write(memoryview) for the file's bytes in order."""
        bytes_per_pixel = request.nDepth // 8

        def get_row(_user, number, pixels, width):
            fill_row(number, _memory_at(pixels, width * bytes_per_pixel))
            return 1

        def put_bytes(_user, data, count):
            write(_memory_at(data, count))
            return 1

        rows = GETROWPROC(self._guard(get_row, 0))
        writer = WRITEPROC(self._guard(put_bytes, 0))
        self._check(self._lib.CtHostExportStream(self._handle, ctypes.byref(request), rows, None, writer,
                                                 None))
