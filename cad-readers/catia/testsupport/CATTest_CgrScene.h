#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ferrox::internal::test {

// A small tessellated scene: a root bag holding
// - a bag placed by a rotation of 90 degrees about z and a translation
//   (100, 0, 0), holding the polygonal representation of a box (24
//   positions compressed with all four codes, normals with codes 0 to 11,
//   two levels of detail, an extended set of six faces as triangle lists,
//   strips and fans, two red, two green and two under the default opaque
//   white, and a simple set of edges), saved at position 0;
// - a bag of another placement referring to the box by that position;
// - a cylinder representation of 16 rim points, a mono-wire and a point
//   representation.
struct CATTest_CgrScene
{
    static constexpr std::array<float, 16> FirstPlacement = {0, -1, 0, 100, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static constexpr std::array<float, 16> SecondPlacement = {1, 0, 0, 0, 0, 0, -1, 50, 0, 1, 0, 20, 0, 0, 0, 1};

    // The payload in stream kind 2 or 3.
    static std::vector<std::uint8_t> Payload(int streamKind = 2, std::uint32_t version = 1101910);
    // A tessellation of one surface mesh: a root bag holding one polygonal
    // representation of the positions (compressed) with their unit normals
    // and one extended set of one face of the triangles (three indices
    // each) under the default opaque white.
    static std::vector<std::uint8_t> MeshPayload(const std::vector<std::array<float, 3>>& points,
                                                 const std::vector<std::array<float, 3>>& normals,
                                                 const std::vector<std::int32_t>& triangles);
    // The box's positions as written.
    static std::vector<std::array<float, 3>> BoxPositions();
};

} // namespace ferrox::internal::test
