#pragma once
// Developer aids for looking at intermediate ray-casting data by eye: PNGs of
// a hit image's coverage and depth, an ASCII PLY of points or normal
// needles, and an OBJ of a triangle mesh. No operation calls them.
#include "raycast/HitImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsn {

// Hit pixels white, those of the highlight triangle (when not negative)
// magenta, the rest black; buffer row 0 is the first row of the file.
void writeHitMaskImage(const std::string& path, const HitImage& image, int highlightTriangle);
// Hit depths scaled from the nearest (0) to the farthest (255) as grey;
// every hit pixel is 255 when all share one depth. Nothing is written
// without a depth buffer or a hit pixel.
void writeDepthImage(const std::string& path, const HitImage& image);
// Writes "out.ply" in the working directory: the points, or with normals a
// needle of 0.01 box diagonals per point. Nothing without points.
void writeDebugPly(const std::vector<double>& points, const std::vector<double>& normals);

// The arrays of an OBJ mesh beside its positions.
struct DebugObjArrays {
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> uvIndices;
    std::vector<double> uvs;
};

void writeDebugObj(const std::vector<std::uint32_t>& indices, const std::vector<double>& positions,
                   const std::vector<std::uint32_t>& uvIndices, const std::vector<double>& uvs,
                   const std::string& path, const std::vector<double>* colors);
// The convenience forms: missing arrays are passed as empty ones.
void writeDebugObj(const std::vector<std::uint32_t>* indices, const std::vector<double>& positions,
                   const std::string& path);
void writeDebugObj(const std::vector<std::uint32_t>* indices, const std::vector<double>& positions,
                   const std::vector<std::uint32_t>* uvIndices, const std::vector<double>* uvs,
                   const std::string& path);
void writeDebugObj(const DebugObjArrays& arrays, const std::vector<double>& positions, const std::string& path);

} // namespace tsn
