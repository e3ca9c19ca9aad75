/*
 * Runs the reader end to end on data that ACISTest_Writer builds in memory. A test writes its
 * records, passes the finished bytes to Read(), which also collects the log lines, and then checks
 * the model, the lines or both. Tests that walk the model or follow a Target call Complete() on it
 * first. The first record a test writes has number 1, as the expected messages show, and record
 * numbers serve as indexes into Entities(). Log lines are mostly compared whole, so a change to a
 * message's wording, level or number breaks these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "entities/ACISGeom_PlaneSurface.h"
#include "entities/ACISGeom_Point.h"
#include "entities/ACISTopo_Body.h"
#include "entities/ACISTopo_Coedge.h"
#include "entities/ACISTopo_Edge.h"
#include "entities/ACISTopo_Face.h"
#include "entities/ACISTopo_Loop.h"
#include "entities/ACISTopo_Lump.h"
#include "entities/ACISTopo_Shell.h"
#include "entities/ACISTopo_Vertex.h"
#include "base/ACISBase_EntityVisitor.h"
#include "kit/Base/Base_Logger.h"
#include "rm/ACIS_Reader_Private.h"
#include "testsupport/ACISTest_Writer.h"

namespace ferrox::internal {
namespace {

using Writer = ACISTest_Writer;
using Bytes = Writer::Bytes;

// Lines logged while it lives, as "<level> <text>".
class Log {
public:
  // The listener is registered with the global logger, so it hears everything logged in the
  // process until the destructor removes it.
  Log() : myListener(std::make_shared<Listener>()) { Base_Logger::GlobalInstance().AddListener(myListener); }
  ~Log() { Base_Logger::GlobalInstance().RemoveListener(myListener); }
  std::vector<std::string> Lines() const { return myListener->lines; }

private:
  struct Listener : Base_Logger::Listener {
    void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
      // The level goes in front of the text, so a warning reads "3 ACIS: …" and an error "4 ACIS
      // data: …" in the expected lines.
      lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
    }
    std::vector<std::string> lines;
  };
  std::shared_ptr<Listener> myListener;
};

// The log is created before the reader so that no line is missed, and its lines are copied out
// before it goes away. Each call also checks that ReadFile's result agrees with whether there is a
// model. The model is shared, so it outlives the local reader.
std::shared_ptr<ACISBase_Model> Read(const Bytes& bytes, std::vector<std::string>* lines = nullptr) {
  Log log;
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  ACIS_Reader_Private reader;
  const bool read = reader.ReadFile(stream);
  if (lines) *lines = log.Lines();
  EXPECT_EQ(read, reader.Model() != nullptr);
  return reader.Model();
}

// Counts the classes a walk meets; stops at faces when asked.
class Counter : public ACISBase_VoidEntityVisitor {
public:
  // What a VisitEnter returns decides whether the walk goes on into that entity's children.
  // Passing false here makes faces the deepest entities met.
  explicit Counter(bool intoFaces = true) : myIntoFaces(intoFaces) {}
  bool VisitEnter(const ACISTopo_Body&) override { return Note("body"); }
  bool VisitEnter(const ACISTopo_Lump&) override { return Note("lump"); }
  bool VisitEnter(const ACISTopo_Shell&) override { return Note("shell"); }
  bool VisitEnter(const ACISTopo_Face& face) override {
    // The ids are kept in the order of the walk, which lets tests check the face order as well as
    // the count.
    faces.push_back(face.Id());
    Note("face");
    return myIntoFaces;
  }
  bool VisitEnter(const ACISTopo_Loop&) override { return Note("loop"); }
  bool VisitEnter(const ACISTopo_Coedge&) override { return Note("coedge"); }
  bool VisitEnter(const ACISTopo_Edge&) override { return Note("edge"); }
  bool VisitEnter(const ACISTopo_Vertex&) override { return Note("vertex"); }
  std::map<std::string, int> met;
  std::vector<int> faces;

private:
  // Returns true so that a visit method can count and let the walk go deeper in one expression.
  bool Note(const char* what) {
    ++met[what];
    return true;
  }
  bool myIntoFaces;
};

// Gives the bodies in record order; entities of other classes, placeholders included, fail the
// cast and are passed over.
std::vector<opencascade::handle<ACISTopo_Body>> Bodies(const ACISBase_Model& model) {
  std::vector<opencascade::handle<ACISTopo_Body>> bodies;
  for (const auto& entity : model.Entities()) {
    if (const auto body = opencascade::handle<ACISTopo_Body>::DownCast(entity); !body.IsNull()) bodies.push_back(body);
  }
  return bodies;
}

TEST(ACISRM_ReaderTest, LiveEntitiesAreReadAndTheHistoryIsNot) {
  Writer writer(22500, 10.0);
  // A "wcs" record must leave no trace in the log, so the expected lines below do not mention it.
  writer.Begin("wcs").Pointer(-1).Integer(-1).Pointer(-1).Position({0, 0, 0}).End();
  const std::int32_t body = writer.SquareSheet(19, 7, 2.0);
  // Two records of one unread class must give a single warning that carries their count.
  writer.Begin("compcurv-curve").Head().Pointer(-1).Integer(0).Pointer(-1).Double(0.1).End();
  writer.Begin("compcurv-curve").Head().Pointer(-1).Integer(0).Pointer(-1).Double(0.1).End();
  // Numbers start at 0, so the next free number is also the count of live records, and the model's
  // size must equal it.
  const std::int32_t live = writer.Next();
  writer.History();
  writer.Begin("delta_state").Integer(4).Pointer(1).End();
  // The copy has the same ids as the live body, so reading it by mistake would show as a second
  // body and a larger entity count.
  writer.SquareSheet(19, 7, 1.0);  // an older copy of the body
  std::vector<std::string> lines;
  const auto model = Read(writer.Finish(), &lines);
  ASSERT_TRUE(model);
  EXPECT_EQ(lines, std::vector<std::string>{"3 ACIS: 2 records of class 'compcurv-curve' not read"});
  EXPECT_EQ(model->Header().Version, 22500u);
  EXPECT_EQ(model->LengthUnit(), 10.0);
  EXPECT_EQ(model->Header().Resabs, 1e-6);
  EXPECT_EQ(model->Header().Resnor, 1e-10);
  EXPECT_EQ(model->Entities().size(), static_cast<std::size_t>(live));
  const auto bodies = Bodies(*model);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], model->Entities()[body]);
  EXPECT_EQ(bodies[0]->Id(), 19);

  EXPECT_FALSE(model->IsCompleted());
  model->Complete();
  EXPECT_TRUE(model->IsCompleted());
  // SquareSheet writes the face three records after the body; other tests here rely on the same
  // distance.
  const auto face = opencascade::handle<ACISTopo_Face>::DownCast(model->Entities()[body + 3]);
  ASSERT_FALSE(face.IsNull());
  EXPECT_EQ(face->Id(), 7);
  EXPECT_FALSE(opencascade::handle<ACISGeom_PlaneSurface>::DownCast(face->Surface.Target).IsNull());
  EXPECT_EQ(face->Attribute.Target->ClassName(), "rgb_color-st-attrib");

  Counter all;
  bodies[0]->Accept(all);
  // Four edges with two ends each give the 8 vertices: the walk counts one for each edge end.
  EXPECT_EQ(all.met, (std::map<std::string, int>{{"body", 1}, {"lump", 1}, {"shell", 1}, {"face", 1}, {"loop", 1},
                                                  {"coedge", 4}, {"edge", 4}, {"vertex", 8}}));
  Counter faces(false);
  bodies[0]->Accept(faces);
  EXPECT_EQ(faces.faces, std::vector<int>{7});
  EXPECT_EQ(faces.met.count("loop"), 0u);
}

// Checks the topology and then the geometry of a closed solid, where each edge is used by two
// faces running along it in opposite directions.
TEST(ACISRM_ReaderTest, ClosedBoxHasPartneredCoedges) {
  Writer writer;
  const std::int32_t body = writer.Box(19, {1, 2, 3, 4, 5, 6}, 4.0, 3.0, 2.0);
  const auto model = Read(writer.Finish());
  ASSERT_TRUE(model);
  model->Complete();
  Counter counter;
  opencascade::handle<ACISTopo_Body>::DownCast(model->Entities()[body])->Accept(counter);
  EXPECT_EQ(counter.faces, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // Six faces of four sides give 24 coedges. Partners share their edge, but the walk meets an edge
  // once for each coedge that uses it, so edges count 24 too.
  EXPECT_EQ(counter.met["coedge"], 24);
  EXPECT_EQ(counter.met["edge"], 24);
  // Every coedge's partner names it back, runs the other way along the same
  // edge, and lies in another face.
  int coedges = 0;
  // Goes through the entity list instead of walking the body, so each coedge record is checked
  // exactly once.
  for (const auto& entity : model->Entities()) {
    const auto coedge = opencascade::handle<ACISTopo_Coedge>::DownCast(entity);
    if (coedge.IsNull()) continue;
    ++coedges;
    const auto partner = opencascade::handle<ACISTopo_Coedge>::DownCast(coedge->Partner.Target);
    ASSERT_FALSE(partner.IsNull());
    EXPECT_EQ(partner->Partner.Target, coedge);
    EXPECT_EQ(partner->Edge.Target, coedge->Edge.Target);
    EXPECT_NE(partner->Reversed, coedge->Reversed);
    EXPECT_NE(partner->Owner.Target, coedge->Owner.Target);
  }
  // Without this count the loop above would also pass for a model that has no coedges.
  EXPECT_EQ(coedges, 24);

  // Each outer loop runs counter-clockwise about its plane's normal, which
  // points out of the box: the loop's Newell normal agrees with it.
  for (const auto& entity : model->Entities()) {
    const auto face = opencascade::handle<ACISTopo_Face>::DownCast(entity);
    if (face.IsNull()) continue;
    const auto loop = opencascade::handle<ACISTopo_Loop>::DownCast(face->Loop.Target);
    // Summing a x b over the sides of a closed polygon gives twice its area along the normal. The
    // unit square (0,0), (1,0), (1,1), (0,1) sums to 0 + 1 + 1 + 0 = 2, positive because it runs
    // counter-clockwise.
    gp_XYZ newell(0, 0, 0), centre(0, 0, 0);
    auto coedge = opencascade::handle<ACISTopo_Coedge>::DownCast(loop->Coedge.Target);
    for (int k = 0; k < 4; ++k) {
      const auto edge = opencascade::handle<ACISTopo_Edge>::DownCast(coedge->Edge.Target);
      // A reversed coedge runs from its edge's end to its start, so the two vertices are swapped
      // to follow the loop's own direction.
      const auto from = opencascade::handle<ACISTopo_Vertex>::DownCast(coedge->Reversed ? edge->End.Target : edge->Start.Target);
      const auto to = opencascade::handle<ACISTopo_Vertex>::DownCast(coedge->Reversed ? edge->Start.Target : edge->End.Target);
      const gp_XYZ a = opencascade::handle<ACISGeom_Point>::DownCast(from->Point.Target)->Position;
      const gp_XYZ b = opencascade::handle<ACISGeom_Point>::DownCast(to->Point.Target)->Position;
      newell += a.Crossed(b);
      // Each corner is the start of exactly one side, so four quarters add up to the mean of the
      // corners.
      centre += a / 4;
      coedge = opencascade::handle<ACISTopo_Coedge>::DownCast(coedge->Next.Target);
    }
    const auto plane = opencascade::handle<ACISGeom_PlaneSurface>::DownCast(face->Surface.Target);
    EXPECT_GT(newell.Dot(plane->Normal), 0.0) << "face " << face->Id();
    // The box measures 4 by 3 by 2 and has its middle at (2, 1.5, 1). A face centred at (2, 1.5,
    // 2) gives the offset (0, 0, 1), which must point the same way as the plane's normal.
    EXPECT_GT((centre - gp_XYZ(2.0, 1.5, 1.0)).Dot(plane->Normal), 0.0) << "face " << face->Id();
    EXPECT_NEAR((centre - plane->Root).Dot(plane->Normal), 0.0, 1e-12) << "face " << face->Id();
  }
}

TEST(ACISRM_ReaderTest, VersionsAndFormats) {
  struct Case {
    std::uint32_t version;
    bool read;
  };
  // Takes each limit and its neighbour just outside, so a bound that is off by one fails.
  for (const Case& c : {Case{21999, false}, Case{22000, true}, Case{22999, true}, Case{23000, false}}) {
    SCOPED_TRACE(c.version);
    Writer writer(c.version);
    writer.SquareSheet(1, 2, 1.0);
    std::vector<std::string> lines;
    EXPECT_EQ(Read(writer.Finish(), &lines) != nullptr, c.read);
    if (!c.read) {
      EXPECT_EQ(lines, std::vector<std::string>{"4 ACIS data: unsupported version " + std::to_string(c.version)});
    }
  }
  // Data in text form and empty data both fail at the marker, before a version is read, and so
  // give the same message.
  const std::string text = "22500 0 1 0\n@11 Test writer";
  for (const Bytes& bytes : {Bytes(text.begin(), text.end()), Bytes{}}) {
    std::vector<std::string> lines;
    EXPECT_FALSE(Read(bytes, &lines));
    EXPECT_EQ(lines, std::vector<std::string>{"4 ACIS data: not binary ACIS data with 4-byte integers"});
  }
}

TEST(ACISRM_ReaderTest, DamagedDataIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    // An empty message marks the case whose error is compared only up to its offset.
    std::string message;
  };
  std::vector<Case> cases;
  {
    Writer writer;
    writer.SquareSheet(1, 2, 1.0);
    // Finish(false) leaves out the end marker, so its size is the offset at which the next byte
    // written will lie.
    const std::size_t offset = writer.Finish(false).size();
    // 0x17 is one past the highest tag, 0x16. It stands where a class name is due, so it fails
    // outside the handling that can drop an attribute.
    writer.Raw({0x17});
    cases.push_back({"unknown tag", writer.Finish(), "ACIS data: unknown tag 0x17 at offset " + std::to_string(offset)});
  }
  {
    // Outside an attribute an unknown value still refuses the data.
    Writer writer;
    writer.SquareSheet(1, 2, 1.0);
    // The name "point" takes 7 bytes: its tag, a length byte and five letters.
    const std::size_t offset = writer.Finish(false).size() + 7;  // after the class name
    writer.Begin("point").Raw({0x17, 0, 0}).End();
    cases.push_back({"unknown tag in a point", writer.Finish(),
                     "ACIS data: unknown tag 0x17 at offset " + std::to_string(offset)});
  }
  {
    Writer writer;
    writer.SquareSheet(1, 2, 1.0);
    const Bytes cut = writer.Finish(false);
    cases.push_back({"no end marker", cut, "ACIS data: ends at offset " + std::to_string(cut.size()) +
                                                " before the end marker"});
    // The last three bytes include the record's end tag, so the data stops inside the value before
    // it. The error must give the offset of the data's end, not that of the value.
    const Bytes mid(cut.begin(), cut.end() - 3);
    cases.push_back({"cut in a value", mid, "ACIS data: ends at offset " + std::to_string(mid.size()) +
                                                " before the end marker"});
  }
  {
    // The body names a lump that lies in the history section.
    Writer writer;
    writer.Begin("body").Head(5).Pointer(2).Pointer(-1).Pointer(-1).End();
    writer.History();
    writer.Begin("lump").Head().Pointer(-1).Pointer(-1).Pointer(1).End();
    cases.push_back({"pointer past the live entities", writer.Finish(),
                     "ACIS data: record 1 (body): its lump pointer 2 lies outside the 2 live entities"});
  }
  {
    Writer writer;
    // End() returns the number of the record it closes, here 1, which makes the body below record
    // 2.
    const std::int32_t point = writer.Begin("point").Head().Position({1, 2, 3}).End();
    writer.Begin("body").Head(5).Pointer(point).Pointer(-1).Pointer(-1).End();
    cases.push_back({"pointer to the wrong class", writer.Finish(),
                     "ACIS data: record 2 (body): its lump pointer names record 1 of class 'point', not a lump"});
  }
  {
    Writer writer;
    // The number stands where the body's second pointer is due, so the parser refuses the field
    // itself, before pointers are checked.
    writer.Begin("body").Head(5).Pointer(-1).Double(1.0).Pointer(-1).End();
    cases.push_back({"a field of the wrong kind", writer.Finish(), ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    EXPECT_FALSE(Read(c.bytes, &lines));
    // A refusal must log one line and nothing else; the assertion also guards the use of lines[0]
    // below.
    ASSERT_EQ(lines.size(), 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(lines[0], "4 " + c.message);
    } else {
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(lines[0].rfind("4 ACIS data: record 1 (body): expected a pointer at offset ", 0), 0u) << lines[0];
    }
  }
}

// A colour attribute as the CAD system writes it: its value a text with a
// 32-bit length (tag 0x12), "254 ", followed by the naming attribute.
TEST(ACISRM_ReaderTest, AttributeValuesOfUnknownKindDropTheAttributeNotTheBody) {
  struct Case {
    const char* what;
    Writer::Bytes value;
    bool dropped;
  };
  const Case cases[] = {
      {"text with a 32-bit length", {0x12, 4, 0, 0, 0, '2', '5', '4', ' '}, false},
      {"unknown tag", {0x17, 0xaa, 0xbb, 0x0c}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Writer writer;
    const std::int32_t body = writer.SquareSheet(1, 2, 1.0);
    const std::int32_t colour = writer.Next();
    // The colour attribute points forward to the naming attribute, which points back to it. When
    // the colour record is dropped, that pointer back must still pass the check against its
    // placeholder.
    writer.Begin("color-adesk-attrib").Pointer(-1).Integer(-1).Pointer(-1).Pointer(colour + 1).Pointer(body + 3);
    writer.Raw(c.value).End();
    writer.Begin("NamingMatching-NMx_Brep_tag-attrib").Pointer(-1).Integer(-1).Pointer(colour).Pointer(-1);
    writer.Pointer(body + 3).Integer(7).End();
    std::vector<std::string> lines;
    const auto model = Read(writer.Finish(), &lines);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Bodies(*model).size(), 1u);
    // Both attributes count towards the size, whether or not the first was dropped: its number
    // must stay taken.
    ASSERT_EQ(model->Entities().size(), static_cast<std::size_t>(colour + 2));
    model->Complete();
    Counter counter;
    Bodies(*model)[0]->Accept(counter);
    EXPECT_EQ(counter.faces, std::vector<int>{2});
    // The reader also logs each dropped record at Info level. That line is not expected here, so
    // the test relies on the listener not receiving it.
    const std::vector<std::string> warning{
        "3 ACIS: 1 attribute records dropped: they hold values of a kind the reader does not know"};
    EXPECT_EQ(lines, c.dropped ? warning : std::vector<std::string>{});
  }
}

TEST(ACISRM_ReaderTest, ChainsThatLoopAreWalkedOnce) {
  // A lump whose next lump is itself, and a shell whose face chain comes
  // back to its first face.
  Writer writer;
  const std::int32_t body = writer.Next();
  // The records follow one another from this number on: body, lump, shell and two faces, so every
  // pointer can be written as an offset from the body.
  writer.Begin("body").Head(9).Pointer(body + 1).Pointer(-1).Pointer(-1).End();
  writer.Begin("lump").Head().Pointer(body + 1).Pointer(body + 2).Pointer(body).End();
  writer.Begin("shell").Head().Pointer(-1).Pointer(-1).Pointer(body + 3).Pointer(-1).Pointer(body + 1).End();
  // The first pointer names the next face, here the one at body + 4, whose own first pointer leads
  // back to body + 3.
  writer.Begin("face").Head(1).Pointer(body + 4).Pointer(-1).Pointer(body + 2).Pointer(-1).Pointer(-1);
  writer.Logical(false).Logical(false).End();
  writer.Begin("face").Head(2).Pointer(body + 3).Pointer(-1).Pointer(body + 2).Pointer(-1).Pointer(-1);
  writer.Logical(false).Logical(false).End();
  const auto model = Read(writer.Finish());
  ASSERT_TRUE(model);
  model->Complete();
  Counter counter;
  Bodies(*model)[0]->Accept(counter);
  // A walk that followed the next pointers without noticing entities already met would not end on
  // this data. Each face must be met once, in chain order.
  EXPECT_EQ(counter.met["lump"], 1);
  EXPECT_EQ(counter.faces, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace ferrox::internal
