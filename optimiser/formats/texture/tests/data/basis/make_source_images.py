# Writes the small source images of the reference KTX2 files (make_reference_files.sh).
import zlib, struct, math, random
def png(path, w, h, ch, px):
    raw = b''.join(b'\x00' + bytes(px[y*w*ch:(y+1)*w*ch]) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t+d) & 0xffffffff)
    ct = {1:0, 2:4, 3:2, 4:6}[ch]
    open(path,'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, ct, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
random.seed(7)
def img(w, h, ch):
    px = []
    for y in range(h):
        for x in range(w):
            r = int(127 + 120*math.sin(x/7.0) * math.cos(y/11.0))
            g = int(255 * x / max(1, w-1))
            b = int((x*y) % 256)
            a = int(255 if (x//8 + y//8) % 3 else 40 + (x*5) % 200)
            n = random.randint(-12, 12)
            vals = [min(255, max(0, r+n)), g, b, a]
            px += vals[:ch] if ch != 2 else [vals[0], vals[3]]
    return px
png('rgb_37x23.png', 37, 23, 3, img(37,23,3))
png('rgba_40x32.png', 40, 32, 4, img(40,32,4))
png('grey_19x17.png', 19, 17, 1, img(19,17,1))
png('rgb_64x64.png', 64, 64, 3, img(64,64,3))

# Quality test images: a photo-like picture (smooth shapes, gradients, soft
# noise), a normal map of a bumpy height field and an RGBA decal.
def photo(w, h):
    px = []
    for y in range(h):
        for x in range(w):
            u, v = x / w, y / h
            sky = (int(90 + 120 * v), int(140 + 80 * v), int(230 - 60 * v))
            d = math.hypot(u - 0.6, v - 0.45)
            if d < 0.22:
                shade = 1.0 - d / 0.3
                col = (int(220 * shade + 20), int(120 * shade + 30), int(40 * shade + 10))
            elif v > 0.7 + 0.05 * math.sin(u * 12):
                col = (int(60 + 40 * math.sin(x / 3.0)), int(110 + 30 * math.cos(y / 5.0)), 40)
            else:
                col = sky
            n = random.randint(-6, 6)
            px += [min(255, max(0, c + n)) for c in col]
    return px
def height(x, y):
    return math.sin(x / 9.0) * math.cos(y / 7.0) + 0.5 * math.sin((x + y) / 4.0)
def normal(w, h):
    px = []
    for y in range(h):
        for x in range(w):
            dx = (height(x + 1, y) - height(x - 1, y)) * 2.0
            dy = (height(x, y + 1) - height(x, y - 1)) * 2.0
            l = math.sqrt(dx * dx + dy * dy + 1.0)
            px += [int(127.5 + 127.5 * (-dx / l)), int(127.5 + 127.5 * (-dy / l)), int(127.5 + 127.5 / l)]
    return px
def decal(w, h):
    px = []
    for y in range(h):
        for x in range(w):
            d = math.hypot(x - w / 2, y - h / 2) / (w / 2)
            a = 255 if d < 0.6 else max(0, int(255 * (1.0 - (d - 0.6) / 0.3)))
            px += [int(200 + 55 * math.sin(x / 6.0)), int(60 + 50 * math.cos(y / 4.0)), int(30 + x), a]
    return px
png('photo_128.png', 128, 128, 3, photo(128, 128))
png('normal_128.png', 128, 128, 3, normal(128, 128))
png('decal_128.png', 128, 128, 4, decal(128, 128))

# Two frames of a texture video: the second changes one patch, so most of
# its blocks are skipped (P-frame).
random.seed(1)
frame = photo(64, 64)
png('video_frame0.png', 64, 64, 3, frame)
for y in range(20, 30):
    for x in range(10, 40):
        i = (y * 64 + x) * 3
        frame[i], frame[i + 1] = 255, 0
png('video_frame1.png', 64, 64, 3, frame)
