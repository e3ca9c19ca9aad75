/*
 * Runs the part and assembly parsers on whole documents that a test writer produces and that are
 * saved to the program's temporary folder. The tests follow the path of a parse: the file
 * extension picks the parser, the release is checked, then the segments and the ACIS data are read
 * into the model. Most tests start from the same two-body part and change one thing in it, such as
 * its release text or its set of segments. Refusals are checked by exception type and, for
 * several, by message or by what was logged. The last test needs no document and checks how two
 * entity classes accept a visitor.
 */
#include <gtest/gtest.h>

#include <boost/iostreams/filter/zlib.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "rm/INVRM_AssemblyParser.h"
#include "rm/INVRM_INVVersionChecker.h"
#include "rm/INVRM_InvalidSource.h"
#include "rm/INVRM_Parser.h"
#include "rm/INVRM_PartParser.h"
#include "rm/INVRM_PmBRepSegment.h"
#include "rm/INVRM_PmGraphicsSegment.h"
#include "rm/INVRM_PmResultSegment.h"
#include "schema/INVSchema_Node.h"
#include "schema/INVSchema_PMxBodyNode.h"
#include "schema/INVSchema_UnusedEntity.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_TempFolder.h"
#include "testsupport/INVTest_PartWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Writer = INVTest_PartWriter;

// Reading the ACIS source must give these bytes first; the release test compares just this many,
// since more of the section may follow them.
const Bytes kACIS = [] {
  const std::string text = "ASM BinaryFile4 and the rest of the data";
  return Bytes(text.begin(), text.end());
}();

