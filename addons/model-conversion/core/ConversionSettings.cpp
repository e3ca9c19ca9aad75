/*
 * Turns a quality percentage and a file extension into the choices the converter passes to the
 * kit. A percentage first becomes a level from 0 to 3, and both the mesher granularity and the
 * level-of-detail mask are derived from that level. Reader and writer lookups scan small constant
 * tables and answer nullopt for an unlisted extension, which FerroxModelConverter turns into an
 * exception. Nothing here keeps state between calls.
 */
#include "ConversionSettings.h"

#include <array>
#include <utility>

namespace orv {

// The limits rise, so each test needs only its upper bound: 55 fails the first two and returns 2.
// Negative input gives 0.
int qualityLevel(float qualityInPercent) {
  if (qualityInPercent <= 20) return 0;
  if (qualityInPercent <= 40) return 1;
  if (qualityInPercent <= 70) return 2;
  return 3; // also NaN, which compares false above
}

int meshGranularity(int level) { return level == 0 ? 0 : level == 2 ? 2 : 1; }

unsigned preferredLOD(int level) {
  switch (level) {
  case 0: return 0x10;
  case 1: return 0x20;
  case 2: return 0x40;
  // Level 3 lands here: 0x70 is 0x10, 0x20 and 0x40 combined.
  default: return 0x70;
  }
}

std::optional<ReaderChoice> readerFor(const std::string& extension) {
  struct Row {
    const char* extension;
    const char* className;
    const char* metric;
  };
  // The array size must equal the number of rows, because a spare row would hold null pointers
  // that the comparison below cannot take. The star in ".prt.*" is an ordinary character, so
  // "a.prt.3" selects Creo_Reader and "a.prt" NX_Reader.
  static constexpr std::array<Row, 27> kReaders{{
      {".jt", "JT_Reader", "m"},
      {".stp", "STEP_Reader", "m"},
      {".step", "STEP_Reader", "m"},
      {".igs", "IGES_Reader", "m"},
      {".iges", "IGES_Reader", "m"},
      {".fbx", "FBX_Reader", "m"},
      {".glb", "GLTF_Reader", "unknown"},
      {".obj", "OBJ_Reader", "unknown"},
      {".ply", "PLY_Reader", "unknown"},
      {".stl", "STL_Reader", "m"},
      {".wrl", "VRML_Reader", "unknown"},
      {".vrml", "VRML_Reader", "unknown"},
      {".x3d", "X3D_Reader", "unknown"},
      {".u3d", "U3D_Reader", "m"},
      {".dae", "Collada_Reader", "unknown"},
      {".dxf", "DXF_Reader", "m"},
      {".catpart", "CAT_Reader", "m"},
      {".catproduct", "CAT_Reader", "m"},
      {".cgr", "CAT_Reader", "m"},
      {".3dxml", "DS3DXML_Reader", "m"},
      {".prt.*", "Creo_Reader", "m"},
      {".asm.*", "Creo_Reader", "m"},
      {".prt", "NX_Reader", "m"},
      {".sldasm", "SLD_Reader", "m"},
      {".sldprt", "SLD_Reader", "m"},
      {".iam", "INV_Reader", "m"},
      {".ipt", "INV_Reader", "m"},
  }};
  for (const Row& row : kReaders)
    if (extension == row.extension) return ReaderChoice{row.className, row.metric};
  return std::nullopt;
}

std::optional<std::string> writerFor(const std::string& extension) {
  static constexpr std::array<std::pair<const char*, const char*>, 5> kWriters{{
      {".obj", "OBJ_Writer"},
      {".glb", "GLTF_Writer"},
      {".jt", "JT_Writer"},
      {".fbx", "FBX_Writer"},
      {".x3d", "X3D_Writer"},
  }};
  for (const auto& [writerExtension, className] : kWriters)
    if (extension == writerExtension) return std::string(className);
  return std::nullopt;
}

} // namespace orv
