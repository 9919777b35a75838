"""The Pillow plug-in against ctconv's imports and against images built here.

    CTHOST_LIBRARY=build/bin/libcthost.so CTCONV=build/bin/ctconv \
        /usr/bin/python3 -m unittest discover -s python/tests

Without the variables the library and ctconv are taken from build/bin.
"""

import io
import math
import os
import pickle
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))

from PIL import Image, ImageFile, UnidentifiedImageError  # noqa: E402

import ctpillow  # noqa: E402
from ctpillow import _cthost  # noqa: E402

CTCONV = os.environ.get("CTCONV") or os.path.join(CHECKOUT, "build", "bin", "ctconv")
SAMPLES = os.path.join(CHECKOUT, "samples")

# Host library codes the tests expect.
ERR_BADFORMAT, ERR_UNSUPPORTED, ERR_SHORTHEADER, ERR_TRUNCATED = 6, 7, 103, 104

GREY, CMYK, CMY, CK, CYAN = (8, 1), (15, 4), (7, 3), (9, 2), (1, 1)  # (mask, separations)


# ---- Fixtures: CT files built from stored values, and ctconv's imports


def ct_real(value):
    """A header's 14-character real: +.DDDDDDDDE+XX."""
    if value == 0:
        return b"+.00000000E+01"
    exponent = math.floor(math.log10(value)) + 1
    digits = round(value / 10 ** exponent * 1e8)
    if digits >= 10 ** 8:
        digits, exponent = digits // 10, exponent + 1
    return b"+.%08dE%+03d" % (digits, exponent)


def stored_value(x, y, s):
    return (x * 37 + y * 11 + s * 71 + 5) % 256


def build_ct(width, height, layout=CMYK, scan=0, name=b"", dpi=None, stored=stored_value):
    """A CT file of width x height image pixels; stored(x, y, s) is the byte
    of pixel (x, y) in the s-th present separation."""
    mask, count = layout
    transposed = scan & 4
    lines, per_line = (width, height) if transposed else (height, width)
    padded = per_line + (per_line & 1)
    header = bytearray(2048)
    header[:len(name)] = name
    header[80:82] = b"CT"
    header[1025] = count
    header[1027] = mask
    if dpi:
        line_dpi, pixel_dpi = (dpi[0], dpi[1]) if transposed else (dpi[1], dpi[0])
        header[1028:1042] = ct_real(lines / line_dpi * 25.4)
        header[1042:1056] = ct_real(per_line / pixel_dpi * 25.4)
    header[1056:1068] = b"+%011d" % lines
    header[1068:1080] = b"+%011d" % per_line
    header[1080] = scan
    data = bytearray(lines * count * padded)
    for y in range(height):
        for x in range(width):
            if transposed:
                line = width - 1 - x if scan & 1 else x
                position = y if scan & 2 else height - 1 - y
            else:
                line = height - 1 - y if scan & 1 else y
                position = width - 1 - x if scan & 2 else x
            for s in range(count):
                data[(line * count + s) * padded + position] = stored(x, y, s)
    return bytes(header + data)


def expected_pixels(width, height, layout, stored=stored_value):
    """What the file's own depth imports: grey levels, or ink (0 none) in
    cyan, magenta, yellow, black order with absent separations at 0."""
    mask, _ = layout
    out = bytearray()
    for y in range(height):
        for x in range(width):
            if layout == GREY:
                out.append(stored(x, y, 0))
                continue
            s = 0
            for bit in (1, 2, 4, 8):
                if mask & bit:
                    out.append(255 - stored(x, y, s))
                    s += 1
                else:
                    out.append(0)
    return bytes(out)


def read_pam(path):
    with open(path, "rb") as pam:
        data = pam.read()
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in data[:end].split(b"\n")[1:-2])
    size = (int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]))
    return size, int(fields[b"DEPTH"]), data[end:]


