#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rm/INVRM_UFRxDocReader.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_PartWriter.h"
#include "testsupport/INVTest_UFRxDocWriter.h"

namespace ferrox::internal {
namespace {

using DocWriter = INVTest_UFRxDocWriter;

std::shared_ptr<INVRM_UFRxDoc> ReadEntry(const DocWriter::Bytes& bytes, std::size_t* consumed = nullptr) {
  Base_ByteView view(bytes.data(), bytes.size());
  auto doc = INVRM_UFRxDocReader().DoRead(view);
  if (consumed) *consumed = bytes.size() - view.Remaining();
  return doc;
}

// Two nodes (one with the flagged text), and references of every kind: a
// stored name, a name made from the texts, one with neither node nor texts.
DocWriter::Table SampleDocTable(std::uint32_t firstId) {
  DocWriter::Table table;
  table.nodes = {{"C:\\Work\\Proj\\parts\\block.ipt", firstId, 0x20}, {"C:\\Work\\Proj\\sub\\sub.iam", firstId + 1, 0}};
  DocWriter::Reference named;
  named.nodeId = firstId;
  named.placementId = 7;
  named.name = "block:1";
  named.texts = {"block", "other"};
  DocWriter::Reference unnamed;
  unnamed.nodeId = firstId + 1;
  unnamed.number = 3;
  unnamed.texts = {"sub"};
  DocWriter::Reference bare;
  bare.name = "loose";
  table.references = {named, unnamed, bare};
  return table;
}

DocWriter::Doc SampleDoc(std::vector<std::uint16_t> sv) {
  DocWriter::Doc doc;
  doc.subVersions = std::move(sv);
  doc.savedPath = "C:\\Work\\Proj\\assembly.iam";
  const bool inView = doc.subVersions[1] > 23;
  doc.views.push_back({1, {}});  // no table unless SV[5] >= 6
  if (inView) {
    doc.views.push_back({0, SampleDocTable(1)});
  } else {
    doc.trailing = SampleDocTable(1);
  }
  return doc;
}

void CheckSampleDoc(const INVRM_UFRxDoc& doc, bool paths) {
  ASSERT_EQ(doc.References.size(), 3u);
  EXPECT_EQ(doc.References[0].NodeId, 1u);
  EXPECT_EQ(doc.References[0].PlacementId, 7u);
  EXPECT_EQ(doc.References[0].Name, "block:1");
  EXPECT_EQ(doc.References[0].NodeName, "block");
  EXPECT_EQ(doc.References[1].Name, "sub:3");
  EXPECT_EQ(doc.References[1].NodeName, "sub");
  EXPECT_EQ(doc.References[2].Name, "loose");
  EXPECT_EQ(doc.References[2].NodeName, "");
  EXPECT_EQ(doc.Directory.ToUTF8().String(), "C:\\Work\\Proj\\");
  if (paths) {
    ASSERT_EQ(doc.NodePaths.size(), 2u);
    EXPECT_EQ(doc.NodePaths.at(1), "C:\\Work\\Proj\\parts\\block.ipt");
    EXPECT_EQ(doc.NodePaths.at(2), "C:\\Work\\Proj\\sub\\sub.iam");
  } else {
    EXPECT_TRUE(doc.NodePaths.empty());
  }
}

// Every branch of the entry's layout, one sub-version changed at a time from
// a real 2020 table (and the version with SV[1]), each read back whole.
TEST(INVRM_UFRxDocReaderTest, EveryLayoutBranchReadsTheReferencesBack) {
  struct Case {
    std::uint16_t version;
    std::size_t index;  // the sub-version changed
    std::uint16_t value;
  };
  std::vector<Case> cases{{11, 1, 23}, {11, 1, 20}, {12, 1, 17}, {12, 1, 19}, {12, 1, 20}, {12, 1, 26}, {12, 1, 28}};
  for (std::uint16_t v : {0, 1, 11, 12, 20, 23, 24, 25, 26, 27, 28}) cases.push_back({12, 3, v});
  for (std::uint16_t v : {0, 3, 4, 6, 7, 10, 11}) cases.push_back({12, 5, v});
  for (std::uint16_t v : {1, 3, 5, 7}) cases.push_back({12, 6, v});
  for (std::uint16_t v : {0, 1, 2, 3, 4}) cases.push_back({12, 7, v});
  for (std::uint16_t v : {0, 1, 3, 5, 6, 7}) cases.push_back({12, 12, v});
  for (std::uint16_t v : {0, 1, 4, 6, 7}) cases.push_back({12, 15, v});
  for (std::uint16_t v : {3, 4, 8, 9, 12, 13}) cases.push_back({12, 2, v});
  for (std::uint16_t v : {0, 1, 2, 3}) cases.push_back({12, 14, v});
  for (std::uint16_t v : {0, 1, 2, 5}) cases.push_back({12, 9, v});
  for (std::uint16_t v : {0, 1, 2, 3}) cases.push_back({12, 4, v});
  for (std::uint16_t v : {0, 2}) cases.push_back({12, 11, v});
  for (std::uint16_t v : {0, 1}) cases.push_back({12, 8, v}), cases.push_back({12, 10, v});
  for (std::uint16_t v : {0, 2, 5, 0xFFFF}) cases.push_back({12, 18, v});
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", SV[" + std::to_string(c.index) +
                 "] = " + std::to_string(c.value));
    std::vector<std::uint16_t> sv = DocWriter::SubVersions2020();
    sv[c.index] = c.value;
    DocWriter::Doc doc = SampleDoc(sv);
    doc.version = c.version;
    if (c.index == 5 && c.value >= 6) doc.views[0].k = 4;  // the first view's table is read, empty
    INVTest_LogCapture log;
    const DocWriter::Bytes bytes = DocWriter::Write(doc);
    std::size_t consumed = 0;
    const auto read = ReadEntry(bytes, &consumed);
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    const bool texts = sv[9] >= 2;
    if (!texts) {
      // Values are byte strings without types: nothing is collected.
      ASSERT_EQ(read->References.size(), 3u);
      EXPECT_EQ(read->References[0].Name, "block:1");
      EXPECT_EQ(read->References[1].Name, "");
      continue;
    }
    CheckSampleDoc(*read, sv[12] >= 6);
    EXPECT_EQ(consumed, bytes.size());
  }
}

