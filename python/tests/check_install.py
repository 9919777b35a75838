"""pip install of the package into a fresh virtual environment, then a CT
sample opened through the installed copy.

    /usr/bin/python3 python/tests/check_install.py WORK_DIR

Offline: no index, no build isolation (setuptools and wheel come from the
system); the environment sees the system's packages for Pillow. The host
library is the one CTHOST_LIBRARY names.
"""

import os
import shutil
import subprocess
import sys
import venv

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.dirname(HERE)
SAMPLE = os.path.join(os.path.dirname(PACKAGE), "samples", "chart.ct")

PROBE = """
import sys, ctpillow
from PIL import Image
with Image.open(sys.argv[1]) as image:
    image.load()
    print(ctpillow.__file__, image.format, image.mode, image.size)
"""


def main():
    work = os.path.abspath(sys.argv[1])
    shutil.rmtree(work, ignore_errors=True)
    venv.EnvBuilder(system_site_packages=True, with_pip=True).create(work)
    python = os.path.join(work, "bin", "python")
    # setuptools builds inside the folder it is given: a copy keeps the tree clean.
    source = os.path.join(work, "source")
    shutil.copytree(PACKAGE, source, ignore=shutil.ignore_patterns("tests", "__pycache__", "*.egg-info", "build"))
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation",
                    "--no-cache-dir", source], check=True)
    # From a folder outside the source tree, so only the installed copy is found.
    out = subprocess.run([python, "-c", PROBE, SAMPLE], check=True, capture_output=True, text=True,
                         cwd=work).stdout.split()
    installed = os.path.join(work, "lib")
    if not out[0].startswith(installed) or out[1:] != ["CT", "CMYK", "(45,", "30)"]:
        sys.exit(f"unexpected: {' '.join(out)}")
    print("installed and opened:", " ".join(out))


if __name__ == "__main__":
    main()
