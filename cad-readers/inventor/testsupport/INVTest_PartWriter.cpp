/*
 * Serialises a described part into the bytes of a document. Graphics, Result and BRep each feed
 * records to a segment writer and return its M and B sections; Write wraps those in entries, adds
 * the document entry and the property set, and puts them into one compound file. Records link to
 * each other by number, and numbers follow the order of the Add calls, so adding, dropping or
 * moving a call can shift the links. The part's release selects among the record layouts.
 */
#include "INVTest_PartWriter.h"

#include <cstring>

#include "INVTest_CompoundFileWriter.h"
#include "INVTest_SectionWriter.h"
#include "INVTest_SegmentWriter.h"

namespace ferrox::internal {

namespace {

using Bytes = INVTest_PartWriter::Bytes;
using W = INVTest_SegmentWriter;

// The record type codes the reader has drivers for.
constexpr std::uint32_t kColorMaterialPrimAttr = 0x48EB8608u;
constexpr std::uint32_t kBodyDLEntity = 0x5194E9A3u;
constexpr std::uint32_t kBodyNode = 0x9A676A50u;
constexpr std::uint32_t kPartNode = 0xCA7163A3u;
constexpr std::uint32_t kBodyManager = 0x128AAF24u;
constexpr std::uint32_t kAcisEntityContainer = 0xEA7DA988u;
constexpr std::uint32_t kAcisEntityWrapper = 0xCC0F7521u;
// Record types without a driver: the one that carries the ACIS data, and
// two others.
constexpr std::uint32_t kAcisData = 0xF645595Cu;
constexpr std::uint32_t kOtherA = 0x1B2C3D4Eu;
// Differs from the colour-material code by one, so only a comparison of the whole code tells the
// two apart.
constexpr std::uint32_t kOtherB = 0x48EB8609u;

// Written once, read back by the design-tracking reader.
constexpr std::uint32_t kReleaseProperty = 67;
constexpr const char* kPropertySetName = "\005PypkizqiUjudbposAayal4qdGf";

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Goes through the integer bits so that the bytes come out low byte first, whatever the host's
// order.
void F32(Bytes& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  W::U32(out, bits);
}

void IdentityHead(Bytes& out, std::uint32_t id) {
  W::U32(out, id);
  W::U16(out, 1);
}

void MaterialBytes(Bytes& out, const INVTest_PartWriter::Material& material) {
  for (const auto* colour : {&material.ambient, &material.diffuse, &material.specular, &material.emission}) {
    for (float channel : *colour) F32(out, channel);
  }
  F32(out, material.shininess);
}

// The diffuse colour is written twice, once after the code and again inside the material: 4 + 16 +
// 68 = 88 bytes.
Bytes ColourMaterial(const INVTest_PartWriter::Material& material) {
  Bytes out;
  W::U32(out, 3);  // primitive attribute code
  for (float channel : material.diffuse) F32(out, channel);
  MaterialBytes(out, material);
  return out;
}

// Record numbers start at 1, so a reference of 0 names no record. This reference is written plain,
// while links in lists have bit 31 set.
Bytes SceneNode(std::uint32_t reference) {
  Bytes out;
  IdentityHead(out, 5);
  W::U32(out, 0x1234);
  W::U32(out, reference);
  W::U8(out, 1);
  return out;
}

// A display list with no head-item links and the given element links.
Bytes DisplayList(const std::vector<std::uint32_t>& elements) {
  Bytes out;
  IdentityHead(out, 7);
  W::U32(out, 0x11);
  W::U32(out, 0);
  W::U32(out, 0);
  W::U32(out, 0);
  W::U32(out, 0x22);
  W::U32(out, 0xAAAA);
  W::U32(out, static_cast<std::uint32_t>(elements.size()));
  // The two words before the links exist only for a non-empty list; after a count of 0 the matrix
  // byte follows at once. A link to record 5 is stored as 0x80000005.
  if (!elements.empty()) {
    W::U32(out, 0xFFFF);
    W::U32(out, 0xBBBB);
    for (std::uint32_t e : elements) W::U32(out, e | 0x80000000u);
  }
  W::U8(out, 0);  // no matrix
  return out;
}

Bytes FaceDrawing(std::uint32_t subshapeId, const std::vector<std::uint32_t>& elements) {
  Bytes out = DisplayList(elements);
  for (int k = 0; k < 6; ++k) W::F64(out, k);  // two points
  W::U32(out, subshapeId);
  W::U32(out, 0);
  W::U32(out, 1);  // a name of one unit
  W::U16(out, 'F');
  return out;
}

// The layout depends on the release twice: up to 2019 two more words follow the reference, and
// from 2023 each level-of-detail entry ends in five bytes instead of four, which makes it 25 bytes
// long instead of 24.
Bytes BodyDisplayList(int release) {
  Bytes out;
  W::U32(out, 0);  // reference
  if (release <= 2019) {
    W::U32(out, 0);
    W::U32(out, 0);
  }
  W::U32(out, 40);
  W::U16(out, 41);
  for (std::uint32_t w = 1; w <= 5; ++w) W::U32(out, w);
  W::U32(out, 0xCCCC);
  W::U32(out, 2);  // two level-of-detail entries
  W::U32(out, 0);
  W::U32(out, 0xDDDD);
  for (int i = 0; i < 2; ++i) {
    W::F64(out, 0.25);
    W::F64(out, 0.5);
    W::U32(out, 6);
    for (std::uint8_t b = 1; b <= (release >= 2023 ? 5 : 4); ++b) W::U8(out, b);
  }
  W::F64(out, 2.0);
  W::F64(out, 3.0);
  return out;
}

// The static entry id written here is the one Result puts at the head of the body's static entry,
// and it ties the two segments together. Its default is the same for each body, so a part with
// several bodies needs distinct ids set.
Bytes BodyNode(const INVTest_PartWriter::Body& body, std::uint32_t sceneReference, int release) {
  Bytes out = SceneNode(sceneReference);
  W::U32(out, 0);  // first reference
  W::U32(out, body.staticEntryId);
  W::U8(out, 1);
  W::U32(out, 0);  // second reference
  Append(out, BodyDisplayList(release));
  W::U32(out, 0xEEEE);  // an empty pair list
  W::U32(out, 0);
  W::U32(out, 1);  // number
  W::U32(out, body.id);
  return out;
}

Bytes StaticEntry(std::uint32_t id, std::uint32_t visible) {
  Bytes out;
  W::U32(out, id);
  W::U32(out, 0x1111);  // empty value list
  W::U32(out, 0);
  W::U32(out, visible);
  W::U32(out, 2);  // kind
  W::U32(out, 0x1111);
  W::U32(out, 0);
  for (int k = 0; k < 6; ++k) W::F64(out, k);  // box
  return out;
}

// Both sections must come from the same writer, since the sizes in M describe the records of B in
// order.
std::pair<Bytes, Bytes> Sections(const W& writer) { return {writer.MSection(), writer.BSection()}; }

}  // namespace

INVTest_PartWriter::Material INVTest_PartWriter::Coloured(const Colour& diffuse) {
  Material material;
  material.diffuse = diffuse;
  // Alpha is copied unscaled; a diffuse channel of 0.8 gives an ambient one of about 0.2.
  material.ambient = {diffuse[0] * 0.25f, diffuse[1] * 0.25f, diffuse[2] * 0.25f, diffuse[3]};
  return material;
}

// Attributes are added before the records that link to them, because Add returns the number the
// link needs. One body with a material and one face gives: 1 filler, 2 body material, 3 body node,
// 4 face attribute, 5 filler, 6 face drawing. The part node then lists 3 and 6 as children.
std::pair<Bytes, Bytes> INVTest_PartWriter::Graphics(const Part& part) {
  W writer;
  writer.Add(kOtherA, Bytes(12, 0x5A));
  std::vector<std::uint32_t> children;
  // Cleared only once a body node is written, so leading bodies without one do not use up the
  // cycle.
  bool first = true;
  for (const Body& body : part.bodies) {
    std::uint32_t bodyMaterial = 0;
    if (body.material) {
      bodyMaterial = writer.Add(kColorMaterialPrimAttr, ColourMaterial(*body.material));
    }
    if (body.hasBodyNode) {
      // The cycle's link names the body node's own record.
      const std::uint32_t number = writer.Count() + 1;
      const std::uint32_t sceneReference = first && part.graphicsCycle ? number : bodyMaterial;
      writer.Add(kBodyNode, BodyNode(body, sceneReference, part.release), W::EmptyAuxiliary());
      first = false;
      children.push_back(number);
    }
    for (const Face& face : body.faces) {
      const std::uint32_t attribute = writer.Add(kColorMaterialPrimAttr, ColourMaterial(face.material));
      writer.Add(kOtherB, Bytes(7, 0x11));
      children.push_back(writer.Add(kBodyDLEntity, FaceDrawing(face.id, {attribute})));
    }
  }
  if (part.drawingChain != 0) {
    // Numbers are handed out in order, so the chain's links are known
    // before its records are written.
    const std::uint32_t head = writer.Count() + 1;
    for (std::size_t i = 0; i < part.drawingChain; ++i) {
      // With a head of 7 and a chain of 3, record 7 links 8, 8 links 9, and 9 links nothing. This
      // holds only while no other record is added between taking the head number and the end of
      // the loop.
      const std::uint32_t next = i + 1 < part.drawingChain ? head + static_cast<std::uint32_t>(i) + 1 : 0;
      writer.Add(kBodyDLEntity, FaceDrawing(0x10000u + static_cast<std::uint32_t>(i),
                                            next != 0 ? std::vector<std::uint32_t>{next} : std::vector<std::uint32_t>{}));
    }
    // Only the head joins the group; the other drawings are reached through their predecessors.
    children.push_back(head);
  }

  // The part node comes after the bodies and the chain because its child list needs all their
  // numbers.
  Bytes node = SceneNode(0);
  W::U32(node, 0xAAAA);  // the group node's child list
  W::U32(node, static_cast<std::uint32_t>(children.size()));
  if (!children.empty()) {
    W::U32(node, 0xBBBB);
    for (std::uint32_t c : children) W::U32(node, c | 0x80000000u);
  }
  W::U32(node, 0);  // the component node's reference
  W::U32(node, 0xCCCC);
  W::U32(node, 0);
  MaterialBytes(node, part.material);
  writer.Add(kPartNode, node);
  writer.Add(kOtherA, Bytes(3, 0x77), W::EmptyAuxiliary());
  return Sections(writer);
}

std::pair<Bytes, Bytes> INVTest_PartWriter::Result(const Part& part) {
  W writer;
  writer.Add(kOtherB, Bytes(9, 0x42));
  Bytes manager;
  IdentityHead(manager, 3);
  // From 2017 on a four-byte word stands here; older layouts have one byte here and another after
  // the entries.
  if (part.release >= 2017) {
    W::U32(manager, 99);
  } else {
    W::U8(manager, 1);
  }
  // Collected first because the count is written ahead of the entries, and bodies without a static
  // entry must not be counted.
  std::vector<const Body*> entries;
  for (const Body& body : part.bodies) {
    if (body.hasStaticEntry) entries.push_back(&body);
  }
  W::U32(manager, 0xAAAA);
  W::U32(manager, static_cast<std::uint32_t>(entries.size()));
  if (!entries.empty()) W::U32(manager, 0xBBBB);
  for (const Body* body : entries) Append(manager, StaticEntry(body->staticEntryId, body->visible));
  if (part.release < 2017) W::U8(manager, 0);
  writer.Add(kBodyManager, manager, W::EmptyAuxiliary());
  writer.Add(kOtherA, Bytes(4, 0));
  return Sections(writer);
}

std::pair<Bytes, Bytes> INVTest_PartWriter::BRep(const Part& part) {
  W writer;
  // The container names the wrapper that follows it.
  Bytes container;
  IdentityHead(container, 1);
  W::U32(container, 0x11112222);
  W::U32(container, 1);
  W::U32(container, kAcisEntityWrapper);
  // The wrapper is the third record added below, after the container and a filler, so the 3 must
  // change if a record is inserted before it.
  W::U32(container, 3 | 0x80000000u);
  writer.Add(kAcisEntityContainer, container);
  writer.Add(kOtherA, Bytes(6, 0x33), W::EmptyAuxiliary());
  Bytes wrapper;
  IdentityHead(wrapper, 2);
  W::U32(wrapper, 0xAAAA0001);
  W::U8(wrapper, 9);
  W::U32(wrapper, 0);  // no tag target
  W::U32(wrapper, 0x7A6);
  W::U32(wrapper, 0xBBBB0002);
  writer.Add(kAcisEntityWrapper, wrapper);
  if (!part.acis.empty()) {
    Bytes data(14, 0);  // the record's head before the ACIS data
    Append(data, part.acis);
    writer.Add(kAcisData, data);
  }
  return Sections(writer);
}

// Releases up to 2019 get the 2015 table, 2020 to 2023 the 2020 table, and 2024 onwards the 2024
// table together with version 15.
INVTest_UFRxDocWriter::Doc INVTest_PartWriter::UFRxDoc(const Part& part) {
  INVTest_UFRxDocWriter::Doc doc;
  if (part.release >= 2024) {
    doc.version = 15;
    doc.subVersions = INVTest_UFRxDocWriter::SubVersions2024();
    doc.views = {{4, {}}};  // this layout reads its table inside a view entry
  } else {
    doc.subVersions =
        part.release >= 2020 ? INVTest_UFRxDocWriter::SubVersions2020() : INVTest_UFRxDocWriter::SubVersions2015();
  }
  doc.savedPath = "C:\\Work\\Proj\\parts\\Part1.ipt";
  doc.cutTail = true;
  return doc;
}

Bytes INVTest_PartWriter::Write(const Part& part) {
  INVTest_CompoundFileWriter file;
  file.AddStream("UFRxDoc", INVTest_UFRxDocWriter::Write(UFRxDoc(part)));
  std::vector<std::pair<std::uint32_t, std::string>> properties{{5, "Part1"}};
  if (!part.releaseText.empty()) properties.emplace_back(kReleaseProperty, part.releaseText);
  file.AddStream(kPropertySetName, INVTest_SectionWriter::PropertySet(properties));
  int index = 0;
  const auto add = [&](const std::string& name, const std::pair<Bytes, Bytes>& sections) {
    if (part.omittedSegments.count(name) == 0) {
      file.AddStream(INVTest_SectionWriter::MEntryName(index), INVTest_SectionWriter::MEntry(name, sections.first));
      file.AddStream(INVTest_SectionWriter::BEntryName(index), INVTest_SectionWriter::BEntry(sections.second));
    }
    // The index advances for an omitted segment too, so the others keep their entry names: without
    // PmBRepSegment, PmGraphicsSegment still uses index 1.
    ++index;
  };
  add("PmBRepSegment", BRep(part));
  add("PmGraphicsSegment", Graphics(part));
  add("PmResultSegment", Result(part));
  // A segment the part parser does not read.
  W notebook;
  notebook.Add(kOtherB, Bytes(5, 1));
  add("NBNotebookSegment", Sections(notebook));
  return file.Write();
}

}  // namespace ferrox::internal
