// Name functions, native paths, units, and files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstring>
#include <fstream>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"

namespace ferrox_names_test {

using namespace ferrox;

// Checks the kit's helpers that split paths into names, convert separators, give unit factors and
// map files for reading, by comparing their results with tables of expected values. Strings go in
// as Base_UTF16String and come back through U8, so failures print readable text. The plain tests
// need no disk. The FerroxFiles tests share a fixture that makes a temporary folder before the
// test body and removes it afterwards, and Write puts files there and returns the kit's form of
// their path.
std::string U8(const Base_UTF16String& text) { return text.ToUTF8().String(); }

// Both slash kinds separate, and the last one of either kind decides the split. The extension is
// sought in the file name alone, so "dir.d/file" has none, and it starts after the last dot, so
// "a.tar.gz" gives "gz" and "a.tar". A leading dot counts too: ".bashrc" has an empty base name.
TEST(FerroxNames, FileNameExtensionBaseNameFileDir) {
  const struct {
    const char* path;
    const char* fileName;
    const char* extension;
    const char* baseName;
    const char* fileDir;
  } cases[] = {
      {"C:\\work\\Bracket.CATPart", "Bracket.CATPart", "CATPart", "Bracket", "C:\\work"},
      {"dir/a.tar.gz", "a.tar.gz", "gz", "a.tar", "dir"},
      {".bashrc", ".bashrc", "bashrc", "", ""},
      {"noext", "noext", "", "noext", ""},
      {"dir.d/file", "file", "", "file", "dir.d"},
      {"a/b/", "", "", "", "a/b"},
      {"mixed/sep\\part.prt.3", "part.prt.3", "3", "part.prt", "mixed/sep"},
      {"", "", "", "", ""},
      {"/", "", "", "", ""},
  };
  for (const auto& c : cases) {
    const Base_UTF16String path(c.path);
    EXPECT_EQ(U8(Base_Helper::FileName(path)), c.fileName) << c.path;
    EXPECT_EQ(U8(Base_Helper::Extension(path)), c.extension) << c.path;
    EXPECT_EQ(U8(Base_Helper::BaseName(path)), c.baseName) << c.path;
    EXPECT_EQ(U8(Base_Helper::FileDir(path)), c.fileDir) << c.path;
  }
}

TEST(FerroxNames, ToNativePath) {
  const struct {
    const char* path;
    const char* native;
  } cases[] = {
      {"C:\\a\\b.CATPart", "C:/a/b.CATPart"},
      {"\\\\server\\share\\x", "//server/share/x"},
      {"rel\\x", "rel/x"},
      {"already/native", "already/native"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(Base_FileSystemHelper::ToNativePath(Base_UTF16String(c.path))), c.native) << c.path;
  }
}

TEST(FerroxNames, UnitCoefOfEveryUnit) {
  const struct {
    Base_LengthUnit unit;
    double millimetres;
  } cases[] = {
      {Base_LU_Millimeters, 1},   {Base_LU_Centimeters, 10},  {Base_LU_Meters, 1000},
      {Base_LU_Inches, 25.4},     {Base_LU_Feet, 304.8},      {Base_LU_Yards, 914.4},
      {Base_LU_Micrometers, 0.001}, {Base_LU_Decimeters, 100}, {Base_LU_Kilometers, 1e6},
      {Base_LU_Mils, 0.0254},     {Base_LU_Miles, 1609344},
  };
  int code = 0;
  for (const auto& c : cases) {
    // The counter ties the table order to the enumerator values, 0 for millimetres up to 10 for
    // miles. A unit inserted in the middle of the enumeration fails here even if its factor is
    // right.
    EXPECT_EQ(static_cast<int>(c.unit), code++);
    EXPECT_DOUBLE_EQ(Base_Helper::UnitCoef(c.unit), c.millimetres) << c.unit;
  }
  // A code outside the enumeration falls back to a factor of 1, so lengths pass through as
  // millimetres.
  EXPECT_DOUBLE_EQ(Base_Helper::UnitCoef(static_cast<Base_LengthUnit>(42)), 1);
}

class FerroxFiles : public testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    myFolder = boost::filesystem::temp_directory_path() /
               ("ferroxFiles-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
    boost::filesystem::create_directories(myFolder);
  }
  void TearDown() override { boost::filesystem::remove_all(myFolder); }
  Base_UTF16String Write(const std::string& name, const std::string& bytes) {
    const boost::filesystem::path path = myFolder / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the caller maps the path.
    std::ofstream(path.native(), std::ios::binary) << bytes;
    return Base_FileSystemHelper::FromBoostPath(path);
  }
  boost::filesystem::path myFolder;
};

// The explicit length of 16 (11 letters, a zero byte, 4 letters) keeps the content past the zero,
// where a plain C string would stop.
TEST_F(FerroxFiles, MapFileForReadMapsTheWholeFile) {
  // A name that is not UTF-8 maps through the kit's path form.
  const Base_UTF16String path = Write("data-\xFF\xFE.bin", std::string("CATProdCont\0rest", 16));
  EXPECT_TRUE(Base_FileSystemHelper::FileExists(path));
  const auto mapping = Base_FileSystemHelper::MapFileForRead(path);
  ASSERT_TRUE(mapping.is_open());
  ASSERT_EQ(mapping.size(), 16u);
  EXPECT_EQ(std::memcmp(mapping.data(), "CATProdCont\0rest", 16), 0);
}

// An empty file is not an error: the call returns without throwing, and callers have to test
// is_open() before they use the data.
TEST_F(FerroxFiles, EmptyFileGivesAMappingThatIsNotOpen) {
  const Base_UTF16String path = Write("empty.bin", "");
  const auto mapping = Base_FileSystemHelper::MapFileForRead(path);
  EXPECT_FALSE(mapping.is_open());
  EXPECT_EQ(mapping.size(), 0u);
}

TEST_F(FerroxFiles, FailuresNameThePathAndTheReason) {
  const Base_UTF16String missing = Base_FileSystemHelper::FromBoostPath(myFolder / "missing.step");
  EXPECT_FALSE(Base_FileSystemHelper::FileExists(missing));
  const struct {
    Base_UTF16String path;
    const char* reason;
  } cases[] = {
      {missing, "No such file or directory"},
      {Base_FileSystemHelper::FromBoostPath(myFolder), "Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      Base_FileSystemHelper::MapFileForRead(c.path);
      // Reached only when the call returns without throwing, which would otherwise let the case
      // pass unnoticed.
      ADD_FAILURE() << U8(c.path);
    } catch (const Base_Exception& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(U8(c.path)), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
}

}  // namespace ferrox_names_test
