#pragma once

#include <cstddef>
#include <memory>

#include "cgr/CATCGRSchema_Entities.h"

namespace ferrox::internal {

// The faces of a polygonal representation that are converted to meshes:
// those of its first primitive set that is an extended set made only of
// faces (an empty one included) or a set of faces. Simple primitive sets
// and the levels of detail are never converted. A provider walks the set
// without owning it; after each Next, CurrentFaceColor is that face's
// colour, or null.
class CATModelG_BasePrimitiveSetFaceProvider
{
public:
    virtual ~CATModelG_BasePrimitiveSetFaceProvider() = default;
    virtual const CATCGRSchema_Face* Next() = 0;
    const CATCGRSchema_RGBAColor* CurrentFaceColor() const { return myColor; }
    virtual bool IsEmpty() const = 0;

    // Null when no primitive set qualifies.
    static std::unique_ptr<CATModelG_BasePrimitiveSetFaceProvider> Make(const CATCGRSchema_PolygonalRep& rep);

protected:
    const CATCGRSchema_RGBAColor* myColor = nullptr;
};

// A set of faces: the colour of each face's surface attributes.
class CATModelG_PrimitiveSetFaceProvider : public CATModelG_BasePrimitiveSetFaceProvider
{
public:
    explicit CATModelG_PrimitiveSetFaceProvider(const CATCGRSchema_Faces& faces) : myFaces(faces) {}
    const CATCGRSchema_Face* Next() override;
    bool IsEmpty() const override { return myFaces.primitives.empty(); }

private:
    const CATCGRSchema_Faces& myFaces;
    std::size_t myCursor = 0;
};

// An extended set: the colour embedded in the attribute set of the same
// primitive.
class CATModelG_ExtendedPrimitiveSetFaceProvider : public CATModelG_BasePrimitiveSetFaceProvider
{
public:
    explicit CATModelG_ExtendedPrimitiveSetFaceProvider(const CATCGRSchema_ExtendedPrimitiveSet& set) : mySet(set) {}
    const CATCGRSchema_Face* Next() override;
    bool IsEmpty() const override { return mySet.primitives.empty(); }

private:
    const CATCGRSchema_ExtendedPrimitiveSet& mySet;
    std::size_t myCursor = 0;
    std::size_t myAttributeCursor = 0;
};

} // namespace ferrox::internal
