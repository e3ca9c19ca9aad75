#!/bin/sh
# Makes the OpenCTM fixtures: panel.ctm, a textured panel; grid_mg2.ctm, a
# flat 400 x 400 grid whose MG2 arrays hold far more values than the file has
# bytes (ctmconv, Debian openctm-tools).
set -e
cd "$(dirname "$0")"
cp ../../../obj/tests/data/chair_basecolor.png panel.png
python3 - <<'PY'
# panel.ctm: a RAW file (ctmconv keeps no texture file name) with normals and
# one UV map "Diffuse" naming panel.png.
import struct
def string(text):
    data = text.encode()
    return struct.pack("<I", len(data)) + data
verts = [0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0]
out = b"OCTM" + struct.pack("<I", 5) + b"RAW\0" + struct.pack("<5I", 4, 2, 1, 0, 1) + string("panel fixture")
out += b"INDX" + struct.pack("<6I", 0, 1, 2, 0, 2, 3)
out += b"VERT" + struct.pack("<12f", *verts)
out += b"NORM" + struct.pack("<12f", *([0, 0, 1] * 4))
out += b"TEXC" + string("Diffuse") + string("panel.png") + struct.pack("<8f", 0, 0, 1, 0, 1, 1, 0, 1)
open("panel.ctm", "wb").write(out)
PY
python3 - <<'PY'
n = 400
with open("grid.obj", "w") as f:
    for y in range(n):
        for x in range(n):
            f.write("v %d %d 0\n" % (x, y))
    for y in range(n - 1):
        for x in range(n - 1):
            a = y * n + x + 1
            f.write("f %d %d %d\nf %d %d %d\n" % (a, a + 1, a + n + 1, a, a + n + 1, a + n))
PY
ctmconv grid.obj grid_mg2.ctm --method MG2 --level 9 >/dev/null
rm grid.obj