class Scratch(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name
        ImageFile.LOAD_TRUNCATED_IMAGES = False

    def tearDown(self):
        ImageFile.LOAD_TRUNCATED_IMAGES = False
        self._dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def ctconv(self, path, *options):
        """ctconv's import of path as (size, depth, bytes)."""
        out = os.path.join(self.dir, "reference.pam")
        run = subprocess.run([CTCONV, "-q", "--force", *options, path, out], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        return read_pam(out)

    def assertPixels(self, image, size, data, label=""):
        self.assertEqual(image.size, size, label)
        actual = image.tobytes()
        if actual != data:
            bands = len(image.getbands())
            first = next(i for i, (a, b) in enumerate(zip(actual, data)) if a != b) // bands
            self.fail(f"{label}: pixel {first % size[0]},{first // size[0]} differs "
                      f"({len(actual)} and {len(data)} bytes)")

    def assertMatchesCtconv(self, image, path, *options, label=""):
        size, depth, data = self.ctconv(path, *options)
        if image.mode == "L" and depth == 3:  # a colour file's luma, as the library makes it
            data = bytes((299 * r + 587 * g + 114 * b + 500) // 1000
                         for r, g, b in zip(data[0::3], data[1::3], data[2::3]))
            depth = 1
        self.assertEqual(len(image.getbands()), depth, label)
        self.assertPixels(image, size, data, label)


# ---- Reading


class ReadTest(Scratch):
    def test_samples_at_every_depth_match_ctconv(self):
        for sample in sorted(os.listdir(SAMPLES)):
            if not sample.endswith(".ct"):
                continue
            path = os.path.join(SAMPLES, sample)
            for mode, depth in ((None, None), ("RGB", "24"), ("L", "24"), ("CMYK", "32")):
                with self.subTest(sample=sample, mode=mode), Image.open(path) as image:
                    self.assertEqual(image.format, "CT")
                    grey = image.mode == "L"
                    if mode:
                        image.draft(mode, None)
                    self.assertEqual(image.mode, "L" if grey else (mode or "CMYK"))
                    options = ["--depth", "8" if grey else depth] if mode else []
                    self.assertMatchesCtconv(image, path, *options, label=f"{sample} {mode}")

    def test_every_scan_direction_and_separation_set(self):
        for layout in (GREY, CMYK, CMY, CK, CYAN):
            for scan in range(8):
                for width, height in ((7, 5), (6, 3)):
                    label = f"mask {layout[0]}, scan {scan}, {width}x{height}"
                    data = build_ct(width, height, layout, scan)
                    path = self.write("generated.ct", data)
                    expected = expected_pixels(width, height, layout)
                    with self.subTest(label), Image.open(path) as image:
                        self.assertEqual(image.mode, "L" if layout == GREY else "CMYK")
                        self.assertPixels(image, (width, height), expected, label)
                        self.assertMatchesCtconv(image, path, label=label)
                    with self.subTest(label + ", file object"), Image.open(io.BytesIO(data)) as image:
                        self.assertPixels(image, (width, height), expected, label + ", file object")

    def test_resolution_and_name(self):
        for scan in (0, 4):
            path = self.write("fine.ct", build_ct(9, 4, CMYK, scan, name=b"scan 7", dpi=(300, 150)))
            with self.subTest(scan=scan), Image.open(path) as image:
                self.assertAlmostEqual(image.info["dpi"][0], 300, places=3)
                self.assertAlmostEqual(image.info["dpi"][1], 150, places=3)
                self.assertEqual(image.info["name"], "scan 7")
        with Image.open(self.write("plain.ct", build_ct(3, 2, GREY))) as image:
            self.assertAlmostEqual(image.info["dpi"][0], 72, places=3)
            self.assertEqual(image.info["name"], "")

    def test_incremental_parser(self):
        path = os.path.join(SAMPLES, "chart.ct")
        with open(path, "rb") as ct:
            data = ct.read()
        parser = ImageFile.Parser()
        for start in range(0, len(data), 1000):
            parser.feed(data[start:start + 1000])
        with parser.close() as image, Image.open(path) as reference:
            self.assertEqual((image.format, image.mode), ("CT", "CMYK"))
            self.assertEqual(image.tobytes(), reference.tobytes())

    def test_file_is_closed_after_load(self):
        image = Image.open(os.path.join(SAMPLES, "wedge.ct"))
        fp = image.fp
        image.load()
        self.assertTrue(fp.closed)
        self.assertEqual(image.getpixel((0, 0)), image.copy().getpixel((0, 0)))
        image.putpixel((0, 0), 7)  # the loaded image is writable in place
        self.assertEqual(image.getpixel((0, 0)), 7)


class DraftTest(Scratch):
    def test_rgb_and_luma_rows_of_a_colour_file(self):
        for scan in (0, 3, 5):
            data = build_ct(11, 6, CMYK, scan)
            path = self.write("colour.ct", data)
            for mode, depth in (("RGB", "24"), ("L", "24")):
                for source in (path, io.BytesIO(data)):
                    with self.subTest(scan=scan, mode=mode), Image.open(source) as image:
                        self.assertEqual(image.draft(mode, None), (mode, (0, 0, 11, 6)))
                        self.assertEqual(image.mode, mode)
                        self.assertMatchesCtconv(image, path, "--depth", depth, label=mode)

    def test_grey_file_stays_grey(self):
        with Image.open(os.path.join(SAMPLES, "wedge.ct")) as image:
            image.draft("RGB", None)
            self.assertEqual(image.mode, "L")

    def test_smaller_size_is_the_scaled_import(self):
        cases = [  # file size, scan, mode, requested size, delivered size
            ((40, 30), 0, None, (10, 10), (14, 10)),
            ((40, 30), 6, "RGB", (20, 5), (20, 15)),
            ((30, 40), 4, None, (3, 3), (3, 4)),
            ((40, 30), 1, "L", (40, 30), (40, 30)),  # not smaller: the whole image
            ((40, 30), 0, None, (100, 100), (40, 30)),
        ]
        for (width, height), scan, mode, requested, delivered in cases:
            path = self.write("big.ct", build_ct(width, height, CMYK, scan))
            for resample, scale_filter in ((None, "box"), (Image.NEAREST, "nearest")):
                with self.subTest(scan=scan, requested=requested, filter=scale_filter), Image.open(path) as image:
                    result = image.draft(mode, requested, resample)
                    self.assertEqual(image.size, delivered)
                    self.assertEqual(result, (image.mode, (0, 0) + delivered))
                    options = ["--depth", "24"] if mode else []
                    if delivered != (width, height):
                        options += ["--scale", "%dx%d" % delivered, "--scale-filter", scale_filter]
                    self.assertMatchesCtconv(image, path, *options, label=str(requested))

    def test_draft_after_load_changes_nothing(self):
        with Image.open(os.path.join(SAMPLES, "chart.ct")) as image:
            image.load()
            self.assertIsNone(image.draft("RGB", (4, 4)))
            self.assertEqual((image.mode, image.size), ("CMYK", (45, 30)))

    def test_thumbnail(self):
        path = self.write("big.ct", build_ct(64, 48, CMYK))
        with Image.open(path) as image:
            image.thumbnail((16, 16))
            self.assertEqual(image.size, (16, 12))
            self.assertEqual(image.mode, "CMYK")


class RegionTest(Scratch):
    BOXES = [
        (0, 0, 13, 9),  # the whole image
        (2, 1, 9, 7),
        (12, 8, 13, 9),  # the last pixel
        (0, 4, 13, 5),  # one row
        (-3, -2, 5, 4),  # partly outside
        (10, 6, 20, 12),
        (20, 20, 25, 22),  # wholly outside
        (4, 4, 4, 6),  # empty
    ]

    def test_crop_before_load_imports_the_region(self):
        for scan in (0, 1, 2, 7):
            path = self.write("region.ct", build_ct(13, 9, CMYK, scan))
            for mode in (None, "RGB", "L"):
                with Image.open(path) as loaded:
                    loaded.draft(mode, None)
                    loaded.load()
                    for box in self.BOXES:
                        label = f"scan {scan}, {mode}, {box}"
                        with self.subTest(label), Image.open(path) as image:
                            image.draft(mode, None)
                            cropped = image.crop(box)
                            self.assertTrue(image.tile, "crop loaded the whole image")
                            self.assertEqual(cropped.mode, loaded.mode)
                            self.assertPixels(cropped, loaded.crop(box).size, loaded.crop(box).tobytes(),
                                              label)
                            left, top, right, bottom = box
                            if 0 <= left < right <= 13 and 0 <= top < bottom <= 9:
                                options = ["--region", f"{left},{top},{right - 1},{bottom - 1}"]
                                if mode:
                                    options += ["--depth", "24"]
                                self.assertMatchesCtconv(cropped, path, *options, label=label)
                            image.load()  # the image itself still loads whole
                            self.assertEqual(image.tobytes(), loaded.tobytes())

    def test_crop_after_scaled_draft(self):
        path = self.write("region.ct", build_ct(40, 30, CMYK, 0))
        with Image.open(path) as scaled, Image.open(path) as reference:
            scaled.draft("RGB", (20, 15))
            reference.draft("RGB", (20, 15))
            reference.load()
            self.assertEqual(scaled.crop((3, 2, 11, 9)).tobytes(), reference.crop((3, 2, 11, 9)).tobytes())

    def test_bad_boxes_are_refused_before_anything_is_read(self):
        with Image.open(os.path.join(SAMPLES, "chart.ct")) as image:
            for box in ((5, 0, 4, 3), (0, 5, 3, 4)):
                with self.assertRaises(ValueError):
                    image.crop(box)
            self.assertTrue(image.tile)


# ---- Saving


def random_image(mode, size, seed):
    generator = random.Random(seed)
    bands = len(Image.new(mode, (1, 1)).getbands())
    data = bytes(generator.randrange(256) for _ in range(size[0] * size[1] * bands))
    return Image.frombytes(mode, size, data)


class SaveTest(Scratch):
    def test_round_trips(self):
        for mode in ("L", "RGB", "CMYK"):
            for size in ((5, 3), (6, 4), (1, 1)):
                label = f"{mode} {size}"
                image = random_image(mode, size, seed=len(label))
                path = os.path.join(self.dir, "round.ct")
                image.save(path, dpi=(200, 100), name="Grüße 7")
                with self.subTest(label), Image.open(path) as back:
                    self.assertEqual(back.format, "CT")
                    self.assertEqual(back.mode, "L" if mode == "L" else "CMYK")
                    back.draft(mode, None)
                    self.assertEqual(back.mode, mode)
                    self.assertPixels(back, size, image.tobytes(), label)
                    self.assertAlmostEqual(back.info["dpi"][0], 200, places=3)
                    self.assertAlmostEqual(back.info["dpi"][1], 100, places=3)
                    self.assertEqual(back.info["name"], "Grüße 7")
                    self.assertMatchesCtconv(back, path, "--depth", {"L": "8", "RGB": "24", "CMYK": "32"}[mode],
                                             label=label)

    def test_a_loaded_files_resolution_and_name_are_saved_again(self):
        path = self.write("named.ct", build_ct(5, 3, CMYK, name=b"scan 7", dpi=(300, 150)))
        again = os.path.join(self.dir, "again.ct")
        for options, name, dpi in (({}, "scan 7", (300, 150)),
                                   ({"name": "other", "dpi": (96, 96)}, "other", (96, 96))):
            with self.subTest(options=options):
                with Image.open(path) as image:
                    image.save(again, **options)
                with Image.open(again) as back:
                    self.assertEqual(back.info["name"], name)
                    self.assertAlmostEqual(back.info["dpi"][0], dpi[0], places=3)
                    self.assertAlmostEqual(back.info["dpi"][1], dpi[1], places=3)

    def test_a_name_longer_than_the_header_warns(self):
        image = random_image("L", (2, 2), seed=3)
        stream = io.BytesIO()
        with self.assertWarnsRegex(UserWarning, "longer than a CT header holds"):
            image.save(stream, format="CT", name="n" * 81)
        stream.seek(0)
        with Image.open(stream) as back:
            self.assertEqual(back.info["name"], "n" * 80)

    def test_file_objects_extensions_and_default_name(self):
        image = random_image("CMYK", (7, 2), seed=1)
        stream = io.BytesIO()
        image.save(stream, format="CT")
        stream.seek(0)
        with Image.open(stream) as back:
            self.assertEqual(back.tobytes(), image.tobytes())
            self.assertEqual(back.info["name"], "")
            self.assertAlmostEqual(back.info["dpi"][0], 72, places=3)
        path = os.path.join(self.dir, "press proof.sct")
        image.save(path)
        with Image.open(path) as back:
            self.assertEqual((back.format, back.info["name"]), ("CT", "press proof"))
        self.assertIn(".ct", Image.registered_extensions())
        self.assertEqual(Image.MIME["CT"], "image/x-scitex-ct")

    def test_other_modes_are_converted_with_alpha_over_white(self):
        rgba = Image.new("RGBA", (2, 1), (10, 20, 30, 255))
        rgba.putpixel((1, 0), (10, 20, 30, 0))
        grey_alpha = Image.new("LA", (2, 1), (40, 255))
        grey_alpha.putpixel((1, 0), (40, 0))
        palette = Image.new("P", (2, 1))
        palette.putpalette([1, 2, 3, 200, 100, 50])
        palette.putpixel((1, 0), 1)
        cases = [  # image, mode it opens in after draft, expected pixels
            (rgba, "RGB", [(10, 20, 30), (255, 255, 255)]),
            (grey_alpha, "L", [40, 255]),
            (palette, "RGB", [(1, 2, 3), (200, 100, 50)]),
            (Image.new("1", (2, 1), 1), "L", [255, 255]),
            (Image.new("I;16", (2, 1), 32768), "L", [128, 128]),  # 16 bits to 8, as ctconv scales
            (Image.new("I;16B", (2, 1), 65535), "L", [255, 255]),
            (Image.new("I", (2, 1), 257 * 90), "L", [90, 90]),
        ]
        for image, mode, pixels in cases:
            with self.subTest(image.mode):
                stream = io.BytesIO()
                image.save(stream, format="CT")
                with Image.open(stream) as back:
                    back.draft(mode, None)
                    self.assertEqual(back.mode, mode)
                    self.assertEqual(list(back.getdata()), pixels)

    def test_a_failed_save_leaves_no_file(self):
        path = os.path.join(self.dir, "bad.ct")
        with self.assertRaises(ctpillow.CtHostError) as raised:
            random_image("L", (3, 3), seed=2).save(path, dpi=(0, 72))
        self.assertEqual(raised.exception.code, _cthost.CTHOST_ERR_RESOLUTION)
        self.assertFalse(os.path.exists(path))
        copy = pickle.loads(pickle.dumps(raised.exception))  # crosses process pools intact
        self.assertEqual((copy.code, str(copy)), (raised.exception.code, str(raised.exception)))


# ---- Damaged files and other formats


def mutated(data, offset, value):
    out = bytearray(data)
    out[offset:offset + len(value)] = value
    return bytes(out)


CMYK_PROFILE = "/usr/share/color/icc/ghostscript/default_cmyk.icc"  # libgs-common


@unittest.skipUnless(os.path.exists(CMYK_PROFILE), "no " + CMYK_PROFILE + " (libgs-common)")
class ColourTest(Scratch):
    def tearDown(self):
        ctpillow.set_profiles()  # the default: no conversion
        super().tearDown()

    def test_draft_converts_through_the_profile_as_ctconv_does(self):
        path = os.path.join(SAMPLES, "chart.ct")
        for intent in ("perceptual", "relative"):
            ctpillow.set_profiles(cmyk=CMYK_PROFILE, intent=intent)
            for mode, depth in (("RGB", "24"), ("L", "8")):
                with self.subTest(mode=mode, intent=intent), Image.open(path) as image:
                    with open(CMYK_PROFILE, "rb") as profile:
                        self.assertEqual(image.info["icc_profile"], profile.read())
                    image.draft(mode, None)
                    image.load()
                    size, _, data = self.ctconv(path, "--depth", depth, "--cmyk-profile", CMYK_PROFILE,
                                                "--intent", intent)
                    self.assertPixels(image, size, data, mode)
                    # The loaded pixels are in the RGB or grey profile now.
                    self.assertEqual(image.info["icc_profile"][16:20], b"RGB " if mode == "RGB" else b"GRAY")

    def test_a_profile_set_on_one_image_and_none_unchanged(self):
        path = os.path.join(SAMPLES, "chart.ct")
        with open(CMYK_PROFILE, "rb") as profile:
            cmyk = profile.read()
        with Image.open(path) as plain, Image.open(path) as managed:
            self.assertNotIn("icc_profile", plain.info)
            managed.info["icc_profile"] = cmyk
            plain.draft("RGB", None)
            managed.draft("RGB", None)
            self.assertMatchesCtconv(plain, path, "--depth", "24")
            size, _, data = self.ctconv(path, "--depth", "24", "--cmyk-profile", CMYK_PROFILE)
            self.assertPixels(managed, size, data)
        # Thumbnails stay the filter's own colours unless a profile is set.
        with Image.open(path) as image:
            image.thumbnail((20, 20))
            self.assertNotIn("icc_profile", image.info)

    def test_save_separates_through_the_profile(self):
        image = random_image("RGB", (9, 5), seed=3)
        png = os.path.join(self.dir, "in.png")
        image.save(png)
        ours = os.path.join(self.dir, "ours.ct")
        image.save(ours, cmyk_profile=CMYK_PROFILE, name="in")
        theirs = os.path.join(self.dir, "in.ct")
        run = subprocess.run([CTCONV, "-q", "--cmyk-profile", CMYK_PROFILE, png, theirs], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(ours, "rb") as a, open(theirs, "rb") as b:
            self.assertEqual(a.read()[2048:], b.read()[2048:])
        with self.assertRaises(ctpillow.CtHostError) as caught:
            image.save(os.path.join(self.dir, "bad.ct"), cmyk_profile=png)
        self.assertIn("cannot be read as an ICC profile", str(caught.exception))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "bad.ct")))


