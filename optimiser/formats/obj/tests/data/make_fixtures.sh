#!/bin/sh
# Makes the OBJ test fixtures: the armchair's images with Blender, its OBJ and
# MTL text with make_armchair.py.
set -e
cd "$(dirname "$0")"
blender -b --factory-startup --python-exit-code 1 --python make_images.py >/dev/null
python3 make_armchair.py
