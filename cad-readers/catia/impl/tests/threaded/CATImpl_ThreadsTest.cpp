// Real CATIA V5 products and a part converted on one thread and on several:
// the GLB files are the same bytes and the kit logs the same lines in the
// same order. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <string>

#include "ThreadCountConversion.h"
#include "kit/Exchange/CAT_Reader.h"

namespace {

namespace fs = boost::filesystem;

fs::path Folder() {
  if (const char* dir = std::getenv("KW_REALDATA_DIR")) return fs::path(dir) / "catia";
  return fs::path(KW_REALDATA_DEFAULT_DIR) / "catia";
}

TEST(CATImplThreads, RealProductsConvertTheSameOnAnyThreadCount) {
  if (!fs::is_directory(Folder())) {
    GTEST_SKIP() << "the real CATIA files are missing: " << Folder().string()
                 << "; set KW_REALDATA_DIR to the folder that holds catia/";
  }
  std::string scratch = (fs::temp_directory_path() / "catimpl-threads-XXXXXX").string();
  ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
  for (const char* file : {"kraft_assy.CATProduct", "Ball Bearing.1.CATProduct", "svanhjul_vevaxel.CATPart"}) {
    SCOPED_TRACE(file);
    ferrox_thread_count_test::ExpectSameOnAnyThreadCount<ferrox::CAT_Reader>((Folder() / file).string(), scratch);
  }
  fs::remove_all(scratch);
}

}  // namespace
