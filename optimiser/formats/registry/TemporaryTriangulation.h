#pragma once
// Makes the non-triangular meshes of an asset plain triangle meshes for the
// time of one writer call: their polygon ids are taken out (the triangles are
// already there) and put back, with the flag, when the object goes out of
// scope, also when the writer throws.
#include "asset/Asset.h"

#include <map>

namespace tsnx {

class TemporaryTriangulation {
public:
    explicit TemporaryTriangulation(Asset& asset) : asset_(asset) {}
    TemporaryTriangulation(const TemporaryTriangulation&) = delete;
    TemporaryTriangulation& operator=(const TemporaryTriangulation&) = delete;
    ~TemporaryTriangulation();

    // Warns once ("This file format exporter does not support non-triangular
    // meshes. ...") when there is a mesh to triangulate.
    void apply();

private:
    Asset& asset_;
    std::map<std::size_t, tsn::UIntVector> polygons_;
};

} // namespace tsnx
