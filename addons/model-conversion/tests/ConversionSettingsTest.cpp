// The extension, quality and selection tables of the converter.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ConversionSettings.h"
#include "FerroxModelConverter.h"
#include "NormalizedExtension.h"

namespace {

// A numeric last part becomes "*" and takes the extension before it along, so "bracket.prt.12"
// gives ".prt.*" while "drawing.7", with nothing in front, gives ".*". An empty last part counts
// as numeric too ("name."). Plain extensions come out in lower case, but a numbered name keeps its
// case: "BRACKET.PRT.12" gives ".PRT.*". A leading dot alone starts no extension, and a dot in a
// folder name is ignored.
TEST(NormalizedExtension, TableOfNames) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {
      {"PART.STEP", ".step"},
      {"bracket.prt.12", ".prt.*"},
      {"bracket.asm.3", ".asm.*"},
      {"BRACKET.PRT.12", ".PRT.*"},
      {"drawing.7", ".*"},
      {".bashrc", ""},
      {".", ""},
      {"..", ""},
      {"a:b.step", ".step"},
      {"dir.d/file", ""},
      {"/models/Ä.GLB", ".glb"},
      {"C:/models/part.step", ".step"},
      {"name.", ".*"},
  };
  for (const auto& c : cases) EXPECT_EQ(orv::normalizedExtension(c.path), c.extension) << c.path;
}

// Each bound belongs to the lower level: 20 is level 0 and 20.5 already level 1; 70 is level 2 and
// 70.5 level 3. A negative quality falls to level 0, NaN to level 3. Granularity does not rise
// with the level: level 3 goes back to 1, while its mask 0x70 joins the three lower ones (0x10 |
// 0x20 | 0x40).
TEST(QualityLevel, MappingGranularityAndMask) {
  const struct {
    float quality;
    int level;
    int granularity;
    unsigned mask;
  } cases[] = {
      {20.0f, 0, 0, 0x10}, {20.5f, 1, 1, 0x20}, {40.0f, 1, 1, 0x20},   {70.0f, 2, 2, 0x40},
      {70.5f, 3, 1, 0x70}, {100.0f, 3, 1, 0x70}, {NAN, 3, 1, 0x70}, {-5.0f, 0, 0, 0x10},
  };
  for (const auto& c : cases) {
    const int level = orv::qualityLevel(c.quality);
    EXPECT_EQ(level, c.level) << c.quality;
    EXPECT_EQ(orv::meshGranularity(level), c.granularity) << c.quality;
    EXPECT_EQ(orv::preferredLOD(level), c.mask) << c.quality;
  }
}

TEST(Selection, ReadersWritersAndLists) {
  const orv::FerroxModelConverter converter;
  // Asserted rather than expected, because front() and back() below need a list that is not empty.
  ASSERT_EQ(converter.inputExtensions.size(), 26u);
  EXPECT_EQ(converter.inputExtensions.front(), ".jt");
  EXPECT_EQ(converter.inputExtensions.back(), ".sldprt");
  // Every listed extension has a reader, and so has ".dxf", which is not listed.
  for (const std::string& extension : converter.inputExtensions)
    EXPECT_TRUE(orv::readerFor(extension).has_value()) << extension;
  EXPECT_EQ(orv::readerFor(".dxf")->className, "DXF_Reader");
  const struct {
    const char* extension;
    const char* className;
    const char* metric;
  } readers[] = {{".step", "STEP_Reader", "m"},  {".glb", "GLTF_Reader", "unknown"}, {".stl", "STL_Reader", "m"},
                 {".prt.*", "Creo_Reader", "m"}, {".prt", "NX_Reader", "m"},          {".vrml", "VRML_Reader", "unknown"},
                 {".dae", "Collada_Reader", "unknown"}, {".ipt", "INV_Reader", "m"}};
  for (const auto& r : readers) {
    EXPECT_EQ(orv::readerFor(r.extension)->className, r.className);
    EXPECT_EQ(orv::readerFor(r.extension)->convertedMetric, r.metric);
  }
  // The lookup is case-sensitive, so the ".PRT.*" that normalizedExtension yields for
  // "BRACKET.PRT.12" finds no reader although ".prt.*" does.
  for (const char* none : {".gltf", ".PRT.*", ".*", "", ".STEP"}) EXPECT_FALSE(orv::readerFor(none)) << none;
  ASSERT_EQ(converter.outputExtensions, (std::vector<std::string>{".jt", ".obj", ".glb", ".fbx", ".x3d"}));
  for (const std::string& extension : converter.outputExtensions)
    EXPECT_TRUE(orv::writerFor(extension).has_value()) << extension;
  // Reading and writing are separate tables: ".stl" has a reader above but no writer.
  EXPECT_FALSE(orv::writerFor(".stl"));
}

} // namespace
