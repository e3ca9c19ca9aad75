/*
 * Colours reach a converted body in one pass: the list that the finder holds for the body is
 * matched with the body's faces, and Apply hands an entity and its appearance to a modifier.
 * Convert collects the faces with FaceAccumulator, sorts them, then takes either the whole-body
 * path or the face-by-face path. The only state is the set of references in Impl, so nothing is
 * stored between calls.
 */
#include "modelg/CATModelG_SubshapeAttributeConverter.h"

#include <algorithm>
#include <cmath>

#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelG/ModelG_SubshapeModifier.h"
#include "schema/CATBase_EntityVisitor.h"

namespace ferrox::internal {

class CATModelG_SubshapeAttributeConverter::Impl
{
public:
    const CATModelG_ColorsFinder& finder;
    const ModelData_BRepRepresentation& representation;
    ModelData_AppearanceRepository& repository;
    const Base_GeneratorV2& generator;
    const Handle(BRepTools_ReShape)& reshape;
};

namespace {

// The faces of a body in visiting order; a face's own links are not walked.
class FaceAccumulator : public CATBase_VoidEntityVisitor<true>
{
public:
    using CATBase_VoidEntityVisitor<true>::VisitEnter;
    bool VisitEnter(const CATSchema_Face& face) override
    {
        faces.push_back(&face);
        return false;
    }
    std::vector<const CATSchema_Face*> faces;
};

bool IsFiniteColour(const CATCGRSchema_RGBAColor& colour)
{
    return std::isfinite(colour.red) && std::isfinite(colour.green) && std::isfinite(colour.blue) &&
           std::isfinite(colour.alpha);
}

bool Equal(const CATCGRSchema_RGBAColor& a, const CATCGRSchema_RGBAColor& b)
{
    // Exact comparison, in which a NaN differs even from itself. Six NaN colours are thus not
    // uniform and get refused one by one, whereas six equal infinite ones are uniform and get
    // refused once, for the body.
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

void Apply(const CATModelG_SubshapeAttributeConverter::Impl& impl, const CATSchema_Entity& entity,
           const CATCGRSchema_RGBAColor& colour)
{
    // Not-a-number factors would make unreadable colours in every output.
    if (!IsFiniteColour(colour)) {
        return;
    }
    ModelData_Color color;
    color.SetValue(0, colour.red);
    color.SetValue(1, colour.green);
    color.SetValue(2, colour.blue);
    color.SetValue(3, colour.alpha);
    ModelG_SubshapeModifier modifier(impl.representation, impl.generator, impl.reshape);
    modifier.SetSource(Base_HandledEntity(const_cast<CATSchema_Entity*>(&entity)));
    modifier.SetAppearance(ModelData_Appearance(color), impl.repository);
}

} // namespace

CATModelG_SubshapeAttributeConverter::CATModelG_SubshapeAttributeConverter(
    const CATModelG_ColorsFinder& finder, const ModelData_BRepRepresentation& representation,
    ModelData_AppearanceRepository& repository, const Base_GeneratorV2& generator,
    const Handle(BRepTools_ReShape)& reshape)
    : myImpl(new Impl{finder, representation, repository, generator, reshape})
{
}

void CATModelG_SubshapeAttributeConverter::Convert(const CATSchema_Body& body) const
{
    const CATModelG_ColorsFinder::ColorList colours = myImpl->finder.FindFacesColors(body);
    if (colours.empty()) {
        return;
    }
    FaceAccumulator accumulator;
    body.Accept(accumulator);
    std::vector<const CATSchema_Face*>& faces = accumulator.faces;
    if (faces.empty()) {
        return;
    }
    // Colour k belongs to position k in identifier order, not in visiting order; the stable sort
    // leaves faces with equal identifiers as visited.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const CATSchema_Face* a, const CATSchema_Face* b) { return a->Id() < b->Id(); });
    const bool uniform = std::all_of(colours.begin(), colours.end(),
                                     [&](const CATCGRSchema_RGBAColor& colour) { return Equal(colour, colours.front()); });
    // The number of colours plays no part here: a single colour in the list counts as uniform and
    // covers a body of six faces.
    if (uniform) {
        Apply(*myImpl, body, colours.front());
        return;
    }
    const std::size_t count = std::min(colours.size(), faces.size());
    for (std::size_t k = 0; k < count; ++k) {
        Apply(*myImpl, *faces[k], colours[k]);
    }
}

} // namespace ferrox::internal
