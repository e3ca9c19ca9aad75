#!/usr/bin/env python3
"""Writes bust_scan.ply: a binary little-endian scan-like mesh (a lumpy
sphere) with RGBA uchar colours, per-face texture coordinates and a
"TextureFile" comment naming bust_scan.png (a copy of the armchair's base
colour image)."""
import math
import shutil
import struct

rings, segments = 6, 8
verts, colors, faces = [], [], []
for r in range(rings + 1):
    theta = math.pi * r / rings
    for s in range(segments):
        phi = 2 * math.pi * s / segments
        radius = 1 + 0.1 * math.sin(3 * phi) * math.sin(theta)
        verts.append((radius * math.sin(theta) * math.cos(phi), radius * math.cos(theta),
                      radius * math.sin(theta) * math.sin(phi)))
        colors.append((int(255 * r / rings), int(255 * s / segments), 128, 200 + r))

def uv(r, s):
    return (s / segments, r / rings)

for r in range(rings):
    for s in range(segments):
        a, b = r * segments + s, r * segments + (s + 1) % segments
        c, d = a + segments, b + segments
        for tri in ((a, c, b), (b, c, d)):
            coords = []
            for v in tri:
                coords += uv(v // segments, v % segments)
            faces.append((tri, coords))

header = ("ply\nformat binary_little_endian 1.0\ncomment scan fixture\ncomment TextureFile bust_scan.png\n"
          "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
          "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
          "element face %d\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\n"
          "end_header\n") % (len(verts), len(faces))
with open("bust_scan.ply", "wb") as f:
    f.write(header.encode())
    for p, c in zip(verts, colors):
        f.write(struct.pack("<3f4B", *p, *c))
    for tri, coords in faces:
        f.write(struct.pack("<B3i", 3, *tri))
        f.write(struct.pack("<B6f", 6, *coords))
shutil.copy("../../../obj/tests/data/chair_basecolor.png", "bust_scan.png")
