"""The layer order of the SDK, the optimiser and the CAD readers, read from
where the build keeps it: the KW_SDK_LAYERS list in Source/CMakeLists.txt, the
TSN_LAYERS list in optimiser/CMakeLists.txt and the CAD_LAYERS list in
cad-readers/CMakeLists.txt (lowest first)."""
import os
import re


def _read_list(path, name):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"set\(\s*" + name + r"\s+([^)]*)\)", text)
    if not m:
        raise SystemExit(f"{path}: no set({name} ...) list")
    items = []
    for line in m.group(1).splitlines():
        line = line.split("#", 1)[0].strip()
        items.extend(line.split())
    return items


def sdk_layers(root):
    """Layer folders relative to Source/, lowest first."""
    return _read_list(os.path.join(root, "Source", "CMakeLists.txt"), "KW_SDK_LAYERS")


def optimiser_layers(root):
    """Layer folders relative to optimiser/, lowest first."""
    path = os.path.join(root, "optimiser", "CMakeLists.txt")
    if not os.path.exists(path):
        return []
    return _read_list(path, "TSN_LAYERS")


def cad_layers(root):
    """Layer folders relative to cad-readers/, lowest first."""
    path = os.path.join(root, "cad-readers", "CMakeLists.txt")
    if not os.path.exists(path):
        return []
    return _read_list(path, "CAD_LAYERS")


def layer_prefix(folder):
    """The folder name includes of the layer start with. The public C headers
    are included by their bare names, as hosts include them."""
    if folder == "kwSDK/Public":
        return ""
    return folder.rstrip("/").split("/")[-1]
