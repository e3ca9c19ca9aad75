/*
 * Chooses the primitive set whose faces become meshes and walks it, pairing each face with its
 * colour. Make picks the provider by the set's type; Next then advances a cursor and updates the
 * current colour together. Faces and colours are pointers into the representation, which must
 * outlive the provider.
 */
#include "cgr/CATModelG_PrimitiveSetFaceProviders.h"

#include <algorithm>

namespace ferrox::internal {

std::unique_ptr<CATModelG_BasePrimitiveSetFaceProvider>
CATModelG_BasePrimitiveSetFaceProvider::Make(const CATCGRSchema_PolygonalRep& rep)
{
    for (const auto& set : rep.primitiveSets) {
        if (const auto* extended = dynamic_cast<const CATCGRSchema_ExtendedPrimitiveSet*>(set.get())) {
            // This test is what permits the static_cast in the extended provider's Next. A set
            // with another kind of primitive is passed over and the search goes on.
            const bool faces = std::all_of(extended->primitives.begin(), extended->primitives.end(), [](const auto& p) {
                return dynamic_cast<const CATCGRSchema_Face*>(p.get()) != nullptr;
            });
            if (faces) {
                return std::make_unique<CATModelG_ExtendedPrimitiveSetFaceProvider>(*extended);
            }
        } else if (const auto* faces = dynamic_cast<const CATCGRSchema_Faces*>(set.get())) {
            return std::make_unique<CATModelG_PrimitiveSetFaceProvider>(*faces);
        }
    }
    return nullptr;
}

const CATCGRSchema_Face* CATModelG_PrimitiveSetFaceProvider::Next()
{
    // A set of faces holds faces only where its records made it; anything
    // else ends the walk.
    if (myCursor >= myFaces.primitives.size()) {
        return nullptr;
    }
    const auto* face = dynamic_cast<const CATCGRSchema_Face*>(myFaces.primitives[myCursor++].get());
    // Set to null for a face without a colour, so that the previous face's does not carry over.
    myColor = face != nullptr && face->surfaceAttributes ? face->surfaceAttributes->color.get() : nullptr;
    return face;
}

const CATCGRSchema_Face* CATModelG_ExtendedPrimitiveSetFaceProvider::Next()
{
    if (myCursor >= mySet.primitives.size()) {
        return nullptr;
    }
    const auto* face = static_cast<const CATCGRSchema_Face*>(mySet.primitives[myCursor++].get());
    // Advances even where the attribute set is missing, which keeps later faces paired with their
    // own.
    const std::size_t attribute = myAttributeCursor++;
    myColor = attribute < mySet.attributeSets.size() && mySet.attributeSets[attribute]
                  ? &mySet.attributeSets[attribute]->color
                  : nullptr;
    return face;
}

} // namespace ferrox::internal