TEST(INVRM_UFRxDocReaderTest, VersionBelow12WithSV1Above23HasNoReferences) {
  std::vector<std::uint16_t> sv = DocWriter::SubVersions2020();
  sv[1] = 24;
  DocWriter::Doc doc = SampleDoc(sv);
  doc.version = 11;
  INVTest_LogCapture log;
  const auto read = ReadEntry(DocWriter::Write(doc));
  EXPECT_TRUE(read->References.empty());
  EXPECT_EQ(read->Directory.ToUTF8().String(), "C:\\Work\\Proj\\");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(INVRM_UFRxDocReaderTest, ReferencesAccumulateOverViewsAndTheTrailingTableIsThenNotRead) {
  std::vector<std::uint16_t> sv = DocWriter::SubVersions2020();
  sv[5] = 6;  // every view entry holds a table
  DocWriter::Doc doc = SampleDoc(sv);
  doc.views = {{1, SampleDocTable(1)}, {2, SampleDocTable(11)}};
  doc.views[1].table.nodes[0].id = 1;  // a node id stored twice: the first path stays
  doc.views[1].table.nodes[0].path = "C:\\elsewhere.ipt";
  doc.trailing = SampleDocTable(21);  // not written and not read
  const auto read = ReadEntry(DocWriter::Write(doc));
  ASSERT_EQ(read->References.size(), 6u);
  EXPECT_EQ(read->References[3].Name, "block:1");
  EXPECT_EQ(read->References[4].NodeId, 12u);
  EXPECT_EQ(read->NodePaths.at(1), "C:\\Work\\Proj\\parts\\block.ipt");
  EXPECT_EQ(read->NodePaths.at(12), "C:\\Work\\Proj\\sub\\sub.iam");
  EXPECT_EQ(read->NodePaths.count(21), 0u);
}

TEST(INVRM_UFRxDocReaderTest, KindTwoAndEmptyReferences) {
  DocWriter::Doc doc = SampleDoc(DocWriter::SubVersions2020());
  DocWriter::Reference kind2;
  kind2.kind = 2;
  kind2.name = "never written";
  doc.trailing.references.push_back(kind2);
  const auto read = ReadEntry(DocWriter::Write(doc));
  ASSERT_EQ(read->References.size(), 4u);
  EXPECT_EQ(read->References[3].NodeId, 0u);
  EXPECT_EQ(read->References[3].PlacementId, 0u);
  EXPECT_EQ(read->References[3].Name, "");
}

// The real documents' tables, with the tail cut as real documents have it
// (a count far beyond the entry): the read stops with the warning and keeps
// the references, paths and directory.
TEST(INVRM_UFRxDocReaderTest, RealTablesWithTheirTailKeepTheReferences) {
  for (const auto& sv : {DocWriter::SubVersions2015(), DocWriter::SubVersions2020(), DocWriter::SubVersions2024()}) {
    SCOPED_TRACE(sv.size());
    DocWriter::Doc doc = SampleDoc(sv);
    if (sv.size() == 27) {
      doc.version = 15;
      doc.views = {{4, SampleDocTable(1)}};  // read inside the one view entry
    }
    doc.cutTail = true;
    INVTest_LogCapture log;
    const DocWriter::Bytes bytes = DocWriter::Write(doc);
    const auto read = ReadEntry(bytes);
    CheckSampleDoc(*read, true);
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string line = log.Lines()[0];
    if (sv.size() == 27) {
      // The table lies in a view entry, with reference views after it.
      EXPECT_EQ(line.rfind("3 Inventor: UFRxDoc read stopped at byte ", 0), 0u) << line;
      EXPECT_NE(line.find(" of " + std::to_string(bytes.size()) + " (a count of 1536 with "), std::string::npos) << line;
      EXPECT_NE(line.find(" bytes left); 3 references kept"), std::string::npos) << line;
    } else {
      EXPECT_EQ(line, "3 Inventor: UFRxDoc read stopped at byte " + std::to_string(bytes.size() - 4) + " of " +
                          std::to_string(bytes.size()) + " (a count of 1536 with 0 bytes left); 3 references kept");
    }
  }
}

// The part writer's entry, as Inventor writes it in part documents: the
// release's sub-version table, no references, and the table's tail cut, so
// that the read stops there with nothing kept.
TEST(INVRM_UFRxDocReaderTest, PartEntriesReadToTheirCutTail) {
  for (const int release : {2015, 2020, 2024}) {
    SCOPED_TRACE(release);
    INVTest_PartWriter::Part part;
    part.release = release;
    const DocWriter::Bytes bytes = DocWriter::Write(INVTest_PartWriter::UFRxDoc(part));
    INVTest_LogCapture log;
    const auto read = ReadEntry(bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->References.empty());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].rfind("3 Inventor: UFRxDoc read stopped at byte ", 0), 0u) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("; 0 references kept"), std::string::npos) << log.Lines()[0];
  }
}

