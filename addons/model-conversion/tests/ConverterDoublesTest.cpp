// The converter's decisions observed through doubles of the kit's mesher and
// writers: the granularity and level of detail of each quality, and the
// verify step after a writer that reports success without writing.

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "ConversionSettings.h"
#include "FerroxModelConverter.h"
#include "ScratchFolderTest.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Part.h"

namespace {

// The converter's files go to a scratch folder of this process and test.
class ConverterDoubles : public ferrox_kit_test::ScratchFolderTest {
protected:
  ConverterDoubles() : ScratchFolderTest("orvConverterDoubles") {}
};

// Reports success and writes nothing.
class SilentWriter : public ferrox::Base_Writer {
protected:
  // Returning without an exception counts as success here, so only the converter's own check for
  // the file can notice that it is missing.
  void Write(const ferrox::ModelData_Model&, const std::string&) override {}
};

// Records what the converter passes to its two overridable steps. The model is filled in the
// constructor, so process() can run without a read() and no input file is needed.
class RecordingConverter : public orv::FerroxModelConverter {
public:
  // The part gets a B-rep box and no polygons, which is why needsMeshing() holds until process()
  // has run.
  RecordingConverter() {
    ferrox::ModelData_Part part = ferrox::ModelData_Part::Create();
    ferrox::ModelData_BRepRepresentation brep = ferrox::ModelData_BRepRepresentation::Create();
    brep.Add(BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape());
    part.AddRepresentation(brep);
    model.AddRoot(part);
  }
  // Starting values that no case expects: granularity 0 is a real result, so -1 shows that mesh()
  // was never called, and 0 is none of the masks.
  int granularity = -1;
  unsigned lod = 0;

protected:
  // The extension is ignored, so each write gets the silent writer. release() gives up the first
  // pointer's ownership, leaving the returned base pointer as the only owner.
  orv::KitPointer<ferrox::Base_Writer> createWriter(const std::string&, unsigned preferred) override {
    lod = preferred;
    return orv::KitPointer<ferrox::Base_Writer>(orv::makeKitObject<SilentWriter>().release());
  }
  // Still runs the real mesher after recording: the triangle count and the later needsMeshing()
  // check depend on polygons being made.
  void mesh(const ferrox::ModelAlgo_BRepMesherParameters& parameters) override {
    granularity = parameters.Granularity();
    FerroxModelConverter::mesh(parameters);
  }
};

TEST_F(ConverterDoubles, QualityReachesMesherAndWriter) {
  const struct {
    float quality;
    int granularity;
    unsigned lod;
  } cases[] = {{20.0f, 0, 0x10}, {20.5f, 1, 0x20}, {40.0f, 1, 0x20}, {70.0f, 2, 0x40},
               {70.5f, 1, 0x70}, {100.0f, 1, 0x70}, {NAN, 1, 0x70}};
  const std::filesystem::path file = Path("orv-quality.glb");
  for (const auto& c : cases) {
    // A new converter for each case, since one that has been meshed no longer needs meshing and
    // would not reach mesh() again.
    RecordingConverter converter;
    converter.qualityLevel = orv::qualityLevel(c.quality);
    ASSERT_TRUE(converter.needsMeshing());
    converter.process();
    EXPECT_EQ(converter.granularity, c.granularity) << c.quality;
    EXPECT_FALSE(converter.needsMeshing()) << c.quality;
    EXPECT_EQ(converter.stats.partCount, 1u);
    EXPECT_EQ(converter.stats.bRepCount, 1u);
    // A box has six faces and each needs at least two triangles, hence 12 as the lower bound at
    // whatever granularity.
    EXPECT_GE(converter.stats.triangleCount, 12u);
    // A file left at this path could satisfy the verify step. Removing one that does not exist is
    // no error.
    std::filesystem::remove(file);
    // The throw is expected, as the silent writer leaves no file. The mask is recorded earlier,
    // when the writer is created, so it can still be checked afterwards.
    EXPECT_THROW(converter.write(file.string()), std::runtime_error);
    EXPECT_EQ(converter.lod, c.lod) << c.quality;
  }
}

TEST_F(ConverterDoubles, VerifyFailsWhenNothingWasWritten) {
  RecordingConverter converter;
  converter.process();
  const std::string path = Path("orv-none/out.glb");
  std::ostringstream captured;
  // The converter prints its notice to std::cout, so the stream's buffer is swapped for the time
  // of the write. It is put back before the expectations and before captured is destroyed, as
  // std::cout must not keep a buffer that is gone.
  std::streambuf* const saved = std::cout.rdbuf(captured.rdbuf());
  std::string message;
  try {
    converter.write(path);
  } catch (const std::runtime_error& error) {
    message = error.what();
  }
  std::cout.rdbuf(saved);
  EXPECT_EQ(message, "Failed to write the file (verify) " + path);
  EXPECT_EQ(captured.str(), "Could not write file.." + path + "\n");
}

// The plain converter is used, and the refusals depend on the extension alone. "PART.PRT.3"
// normalises to ".PRT.*", which keeps its capitals and so matches no reader; a name without an
// extension leaves the message ending at the colon.
TEST(Converter, RefusalsBeforeAnyKitCall) {
  orv::FerroxModelConverter converter;
  const struct {
    const char* path;
    const char* message;
  } cases[] = {{"PART.PRT.3", "No importer available for extension:.PRT.*"},
               {"drawing.7", "No importer available for extension:.*"},
               {"model.gltf", "No importer available for extension:.gltf"},
               {"noextension", "No importer available for extension:"}};
  for (const auto& c : cases) {
    try {
      converter.read(c.path);
      // Reached only when read() did not throw; without it a missing refusal would pass unnoticed.
      ADD_FAILURE() << c.path;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  try {
    converter.write("out/box.stl");
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "No exporter available for extension:.stl");
  }
}

} // namespace
