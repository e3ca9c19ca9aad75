// Reader modules: loading by fixed name, version check, the public front
// ends while their modules are missing, and the caller's unit kept when a
// module's reader declares its own. The mesh format module: refused when
// missing or without its entry point, and its readers and writer working
// once loaded.
#include <gtest/gtest.h>

#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "kit/Exchange/Exchange_ModuleReader.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox_module_loader_test {

using namespace ferrox;

// What the load throws, or "" when it loads.
template <class Load>
std::string ErrorOf(const Load& load) {
  try {
    load();
  } catch (const Base_Exception& error) {
    return error.what();
  }
  return "";
}

std::string LoadError(const std::string& file) {
  return ErrorOf([&] { Exchange_ModuleLoader::LoadFrom(FERROX_TEST_MODULE_DIR, file, "X_Reader"); });
}

TEST(FerroxModuleLoader, MissingWrongVersionAndWorkingModules) {
  EXPECT_EQ(LoadError("libferroxMissing.so"),
            "X_Reader: the reader module libferroxMissing.so is not installed beside libFerroxCore.so");
  EXPECT_EQ(LoadError("libferroxTestOldModule.so"),
            "X_Reader: the reader module libferroxTestOldModule.so was built for another kit core (0.9.0)");
  EXPECT_EQ(LoadError("../testmodules/libferroxTestGoodModule.so"),
            "X_Reader: the reader module ../testmodules/libferroxTestGoodModule.so is not installed beside "
            "libFerroxCore.so");  // plain file names only
  const Exchange_ReaderModule& module =
      Exchange_ModuleLoader::LoadFrom(FERROX_TEST_MODULE_DIR, "libferroxTestGoodModule.so", "X_Reader");
  EXPECT_STREQ(module.coreVersion, kFerroxCoreVersion);
  boost::intrusive_ptr<Base_ReaderParametersImpl> parameters(new Base_ReaderParametersImpl());
  std::unique_ptr<Base_Reader_Private> reader(module.createReader(parameters));
  ASSERT_NE(reader, nullptr);
  reader->SetDocumentName("Bracket");
  EXPECT_TRUE(reader->ReadFile("Bracket.ipt"));
  ModelData_Model model;
  EXPECT_TRUE(reader->Transfer(model));
  EXPECT_EQ(ModelData_Model::ElementIterator(model).Next().Name().ToUTF8().String(), "Bracket");
  EXPECT_FALSE(Exchange_ModuleLoader::CoreFolder().empty());
}

TEST(FerroxModuleLoader, CatiaParametersBeforeTheModuleIsLoaded) {
  // The parameters exist before any module is loaded.
  CAT_ReaderParameters parameters;
  EXPECT_FALSE(parameters.ImportHiddenObjects());
  parameters.SetImportHiddenObjects(true);
  EXPECT_TRUE(CAT_Reader(parameters).Parameters().Body().delayedConversion == false);
  EXPECT_TRUE(parameters.CATBody().importHiddenObjects);
}

// A front end over the test module, as the kit's module readers are.
class TestModuleReader : public Base_Reader {
public:
  explicit TestModuleReader(const Base_ReaderParameters& parameters)
      : Base_Reader(std::make_unique<Loaded>(parameters), parameters) {}

private:
  class Loaded : public Base_Reader_Private {
  public:
    explicit Loaded(const Base_ReaderParameters& parameters)
        : myReader(Exchange_ModuleLoader::LoadFrom(FERROX_TEST_MODULE_DIR, "libferroxTestGoodModule.so", "Test")
                       .createReader(boost::intrusive_ptr<Base_ReaderParametersImpl>(&parameters.Body()))) {}
    bool ReadFile(const Base_UTF16String& path) override { return myReader->ReadFile(path); }
    bool Transfer(ModelData_Model& model) override {
      myReader->SetDocumentName(DocumentName());
      myReader->SetSharedData(SharedData());
      return myReader->Transfer(model);
    }

  private:
    std::unique_ptr<Base_Reader_Private> myReader;
  };
};

TEST(FerroxModuleLoader, CallersUnitIsKeptWhenTheModuleDeclaresItsOwn) {
  Base_ReaderParameters parameters;
  parameters.SetLengthUnit(Base_LU_Meters);
  TestModuleReader reader(parameters);
  ASSERT_TRUE(reader.ReadFile("C:\\work\\Bracket.ipt"));
  // The module's reader declared centimetres after reading.
  EXPECT_DOUBLE_EQ(reader.Parameters().LengthUnitFactor(), 10);
  ModelData_Model model;
  ASSERT_TRUE(reader.Transfer(model));
  EXPECT_EQ(model.LengthUnit(), Base_LU_Meters);
  EXPECT_EQ(ModelData_Model::ElementIterator(model).Next().Name().ToUTF8().String(), "Bracket");
}

// The module files what it could not find against the instance that refers
// to it; the public reader gives the record, and a new read starts anew.
TEST(FerroxModuleLoader, MissingReferencesAreReadableFromThePublicReader) {
  TestModuleReader reader{Base_ReaderParameters()};
  for (int read = 0; read < 2; ++read) {
    ASSERT_TRUE(reader.ReadFile("Bracket.ipt"));
    EXPECT_TRUE(reader.MissingReferences().empty());
    ModelData_Model model;
    ASSERT_TRUE(reader.Transfer(model));
    ASSERT_EQ(reader.MissingReferences().size(), 1u) << read;
    const auto& [element, paths] = *reader.MissingReferences().begin();
    EXPECT_EQ(element.TypeId(), ModelData_TI_Instance);
    EXPECT_EQ(element.Name().ToUTF8().String(), "Gone");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].ToUTF8().String(), "C:\\parts\\gone.ipt");
  }
}