// A red top face (7) on body 19, and a hidden second body.
Writer::Part BlockPart(int release = 2020) {
  Writer::Part part;
  part.release = release;
  // The release number and its text are separate fields of the writer, so a test can replace the
  // text alone and keep the rest of the layout for the given release.
  part.releaseText = std::to_string(release) + " (Build 240168000, 168)";
  Writer::Body block;
  block.id = 19;
  block.staticEntryId = 2;
  block.faces.push_back({7, Writer::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  Writer::Body cube;
  cube.id = 23;
  cube.staticEntryId = 3;
  // The one field that makes the second body hidden; it comes back as entries[1]->Visible == 0 in
  // the result segment.
  cube.visible = 0;
  part.bodies = {block, cube};
  part.acis = kACIS;
  return part;
}

// The stream is a temporary that is destroyed at the end of its statement, so the file is flushed
// and closed before the path is returned and a parser opens it. Saving under a name again replaces
// the earlier file, which the loops below rely on.
std::string Save(const Bytes& bytes, const std::string& name) {
  const std::string path = INVTest_TempFolder::OfProgram() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

std::string SavePart(const Writer::Part& part, const std::string& name) { return Save(Writer::Write(part), name); }

// Reads from the current position to the end; the empty braces make the end iterator.
std::string ReadAll(std::istream& stream) { return {std::istreambuf_iterator<char>(stream), {}}; }

// The same valid bytes are saved under each name, so the extension alone decides the outcome.
// Upper and mixed case are accepted, and a valid document with another extension is still refused.
TEST(INVRM_ParserTest, ExtensionsChooseTheParser) {
  const Bytes document = Writer::Write(BlockPart());
  for (const char* name : {"ext_upper.IPT", "ext_mixed.iPt", "ext_lower.ipt"}) {
    SCOPED_TRACE(name);
    const auto model = INVRM_Parser::Parse(Base_UTF16String(Save(document, name)), Base_ProgressStatus());
    EXPECT_TRUE(dynamic_cast<INVBase_PartModel*>(model.get()));
  }
  struct Case {
    const char* name;
    const char* message;
  };
  // The message always puts a dot before the extension, so a name without one is reported as '.'.
  // The whole extension counts: '.ipt1' is not taken as '.ipt'.
  for (const Case& c : {Case{"ext_digit.ipt1", "Unsupported file type '.ipt1': Inventor documents are .ipt or .iam"},
                        Case{"ext_none", "Unsupported file type '.': Inventor documents are .ipt or .iam"},
                        Case{"ext_text.txt", "Unsupported file type '.txt': Inventor documents are .ipt or .iam"}}) {
    SCOPED_TRACE(c.name);
    try {
      INVRM_Parser::Parse(Base_UTF16String(Save(document, c.name)), Base_ProgressStatus());
      // Reached when the call does not throw; without it, an accepted file would pass the test
      // silently.
      ADD_FAILURE() << "no exception";
    } catch (const INVRM_InvalidSource& error) {
      EXPECT_EQ(error.What().ToUTF8().String(), c.message);
    }
  }
}

TEST(INVRM_ParserTest, ReleasesOutsideTheRangeAreRefusedBeforeAnythingElseIsRead) {
  struct Case {
    std::string text;
    const char* found;  // null: accepted
  };
  // The years 2014 and 2025 lie just outside the accepted range, 2015 and 2024 are its two ends. A
  // text without a year is reported as "Unknown" and refused as well.
  const Case cases[] = {
      {"2014 (Build 180000000, 100)", "Inventor 2014"},
      {"2025 (Build 290000000, 100)", "Inventor 2025"},
      {"2015 (Build 190159000, 159)", nullptr},
      {"2024 (Build 280153000, 153)", nullptr},
      {"Beta", "Unknown"},
      {"", "Unknown"},  // no property 67
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Writer::Part part = BlockPart();
    part.releaseText = c.text;
    if (c.found) {
      // A refused release reads no segment, so their absence is not noticed.
      part.omittedSegments = {"PmBRepSegment", "PmGraphicsSegment", "PmResultSegment"};
    }
    const std::string path = SavePart(part, "release.ipt");
    INVTest_LogCapture log;
    if (!c.found) {
      // The accepted releases keep all their segments, so a model has to come back.
      EXPECT_TRUE(INVRM_Parser::Parse(Base_UTF16String(path), Base_ProgressStatus()));
      continue;
    }
    try {
      INVRM_Parser::Parse(Base_UTF16String(path), Base_ProgressStatus());
      ADD_FAILURE() << "no exception";
    } catch (const BaseError_UnsupportedVersion& error) {
      EXPECT_EQ(error.Found().ToUTF8().String(), c.found);
      EXPECT_EQ(error.Lowest().ToUTF8().String(), "Inventor 2015");
      EXPECT_EQ(error.Highest().ToUTF8().String(), "Inventor 2024");
    }
    // A segment that cannot be found is logged, as the test of broken documents shows, so an empty
    // log means that the refusal came before the segments were looked up.
    EXPECT_TRUE(log.Lines().empty());
  }
  // The checker also takes a bare year; 0 is below the range and gets the same exception type as a
  // release that is too old.
  EXPECT_NO_THROW(INVRM_INVVersionChecker::Check(2019));
  EXPECT_THROW(INVRM_INVVersionChecker::Check(0), BaseError_UnsupportedVersion);
}

// The list has both ends of the supported range and releases between them, as the layout of some
// records depends on the release. The part is written anew for each one under the same file name.
TEST(INVRM_ParserTest, PartModelHoldsItsSegmentsAndACISDataForEveryRelease) {
  for (const int release : {2015, 2016, 2019, 2020, 2022, 2023, 2024}) {
    SCOPED_TRACE(release);
    const auto model =
        INVRM_PartParser::ParseBody(Base_UTF16String(SavePart(BlockPart(release), "block.ipt")), Base_ProgressStatus());
    // ParseBody leaves the path empty in the model it returns.
    EXPECT_TRUE(model->Path.IsEmpty());
    // An ASSERT, because the lines below dereference these pointers and a null one would crash the
    // test program instead of failing the test.
    ASSERT_TRUE(model->BRepSegment && model->GraphicsSegment && model->ResultSegment && model->ACISSource);
    EXPECT_TRUE(model->BRepSegment->Root);
    ASSERT_TRUE(model->GraphicsSegment->Root);
    EXPECT_EQ(model->GraphicsSegment->Root->Material->Shininess, 20.0f);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bodies;
    // The segment keeps entities of many classes in one list, so the cast picks out the body
    // nodes. Their order is that of the part's bodies: 19 with static entry 2, then 23 with static
    // entry 3.
    for (const auto& entity : model->GraphicsSegment->Entities) {
      if (const auto* node = dynamic_cast<const INVSchema_PMxBodyNode*>(entity.get())) {
        bodies.emplace_back(node->BodyId, node->StaticEntryId);
      }
    }
    EXPECT_EQ(bodies, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{19, 2}, {23, 3}}));
    ASSERT_TRUE(model->ResultSegment->Root);
    const auto& entries = model->ResultSegment->Root->StaticComponent->BodyEntries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->Visible, 1u);
    EXPECT_EQ(entries[1]->Visible, 0u);
    const auto stream = model->ACISSource->GetStream();
    ASSERT_TRUE(stream);
    // From the marker to the end of the section (the record's trailer too).
    EXPECT_EQ(ReadAll(*stream).substr(0, kACIS.size()), std::string(kACIS.begin(), kACIS.end()));
  }
}

