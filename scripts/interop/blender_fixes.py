# What the interop stage's Blender scripts need of Blender before they import anything.


def patch_blender_3_4():
    """Two faults of Debian's Blender 3.4.1 with current Python and numpy, mended for this
    process only: the BVH importer opens files in mode "rU", which Python 3.11 refuses, and the
    glTF importer uses numpy.bool, which numpy 1.24 removed."""
    import builtins

    import numpy

    if not hasattr(numpy, "bool"):
        numpy.bool = bool
    real_open = builtins.open

    def open_without_u(file, mode="r", *args, **kwargs):
        if isinstance(mode, str) and "U" in mode:
            mode = mode.replace("U", "") or "r"
        return real_open(file, mode, *args, **kwargs)

    builtins.open = open_without_u
