// The private folder a writer writes into before it renames the file into
// place: a write ended by SIGTERM or SIGINT removes it, and a folder left by
// a write killed a day or more ago is removed by the next write into the
// same folder, while younger ones and files of that name stay.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <csignal>

#include <boost/filesystem.hpp>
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
  void SetUp() override {
    myFolder = fs::temp_directory_path() / fs::unique_path("ferrox-write-folder-%%%%-%%%%");
    fs::create_directories(myFolder);
  }
  void TearDown() override { fs::remove_all(myFolder); }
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

TEST_F(WriteFolder, AWriteEndedByASignalRemovesItsFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGTERM, SIGINT}) {
    const std::string target = (myFolder / "box.step").string();
    EXPECT_EXIT(
        {
          Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Trace);
          Base_Logger::GlobalInstance().AddListener(std::make_shared<RaiseOnPrivateFolder>(signal));
          STEP_Writer writer;
          writer.Transfer(BoxModel());
          writer.WriteFile(Base_UTF16String(target));
          std::exit(0);  // the signal was never raised
        },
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

}  // namespace ferrox_write_folder_test
