// Template files read through a VFS context with an in-memory scheme.
#include <gtest/gtest.h>

#include <memory>

#include "VFSContext.h"
#include "VFSMemScheme.h"
#include "cpptemplParser.h"
#include "cpptemplTemplateReader.h"

using namespace cpptempl;

namespace {

// Installs a template reader of its own on a private context, so these tests do not depend on the
// process-wide one.
class VFSTemplates : public testing::Test {
 protected:
  // Entry names carry no leading slash: "d/a.kwt" is addressed as "mem:/d/a.kwt".
  void SetUp() override {
    auto mem = std::make_shared<VFS::MemScheme>();
    mem->addString("d/a.kwt", "A{% include 'b.kwt' %}C");
    mem->addString("d/b.kwt", "B{% include 'sub/c.kwt' %}");
    mem->addString("d/sub/c.kwt", "[{$__FILENAME}|{$__PATHNAME}]");
    mem->addString("d/name.kwt", "{$__FILENAME}|{$__PATHNAME}");
    mem->addString("d/bad.kwt", "{% include 'nothere.kwt' %}");
    mem->addString("d/loop.kwt", "{% include 'loop.kwt' %}");
    context = std::make_shared<VFS::Context>();
    context->registerScheme("mem", mem, VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Persistent, ""});
    setTemplateReader(makeVFSTemplateReader(context));
  }
  // The reader is global state. Without this reset it would stay installed for tests that run
  // later in the same process.
  void TearDown() override { setTemplateReader(nullptr); }
  std::shared_ptr<VFS::Context> context;
};

TEST_F(VFSTemplates, FilesIncludesAndLocationEntries) {
  data_map data;
  // Includes resolve against the outer template's folder, also inside an included one.
  EXPECT_EQ(parseFile("mem:/d/a.kwt", data, MacroExpander(), RenderOptions()), "AB[mem:/d/a.kwt|mem:/d]C");
  EXPECT_EQ(parseFile("mem:/d/name.kwt", data, MacroExpander(), RenderOptions()), "mem:/d/name.kwt|mem:/d");
  EXPECT_EQ(data["__FILENAME"]->getString(), "mem:/d/name.kwt");  // a second call replaces both entries

  data_map other;
  try {
    parseFile("mem:/d/missing.kwt", other, MacroExpander(), RenderOptions());
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "Failed to read \"mem:/d/missing.kwt\"");
  }
  // A failed read must leave the map without location entries.
  EXPECT_FALSE(other.has("__FILENAME"));
  try {
    parseFile("mem:/d/bad.kwt", other, MacroExpander(), RenderOptions());
    FAIL();
  } catch (const TemplateException& e) {
    EXPECT_STREQ(e.what(), "File in include statement cannot be opened: nothere.kwt");
  }
  // The file includes itself; without a check in the engine this would recurse without end.
  EXPECT_THROW(parseFile("mem:/d/loop.kwt", other, MacroExpander(), RenderOptions()), TemplateException);
  // Errors of the file system pass through unchanged.
  EXPECT_THROW(parseFile("nosuchscheme:/x.kwt", other, MacroExpander(), RenderOptions()), VFS::SchemeNotFound);
}

}  // namespace
