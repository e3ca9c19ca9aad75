/*
 * Writes display list, body, part and attribute records byte by byte, pastes them through their
 * drivers and checks the fields, the number of bytes used and the order in which a visitor meets
 * the parts. Pasting only notes links by record number; they become pointers once the entities are
 * added to the resolver and Resolve runs, so the tests keep that order. The last test sends
 * records through the segment reader instead and walks from the root to the materials of a
 * drawing.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "rm/INVRM_DriverFactory.h"
#include "rm/INVRM_EntityLinkResolver.h"
#include "rm/INVRM_PMxBodyNodeDriver.h"
#include "rm/INVRM_SMxBodyDisplayListDriver.h"
#include "rm/INVRM_SegmentReader.h"
#include "rm/INVRM_SMxDisplayListDriver.h"
#include "schema/INVSchema_PMxBodyNode.h"
#include "schema/INVSchema_PMxColorStylePrimAttr.h"
#include "schema/INVSchema_PMxPartNode.h"
#include "schema/INVSchema_SMxBodyDLEntity.h"
#include "schema/INVSchema_SMxBodyDisplayList.h"
#include "schema/INVSchema_SMxColorMaterialPrimAttr.h"
#include "testsupport/INVTest_SegmentWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using W = INVTest_SegmentWriter;

void AppendBytes(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A display list with the given element references; a matrix of ones
// (two masks, nothing stored) when withMatrix.
Bytes DisplayListBytes(const std::vector<std::uint32_t>& elements, bool withMatrix) {
  // The head takes 26 bytes: 4 + 2 for the identity, 4 for the next word, 3 * 4 for the references
  // and 4 for the word after them. The tests below build their expected sizes on this figure.
  Bytes out;
  W::U32(out, 7);  // identity head
  W::U16(out, 8);
  W::U32(out, 0x11);
  // The top bit is not part of the record number, so this still names record 1.
  W::U32(out, 1 | 0x80000000u);  // first reference
  W::U32(out, 2);                // second
  W::U32(out, 3);                // third, resolved but not visited
  W::U32(out, 0x22);
  W::U32(out, 0xAAAA);
  W::U32(out, static_cast<std::uint32_t>(elements.size()));
  // An empty list stores no words between its count and the matrix flag, so these two may be
  // written only when elements follow.
  if (!elements.empty()) {
    W::U32(out, 0xFFFF);  // not read
    W::U32(out, 0xBBBB);
    for (std::uint32_t e : elements) W::U32(out, e);
  }
  W::U8(out, withMatrix ? 1 : 0);
  if (withMatrix) {
    // A bit set in the first mask and clear in the second stands for 1.0, so no doubles follow the
    // masks.
    W::U16(out, 0xFFFF);
    W::U16(out, 0);
  }
  return out;
}

Bytes PointBytes(double x) {
  Bytes out;
  for (double v : {x, x + 1, x + 2}) W::F64(out, v);
  return out;
}

// Pastes one record as the segment reader would meet it, with no framing. The driver advances the
// view, so the bytes used are the size less what remains. If Paste throws, consumed keeps its
// earlier value. The resolver must outlive the call when the links are to be resolved later.
INVSchema_EntityPtr PasteRecord(const INVRM_BaseDriver& driver, const Bytes& bytes, INVRM_EntityLinkResolver& resolver,
                          std::int64_t release, std::size_t* consumed) {
  INVRM_EntityDriverContext context{&resolver, release};
  INVSchema_EntityPtr entity = driver.CreateEntity();
  Base_ByteView view(bytes.data(), bytes.size());
  driver.Paste(view, entity, context);
  *consumed = bytes.size() - view.Remaining();
  return entity;
}

// Names the classes a visit meets, in order.
class ListRecorder : public INVBase_VoidEntityVisitor<true> {
public:
  using INVBase_VoidEntityVisitor<true>::VisitEnter;
  bool VisitEnter(const INVSchema_SMxBodyDLEntity&) override { return Note("drawing"); }
  bool VisitEnter(const INVSchema_SMxDisplayListLOD&) override { return Note("lod"); }
  bool VisitEnter(const INVSchema_SMxDisplayListSwitch&) override { return Note("switch"); }
  bool VisitEnter(const INVSchema_SMxDisplayList&) override { return Note("list"); }
  bool VisitEnter(const INVSchema_SMxDisplayListItem&) override { return Note("item"); }
  bool VisitEnter(const INVSchema_SMxColorMaterialPrimAttr&) override { return Note("colour-material"); }
  bool VisitEnter(const INVSchema_PMxPrimitiveAttr&) override { return Note("primitive"); }
  bool VisitEnter(const INVSchema_GRxColor&) override { return Note("colour"); }
  bool VisitEnter(const INVSchema_GRxMaterial&) override { return Note("material"); }
  bool VisitEnter(const INVSchema_AcGePoint3d&) override { return Note("point"); }
  bool VisitEnter(const INVSchema_AcGeMatrix3d&) override { return Note("matrix"); }
  bool VisitEnter(const INVSchema_RSeIDed&) override { return Note("id"); }
  bool VisitEnter(const INVSchema_SMxBodyDLBuilder&) override { return Note("builder"); }
  bool VisitEnter(const INVSchema_SMxBodyLODEntry&) override { return Note("entry"); }
  bool VisitEnter(const INVSchema_SMxBodyLODSpec&) override { return Note("spec"); }
  bool VisitEnter(const INVSchema_PMxBodyNode&) override { return Note("body"); }
  bool VisitEnter(const INVSchema_PMxColorStylePrimAttr&) override { return Note("colour-style"); }
  bool VisitEnter(const INVSchema_PMxPartNode&) override { return Note("part"); }
  bool VisitEnter(const INVSchema_SMxSceneNode&) override { return Note("scene"); }
  bool VisitEnter(const INVSchema_SMxGroupNode&) override { return Note("group"); }
  bool VisitEnter(const INVSchema_UCxComponentNode&) override { return Note("component"); }
  // The code is printed in decimal, so 0xAAAA shows up as "type 43690" and 0xFFFFFFFF as "type
  // 4294967295" in the expected lists.
  bool VisitEnter(const INVSchema_RSeTypeCode& code) override { return Note("type " + std::to_string(code.TypeCode)); }
  std::vector<std::string> met;

private:
  // Returning true lets the visit go on into the children, so met lists a parent before its parts.
  bool Note(const std::string& what) {
    met.push_back(what);
    return true;
  }
};

TEST(INVRM_DisplayListRecordsTest, DisplayListCountsAndMatrix) {
  INVRM_EntityLinkResolver resolver;
  std::size_t consumed = 0;
  const INVRM_SMxDisplayListDriver driver;

  const auto empty = PasteRecord(driver, DisplayListBytes({}, false), resolver, 2020, &consumed);
  // 26 for the head, 4 for the list type, 4 for the count and 1 for the matrix flag: 35 bytes.
  EXPECT_EQ(consumed, 26u + 4u + 4u + 1u);
  const auto& e = static_cast<INVSchema_SMxDisplayList&>(*empty);
  EXPECT_EQ(e.ListType.TypeCode, 0xAAAAu);
  // With no elements the element type is not stored, and the driver reports 0xFFFFFFFF in its
  // place.
  EXPECT_EQ(e.ElementType.TypeCode, 0xFFFFFFFFu);
  EXPECT_TRUE(e.Elements.empty());
  EXPECT_FALSE(e.Transform);

  const auto two = PasteRecord(driver, DisplayListBytes({4, 5 | 0x80000000u}, true), resolver, 2020, &consumed);
  // Two elements add 4 + 4 for the words before them and 8 for their numbers; the matrix adds 4
  // for its masks. In all 55 bytes.
  EXPECT_EQ(consumed, 26u + 4u + 4u + 4u + 4u + 8u + 1u + 4u);
  // Slot 0 stays unused so that the index equals the record number.
  INVSchema_EntityPtr colours[6];
  for (std::uint32_t i = 1; i <= 5; ++i) {
    colours[i] = new INVSchema_GRxColor();
    resolver.AddEntity(i, colours[i]);
  }
  // Links noted during both pastes are filled here, which is why the empty list also shows two
  // colours further down.
  resolver.Resolve();
  const auto& t = static_cast<INVSchema_SMxDisplayList&>(*two);
  EXPECT_EQ(t.ElementType.TypeCode, 0xBBBBu);
  ASSERT_EQ(t.Elements.size(), 2u);
  EXPECT_EQ(t.Elements[0], colours[4]);
  // Written as 5 with the top bit set, yet linked to record 5.
  EXPECT_EQ(t.Elements[1], colours[5]);
  EXPECT_EQ(t.Item->ThirdReference, colours[3]);
  ASSERT_TRUE(t.Transform);
  EXPECT_EQ(t.Transform->Matrix(0, 1), 1.0);

  ListRecorder recorder;
  two->Accept(recorder);
  // The first two colours are the item's first and second references, the later two are the
  // elements. The third reference is set but adds nothing here.
  EXPECT_EQ(recorder.met, (std::vector<std::string>{"list", "item", "id", "colour", "colour", "type 43690",
                                                    "type 48059", "colour", "colour", "matrix"}));
  ListRecorder bare;
  empty->Accept(bare);
  // Its item's links went to the same resolver: only the type codes differ.
  EXPECT_EQ(bare.met, (std::vector<std::string>{"list", "item", "id", "colour", "colour", "type 43690",
                                                "type 4294967295"}));

  Bytes cut = DisplayListBytes({4, 5}, false);
  // Of 51 bytes 45 stay, and the element numbers start at byte 42, so the first one is cut after 3
  // of its 4 bytes.
  cut.resize(cut.size() - 6);
  EXPECT_THROW(PasteRecord(driver, cut, resolver, 2020, &consumed), BaseError_UnexpectedFormat);
}

TEST(INVRM_DisplayListRecordsTest, BodyDrawingAndColourMaterialFromTheFactory) {
  INVRM_EntityLinkResolver resolver;
  std::size_t consumed = 0;
  Bytes drawing = DisplayListBytes({}, false);
  AppendBytes(drawing, PointBytes(1));
  AppendBytes(drawing, PointBytes(10));
  W::U32(drawing, 0x51);  // SubshapeId
  W::U32(drawing, 9);
  // The text count is in 16-bit units, not bytes: 2 for "F1".
  W::U32(drawing, 2);
  W::U16(drawing, 'F');
  W::U16(drawing, '1');
  const auto entity = PasteRecord(*INVRM_DriverFactory::CreateDriver(INVRM_DriverFactory::kSMxBodyDLEntity), drawing,
                            resolver, 2020, &consumed);
  // Equality with the full size shows that the drawing's own fields end exactly where the record
  // does.
  EXPECT_EQ(consumed, drawing.size());
  const auto& d = static_cast<INVSchema_SMxBodyDLEntity&>(*entity);
  EXPECT_EQ(d.SubshapeId, 0x51u);
  EXPECT_EQ(d.Value1, 9u);
  EXPECT_EQ(d.Name, Base_UTF16String("F1"));
  // PointBytes(10) stores 10, 11 and 12, so Z of the second point is 12.
  EXPECT_EQ(d.LOD->SecondPoint->Z, 12.0);
  // Resolve has not run on this resolver, so the item's links are still null and no colour is met
  // between "id" and the first type code.
  ListRecorder recorder;
  entity->Accept(recorder);
  EXPECT_EQ(recorder.met, (std::vector<std::string>{"drawing", "lod", "switch", "list", "item", "id", "type 43690",
                                                    "type 4294967295", "point", "point"}));

  Bytes attribute;
  W::U32(attribute, 3);                                     // primitive attribute code
  // 0x3F800000 is 1.0f. Five colours of four channels make 20 floats, and with the code and the
  // shininess the record has 4 + 80 + 4 = 88 bytes.
  for (int k = 0; k < 4 + 16; ++k) W::U32(attribute, 0x3F800000u);  // colour, then the material's four
  W::U32(attribute, 0x3F000000u);                           // shininess 0.5
  const auto attr = PasteRecord(*INVRM_DriverFactory::CreateDriver(INVRM_DriverFactory::kSMxColorMaterialPrimAttr),
                          attribute, resolver, 2020, &consumed);
  EXPECT_EQ(consumed, 88u);
  const auto& a = static_cast<INVSchema_SMxColorMaterialPrimAttr&>(*attr);
  EXPECT_EQ(a.PrimitiveAttr->Code, 3u);
  EXPECT_EQ(a.Material->Shininess, 0.5f);
  ListRecorder attrs;
  attr->Accept(attrs);
  EXPECT_EQ(attrs.met, (std::vector<std::string>{"colour-material", "primitive", "colour", "material", "colour",
                                                 "colour", "colour", "colour"}));
  EXPECT_TRUE(INVRM_DriverFactory::CreateDriver(INVRM_DriverFactory::kSMxDisplayList));
}

// A body display list with lodCount level-of-detail entries.
Bytes BodyDisplayListBytes(std::int64_t release, std::uint32_t lodCount) {
  // The layout depends on the release in two places: two extra words after the reference up to
  // 2019, and a fifth byte in each level-of-detail entry from 2023. Callers must paste the bytes
  // with the same release, or the fields after these places shift.
  Bytes out;
  W::U32(out, 1);  // reference
  if (release <= 2019) {
    W::U32(out, 0);
    W::U32(out, 0);
  }
  W::U32(out, 40);
  W::U16(out, 41);
  // Five words follow the 6-byte identity, which makes the 26 bytes counted in the size check of
  // the next test.
  for (std::uint32_t w = 1; w <= 5; ++w) W::U32(out, w);
  W::U32(out, 0xCCCC);
  W::U32(out, lodCount);
  // As in the display list, the two further words exist only when there are entries.
  if (lodCount != 0) {
    W::U32(out, 0);
    W::U32(out, 0xDDDD);
  }
  for (std::uint32_t i = 0; i < lodCount; ++i) {
    W::F64(out, 0.25);
    W::F64(out, 0.5);
    W::U32(out, 6);
    // The values start at 1, so a byte that was not read can be told from a stored one: it stays
    // 0.
    for (std::uint8_t b = 1; b <= (release >= 2023 ? 5 : 4); ++b) W::U8(out, b);
  }
  W::F64(out, 2.0);
  W::F64(out, 3.0);
  return out;
}

TEST(INVRM_DisplayListRecordsTest, BodyDisplayListByRelease) {
  struct Case {
    std::int64_t release;
    std::uint32_t lodCount;
    std::size_t size;
  };
  // Bytes present for any release and count: reference, builder identity with its words, list type
  // with count, and the two closing doubles. Together 54.
  const std::size_t head = 4 + 26 + 8 + 16;
  // The releases lie on both sides of each change: 2019 and 2020 for the extra words, 2022 and
  // 2023 for the entry size. Two entries take 2 * 24 = 48 bytes in 2022 and 2 * 25 = 50 in 2023.
  for (const Case& c : {Case{2019, 1, head + 8 + 8 + 24}, Case{2020, 1, head + 8 + 24}, Case{2022, 2, head + 8 + 48},
                        Case{2023, 2, head + 8 + 50}, Case{2024, 0, head}}) {
    SCOPED_TRACE(c.release);
    INVRM_EntityLinkResolver resolver;
    std::size_t consumed = 0;
    const Bytes bytes = BodyDisplayListBytes(c.release, c.lodCount);
    // Checks the writer before the driver, so a wrong test record is not mistaken for a wrong
    // read.
    ASSERT_EQ(bytes.size(), c.size);
    const auto entity = PasteRecord(INVRM_SMxBodyDisplayListDriver(), bytes, resolver, c.release, &consumed);
    EXPECT_EQ(consumed, c.size);
    const auto& list = static_cast<INVSchema_SMxBodyDisplayList&>(*entity);
    const auto& builder = *list.Builder;
    EXPECT_EQ(builder.Id, 40u);
    EXPECT_EQ(builder.Words[4], 5u);
    EXPECT_EQ(builder.Reals[1], 3.0);
    ASSERT_EQ(builder.LODSet->Entries.size(), c.lodCount);
    EXPECT_EQ(builder.LODSet->ElementType.TypeCode, c.lodCount == 0 ? 0xFFFFFFFFu : 0xDDDDu);
    if (c.lodCount != 0) {
      EXPECT_EQ(builder.LODSet->Entries[0]->Bytes[3], 4u);
      // Before 2023 the record has four bytes per entry and the fifth slot keeps 0.
      EXPECT_EQ(builder.LODSet->Entries[0]->Bytes[4], c.release >= 2023 ? 5u : 0u);
      EXPECT_EQ(builder.LODSet->Entries[0]->Spec->Value3, 6u);
    }
    // The recorder has no overload for the body display list itself, and its reference is
    // unresolved here, so the first name noted is the builder's.
    ListRecorder recorder;
    entity->Accept(recorder);
    std::vector<std::string> expected{"builder", "type 52428"};
    expected.push_back(c.lodCount == 0 ? "type 4294967295" : "type 56797");
    for (std::uint32_t i = 0; i < c.lodCount; ++i) {
      expected.push_back("entry");
      expected.push_back("spec");
    }
    EXPECT_EQ(recorder.met, expected);
  }

  // A count beyond what the bytes can hold is refused before room is made.
  Bytes huge = BodyDisplayListBytes(2020, 0);
  // Keeps the reference and the 26 builder bytes, which is all that precedes the entry list in
  // 2020, and replaces the rest.
  huge.resize(4 + 26);
  W::U32(huge, 0xCCCC);
  // 2^30 entries of 24 bytes would need 24 GiB, while nothing follows the two words after the
  // count.
  W::U32(huge, 0x40000000);
  W::U32(huge, 0);
  W::U32(huge, 0xDDDD);
  INVRM_EntityLinkResolver resolver;
  std::size_t consumed = 0;
  EXPECT_THROW(PasteRecord(INVRM_SMxBodyDisplayListDriver(), huge, resolver, 2020, &consumed), BaseError_UnexpectedFormat);
}

Bytes SceneNodeBytes(std::uint32_t reference) {
  // 15 bytes in all: identity 4 + 2, one word, the reference and a flag byte.
  Bytes out;
  W::U32(out, 5);
  W::U16(out, 6);
  W::U32(out, 0x1234);
  W::U32(out, reference);
  W::U8(out, 1);
  return out;
}

Bytes MaterialBytes() {
  Bytes out;
  for (int k = 0; k < 16; ++k) W::U32(out, 0x3F800000u);
  W::U32(out, 0x3F000000u);  // shininess 0.5
  return out;
}

TEST(INVRM_DisplayListRecordsTest, BodyPartAndColourStyleNodes) {
  // 2019 brings the two extra words and 2023 the fifth entry byte, so the nested body display list
  // is tested in both variants. A wrong length there would shift the pair list, Number and BodyId
  // behind it.
  for (const std::int64_t release : {2019, 2023}) {
    SCOPED_TRACE(release);
    INVRM_EntityLinkResolver resolver;
    std::size_t consumed = 0;
    Bytes body = SceneNodeBytes(1);
    W::U32(body, 1 | 0x80000000u);  // first reference, not visited
    W::U32(body, 77);               // StaticEntryId
    W::U8(body, 1);
    W::U32(body, 1);  // second reference, not visited
    AppendBytes(body, BodyDisplayListBytes(release, 1));
    // One pair: list type, count, two type words that are present because the count is not 0, then
    // the low half 3 and the high half 4 of the packed entry.
    W::U32(body, 0xEEEE);
    W::U32(body, 1);
    W::U32(body, 0xF1);
    W::U32(body, 0xF2);
    W::U32(body, 3);
    W::U32(body, 4);
    W::U32(body, 9);   // Number
    W::U32(body, 42);  // BodyId
    const auto node = PasteRecord(*INVRM_DriverFactory::CreateDriver(INVRM_DriverFactory::kPMxBodyNode), body,
                                  resolver, release, &consumed);
    EXPECT_EQ(consumed, body.size());
    INVSchema_EntityPtr colour(new INVSchema_GRxColor());
    // The references in this record all name record 1, with or without the top bit, so a single
    // colour resolves them.
    resolver.AddEntity(1, colour);
    resolver.Resolve();
    const auto& b = static_cast<INVSchema_PMxBodyNode&>(*node);
    EXPECT_EQ(b.StaticEntryId, 77u);
    EXPECT_EQ(b.BodyId, 42u);
    EXPECT_EQ(b.FirstReference, colour);
    EXPECT_EQ(b.SecondReference, colour);
    EXPECT_EQ(b.DisplayList->Reference, colour);
    EXPECT_EQ(b.Pairs->Entries, std::vector<std::uint64_t>{0x0000000400000003ull});
    ListRecorder recorder;
    node->Accept(recorder);
    // Of the two colours, one is the scene node's reference and the other the display list's. The
    // body's own two references are set, as checked above, but do not appear.
    EXPECT_EQ(recorder.met, (std::vector<std::string>{"body", "scene", "id", "colour", "colour", "builder",
                                                      "type 52428", "type 56797", "entry", "spec"}));

    Bytes cut = body;
    // Leaves two of the four bytes of BodyId, the last field, so the record fails only at its very
    // end.
    cut.resize(cut.size() - 2);
    EXPECT_THROW(PasteRecord(INVRM_PMxBodyNodeDriver(), cut, resolver, release, &consumed),
                 BaseError_UnexpectedFormat);
  }

  INVRM_EntityLinkResolver resolver;
  std::size_t consumed = 0;
  Bytes style;
  // The first 88 bytes have the layout of the colour-material attribute: code, colour and
  // material. The style adds a reference and a flag byte, 5 bytes more.
  W::U32(style, 3);
  for (int k = 0; k < 4; ++k) W::U32(style, 0);
  AppendBytes(style, MaterialBytes());
  W::U32(style, 1);  // reference, not visited
  W::U8(style, 1);
  const auto attr = PasteRecord(*INVRM_DriverFactory::CreateDriver(INVRM_DriverFactory::kPMxColorStylePrimAttr),
                                style, resolver, 2020, &consumed);
  EXPECT_EQ(consumed, 88u + 5u);

  Bytes part = SceneNodeBytes(1);
  W::U32(part, 0xAAAA);  // the group node's empty child list
  W::U32(part, 0);
  W::U32(part, 1);  // the component node's reference
  W::U32(part, 0xCCCC);
  W::U32(part, 0);
  AppendBytes(part, MaterialBytes());
  const auto root = PasteRecord(*INVRM_DriverFactory::CreateDriver(INVRM_DriverFactory::kPMxPartNode), part,
                                resolver, 2020, &consumed);
  EXPECT_EQ(consumed, part.size());
  INVSchema_EntityPtr colour(new INVSchema_GRxColor());
  // Both the style attribute and the part were pasted with this resolver and name record 1, so one
  // Resolve call completes both.
  resolver.AddEntity(1, colour);
  resolver.Resolve();
  EXPECT_EQ(static_cast<INVSchema_PMxPartNode&>(*root).Material->Shininess, 0.5f);
  EXPECT_EQ(static_cast<INVSchema_PMxColorStylePrimAttr&>(*attr).Reference, colour);
  ListRecorder styles;
  attr->Accept(styles);
  // The list ends with the material's four colours: the resolved reference of the style would have
  // added a fifth.
  EXPECT_EQ(styles.met, (std::vector<std::string>{"colour-style", "colour-material", "primitive", "colour",
                                                  "material", "colour", "colour", "colour", "colour"}));
  ListRecorder parts;
  root->Accept(parts);
  // Only the ends of the list are checked: the two outermost nodes first, and the last colour of
  // the part's own material at the end.
  EXPECT_EQ(parts.met.front(), "part");
  EXPECT_EQ(parts.met[1], "component");
  EXPECT_EQ(parts.met.back(), "colour");
}

// The first material met inside each body or face drawing, by sub-shape id.
class DrawingMaterials : public INVBase_VoidEntityVisitor<true> {
public:
  using INVBase_VoidEntityVisitor<true>::VisitEnter;
  using INVBase_VoidEntityVisitor<true>::VisitLeave;
  // The pointer marks that the visit is inside a drawing until VisitLeave clears it. It holds one
  // level only, so a drawing nested in another would end the outer one early.
  bool VisitEnter(const INVSchema_SMxBodyDLEntity& drawing) override {
    current = &drawing;
    return true;
  }
  void VisitLeave(const INVSchema_SMxBodyDLEntity&) override { current = nullptr; }
  bool VisitEnter(const INVSchema_GRxMaterial& material) override {
    if (current) {
      // emplace leaves an existing key alone, so the first material met for a sub-shape stays and
      // later ones are ignored.
      found.emplace(current->SubshapeId, material.Shininess);
    }
    return true;
  }
  const INVSchema_SMxBodyDLEntity* current = nullptr;
  std::map<std::uint32_t, float> found;
};

TEST(INVRM_DisplayListRecordsTest, GraphicsSectionLinksDrawingsToTheirMaterials) {
  W writer;
  Bytes attribute;
  W::U32(attribute, 3);
  for (int k = 0; k < 4; ++k) W::U32(attribute, 0);
  AppendBytes(attribute, MaterialBytes());
  // Add returns the record number that links use, counted from 1 in the order of the calls. The
  // numbers fixed in DisplayListBytes (1, 2 and 3) rely on the order of the calls in this test.
  const std::uint32_t attr = writer.Add(INVRM_DriverFactory::kSMxColorMaterialPrimAttr, attribute);
  // Record 2, which the display list's head item names, has no driver and
  // is skipped, so that link stays null; the item's third link names the
  // drawing itself and is not visited.
  writer.Add(0x12345678u, Bytes(5, 0));
  // The attribute is linked twice, as the single element and through the item's first reference,
  // which names record 1. Both lead to the same material, so the result has one entry.
  Bytes drawing = DisplayListBytes({attr}, false);
  AppendBytes(drawing, PointBytes(0));
  AppendBytes(drawing, PointBytes(1));
  W::U32(drawing, 0x51);
  W::U32(drawing, 0);
  W::U32(drawing, 0);
  const std::uint32_t face = writer.Add(INVRM_DriverFactory::kSMxBodyDLEntity, drawing);
  Bytes part = SceneNodeBytes(0);
  W::U32(part, 0xAAAA);
  // One child: a further word follows the count, then the number of the drawing. The 0 after it is
  // the component node's reference.
  W::U32(part, 1);
  W::U32(part, 0xBBBB);
  W::U32(part, face);
  W::U32(part, 0);
  W::U32(part, 0xCCCC);
  W::U32(part, 0);
  // This material belongs to the part and lies outside the drawing, so current is null when it is
  // met and it is not recorded.
  AppendBytes(part, MaterialBytes());
  writer.Add(INVRM_DriverFactory::kPMxPartNode, part);

  // The views below point into these vectors, so the sections are held in locals for as long as
  // they are read.
  const Bytes m = writer.MSection(), b = writer.BSection();
  INVRM_PmGraphicsSegment segment;
  Base_ByteView mView(m.data(), m.size()), bView(b.data(), b.size());
  INVRM_SegmentReader::ReadMSection(mView, segment);
  // No call to Resolve follows: the links must be in place when ReadBSection returns, or the visit
  // from the root would not reach the drawing.
  INVRM_SegmentReader(nullptr, 2020).ReadBSection(bView, segment);
  ASSERT_TRUE(segment.Root);
  // The drawing has to be record 3, because the item's third reference is fixed to that number.
  ASSERT_EQ(face, 3u);
  DrawingMaterials materials;
  segment.Root->Accept(materials);
  EXPECT_EQ(materials.found, (std::map<std::uint32_t, float>{{0x51u, 0.5f}}));
}

}  // namespace
}  // namespace ferrox::internal
