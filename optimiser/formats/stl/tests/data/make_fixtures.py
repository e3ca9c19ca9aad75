#!/usr/bin/env python3
"""Writes the STL test fixtures: an L-shaped bracket (two boxes) as ASCII
and as binary STL with the same facets."""
import struct

def box(x0, y0, z0, x1, y1, z1):
    v = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    tris = []
    for a, b, c, d in quads:
        tris.append((v[a], v[b], v[c]))
        tris.append((v[a], v[c], v[d]))
    return tris

def normal(t):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = t
    ux, uy, uz = bx - ax, by - ay, bz - az
    vx, vy, vz = cx - ax, cy - ay, cz - az
    n = (uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx)
    length = sum(c * c for c in n) ** 0.5
    return tuple(c / length for c in n)

facets = box(0, 0, 0, 40, 5, 20) + box(0, 5, 0, 5, 30.5, 20)

with open("bracket_ascii.stl", "w") as f:
    f.write("solid bracket made by make_fixtures\n")
    for t in facets:
        n = normal(t)
        f.write("  facet normal %g %g %g\n    outer loop\n" % n)
        for p in t:
            f.write("      vertex %g %g %g\n" % p)
        f.write("    endloop\n  endfacet\n")
    f.write("endsolid bracket\n")

with open("bracket_bin.stl", "wb") as f:
    f.write(b"solid bracket, binary".ljust(80, b"\0"))
    f.write(struct.pack("<I", len(facets)))
    for t in facets:
        f.write(struct.pack("<3f", *normal(t)))
        for p in t:
            f.write(struct.pack("<3f", *p))
        f.write(b"\0\0")
