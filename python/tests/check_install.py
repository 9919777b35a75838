"""pip install of the package into a fresh virtual environment, straight
from the source tree, then a CT sample opened through the installed copy.

    /usr/bin/python3 python/tests/check_install.py WORK_DIR BUILD_DIR

Offline and with build isolation: no index, and the in-tree backend needs
nothing fetched. The wheel carries the host library and the filter of
BUILD_DIR; the installed package must find them with no setting
(CTHOST_LIBRARY is removed), and the source tree must be left as it was.
The environment sees the system's packages for Pillow. Then the sdist
the backend makes is installed into a second environment.
"""

import json
import os
import shutil
import subprocess
import sys
import venv

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.dirname(HERE)
SAMPLE = os.path.join(os.path.dirname(PACKAGE), "samples", "chart.ct")

PROBE = """
import importlib.metadata, json, sys, ctpillow
from ctpillow import _cthost
from PIL import Image
with Image.open(sys.argv[1]) as image:
    image.load()
    meta = importlib.metadata.metadata("ctpillow")
    print(json.dumps({"package": ctpillow.__file__, "library": _cthost.library()._name,
                      "version": ctpillow.__version__, "metadata_version": meta["Version"],
                      "license": meta["License"], "url": meta.get_all("Project-URL"),
                      "image": [image.format, image.mode, list(image.size)]}))
"""


def tree(folder):
    listing = set()
    for parent, folders, files in os.walk(folder):
        folders[:] = [f for f in folders if f != "__pycache__"]
        listing.update(os.path.relpath(os.path.join(parent, name), folder) for name in folders + files)
    return listing


def main():
    work, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    venv.EnvBuilder(system_site_packages=True, with_pip=True).create(work)
    python = os.path.join(work, "bin", "python")
    environment = {k: v for k, v in os.environ.items() if k not in ("CTHOST_LIBRARY", "PYTHONPATH")}
    before = tree(PACKAGE)
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", "--no-cache-dir",
                    "--config-settings", f"cthost-build={build}", PACKAGE],
                   check=True, env=environment)
    left = sorted(tree(PACKAGE) - before)
    if left:
        sys.exit(f"the build left {left} in {PACKAGE}")
    # From a folder outside the source tree, so only the installed copy is found.
    out = json.loads(subprocess.run([python, "-c", PROBE, SAMPLE], check=True, capture_output=True,
                                    text=True, cwd=work, env=environment).stdout)
    installed = os.path.join(work, "lib")
    if (not out["package"].startswith(installed) or not out["library"].startswith(installed)
            or out["version"] != out["metadata_version"] or out["license"] != "MIT" or not out["url"]
            or out["image"] != ["CT", "CMYK", [45, 30]]):
        sys.exit(f"unexpected: {out}")
    print("installed and opened:", out)

    # The sdist the backend makes builds on its own, away from the checkout
    # (a pure wheel then: no build beside it).
    sys.path.insert(0, os.path.join(PACKAGE, "backend"))
    import ctpillow_build

    sdist = os.path.join(work, ctpillow_build.build_sdist(work))
    second = os.path.join(work, "from-sdist")
    venv.EnvBuilder(system_site_packages=True, with_pip=True).create(second)
    subprocess.run([os.path.join(second, "bin", "python"), "-m", "pip", "install", "--quiet", "--no-index",
                    "--no-cache-dir", sdist], check=True, env=environment, cwd=work)
    version = subprocess.run([os.path.join(second, "bin", "python"), "-c",
                              "import ctpillow; print(ctpillow.__version__)"], check=True, cwd=work,
                             capture_output=True, text=True, env=environment).stdout.strip()
    if version != out["version"]:
        sys.exit(f"the sdist installed version {version}, not {out['version']}")


if __name__ == "__main__":
    main()