class DamagedTest(Scratch):
    def test_damaged_files_raise_the_library_sentence(self):
        good = build_ct(5, 4, CMYK)
        cases = [  # file, code, what the sentence names
            (mutated(good, 1080, b"\x09"), ERR_BADFORMAT, "scan direction 9"),
            (mutated(good, 1024, b"\x02"), ERR_BADFORMAT, "units byte 2"),
            (mutated(good, 1027, b"\x10"), ERR_BADFORMAT, "separation mask 16"),
            (mutated(good, 1025, b"\x03"), ERR_UNSUPPORTED, "separation count 3"),
            (mutated(good, 1068, b"+00000000000"), ERR_UNSUPPORTED, 'pixels per line "+00000000000" read as 0'),
            (good[:100], ERR_SHORTHEADER, "100 bytes"),
            (good[:-5], ERR_TRUNCATED, "%d bytes" % (len(good) - 5)),
        ]
        for data, code, named in cases:
            path = self.write("damaged.ct", data)
            for source in (path, io.BytesIO(data)):
                with self.subTest(named, source=type(source).__name__):
                    with self.assertRaises(OSError) as raised:
                        Image.open(source)
                    self.assertIsInstance(raised.exception, ctpillow.CtHostError)
                    self.assertEqual(raised.exception.code, code)
                    self.assertIn(named, str(raised.exception))

    def test_truncated_file_loads_white_when_pillow_allows_it(self):
        data = build_ct(5, 4, CMYK)
        cut = data[:len(data) - 2 * 4 * 6]  # the last two of four stored lines
        ImageFile.LOAD_TRUNCATED_IMAGES = True
        with Image.open(io.BytesIO(cut)) as image:
            pixels = image.tobytes()
        expected = expected_pixels(5, 4, CMYK)
        self.assertEqual(pixels[:40], expected[:40])
        self.assertEqual(pixels[40:], bytes(40))  # no ink


