"""The package's build backend (PEP 517), standard library only, so that
`pip install ./python` needs nothing fetched, build isolation or not.

The wheel holds the ctpillow package and, when a CMake build of the host
library is at hand, the host library and the filter installed beside it
(ctpillow/libcthost.so.1, ctpillow/cthost/...), so the installed package
finds its library with no setting. The build is the folder given with
    pip install -C cthost-build=DIR ./python
or else the checkout's build/; without one the wheel is pure Python and the
package uses the library installed on the system.

Nothing is written into the source tree: the wheel is made in pip's folder
and the libraries are installed from the build into a temporary folder.
"""

import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECKOUT = os.path.dirname(PACKAGE_ROOT)
NAME = "ctpillow"


def _version():
    # The one version of the project, set in its CMake project(); an sdist
    # carries it in PKG-INFO.
    pkg_info = os.path.join(PACKAGE_ROOT, "PKG-INFO")
    if os.path.exists(pkg_info):
        with open(pkg_info, encoding="utf-8") as info:
            return re.search(r"^Version: (\S+)$", info.read(), re.M).group(1)
    with open(os.path.join(CHECKOUT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", cmake.read())
    if not found:
        raise RuntimeError("no project(... VERSION x.y.z) in CMakeLists.txt")
    return found.group(1)


def _license_file():
    inside = os.path.join(PACKAGE_ROOT, "LICENSE")  # an sdist's
    return inside if os.path.exists(inside) else os.path.join(CHECKOUT, "LICENSE")


def _project():
    try:
        import tomllib
    except ImportError as error:
        raise RuntimeError("building ctpillow needs Python 3.11 or later (tomllib)") from error

    with open(os.path.join(PACKAGE_ROOT, "pyproject.toml"), "rb") as toml:
        return tomllib.load(toml)["project"]


def _metadata(version):
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version}",
             f"Summary: {project['description']}", f"License: {project['license']['text']}",
             f"Requires-Python: {project['requires-python']}"]
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    lines += [f"Project-URL: {label}, {url}" for label, url in project.get("urls", {}).items()]
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    lines.append("License-File: LICENSE")
    return "\n".join(lines) + "\n"


def _build_folder(config_settings):
    given = (config_settings or {}).get("cthost-build")
    if given:
        if not os.path.isdir(given):
            raise RuntimeError(f"cthost-build={given} is no folder")
        return os.path.abspath(given)
    default = os.path.join(CHECKOUT, "build")
    return default if os.path.exists(os.path.join(default, "CMakeCache.txt")) else None


def _libraries(build, staging):
    """(path in the wheel, file) for the host library and its private folder,
    installed from the build (so their run paths are the installed ones)."""
    prefix = os.path.join(staging, "prefix")
    cmake = shutil.which("cmake") or "cmake"
    subprocess.run([cmake, "--install", build, "--component", "runtime", "--prefix", prefix, "--strip"],
                   check=True, stdout=subprocess.DEVNULL)
    found = []
    for folder, _, files in os.walk(prefix):
        if sys.platform == "win32":
            wanted = [f for f in files if f.lower().endswith(".dll")] if "bin" in folder else []
        else:
            wanted = [f for f in files if f == "libcthost.so.1"]
        for file in wanted:
            found.append((f"{NAME}/{file}", os.path.join(folder, file)))
        private = os.path.join(folder, "cthost")
        if wanted and os.path.isdir(private):
            for inner, _, inner_files in os.walk(private):
                for file in inner_files:
                    path = os.path.join(inner, file)
                    relative = os.path.relpath(path, folder).replace(os.sep, "/")
                    found.append((f"{NAME}/{relative}", path))
    if not any(name.endswith(("libcthost.so.1", "cthost.dll")) for name, _ in found):
        raise RuntimeError(f"cmake --install {build} installed no host library")
    return found


def _record_row(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(wheel_directory, config_settings, metadata_only=False):
    version = _version()
    with tempfile.TemporaryDirectory() as staging:
        build = _build_folder(config_settings)
        libraries = _libraries(build, staging) if build and not metadata_only else []
        tag = "py3-none-" + (sysconfig.get_platform().replace("-", "_").replace(".", "_")
                             if libraries else "any")
        dist_info = f"{NAME}-{version}.dist-info"
        entries = []
        source = os.path.join(PACKAGE_ROOT, NAME)
        for file in sorted(os.listdir(source)):
            if file.endswith(".py") and file != "_installed.py":
                with open(os.path.join(source, file), "rb") as handle:
                    entries.append((f"{NAME}/{file}", handle.read()))
        entries.append((f"{NAME}/_installed.py",
                        f'VERSION = "{version}"\nLIBRARY_DIR = None  # beside the package\n'.encode()))
        for name, path in libraries:
            with open(path, "rb") as handle:
                entries.append((name, handle.read()))
        with open(_license_file(), "rb") as handle:
            entries.append((f"{dist_info}/LICENSE", handle.read()))
        entries.append((f"{dist_info}/METADATA", _metadata(version).encode()))
        entries.append((f"{dist_info}/WHEEL", (
            f"Wheel-Version: 1.0\nGenerator: ctpillow_build\nRoot-Is-Purelib: "
            f"{'false' if libraries else 'true'}\nTag: {tag}\n").encode()))
        entries.append((f"{dist_info}/top_level.txt", f"{NAME}\n".encode()))
        if metadata_only:
            target = os.path.join(wheel_directory, dist_info)
            os.makedirs(target, exist_ok=True)
            for name, data in entries:
                if name.startswith(dist_info + "/"):
                    with open(os.path.join(wheel_directory, name), "wb") as handle:
                        handle.write(data)
            return dist_info
        record = [_record_row(name, data) for name, data in entries] + [f"{dist_info}/RECORD,,"]
        entries.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode()))
        wheel_name = f"{NAME}-{version}-{tag}.whl"
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w",
                             zipfile.ZIP_DEFLATED) as wheel:
            for name, data in entries:
                info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
                # Libraries keep their execute bit, as installed.
                info.external_attr = (0o755 if name.endswith((".so", ".so.1", ".dll")) else 0o644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                wheel.writestr(info, data)
        return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    """The package, its backend and tests, LICENSE and PKG-INFO: enough to
    build a wheel without the checkout (pure Python, or beside a build given
    with -C cthost-build=DIR)."""
    version = _version()
    base = f"{NAME}-{version}"
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        def add(path, arcname):
            info = sdist.gettarinfo(path, arcname)
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            info.mtime = 1577836800
            with open(path, "rb") as handle:
                sdist.addfile(info, handle)

        for folder in (NAME, "backend", "tests"):
            for parent, folders, files in os.walk(os.path.join(PACKAGE_ROOT, folder)):
                folders[:] = sorted(f for f in folders if f != "__pycache__")
                for file in sorted(files):
                    if file.endswith(".py"):
                        path = os.path.join(parent, file)
                        add(path, f"{base}/{os.path.relpath(path, PACKAGE_ROOT)}")
        add(os.path.join(PACKAGE_ROOT, "pyproject.toml"), f"{base}/pyproject.toml")
        add(_license_file(), f"{base}/LICENSE")
        info_bytes = _metadata(version).encode()
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        info.size, info.mtime, info.mode = len(info_bytes), 1577836800, 0o644
        sdist.addfile(info, io.BytesIO(info_bytes))
    return name


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _write_wheel(metadata_directory, config_settings, metadata_only=True)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, config_settings)
