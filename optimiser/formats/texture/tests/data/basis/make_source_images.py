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
