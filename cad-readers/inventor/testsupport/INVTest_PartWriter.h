#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "INVTest_UFRxDocWriter.h"

namespace ferrox::internal {

// Writes Inventor part documents for the tests, fuzz seeds and the parse
// dump's checks: a compound file with the design-tracking property set, a
// "UFRxDoc" entry and the segments "PmBRepSegment" (an entity container and
// the ACIS data inside a record without a driver), "PmGraphicsSegment" (the
// part node with the part's material, a group of body nodes and face
// drawings with their colour-material attributes) and "PmResultSegment" (the
// body manager with a static entry per body), in the layouts of the given
// release. Records of types without a driver stand between the known ones,
// some records carry auxiliary data, and every record-size word has bit 31
// set, as in the files Inventor writes.
class INVTest_PartWriter {
public:
  using Bytes = std::vector<std::uint8_t>;
  using Colour = std::array<float, 4>;

  // Ambient, diffuse, specular, emission (four channels each) and shininess.
  struct Material {
    Colour ambient{0.2f, 0.2f, 0.2f, 1.0f};
    Colour diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    Colour specular{1.0f, 1.0f, 1.0f, 1.0f};
    Colour emission{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 20.0f;
  };
  static Material Coloured(const Colour& diffuse);

  struct Face {
    std::uint32_t id = 0;
    Material material;
  };
  struct Body {
    std::uint32_t id = 0;
    std::uint32_t staticEntryId = 2;
    std::uint32_t visible = 1;
    bool hasStaticEntry = true;
    bool hasBodyNode = true;  // false: only the face drawings are written
    std::optional<Material> material;  // on the body's scene node
    std::vector<Face> faces;           // face drawings after the body node
  };

  struct Part {
    // Property 67; none at all when empty.
    std::string releaseText = "2020 (Build 240168000, 168)";
    // The release whose record layouts are written.
    int release = 2020;
    Material material;
    std::vector<Body> bodies;
    Bytes acis;  // from "ASM BinaryFile4" on; no ACIS data when empty
    std::set<std::string> omittedSegments;
    // The first body node's scene node links back to that body node, a
    // cycle through the graphics records.
    bool graphicsCycle = false;
    // Face drawings (ids from 0x10000) in one chain, each drawing's display
    // list linking the next, hanging from the part's group.
    std::size_t drawingChain = 0;
  };

  static Bytes Write(const Part& part);
  // The part's "UFRxDoc" entry: the sub-version table of its release, the
  // path it was saved under, no references, and the table's tail cut as in
  // the parts Inventor writes.
  static INVTest_UFRxDocWriter::Doc UFRxDoc(const Part& part);
  // The three sections of one segment, uncompressed: (M, B).
  static std::pair<Bytes, Bytes> Graphics(const Part& part);
  static std::pair<Bytes, Bytes> Result(const Part& part);
  static std::pair<Bytes, Bytes> BRep(const Part& part);
};

}  // namespace ferrox::internal
