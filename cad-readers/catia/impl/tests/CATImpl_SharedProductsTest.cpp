// Products whose file of each level places the next level's product twice,
// down to one part: 18 levels read as the graph they are, each product once,
// and 40 levels (2^40 paths) are refused with the count; each within a
// second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelG/ModelG_StructureCounts.h"
#include "testsupport/CATTest_ProductWriter.h"

namespace ferrox_cat_shared_products_test {

using namespace ferrox;
using ferrox::internal::test::CATTest_ProductWriter;

// Gathers the text of messages at Error level or above, one per line, so the test can search it
// and print it when a check fails.
class Errors : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level >= Base_Logger::Error) myText += text.ToUTF8().String() + "\n";
  }
  std::string myText;
};

void Save(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a reader opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(CATSharedProducts, ProductsUsedTwiceAtEachLevel) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cat-doubling-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Save(folder / "Pin.CATPart", CATTest_ProductWriter::PinPart());
  const int deepest = 40;
  for (int level = deepest - 1; level >= 0; --level) {
    const bool last = level == deepest - 1;
    // L39 places the part and every other level the next product: L38 places L39 twice.
    const std::string below = last ? "Pin.CATPart" : "L" + std::to_string(level + 1) + ".CATProduct";
    const std::string kind = last ? "CATPart" : "CATProduct";
    const std::string name = "L" + std::to_string(level) + ".CATProduct";
    Save(folder / name, CATTest_ProductWriter::Product(
                            "C:\\d\\" + name, {{"a.1", kind, "C:\\d\\" + below, CATTest_ProductWriter::Translation(0, 0, 0)},
                                               {"b.1", kind, "C:\\d\\" + below, CATTest_ProductWriter::Translation(50, 0, 0)}}));
  }
  auto errors = std::make_shared<Errors>();
  Base_Logger::GlobalInstance().AddListener(errors);
  for (const int levels : {18, 40}) {
    // Drops the previous round's messages, so the search below sees this round's alone.
    errors->myText.clear();
    const auto start = std::chrono::steady_clock::now();
    CAT_Reader reader;
    ModelData_Model model;
    // One chain of files serves both rounds: 18 levels start at L22 (40 - 18), 40 levels at L0. A
    // failed read skips the transfer, so a refusal at either step gives false.
    const bool read =
        reader.ReadFile(Base_UTF16String((folder / ("L" + std::to_string(deepest - levels) + ".CATProduct")).string())) &&
        reader.Transfer(model);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0) << levels;
    if (levels == 18) {
      ASSERT_TRUE(read) << errors->myText;
      // Each of the 18 levels doubles the paths, giving 2^18 = 262144 placed parts.
      EXPECT_EQ(ModelG_StructureCounts::Of(model).parts, std::uint64_t(1) << 18);
    } else {
      EXPECT_FALSE(read);
      // The number is 2^42 - 3, or 2 * (2^41 - 2) + 1, where 2^41 - 2 counts the placements below
      // the root along all paths.
      EXPECT_NE(errors->myText.find("holds 4398046511101 occurrences"), std::string::npos) << errors->myText;
    }
  }
  Base_Logger::GlobalInstance().RemoveListener(errors);
  std::filesystem::remove_all(folder);
}

}  // namespace ferrox_cat_shared_products_test
