// The private folder a writer writes into before it renames the file into
// place: a write ended by SIGTERM or SIGINT removes it; a folder left by a
// write killed by SIGKILL (its owner file no longer locked) goes with the
// next write into the same folder, and so does one without an owner file a
// day or more old, while the folders of live writers, younger ones without
// an owner file and files of that name stay.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/Exchange/STL_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox_write_folder_test {

using namespace ferrox;
namespace fs = boost::filesystem;

ModelData_Model BoxModel() {
  ModelData_Part part = ModelData_Part::Create("box");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  brep.Add(BRepPrimAPI_MakeBox(10, 20, 30).Shape());
  part.AddRepresentation(brep);
  ModelData_Model model;
  model.AddRoot(part);
  return model;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
  std::sort(names.begin(), names.end());
  return names;
}

class WriteFolder : public ::testing::Test {
protected:
  // A death test's child runs the test again in a new process: it takes the
  // folder its parent made from the environment, so that what it leaves
  // behind is seen by the parent.
  void SetUp() override {
    if (const char* inherited = std::getenv(kFolderVariable)) {
      myFolder = inherited;
    } else {
      myFolder = fs::temp_directory_path() / fs::unique_path("ferrox-write-folder-%%%%-%%%%");
      ::setenv(kFolderVariable, myFolder.c_str(), 1);
    }
    fs::create_directories(myFolder);
  }
  void TearDown() override {
    ::unsetenv(kFolderVariable);
    fs::remove_all(myFolder);
  }
  static constexpr const char* kFolderVariable = "FERROX_WRITE_FOLDER_TEST_FOLDER";
  fs::path myFolder;
};

// Raises the signal once the writer logs the path it writes to, which lies
// in its private folder.
class RaiseOnPrivateFolder : public Base_Logger::Listener {
public:
  explicit RaiseOnPrivateFolder(int signal) : mySignal(signal) {}
  void Log(int, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (text.ToUTF8().String().find("/.ferrox-write-") != std::string::npos) std::raise(mySignal);
  }

private:
  int mySignal;
};

// A death test's child: writes the box as STEP and raises the signal once
// the writer names its private folder.
void WriteUntil(int signal, const std::string& target) {
  Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Trace);
  Base_Logger::GlobalInstance().AddListener(std::make_shared<RaiseOnPrivateFolder>(signal));
  STEP_Writer writer;
  writer.Transfer(BoxModel());
  writer.WriteFile(Base_UTF16String(target));
  std::exit(0);  // the signal was never raised
}

TEST_F(WriteFolder, AWriteEndedByASignalRemovesItsFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGTERM, SIGINT}) {
    const std::string target = (myFolder / "box.step").string();
    EXPECT_EXIT(
        WriteUntil(signal, target),
        ::testing::KilledBySignal(signal), "")
        << signal;
    EXPECT_EQ(Names(myFolder), std::vector<std::string>{}) << signal;
  }
}

TEST_F(WriteFolder, StaleFoldersGoWithTheNextWrite) {
  const std::time_t twoDaysAgo = std::time(nullptr) - 2 * 24 * 60 * 60;
  fs::create_directories(myFolder / ".ferrox-write-Old123" / "textures");
  std::ofstream((myFolder / ".ferrox-write-Old123" / "textures" / "a.png").native()) << "x";
  std::ofstream((myFolder / ".ferrox-write-Old123" / "box.stl").native()) << "partial";
  fs::last_write_time(myFolder / ".ferrox-write-Old123", twoDaysAgo);
  fs::create_directories(myFolder / ".ferrox-write-New456");  // a write under way elsewhere
  std::ofstream((myFolder / ".ferrox-write-File78").native()) << "not a folder";
  fs::last_write_time(myFolder / ".ferrox-write-File78", twoDaysAgo);
  fs::create_directories(myFolder / ".ferrox-write-other-name");
  fs::last_write_time(myFolder / ".ferrox-write-other-name", twoDaysAgo);

  STL_Writer writer;
  writer.Transfer(BoxModel());
  ASSERT_TRUE(writer.WriteFile(Base_UTF16String((myFolder / "box.stl").string())));
  EXPECT_EQ(Names(myFolder), (std::vector<std::string>{".ferrox-write-File78", ".ferrox-write-New456",
                                                      ".ferrox-write-other-name", "box.stl"}));
}

TEST_F(WriteFolder, AFolderOfAKilledWriteGoesWithTheNextWriteAndALiveOneStays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string target = (myFolder / "box.step").string();
  EXPECT_EXIT(
      WriteUntil(SIGKILL, target),
      ::testing::KilledBySignal(SIGKILL), "");
  const std::vector<std::string> left = Names(myFolder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".ferrox-write-", 0), 0u) << left[0];
  EXPECT_TRUE(fs::exists(myFolder / left[0] / ".ferrox-owner")) << left[0];

  // A write under way: its owner file is locked (here by this process,
  // through a descriptor of its own), however old its folder is.
  const fs::path live = myFolder / ".ferrox-write-Live12";
  fs::create_directories(live);
  std::ofstream((live / "box.stl").native()) << "partial";
  const int owner = ::open((live / ".ferrox-owner").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(owner, 0);
  ASSERT_EQ(::flock(owner, LOCK_EX), 0);
  fs::last_write_time(live, std::time(nullptr) - 2 * 24 * 60 * 60);

  STL_Writer writer;
  writer.Transfer(BoxModel());
  ASSERT_TRUE(writer.WriteFile(Base_UTF16String((myFolder / "box.stl").string())));
  EXPECT_EQ(Names(myFolder), (std::vector<std::string>{".ferrox-write-Live12", "box.stl"}));
  EXPECT_EQ(Names(live), (std::vector<std::string>{".ferrox-owner", "box.stl"}));
  ::close(owner);

  // Once its writer is gone, the next write removes it too.
  ASSERT_TRUE(writer.WriteFile(Base_UTF16String((myFolder / "box.stl").string())));
  EXPECT_EQ(Names(myFolder), std::vector<std::string>{"box.stl"});
}

}  // namespace ferrox_write_folder_test
