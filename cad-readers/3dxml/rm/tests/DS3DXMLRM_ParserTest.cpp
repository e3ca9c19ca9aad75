/*
 * Runs the parser over archives written to temporary files and checks what comes back: a model, a
 * null pointer or a particular exception. The helpers build documents and archives, catch log
 * lines and find elements in the product structure. The first test covers a readable archive in
 * detail, and the others vary one condition at a time, such as the manifest, the schema version,
 * the file format, damaged or repeated entries and cancellation. Expected log lines include their
 * level, because the catcher puts it in front of the text.
 */
#include "rm/DS3DXMLRM_Parser.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/DS3DXMLBase_Exception.h"
#include "base/DS3DXMLBase_VoidEntityVisitor.h"
#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "kit/Base/Base_Logger.h"
#include "schema/DS3DXMLSchema_Instance3D.h"
#include "schema/DS3DXMLSchema_InstanceRep.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"
#include "schema/DS3DXMLSchema_ProductStructure.h"
#include "schema/DS3DXMLSchema_ReferenceRep.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"
#include "tools/NativeTools_ZIPReadingError.h"

using namespace ferrox;
using namespace ferrox::internal;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;

namespace {

class LogCatcher : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    Lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
  }
  std::vector<std::string> Lines;
};

// Listens from construction to destruction, so the listener is also removed when an assertion or
// an exception leaves the test early. Only messages logged while it exists are counted.
struct ScopedCatcher {
  std::shared_ptr<LogCatcher> Catcher = std::make_shared<LogCatcher>();
  ScopedCatcher() { Base_Logger::GlobalInstance().AddListener(Catcher); }
  ~ScopedCatcher() { Base_Logger::GlobalInstance().RemoveListener(Catcher); }
  // Compares whole lines, including the level and the space after it.
  std::size_t Count(const std::string& line) const {
    return static_cast<std::size_t>(std::count(Catcher->Lines.begin(), Catcher->Lines.end(), line));
  }
};

const std::string Manifest =
    "<?xml version=\"1.0\"?>\n<Manifest><Root>Bench.3dxml</Root></Manifest>";

// Wraps a structure fragment in a model document; extra follows the structure as a sibling. The
// version is inserted as given, which lets tests pass blank or non-numeric text.
std::string Model(const std::string& structure, const std::string& version = "4.2",
                  const std::string& extra = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Model_3dxml xmlns=\"http://www.3ds.com/xsd/3DXML\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "  <Header><SchemaVersion>" + version + "</SchemaVersion></Header>\n" + structure + extra +
         "\n</Model_3dxml>\n";
}

// Seven elements, several of them deliberately odd: Bolt.2 names an instance as its reference and
// writes its matrix with decimal commas, BoltRep points to an entry that the tests do not supply,
// and the last element repeats id 1. Tests below depend on these details and on the count.
const std::string Bench = R"(
  <ProductStructure root="1">
    <Reference3D xsi:type="Reference3DType" id="1" name="Bench"/>
    <Reference3D id="2" name="Bolt"/>
    <Instance3D id="3" name="Bolt.1">
      <IsAggregatedBy>1</IsAggregatedBy>
      <IsInstanceOf>2</IsInstanceOf>
      <RelativeMatrix>1 0 0 0 1 0 0 0 1 10 20 30</RelativeMatrix>
    </Instance3D>
    <Instance3D id="4" name="Bolt.2">
      <IsAggregatedBy>1</IsAggregatedBy>
      <IsInstanceOf>3</IsInstanceOf>
      <RelativeMatrix>1,0 0,0 0,0 0,0 1,0 0,0 0,0 0,0 1,0 5,5 0,0 0,0</RelativeMatrix>
    </Instance3D>
    <ReferenceRep id="5" name="BoltRep" format="TESSELLATED" version="1.2" associatedFile="urn:3DXML:Bolt.3DRep"/>
    <InstanceRep id="6" name="BoltRep.1"><IsAggregatedBy>2</IsAggregatedBy><IsInstanceOf>5</IsInstanceOf></InstanceRep>
    <Reference3D id="1" name="Shadowed"/>
  </ProductStructure>)";

// The parser is gone when this returns, so the model has to outlive it.
std::shared_ptr<DS3DXMLBase_Model> ParseArchive(const std::vector<Writer::Entry>& entries) {
  const std::string path = Writer::WriteTemporary(Writer::Make(entries), "parse.3dxml");
  DS3DXMLRM_Parser parser;
  return parser.Parse(Base_UTF16String(path));
}