// Cancelling does not throw and does not leave null segments: the segment objects exist but hold
// no records. The ACIS source still gives a stream, so a caller cannot take its presence as a sign
// that the parse ran to its end.
TEST(INVRM_ParserTest, CancelledPartHasEmptySegments) {
  Base_ProgressStatus status;
  status.Cancel();
  const auto model = INVRM_PartParser::ParseBody(Base_UTF16String(SavePart(BlockPart(), "cancelled.ipt")), status);
  ASSERT_TRUE(model->GraphicsSegment && model->ResultSegment && model->BRepSegment);
  EXPECT_TRUE(model->GraphicsSegment->Entities.empty());
  EXPECT_TRUE(model->ResultSegment->RecordSizes.empty());
  EXPECT_FALSE(model->BRepSegment->Root);
  EXPECT_TRUE(model->ACISSource->GetStream());
}

// Calls the assembly parser directly, so the extension plays no part. The file holds a part's
// content; the release alone is expected to refuse it.
TEST(INVRM_ParserTest, AssembliesOfUnsupportedReleasesAreRefused) {
  Writer::Part old = BlockPart();
  old.releaseText = "2014 (Build 1, 1)";
  EXPECT_THROW(INVRM_AssemblyParser::Parse(Base_UTF16String(SavePart(old, "old.iam")), Base_ProgressStatus()),
               BaseError_UnsupportedVersion);
}

TEST(INVRM_ParserTest, BrokenDocuments) {
  // Not a compound file: the container's message.
  try {
    // 600 bytes of plain text under a valid extension get past the choice of parser and fail when
    // the container is opened.
    INVRM_Parser::Parse(Base_UTF16String(Save(Bytes(600, 'x'), "text.ipt")), Base_ProgressStatus());
    ADD_FAILURE() << "no exception";
  } catch (const INVRM_InvalidSource& error) {
    EXPECT_EQ(error.What().ToUTF8().String(), "Cannot open the document's compound file: Wrong file format");
  }

  // A missing segment is named in the log before its zlib error.
  Writer::Part part = BlockPart();
  part.omittedSegments = {"PmResultSegment"};
  const std::string path = SavePart(part, "no_result.ipt");
  INVTest_LogCapture log;
  EXPECT_THROW(INVRM_Parser::Parse(Base_UTF16String(path), Base_ProgressStatus()), boost::iostreams::zlib_error);
  // Compares the whole log, so a second line, or a message for one of the segments that are
  // present, would fail the test too.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"4 Inventor document has no segment 'PmResultSegment'"});
}

// Counts the visits of the classes that no record makes.
class NodeCounter : public INVBase_VoidEntityVisitor<false> {
public:
  using INVBase_VoidEntityVisitor<false>::VisitEnter;
  using INVBase_VoidEntityVisitor<false>::VisitLeave;
  bool VisitEnter(const INVSchema_Node& node) override {
    names.push_back(node.Path);
    return true;
  }
  // Counts nodes alone, as leaving an unused slot goes to the base class. That is why the test
  // expects two names but only one leave.
  void VisitLeave(const INVSchema_Node&) override { ++left; }
  bool VisitEnter(const INVSchema_UnusedEntity<21>&) override {
    names.push_back("unused");
    return true;
  }
  std::vector<std::string> names;
  int left = 0;
};

TEST(INVRM_ParserTest, NodesAndUnusedSlotsVisitOnlyThemselves) {
  boost::intrusive_ptr<INVSchema_Node> node(new INVSchema_Node());
  node->Path = "C:\\parts\\bracket.ipt";
  node->Name = Base_UTF16String("bracket");
  NodeCounter counter;
  node->Accept(counter);
  // The slot is a temporary that lives until the end of this statement; the counter stores a
  // string and no reference to it.
  INVSchema_UnusedEntity<21>().Accept(counter);
  EXPECT_EQ(counter.names, (std::vector<std::string>{"C:\\parts\\bracket.ipt", "unused"}));
  EXPECT_EQ(counter.left, 1);
}

}  // namespace
}  // namespace ferrox::internal
