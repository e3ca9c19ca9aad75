// Real CATIA V5 products and a part converted on one thread and on several:
// the GLB files are the same bytes and the kit logs the same lines in the
// same order. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <boost/filesystem.hpp>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "ThreadCountConversion.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/Exchange/CAT_Reader.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "testsupport/CATTest_ProductWriter.h"

namespace {

namespace fs = boost::filesystem;

fs::path Folder() {
  if (const char* dir = std::getenv("KW_REALDATA_DIR")) return fs::path(dir) / "catia";
  return fs::path(KW_REALDATA_DEFAULT_DIR) / "catia";
}

// Skips without the real files; converts in a private scratch folder.
class CATImplThreads : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::is_directory(Folder())) {
      GTEST_SKIP() << "the real CATIA files are missing: " << Folder().string()
                   << "; set KW_REALDATA_DIR to the folder that holds catia/";
    }
    scratch = (fs::temp_directory_path() / "catimpl-threads-XXXXXX").string();
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
  }
  void TearDown() override {
    if (!scratch.empty()) fs::remove_all(scratch);
  }
  std::string scratch;
};

TEST_F(CATImplThreads, RealProductsConvertTheSameOnAnyThreadCount) {
  for (const char* file : {"kraft_assy.CATProduct", "Ball Bearing.1.CATProduct", "svanhjul_vevaxel.CATPart"}) {
    SCOPED_TRACE(file);
    ferrox_thread_count_test::ExpectSameOnAnyThreadCount<ferrox::CAT_Reader>((Folder() / file).string(), scratch);
  }
}

// Writes into the folder a product placing each real part three times
// (links to the files beside it), the second placement coloured: under a
// coloured placement a part becomes a kit part of its own that shares its
// parsed file with the part under the plain ones.
fs::path SharedPartsProduct(const fs::path& folder, const std::vector<std::string>& parts) {
  using ferrox::internal::test::CATTest_ProductWriter;
  std::vector<CATTest_ProductWriter::Component> components;
  int placed = 0;
  for (const std::string& part : parts) {
    const std::string file = part + ".CATPart";
    fs::create_symlink(fs::absolute(Folder() / file), folder / file);
    for (int copy = 0; copy < 3; ++copy, ++placed) {
      CATTest_ProductWriter::Component component{part + "." + std::to_string(copy + 1), "CATPart",
                                                 "C:\\work\\parts\\" + file,
                                                 CATTest_ProductWriter::Translation(100.0 * placed, 0, 0)};
      if (copy == 1) component.colour = std::array<std::uint8_t, 3>{200, 40, static_cast<std::uint8_t>(placed)};
      components.push_back(component);
    }
  }
  const fs::path product = folder / "Shared.CATProduct";
  const std::vector<unsigned char> bytes = CATTest_ProductWriter::Product("C:\\work\\Shared.CATProduct", components);
  std::ofstream out(product.string(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return product;
}

// The distinct kit parts of a model and their distinct names.
struct DistinctParts : ferrox::ModelData_ElementVisitor {
  void operator()(const ferrox::ModelData_Part& part) override {
    parts.insert(part);
    names.insert(part.Name().ToUTF8().String());
  }
  std::unordered_set<ferrox::Base_Handle, ferrox::Base_HandleHash> parts;
  std::set<std::string> names;
};

// Two kit parts over one parsed part are fed at once on several threads:
// the same bytes and log lines as on one thread.
TEST_F(CATImplThreads, PartsSharingAParsedFileConvertTheSameOnAnyThreadCount) {
  const std::vector<std::string> parts = {"kraftcylinder", "kraftkolv", "kraftkolvstong", "61800_01",
                                          "61800_02",      "61800_03",  "svanhjul_vevaxel"};
  const fs::path product = SharedPartsProduct(scratch, parts);
  {
    ferrox::CAT_Reader reader;
    ferrox::ModelData_Model model;
    ASSERT_TRUE(reader.ReadFile(ferrox::Base_UTF16String(product.string().c_str())) && reader.Transfer(model));
    DistinctParts distinct;
    model.Accept(distinct);
    EXPECT_EQ(distinct.parts.size(), 2 * parts.size()) << "a plain and a coloured kit part of each file";
    EXPECT_EQ(distinct.names.size(), parts.size());
  }
  ferrox_thread_count_test::ExpectSameOnAnyThreadCount<ferrox::CAT_Reader>(product.string(), scratch);
}

}  // namespace
