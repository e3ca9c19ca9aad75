// Paths that are not regular files: a named pipe with no writer, a device
// and a folder are refused by every kit reader at once, with the reason,
// instead of blocking in an open or reading a stream that never ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FerroxNamedPipe.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "ErrorLog.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/FBX_Reader.h"
#include "kit/Exchange/GLTF_Reader.h"
#include "kit/Exchange/IGES_Reader.h"
#include "kit/Exchange/OBJ_Reader.h"
#include "kit/Exchange/PLY_Reader.h"
#include "kit/Exchange/STEP_Reader.h"
#include "kit/Exchange/STL_Reader.h"
#include "kit/Exchange/VRML_Reader.h"

namespace ferrox_file_kinds_test {

using namespace ferrox;

using Errors = ferrox_kit_test::ErrorLog;

// Gives each test a scratch folder and a listener on the global logger, since ReadFile reports
// failure as false and the reason has to be read from the log.
class FileKinds : public ::testing::Test {
protected:
  void SetUp() override {
    // The random part of the name keeps test processes that run side by side out of each other's
    // folder.
    myFolder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("ferrox-kinds-%%%%-%%%%");
    boost::filesystem::create_directories(myFolder);
    myErrors = std::make_shared<Errors>();
    Base_Logger::GlobalInstance().AddListener(myErrors);
  }
  void TearDown() override {
    // The global logger outlives the test, so the listener has to come off here or it would go on
    // receiving the messages of later tests.
    Base_Logger::GlobalInstance().RemoveListener(myErrors);
    boost::filesystem::remove_all(myFolder);
  }
  boost::filesystem::path myFolder;
  std::shared_ptr<Errors> myErrors;
};

TEST_F(FileKinds, MapFileForReadNamesWhatIsThere) {
  // The pipe serves twice: as the first case and, through EndsWithin, as the time guard for the
  // device and folder cases too.
  const FerroxNamedPipe pipe((myFolder / "pipe.bin").string());
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {pipe.Path(), "not a regular file (a named pipe)"},
      {"/dev/null", "not a regular file (a device)"},
      {myFolder.string(), "Is a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base_FileSystemHelper::RegularFileFailure(Base_UTF16String(c.path)), c.reason);
    // Starts false, so a call that returns without throwing, or throws with another text, fails
    // the check below.
    bool refused = false;
    EXPECT_TRUE(pipe.EndsWithin(
        [&] {
          try {
            Base_FileSystemHelper::MapFileForRead(Base_UTF16String(c.path));
          } catch (const Base_Exception& error) {
            // For the device the message has to contain "/dev/null: not a regular file (a
            // device)"; text around that is accepted.
            refused = std::string(error.what()).find(c.path + ": " + c.reason) != std::string::npos;
          }
        },
        5))
        << c.path;
    EXPECT_TRUE(refused) << c.path;
  }
}

TEST_F(FileKinds, EveryKitReaderRefusesANamedPipeAtOnce) {
  using MakeReader = std::function<std::unique_ptr<Base_Reader>()>;
  const struct {
    const char* extension;
    MakeReader make;
  } readers[] = {
      {".step", [] { return std::make_unique<STEP_Reader>(); }},
      {".igs", [] { return std::make_unique<IGES_Reader>(); }},
      {".wrl", [] { return std::make_unique<VRML_Reader>(); }},
      {".glb", [] { return std::make_unique<GLTF_Reader>(); }},
      {".gltf", [] { return std::make_unique<GLTF_Reader>(); }},
      {".obj", [] { return std::make_unique<OBJ_Reader>(); }},
      {".stl", [] { return std::make_unique<STL_Reader>(); }},
      {".ply", [] { return std::make_unique<PLY_Reader>(); }},
      {".fbx", [] { return std::make_unique<FBX_Reader>(); }},
  };
  for (const auto& r : readers) {
    const FerroxNamedPipe pipe((myFolder / (std::string("model") + r.extension)).string());
    const std::unique_ptr<Base_Reader> reader = r.make();
    // Starts true, so a ReadFile that doesn't get as far as returning false fails the check.
    bool read = true;
    EXPECT_TRUE(pipe.EndsWithin([&] { read = reader->ReadFile(Base_UTF16String(pipe.Path())); }, 5)) << r.extension;
    EXPECT_FALSE(read) << r.extension;
    // The path ends in the row's own extension, so a message logged for model.glb can't satisfy
    // the row for model.gltf.
    EXPECT_NE(myErrors->Text().find(pipe.Path() + " due to: not a regular file (a named pipe)"), std::string::npos)
        << r.extension << ": " << myErrors->Text();
  }
}

}  // namespace ferrox_file_kinds_test