// Returns null both when the root is not a model document and when it has no structure, so callers
// assert the result before using it.
const DS3DXMLSchema_ProductStructure* StructureOf(const DS3DXMLBase_Model& model) {
  const auto* root = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(model.Root());
  if (!root) return nullptr;
  for (const auto& child : root->children) {
    if (const auto* s = dynamic_cast<const DS3DXMLSchema_ProductStructure*>(child.get())) return s;
  }
  return nullptr;
}

template <class T>
const T* ChildOf(const DS3DXMLSchema_ProductStructure& structure, const std::string& name) {
  // Skips elements of other types before looking at the name, so an instance and a reference could
  // share a name without being confused.
  for (const auto& child : structure.children) {
    const auto* typed = dynamic_cast<const T*>(child.get());
    if (typed && typed->name == name) return typed;
  }
  return nullptr;
}

// Names the references a walk from the root model reaches through instances.
struct PlacedNames : DS3DXMLBase_VoidEntityVisitor<true> {
  using DS3DXMLBase_VoidEntityVisitor<true>::VisitEnter;
  std::vector<std::string> Names;
  bool VisitEnter(const DS3DXMLSchema_Reference3D& reference) override {
    Names.push_back(reference.name);
    return true;
  }
};

}  // namespace

TEST(DS3DXMLRM_Parser, ReadsTheProductStructureAndTiesItsLinks) {
  ScopedCatcher log;
  std::string annotations;
  // A thousand unread elements of one name, with ids from 100 to 1099 that stay clear of the
  // structure's ids. The log must mention the name once for the entry, not a thousand times.
  for (int i = 0; i < 1000; ++i) annotations += "<Annotation3D id=\"" + std::to_string(100 + i) + "\"/>";
  const auto model = ParseArchive({{"Manifest.xml", Manifest},
                                   {"Bench.3dxml", Model(Bench, "4.2", annotations)},
                                   {"Thumbnail.jpg", "\xFF\xD8\xFF\xE0 not really a picture"}});
  ASSERT_TRUE(model);
  const DS3DXMLSchema_ProductStructure* structure = StructureOf(*model);
  ASSERT_TRUE(structure);
  ASSERT_TRUE(structure->root);
  EXPECT_EQ(structure->root->name, "Bench");  // the first of two elements with id 1

  const auto* bolt1 = ChildOf<DS3DXMLSchema_Instance3D>(*structure, "Bolt.1");
  ASSERT_TRUE(bolt1);
  EXPECT_EQ(bolt1->aggregatedBy, structure->root);
  ASSERT_TRUE(bolt1->instanceOf);
  EXPECT_EQ(bolt1->instanceOf->name, "Bolt");
  EXPECT_EQ(bolt1->relativeMatrix, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30}));
  // An instance of an instance is no placement of a reference: the link stays null.
  const auto* bolt2 = ChildOf<DS3DXMLSchema_Instance3D>(*structure, "Bolt.2");
  ASSERT_TRUE(bolt2);
  EXPECT_EQ(bolt2->instanceOf, nullptr);
  // "5,5" is one number here. Twelve comma decimals first read as 24 values, which is not the
  // expected 12, so the text is read again with commas as decimal points.
  EXPECT_EQ(bolt2->relativeMatrix, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 5.5, 0, 0}));

  const auto* rep = ChildOf<DS3DXMLSchema_ReferenceRep>(*structure, "BoltRep");
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->format, "TESSELLATED");
  EXPECT_EQ(rep->version, "1.2");
  EXPECT_EQ(rep->representation, nullptr);  // the archive holds no Bolt.3DRep
  const auto* instanceRep = ChildOf<DS3DXMLSchema_InstanceRep>(*structure, "BoltRep.1");
  ASSERT_TRUE(instanceRep);
  EXPECT_EQ(instanceRep->instanceOf, rep);
  EXPECT_EQ(instanceRep->aggregatedBy, bolt1->instanceOf);

  PlacedNames walk;
  model->Accept(walk);
  // Shadowed lost its id to the first element but stays in the structure and is visited. Bolt is a
  // single element met twice, and Bolt.2 adds no visit because its link is null.
  EXPECT_EQ(walk.Names, (std::vector<std::string>{"Bench", "Bolt", "Bolt", "Shadowed"}));

  EXPECT_EQ(log.Count("3 3DXML: element 'Annotation3D' in 'Bench.3dxml' is not read."), 1u);
  EXPECT_EQ(log.Count("3 3DXML: entry 'Thumbnail.jpg' is not read."), 1u);
  // The two are Bolt.2's link to id 3, which exists but is no reference, and BoltRep's link to
  // Bolt.3DRep. The one reported as the first is that of Bolt.2.
  EXPECT_EQ(log.Count("3 3DXML: 2 links found nothing (the first: entry 'Bench.3dxml', id 3)."), 1u);
}