TEST(INVRM_UFRxDocReaderTest, BadEntriesStopWithTheWarningAndKeepWhatWasRead) {
  struct Case {
    const char* what;
    DocWriter::Bytes bytes;
    const char* reason;
  };
  DocWriter::Doc tenSubVersions = SampleDoc(DocWriter::SubVersions2020());
  tenSubVersions.subVersions.resize(10);
  DocWriter::Doc hugeCount = SampleDoc(DocWriter::SubVersions2020());
  hugeCount.nodeCount = 0x80000000u;
  const Case cases[] = {
      {"empty", {}, "a read of 2 bytes past the end"},
      {"ten sub-versions", DocWriter::Write(tenSubVersions), "10 sub-versions, fewer than 23"},
      {"2^31 node records", DocWriter::Write(hugeCount), "a count of 2147483648 with "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    INVTest_LogCapture log;
    const auto read = ReadEntry(c.bytes);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].rfind("3 Inventor: UFRxDoc read stopped at byte ", 0), 0u) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find(std::string("(") + c.reason), std::string::npos) << log.Lines()[0];
    EXPECT_TRUE(read->References.empty());
  }

  // Every cut of a whole entry stops with the warning; the references read
  // before the cut are kept, and once the references are past, all three.
  const DocWriter::Bytes whole = DocWriter::Write(SampleDoc(DocWriter::SubVersions2020()));
  std::size_t firstWithAll = whole.size();
  std::size_t last = 0;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    INVTest_LogCapture log;
    const auto read = ReadEntry(DocWriter::Bytes(whole.begin(), whole.begin() + size));
    ASSERT_EQ(log.Lines().size(), 1u) << size;
    ASSERT_GE(read->References.size(), last) << size;
    last = read->References.size();
    if (last == 3 && firstWithAll == whole.size()) firstWithAll = size;
    EXPECT_NE(log.Lines()[0].find("; " + std::to_string(last) + " references kept"), std::string::npos);
  }
  EXPECT_LT(firstWithAll, whole.size() - 100);  // the table's tail comes after the references
}

}  // namespace
}  // namespace ferrox::internal