class OtherFormatsTest(Scratch):
    def test_other_files_pass_to_their_formats(self):
        picture = random_image("RGB", (40, 30), seed=3)
        for format in ("PNG", "BMP", "TIFF", "GIF", "PPM"):
            stream = io.BytesIO()
            picture.save(stream, format=format)
            path = self.write("not-really.ct", stream.getvalue())
            for source in (path, io.BytesIO(stream.getvalue())):
                with self.subTest(format), Image.open(source) as image:
                    self.assertEqual(image.format, format)
            with self.assertRaises(UnidentifiedImageError):
                Image.open(path, formats=["CT"])

    def test_short_and_unmarked_files_are_not_ct(self):
        for data in (b"", bytes(20), bytes(81) + b"C", bytes(80) + b"ct" + bytes(2000)):
            with self.subTest(size=len(data)), self.assertRaises(UnidentifiedImageError):
                Image.open(io.BytesIO(data))


class LibraryTest(unittest.TestCase):
    def test_the_variable_names_the_library_alone(self):
        saved = os.environ.get(_cthost.LIBRARY_VARIABLE)
        os.environ[_cthost.LIBRARY_VARIABLE] = os.path.join(CHECKOUT, "no-such-library.so")
        try:
            self.assertEqual(ctpillow.library_candidates(), [os.environ[_cthost.LIBRARY_VARIABLE]])
            with self.assertRaises(ctpillow.CtHostError) as raised:
                _cthost._load()
            self.assertIn(_cthost.LIBRARY_VARIABLE, str(raised.exception))
        finally:
            if saved is None:
                del os.environ[_cthost.LIBRARY_VARIABLE]
            else:
                os.environ[_cthost.LIBRARY_VARIABLE] = saved

    def test_default_places(self):
        saved = os.environ.pop(_cthost.LIBRARY_VARIABLE, None)
        try:
            places = ctpillow.library_candidates()
        finally:
            if saved is not None:
                os.environ[_cthost.LIBRARY_VARIABLE] = saved
        package = os.path.dirname(os.path.abspath(ctpillow.__file__))
        self.assertEqual(places, [os.path.join(package, _cthost.LIBRARY_NAME),
                                  os.path.join(CHECKOUT, "build", "bin", _cthost.LIBRARY_NAME),
                                  _cthost.LIBRARY_NAME])


if __name__ == "__main__":
    unittest.main()