std::string MeshFormatsError(const std::string& folder, const std::string& file) {
  return ErrorOf([&] { Exchange_ModuleLoader::LoadMeshFormatsFrom(folder, file, "X3D_Writer"); });
}

TEST(FerroxModuleLoader, MeshFormatModuleMissingOrWithoutItsEntryIsRefused) {
  const std::string notInstalled = " is not installed beside libFerroxCore.so";
  const struct {
    std::string folder;
    std::string file;
  } refused[] = {
      {FERROX_TEST_MODULE_DIR, "libFerroxMeshFormats.so"},     // not there
      {FERROX_TEST_MODULE_DIR, "libferroxTestGoodModule.so"},  // a library without the entry point
      {"", "libFerroxMeshFormats.so"},                         // no folder
      {Exchange_ModuleLoader::CoreFolder(), "../lib/libFerroxMeshFormats.so"},
  };
  for (const auto& module : refused) {
    EXPECT_EQ(MeshFormatsError(module.folder, module.file),
              "X3D_Writer: the mesh format module " + module.file + notInstalled)
        << module.folder << " " << module.file;
  }
  // The reader-module loader does not take the mesh format module for one.
  EXPECT_EQ(LoadError("libferroxTestGoodModule.so"), "");
  EXPECT_EQ(MeshFormatsError(Exchange_ModuleLoader::CoreFolder(), "libFerroxMeshFormats.so"), "");
}

TEST(FerroxModuleLoader, MeshFormatModuleBesideTheCoreReadsAndWrites) {
  const Exchange_MeshFormatModule& module = Exchange_ModuleLoader::LoadMeshFormats("GLTF_Reader");
  EXPECT_STREQ(module.coreVersion, kFerroxCoreVersion);
  EXPECT_EQ(&Exchange_ModuleLoader::LoadMeshFormats("X3D_Writer"), &module);  // loaded once
  std::unique_ptr<Base_Reader_Private> reader(module.createReader("GLTF_Reader", "glb gltf", 1000.0, true));
  ASSERT_NE(reader, nullptr);
  reader->SetDocumentName("armchair");
  // Draco-compressed: the codec is the module's.
  ASSERT_TRUE(reader->ReadFile(Base_UTF16String(std::string(FERROX_GLTF_FIXTURE_DIR) + "/armchair_gt_draco.glb")));
  ModelData_Model model;
  ASSERT_TRUE(reader->Transfer(model));
  EXPECT_EQ(ModelData_Model::ElementIterator(model).Next().Name().ToUTF8().String(), "armchair");
}

std::string StepError(const std::string& folder, const std::string& file) {
  return ErrorOf([&] { Exchange_ModuleLoader::LoadStepFrom(folder, file, "STEP_Writer"); });
}

// Each kind of module answers its own entry point only: a reader module or
// the mesh format module is no STEP module, nor the STEP module a reader
// module.
TEST(FerroxModuleLoader, StepModuleMissingOrWithoutItsEntryIsRefused) {
  const std::string core = Exchange_ModuleLoader::CoreFolder();
  const struct {
    std::string folder;
    std::string file;
  } refused[] = {
      {FERROX_TEST_MODULE_DIR, "libFerroxSTEP.so"},            // not there
      {FERROX_TEST_MODULE_DIR, "libferroxTestGoodModule.so"},  // a reader module
      {core, "libFerroxMeshFormats.so"},                       // the mesh format module
      {"", "libFerroxSTEP.so"},                                // no folder
  };
  for (const auto& module : refused) {
    EXPECT_EQ(StepError(module.folder, module.file),
              "STEP_Writer: the STEP module " + module.file + " is not installed beside libFerroxCore.so")
        << module.folder << " " << module.file;
  }
  EXPECT_EQ(ErrorOf([&] { Exchange_ModuleLoader::LoadFrom(core, "libFerroxSTEP.so", "X_Reader"); }),
            "X_Reader: the reader module libFerroxSTEP.so is not installed beside libFerroxCore.so");
  EXPECT_EQ(StepError(core, "libFerroxSTEP.so"), "");
}

TEST(FerroxModuleLoader, StepModuleBesideTheCoreReads) {
  const Exchange_StepModule& module = Exchange_ModuleLoader::LoadStep("STEP_Reader");
  EXPECT_STREQ(module.coreVersion, kFerroxCoreVersion);
  EXPECT_EQ(&Exchange_ModuleLoader::LoadStep("STEP_Writer"), &module);  // loaded once
  boost::intrusive_ptr<Base_ReaderParametersImpl> parameters(new Base_ReaderParametersImpl());
  std::unique_ptr<Base_Reader_Private> reader(module.createReader(parameters));
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->ReadFile(Base_UTF16String(std::string(FERROX_FIXTURES_DIR) + "/box.step")));
  ModelData_Model model;
  ASSERT_TRUE(reader->Transfer(model));
  EXPECT_TRUE(ModelData_Model::ElementIterator(model).HasNext());
}

}  // namespace ferrox_module_loader_test
