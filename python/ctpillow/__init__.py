"""Scitex CT files for Pillow: importing this package registers the format.

    import ctpillow
    from PIL import Image
    Image.open("scan.ct").convert("RGB").save("scan.png")
"""

from . import CtImagePlugin  # noqa: F401 - registers open, save and the extensions
from .CtImagePlugin import set_profiles
from ._cthost import LIBRARY_VARIABLE, CtHostError, library_candidates

__all__ = ["CtHostError", "LIBRARY_VARIABLE", "library_candidates", "set_profiles"]
try:
    from ._installed import VERSION as __version__
except ImportError:  # the source tree
    __version__ = "0+source"
