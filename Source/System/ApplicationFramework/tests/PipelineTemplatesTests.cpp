/*
 * Writes small templates into a folder of their own per test and checks what expansion, dumping
 * and loading make of them. Expansion fills in values, includes and macros and gives back text;
 * loading goes on to parse that text as XML into a scope of data set and action pipe. An
 * environment variable makes each expansion also write its result to a file, so the fixture clears
 * it before and after every test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Base/KRVException.h"
#include "ApplicationFramework/KRVPipelineTemplates.h"

using namespace KRV;

namespace {

class PipelineTemplates : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run side by side apart, and removing the folder
    // first clears what an aborted run with the same id may have left.
    dir = std::filesystem::temp_directory_path() /
          ("kw_kwt_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    unsetenv("PM_DUMP_TEMPLATE_PARSER_RESULT");
  }
  void TearDown() override {
    unsetenv("PM_DUMP_TEMPLATE_PARSER_RESULT");
    std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return "file:" + (dir / name).string();
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir;
};

TEST_F(PipelineTemplates, ExpandsWithEscapingMacrosAndIncludes) {
  write("inc.kwt", "<Inc v='{$v}'/>");
  // The include gives a bare file name, which is found in the folder of main.kwt.
  const std::string uri =
      write("main.kwt", "<Doc a='{$v}'>{% include 'inc.kwt' %}\n{@ DataBaseAttribute Cam.enabled = 1 @}</Doc>");
  cpptempl::data_map data;
  // Holds characters with a meaning in XML. They must come out escaped in the main template and in
  // the included one alike.
  data["v"] = std::string("x<y & 'z'");
  const std::string text = expandPipelineTemplate(uri, data);
  EXPECT_EQ(text.rfind("<Doc a='x&lt;y &amp; &apos;z&apos;'><Inc v='x&lt;y &amp; &apos;z&apos;'/>", 0), 0u) << text;
  EXPECT_NE(text.find("SetDatabaseAttributeAction"), std::string::npos) << text;
  // The caller's map is not changed.
  EXPECT_EQ(data.size(), 1u);
  // The file name entry that expansion uses must not show up in the map of the caller.
  EXPECT_FALSE(data.has("__FILENAME"));
}

TEST_F(PipelineTemplates, TemplateErrorsBecomeInternalErrors) {
  const std::string missing = "file:" + (dir / "missing.kwt").string();
  try {
    expandPipelineTemplate(missing, {});
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(std::string(e.what()), "TemplateEngineException: Failed to read \"" + missing + "\"");
  }
  const std::string badMacro = write("macro.kwt", "{@ nothing that matches @}");
  // The macro text is matched during expansion, so a statement that fits no macro fails there,
  // with the same InternalError type as an unreadable file.
  try {
    expandPipelineTemplate(badMacro, {});
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TemplateEngineException: Invalid syntax in macro statement: ", 0), 0u)
        << e.what();
  }
}

TEST_F(PipelineTemplates, DumpFilesAreNumberedAndLocalOnly) {
  const std::string uri = write("t.kwt", "<T/>");
  expandPipelineTemplate(uri, {});
  // A default-constructed iterator marks the end, so the distance is the number of entries; the 1
  // is t.kwt itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no dump without the variable

  const std::string dump = (dir / "out.xml").string();
  setenv("PM_DUMP_TEMPLATE_PARSER_RESULT", dump.c_str(), 1);
  // An existing dump is not overwritten: the three runs give out.xml, out_0.xml and out_1.xml,
  // with the number placed before the extension.
  for (int i = 0; i < 3; ++i) expandPipelineTemplate(uri, {});
  EXPECT_EQ(read(dir / "out.xml"), "<T/>");
  EXPECT_EQ(read(dir / "out_0.xml"), "<T/>");
  EXPECT_EQ(read(dir / "out_1.xml"), "<T/>");

  const std::string noDot = (dir / "plain").string();
  setenv("PM_DUMP_TEMPLATE_PARSER_RESULT", ("file://" + noDot).c_str(), 1);
  expandPipelineTemplate(uri, {});
  expandPipelineTemplate(uri, {});
  EXPECT_TRUE(std::filesystem::exists(dir / "plain"));
  EXPECT_TRUE(std::filesystem::exists(dir / "plain_0"));

  // A link at the dump path is neither followed nor replaced.
  std::filesystem::create_symlink(dir / "target", dir / "link.xml");
  setenv("PM_DUMP_TEMPLATE_PARSER_RESULT", (dir / "link.xml").string().c_str(), 1);
  // The link's target does not exist, so a check that follows links would take the name for free
  // and create the target. The link itself has to count as occupied, which leads to link_0.xml.
  EXPECT_EQ(dumpExpandedTemplate("x"), (dir / "link_0.xml").string());
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));

  for (const char* remote : {"http://127.0.0.1:9/dump.xml", "https://example.invalid/d", "data:text/plain,x",
                             "file://otherhost/tmp/x", "tracking-pipelines:/x.kwt"}) {
    setenv("PM_DUMP_TEMPLATE_PARSER_RESULT", remote, 1);
    // An empty result means that nothing was dumped. A file URI that names another host is refused
    // like the other schemes.
    EXPECT_EQ(dumpExpandedTemplate("x"), "") << remote;
  }
  // An unwritable place is ignored.
  setenv("PM_DUMP_TEMPLATE_PARSER_RESULT", (dir / "no" / "such" / "dir.xml").string().c_str(), 1);
  EXPECT_EQ(dumpExpandedTemplate("x"), "");
  EXPECT_NO_THROW(expandPipelineTemplate(uri, {}));
}

}  // namespace

#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVXMLSerialization.h"

namespace {

TEST_F(PipelineTemplates, DocumentChildrenFillTheScope) {
  DataSet set;
  set.set("pose", std::make_shared<ExtrinsicData>());
  std::string dataSetXML = XMLSerialization::writeToString(set);
  // Cuts away what surrounds the element, such as an XML declaration, which would not be allowed
  // inside another document. The 10 is the length of "</DataSet>" and the 8 below that of
  // "<DataSet".
  dataSetXML = dataSetXML.substr(dataSetXML.find("<DataSet"));
  dataSetXML = dataSetXML.substr(0, dataSetXML.rfind("</DataSet>") + 10);
  // The tags are put in lower case to show that children are recognised whatever their case.
  dataSetXML.replace(0, 8, "<dataset");
  dataSetXML.replace(dataSetXML.size() - 10, 10, "</dataset>");
  // The name of the root does not matter and the unrelated Comment child is passed over. The macro
  // expands to the single action counted below.
  const std::string uri = write("scope.kwt", "<Anything>" + dataSetXML +
                                                 "<Comment/><actionpipe>{@ DataBaseAttribute pose.enabled = 1 @}"
                                                 "</actionpipe></Anything>");
  ActionScope scope = loadPipelineTemplate(uri, {});
  ASSERT_TRUE(scope.isValid());
  EXPECT_NE(scope.dataSet->get<ExtrinsicData>("pose"), nullptr);
  EXPECT_EQ(scope.actionPipe->size(), 1u);

  // A document without children still gives a valid scope, with an empty pipe.
  ActionScope empty = loadPipelineTemplate(write("empty.kwt", "<Doc/>"), {});
  ASSERT_TRUE(empty.isValid());
  EXPECT_EQ(empty.actionPipe->size(), 0u);
  // Expansion accepts the unclosed tag as plain text; the error comes from the XML parser and so
  // has another type than template errors.
  EXPECT_THROW(loadPipelineTemplate(write("bad.kwt", "<Doc>"), {}), ParsingException);
}

}  // namespace
