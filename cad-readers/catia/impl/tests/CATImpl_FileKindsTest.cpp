// Parts, products and CGR files that are named pipes with no writer: the
// reader refuses each at once, naming the file and what it is, instead of
// waiting in an open for a writer.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <memory>
#include <string>
#include <vector>

#include "FerroxNamedPipe.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/CAT_Reader.h"

namespace ferrox_cat_file_kinds_test {

using namespace ferrox;

class Errors : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level >= Base_Logger::Error) myText += text.ToUTF8().String() + "\n";
  }
  std::string myText;
};

TEST(CATFileKinds, NamedPipesAreRefusedWithoutWaiting) {
  const boost::filesystem::path folder =
      boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("ferrox-cat-pipes-%%%%-%%%%");
  boost::filesystem::create_directories(folder);
  auto errors = std::make_shared<Errors>();
  Base_Logger::GlobalInstance().AddListener(errors);
  for (const char* name : {"pipe.CATPart", "pipe.CATProduct", "pipe.cgr"}) {
    const FerroxNamedPipe pipe((folder / name).string());
    bool read = true;
    EXPECT_TRUE(pipe.EndsWithin(
        [&] {
          CAT_Reader reader;
          read = reader.ReadFile(Base_UTF16String(pipe.Path()));
        },
        5))
        << name;
    EXPECT_FALSE(read) << name;
    EXPECT_NE(errors->myText.find(pipe.Path() + ": not a regular file (a named pipe)"), std::string::npos)
        << name << ": " << errors->myText;
  }
  Base_Logger::GlobalInstance().RemoveListener(errors);
  boost::filesystem::remove_all(folder);
}

}  // namespace ferrox_cat_file_kinds_test
