#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>

#include "product/INVModelG_Helper.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
namespace {

boost::intrusive_ptr<INVSchema_Node> NodeAt(const std::string& path) {
  boost::intrusive_ptr<INVSchema_Node> node(new INVSchema_Node());
  node->Path = path;
  return node;
}

TEST(INVModelG_HelperTest, AssembliesByExtension) {
  struct Case {
    const char* path;
    bool assembly;
  };
  for (const Case& c : {Case{"C:\\a\\sub.iam", true}, Case{"C:\\a\\SUB.IAM", true}, Case{"sub.Iam", true},
                        Case{"C:\\a\\block.ipt", false}, Case{"C:\\a\\block", false}, Case{"C:\\a.iam\\block", false},
                        Case{"", false}, Case{".iam", false}, Case{"C:\\a\\sub.iam.ipt", false}}) {
    EXPECT_EQ(INVModelG_Helper::IsAssembly(*NodeAt(c.path)), c.assembly) << c.path;
  }
}

// A project laid out as on the authoring machine, with one file moved next
// to the assembly and one whose letter case differs from the stored path.
class INVModelG_CurrentPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = boost::filesystem::path(INVTest_TempFolder::OfProgram()) / "currentpath";
    boost::filesystem::remove_all(root);
    for (const char* file : {"proj/assembly.iam", "proj/parts/block.ipt", "proj/washer.ipt", "proj/sub/sub.iam",
                             "proj/Parts2/Pin.ipt", "lib/bolt.ipt"}) {
      boost::filesystem::create_directories((root / file).parent_path());
      std::ofstream(root / file) << "x";
    }
  }
  std::string At(const std::string& relative) const { return (root / relative).string(); }
  std::string Current(const std::string& stored, const std::string& directory) const {
    return INVModelG_Helper::GetCurrentPath(*NodeAt(stored), Base_UTF16String(At("proj/assembly.iam")),
                                            Base_UTF16String(directory))
        .ToUTF8()
        .String();
  }
  boost::filesystem::path root;
};

TEST_F(INVModelG_CurrentPathTest, StoredPathsResolveFromTheReferringDocument) {
  struct Case {
    const char* stored;
    const char* directory;
    std::string expected;  // relative to the referring document's folder; "" for none
  };
  const Case cases[] = {
      {"C:\\Work\\Proj\\parts\\block.ipt", "C:\\Work\\Proj\\", "parts/block.ipt"},
      {"C:/Work/Proj/parts/block.ipt", "C:/Work/Proj/", "parts/block.ipt"},
      {"C:\\\\Work\\Proj\\\\parts//block.ipt", "C:\\Work\\\\Proj\\", "parts/block.ipt"},  // doubled separators
      {"c:\\Work\\Proj\\parts\\block.ipt", "C:\\Work\\Proj\\", "parts/block.ipt"},        // drive in any case
      // Without a trailing separator the text names a file in the folder.
      {"C:\\Work\\Proj\\parts\\block.ipt", "C:\\Work\\Proj\\assembly.iam", "parts/block.ipt"},
      {"C:\\Work\\Proj\\parts\\block.ipt", "C:\\Work\\Proj", "Proj/parts/block.ipt"},
      {"C:\\Work\\Proj\\other\\..\\parts\\.\\block.ipt", "C:\\Work\\Proj\\", "parts/block.ipt"},
      // Moved next to the referring document: found by its name.
      {"C:\\Work\\Proj\\parts\\washer.ipt", "C:\\Work\\Proj\\", "washer.ipt"},
      // Letter case of the authoring machine.
      {"C:\\Work\\Proj\\sub\\SUB.IAM", "C:\\Work\\Proj\\", "sub/sub.iam"},
      {"C:\\Work\\Proj\\PARTS2\\pin.IPT", "C:\\Work\\Proj\\", "Parts2/Pin.ipt"},
      // Above the stored folder: kept relative to the referring document.
      {"C:\\Work\\lib\\bolt.ipt", "C:\\Work\\Proj\\", "../lib/bolt.ipt"},
      // Absent: the first candidate.
      {"C:\\Work\\Proj\\parts\\gone.ipt", "C:\\Work\\Proj\\", "parts/gone.ipt"},
      // No relative path: another drive, another share, a relative stored
      // path against an absolute folder.
      {"D:\\Library\\bolt.ipt", "C:\\Work\\Proj\\", ""},
      {"\\\\server\\share\\Proj\\parts\\block.ipt", "C:\\Work\\Proj\\", ""},
      {"\\\\server\\share\\Proj\\parts\\block.ipt", "\\\\SERVER\\Share\\Proj\\", "parts/block.ipt"},
      {"\\\\server\\other\\Proj\\parts\\block.ipt", "\\\\server\\share\\Proj\\", ""},
      {"parts\\block.ipt", "C:\\Work\\Proj\\", ""},
      {"", "C:\\Work\\Proj\\", ""},
      {"C:\\Work\\Proj\\", "C:\\Work\\Proj\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " from " + c.directory);
    EXPECT_EQ(Current(c.stored, c.directory), c.expected.empty() ? "" : (root / "proj" / c.expected).string());
  }
}

}  // namespace
}  // namespace ferrox::internal
