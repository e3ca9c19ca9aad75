# Run by make_fixtures.sh inside Blender (blender -b --python make_images.py):
# writes the armchair's texture images.
import bpy
import math

def save(name, width, height, fmt, pixel, quality=90):
    image = bpy.data.images.new(name, width=width, height=height, alpha=False)
    pixels = []
    for y in range(height):
        for x in range(width):
            pixels.extend(pixel(x / width, y / height))
    image.pixels = pixels
    image.file_format = fmt
    if fmt == "JPEG":
        bpy.context.scene.render.image_settings.quality = quality
    image.filepath_raw = name
    image.save()

save("chair_basecolor.png", 64, 32, "PNG", lambda u, v: (0.6 + 0.3 * u, 0.3 + 0.2 * v, 0.2, 1.0))
save("chair_normal.jpg", 32, 32, "JPEG",
     lambda u, v: (0.5 + 0.3 * math.sin(6.28 * u), 0.5 + 0.3 * math.cos(6.28 * v), 1.0, 1.0))
save("chair_metalrough.png", 32, 32, "PNG", lambda u, v: (1.0, 0.2 + 0.6 * u, 0.1 + 0.8 * v, 1.0))
save("chair_shininess.png", 16, 16, "PNG", lambda u, v: (u, u, u, 1.0))
