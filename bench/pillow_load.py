"""Load time of a large CMYK CT file in Pillow against ctconv's import to PAM.

    CTHOST_LIBRARY=.../libcthost.so CTCONV=.../ctconv /usr/bin/python3 bench/pillow_load.py [--size N] [--runs N]

scripts/bench-pillow.sh builds an optimised library and ctconv and runs this.
Writes an N x N CMYK CT file (default 8000) through the plug-in's save,
checks that Pillow's load and ctconv's PAM both give back the saved pixels,
then times, each the median of --runs runs with the file in the page cache:
  ctconv     ctconv FILE.ct OUT.pam, the whole process
  library    the host library alone: open by path, import into a buffer
  pillow     Image.open(FILE.ct).load()
and prints each time, the ratios pillow / ctconv and pillow / library, and
the peak resident memory of a Python process that opens and loads the file.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))

from PIL import Image  # noqa: E402

import ctpillow  # noqa: E402,F401 - registers the format
from ctpillow import _cthost  # noqa: E402

CTCONV = os.environ.get("CTCONV", "ctconv")


def test_image(size):
    """Four different, non-constant separations."""
    Image.MAX_IMAGE_PIXELS = None
    noise = Image.effect_noise((size, size), 64)
    ramp = Image.linear_gradient("L").resize((size, size))
    return Image.merge("CMYK", (ramp, noise, ramp.transpose(Image.Transpose.ROTATE_90), noise.point(lambda v: v // 2)))


def pam_pixels(path):
    with open(path, "rb") as pam:
        data = pam.read()
    return data[data.index(b"ENDHDR\n") + len(b"ENDHDR\n"):]


def run_ctconv(ct_path, pam_path):
    subprocess.run([CTCONV, "-q", "--force", ct_path, pam_path], check=True)


def load_library(ct_path):
    with _cthost.Host() as host:
        host.open_path(ct_path)
        request = _cthost.CTHOST_IMPORT()
        width, height, depth = host.import_size(request)
        pixels = bytearray(width * height * depth // 8)
        host.import_to_buffer(request, pixels, width * depth // 8)
    return pixels


def load_pillow(ct_path):
    with Image.open(ct_path) as image:
        image.load()
        return image.im


def peak_megabytes_of_load(ct_path):
    """A fresh process opens and loads the file; its peak resident memory."""
    # VmHWM, not ru_maxrss: the latter keeps the parent's peak across fork and exec.
    script = ("import sys; sys.path.insert(0, sys.argv[1]); import ctpillow; "
              "from PIL import Image; Image.MAX_IMAGE_PIXELS = None; Image.open(sys.argv[2]).load(); "
              "print(next(line.split()[1] for line in open('/proc/self/status') if line.startswith('VmHWM')))")
    package = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python")
    out = subprocess.run([sys.executable, "-c", script, package, ct_path], check=True, capture_output=True,
                         text=True).stdout
    return int(out) / 1024


def median_seconds(function, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=8000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the files go (default: a temporary folder)")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(dir=options.dir) as folder:
        ct_path = os.path.join(folder, "large.ct")
        pam_path = os.path.join(folder, "large.pam")
        source = test_image(options.size)
        source.save(ct_path)
        expected = source.tobytes()
        del source

        # Checked before timing: both give back the saved pixels.
        run_ctconv(ct_path, pam_path)
        if pam_pixels(pam_path) != expected:
            sys.exit("ctconv's PAM differs from the saved image")
        with Image.open(ct_path) as image:
            if image.mode != "CMYK" or image.tobytes() != expected:
                sys.exit("Pillow's load differs from the saved image")
        if load_library(ct_path) != expected:
            sys.exit("the library's import differs from the saved image")
        del expected

        ctconv = median_seconds(lambda: run_ctconv(ct_path, pam_path), options.runs)
        library = median_seconds(lambda: load_library(ct_path), options.runs)
        pillow = median_seconds(lambda: load_pillow(ct_path), options.runs)
        peak = peak_megabytes_of_load(ct_path)

    megabytes = options.size * options.size * 4 / 1e6
    print(f"{options.size} x {options.size} CMYK ({megabytes:.0f} MB of pixels), "
          f"median of {options.runs} runs, Pillow {Image.__version__}")
    print(f"  ctconv to PAM        {ctconv * 1000:8.1f} ms")
    print(f"  library to a buffer  {library * 1000:8.1f} ms")
    print(f"  Pillow open + load   {pillow * 1000:8.1f} ms")
    print(f"  Pillow / ctconv      {pillow / ctconv:8.2f}")
    print(f"  Pillow / library     {pillow / library:8.2f}")
    print(f"  peak resident memory of a process that loads it: {peak:.0f} MiB")


if __name__ == "__main__":
    main()
