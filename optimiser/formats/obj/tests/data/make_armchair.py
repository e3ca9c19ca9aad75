#!/usr/bin/env python3
"""Writes armchair.obj and armchair.mtl: four boxes of quads (seat, back,
two arms) with UVs and normals, in three materials."""

def box(x0, y0, z0, x1, y1, z1):
    corners = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
    # Each face: corner numbers counter-clockwise seen from outside, and its normal.
    faces = [((0, 1, 3, 2), (-1, 0, 0)), ((4, 6, 7, 5), (1, 0, 0)), ((0, 4, 5, 1), (0, -1, 0)),
             ((2, 3, 7, 6), (0, 1, 0)), ((0, 2, 6, 4), (0, 0, -1)), ((1, 5, 7, 3), (0, 0, 1))]
    return corners, faces

parts = [
    ("seat", "fabric", box(0, 0.4, 0, 1, 0.6, 1)),
    ("back", "fabric", box(0, 0.6, 0, 1, 1.4, 0.2)),
    ("arm_left", "wood", box(-0.2, 0, 0, 0, 1.0, 1)),
    ("arm_right", "leather", box(1, 0, 0, 1.2, 1.0, 1)),
]
uvs = [(0, 0), (1, 0), (1, 1), (0, 1)]
normals = [(-1, 0, 0), (1, 0, 0), (0, -1, 0), (0, 1, 0), (0, 0, -1), (0, 0, 1)]

with open("armchair.obj", "w") as f:
    f.write("# armchair test fixture\nmtllib armchair.mtl\n")
    for u, v in uvs:
        f.write("vt %g %g\n" % (u, v))
    for n in normals:
        f.write("vn %g %g %g\n" % n)
    base = 0
    for name, material, (corners, faces) in parts:
        f.write("o %s\n" % name)
        for p in corners:
            f.write("v %g %g %g\n" % p)
        f.write("usemtl %s\n" % material)
        for quad, normal in faces:
            n = normals.index(normal) + 1
            f.write("f " + " ".join("%d/%d/%d" % (base + c + 1, k + 1, n) for k, c in enumerate(quad)) + "\n")
        base += len(corners)

with open("armchair.mtl", "w") as f:
    f.write("""# armchair materials
newmtl fabric
Kd 0.8 0.8 0.8
map_Kd chair_basecolor.png
norm chair_normal.jpg
map_Pm chair_metalrough.png
map_Pr chair_metalrough.png
map_Ns chair_shininess.png

newmtl wood
Kd 0.5 0.3 0.1
Pm 0
Pr 0.7

newmtl leather
Kd 0.2 0.1 0.05
d 0.5
Tr 0.8
Ke 0.1 0 0
""")