TEST(DS3DXMLRM_Parser, ArchivesWithoutAUsableRootGiveNoModel) {
  // Model tells whether a model is expected; the alternative is a null result. An exception would
  // fail the test as well.
  struct Case {
    const char* What;
    std::vector<Writer::Entry> Entries;
    bool Model;
  };
  const std::string other = "<?xml version=\"1.0\"?><Manifest><Root>Other.3dxml</Root></Manifest>";
  // Most cases differ from the usable archive in one point. The pair of manifests shows that the
  // later one decides and that its entry need not be called Manifest.xml. The case without a
  // declaration shows that the XML declaration is optional, while a byte-order mark before it
  // leaves the archive without a usable root.
  const std::vector<Case> cases{
      {"a model", {{"Manifest.xml", Manifest}, {"Bench.3dxml", Model(Bench)}}, true},
      {"no manifest", {{"Bench.3dxml", Model(Bench)}}, false},
      {"an unknown root", {{"Manifest.xml", other}, {"Bench.3dxml", Model(Bench)}}, false},
      {"a root not trimmed",
       {{"Manifest.xml", "<?xml version=\"1.0\"?><Manifest><Root> Bench.3dxml</Root></Manifest>"},
        {"Bench.3dxml", Model(Bench)}},
       false},
      {"a manifest without Root", {{"Manifest.xml", "<?xml version=\"1.0\"?><Manifest/>"}, {"Bench.3dxml", Model(Bench)}}, false},
      {"two manifests, the last wins",
       {{"Manifest.xml", other}, {"Bench.3dxml", Model(Bench)}, {"Manifest2.xml", Manifest}},
       true},
      {"a root that names no reference",
       {{"Manifest.xml", Manifest},
        {"Bench.3dxml", Model("<ProductStructure root=\"9\"><Reference3D id=\"1\" name=\"Bench\"/></ProductStructure>")}},
       false},
      {"no product structure", {{"Manifest.xml", Manifest}, {"Bench.3dxml", Model("")}}, false},
      {"a model file after a byte-order mark",
       {{"Manifest.xml", Manifest}, {"Bench.3dxml", "\xEF\xBB\xBF" + Model(Bench)}},
       false},
      {"a model file without declaration",
       {{"Manifest.xml", Manifest}, {"Bench.3dxml", Model(Bench).substr(Model(Bench).find("<Model_3dxml"))}},
       true},
      {"an empty archive", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The parse runs anew for each case, with a parser of its own, so no state passes from one to
    // the next.
    EXPECT_EQ(static_cast<bool>(ParseArchive(c.Entries)), c.Model);
  }
}

TEST(DS3DXMLRM_Parser, SchemaVersionWindow) {
  struct Case {
    std::string Version;
    std::string Refused;  // the version text of the refusal; empty: accepted
  };
  // Both ends, 4.0 and 4.3, are accepted, and leading space is ignored. 4.31 is refused although
  // the message shows it as "4.3", since the text has one decimal. Empty text counts as 0.0. "nan"
  // must be refused too: it compares false with both bounds, so a check that asks only whether the
  // value is below or above them would let it pass.
  const std::vector<Case> cases{{"4.0", ""},  {"4.3", ""},     {" 4.2", ""},  {"3.9", "3.9"},
                                {"4.4", "4.4"}, {"4.31", "4.3"}, {"", "0.0"}, {"nan", "nan"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Version);
    try {
      EXPECT_TRUE(ParseArchive({{"Manifest.xml", Manifest}, {"Bench.3dxml", Model(Bench, c.Version)}}));
      // Reached when nothing was thrown, so a version that should have been refused fails here.
      EXPECT_TRUE(c.Refused.empty());
    } catch (const BaseError_UnsupportedVersion& error) {
      EXPECT_EQ(error.Found().ToUTF8().String(), c.Refused);
      EXPECT_EQ(error.Lowest().ToUTF8().String(), "4.0");
      EXPECT_EQ(error.Highest().ToUTF8().String(), "4.3");
    }
  }
}

TEST(DS3DXMLRM_Parser, FilesThatAreNoArchive) {
  // A file that does not exist gives a null result, not an exception.
  DS3DXMLRM_Parser missing;
  EXPECT_FALSE(missing.Parse(Base_UTF16String(Writer::TemporaryFolder() + "/missing.3dxml")));

  // The archive's main document on its own: what it is, and the
  // representations it refers to.
  const std::string twoReps =
      Bench + R"(<ReferenceRep id="7" associatedFile='urn:3DXML:Seat.3DRep'/><ReferenceRep id="8" )"
              R"(associatedFile="urn:3DXML:Bolt.3DRep"/>)";
  // Seven representations, two more than the message lists by name, so that it has to end with
  // "and 2 more".
  std::string manyReps;
  for (int n = 1; n <= 7; ++n) {
    manyReps += "<ReferenceRep id=\"" + std::to_string(10 + n) + "\" associatedFile=\"urn:3DXML:R" +
                std::to_string(n) + ".3DRep\"/>";
  }
  const std::string kBare = "the file is a bare 3DXML XML document, not a 3DXML archive (a ZIP file of the document "
                            "and its representations); ";
  // The texts cover a single byte that could begin a ZIP file, a picture signature, and bare model
  // documents. In the fourth, a byte-order mark, a line break and spaces precede the declaration,
  // and the file is still recognised as a 3DXML document.
  const std::pair<std::string, std::string> refused[] = {
      {"P", "Unsupported file format"},
      {"\x89PNG\r\n\x1a\n", "Unsupported file format"},
      {Model(twoReps), kBare + "the representations it refers to are not in it: 'Bolt.3DRep', 'Seat.3DRep'"},
      {"\xEF\xBB\xBF\n  " + Model("<ProductStructure root=\"1\"/>"), kBare + "it refers to no representation"},
      {Model(manyReps), kBare + "the representations it refers to are not in it: 'R1.3DRep', 'R2.3DRep', "
                                "'R3.3DRep', 'R4.3DRep', 'R5.3DRep' and 2 more"},
  };
  // The first list of representations shows sorting and removal of duplicates: the document names
  // Bolt, Seat and Bolt again, and the message gives Bolt and Seat once each. Seat's attribute
  // uses single quotes, which the search must accept as well.
  for (const auto& [bytes, sentence] : refused) {
    SCOPED_TRACE(sentence);
    const std::string path = Writer::WriteTemporary({bytes.begin(), bytes.end()}, "not-zip.3dxml");
    DS3DXMLRM_Parser parser;
    try {
      parser.Parse(Base_UTF16String(path));
      // Needed because the message is checked in the handler; without it, a parse that throws
      // nothing would pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const BaseError_UnexpectedFormat& error) {
      EXPECT_EQ(std::string(error.what()), sentence);
    }
  }

  ScopedCatcher log;
  // Starts with the letters of a ZIP signature but is no archive. This ends differently from the
  // files above: a null result and a line at level 4 instead of an exception.
  const std::string garbage = "PK garbage";
  const std::string path = Writer::WriteTemporary({garbage.begin(), garbage.end()}, "garbage.3dxml");
  DS3DXMLRM_Parser parser;
  EXPECT_FALSE(parser.Parse(Base_UTF16String(path)));
  EXPECT_EQ(log.Count("4 Cannot open '" + path + "' as a ZIP archive."), 1u);
}

TEST(DS3DXMLRM_Parser, BrokenEntriesEndTheParse) {
  auto archive = Writer::Make({{"Manifest.xml", Manifest}, {"Bench.3dxml", Model(Bench)}});
  // The stored checksum no longer matches the entry's content, so the damage shows when the entry
  // is read and not when the archive is opened.
  Writer::Patch(archive, 1, Writer::Field::Crc, 0);
  const std::string path = Writer::WriteTemporary(archive, "damaged.3dxml");
  DS3DXMLRM_Parser parser;
  EXPECT_THROW(parser.Parse(Base_UTF16String(path)), NativeTools_ZIPReadingError);

  try {
    ParseArchive({{"Manifest.xml", Manifest}, {"Bench.3dxml", "<?xml version=\"1.0\"?><Model_3dxml><Header>"}});
    ADD_FAILURE() << "no exception";
  } catch (const DS3DXMLBase_Exception& error) {
    // The declaration takes 21 bytes, Model_3dxml 13 and Header 8, so 42 is the length of the
    // text: the position reported is where the data ran out.
    EXPECT_STREQ(error.what(), "unexpected end of data at byte 42 in 'Bench.3dxml'");
  }
}

// Entries are read side by side but taken in archive order: the first
// broken entry in that order ends the parse with its own error, after the
// warnings of the entries before it and none of those after it.
TEST(DS3DXMLRM_Parser, TheFirstBrokenEntryInArchiveOrderEndsTheParse) {
  // Builds a well-formed representation document. The stray element inside causes one warning, and
  // that warning identifies the entry.
  const auto representation = [](const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<XMLRepresentation xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
           body + "</XMLRepresentation>";
  };
  std::vector<Writer::Entry> entries = {{"Manifest.xml", Manifest}};
  for (int k = 0; k < 12; ++k) {
    const std::string name = "Rep" + std::to_string(k) + ".3DRep";
    // Entries 5 and 9 are both cut short. When entries are read side by side, 9 may fail before 5,
    // but its error must not be the one that ends the parse.
    if (k == 5) {
      entries.push_back({name, "<?xml version=\"1.0\"?><XMLRepresentation><Root>"});
    } else if (k == 9) {
      entries.push_back({name, "<?xml version=\"1.0\"?><XMLRepresentation><Other"});
    } else {
      entries.push_back({name, representation("<Stray" + std::to_string(k) + "/>")});
    }
  }
  entries.push_back({"Bench.3dxml", Model(Bench)});
  // Repeated because a result that depends on thread timing can be right by chance in a single
  // run.
  for (const int run : {0, 1, 2}) {
    SCOPED_TRACE(run);
    ScopedCatcher log;
    try {
      ParseArchive(entries);
      ADD_FAILURE() << "no exception";
    } catch (const DS3DXMLBase_Exception& error) {
      EXPECT_NE(std::string(error.what()).find("'Rep5.3DRep'"), std::string::npos) << error.what();
    }
    std::vector<std::string> expected;
    for (int k = 0; k < 5; ++k) {
      expected.push_back("3 3DXML: element 'Stray" + std::to_string(k) + "' in 'Rep" + std::to_string(k) +
                         ".3DRep' is not read.");
    }
    // The complete log is compared, so both the order of Stray0 to Stray4 and the absence of
    // warnings from entries 6 to 11 are checked.
    EXPECT_EQ(log.Catcher->Lines, expected);
  }
}

TEST(DS3DXMLRM_Parser, RepeatedEntryNamesAreReadOnce) {
  ScopedCatcher log;
  // The later two entries would be noticed if they were read: one has a structure without
  // references, the other is not XML at all.
  const auto model = ParseArchive({{"Manifest.xml", Manifest},
                                   {"Bench.3dxml", Model(Bench)},
                                   {"Bench.3dxml", Model("<ProductStructure root=\"1\"/>")},
                                   {"Bench.3dxml", "garbage"}});
  ASSERT_TRUE(model);
  EXPECT_EQ(StructureOf(*model)->root->name, "Bench");
  // One line for each repetition, so three entries of one name give two.
  EXPECT_EQ(log.Count("3 3DXML: the archive holds more than one entry named 'Bench.3dxml'; the first is read."), 2u);
}

TEST(DS3DXMLRM_Parser, ACancelledParseGivesNoModel) {
  const std::string path =
      Writer::WriteTemporary(Writer::Make({{"Manifest.xml", Manifest}, {"Bench.3dxml", Model(Bench)}}), "cancel.3dxml");
  DS3DXMLRM_Parser parser;
  // Cancelled before the parse begins, so Parse must honour the existing state and not reset it at
  // the start.
  parser.ProgressStatus().Cancel();
  EXPECT_FALSE(parser.Parse(Base_UTF16String(path)));
}

TEST(DS3DXMLRM_Parser, StoredZip64AndZip64EndArchivesGiveTheSameModel) {
  // The same two documents in three containers, one for each form in the test's name. The flags on
  // the entries select the first two forms, and a separate writer function makes the third.
  const std::vector<std::vector<std::uint8_t>> archives{
      Writer::Make({{"Manifest.xml", Manifest, true}, {"Bench.3dxml", Model(Bench), true}}),
      Writer::Make({{"Manifest.xml", Manifest, false, true}, {"Bench.3dxml", Model(Bench), false, true}}),
      Writer::MakeWithZip64End({{"Manifest.xml", Manifest}, {"Bench.3dxml", Model(Bench)}})};
  for (const auto& archive : archives) {
    DS3DXMLRM_Parser parser;
    const auto model = parser.Parse(Base_UTF16String(Writer::WriteTemporary(archive, "zip64.3dxml")));
    ASSERT_TRUE(model);
    const auto* structure = StructureOf(*model);
    ASSERT_TRUE(structure && structure->root);
    EXPECT_EQ(structure->root->name, "Bench");
    // All seven elements of the fixture are there, including the one with the repeated id.
    EXPECT_EQ(structure->children.size(), 7u);
  }
}
