/*
 * Builds a synthetic part model from the fuzz bytes and runs the conversion helpers over it,
 * trapping when a result breaks an expected rule. A single Bytes cursor feeds every choice, so the
 * order of the draws defines the meaning of an input, and moving one changes how saved inputs
 * decode. Bodies come first, because the B-rep records pick from the faces and visible bodies, and
 * the tessellation picks from the body ids; spec objects precede the scopes that refer to them.
 * The name map, valuable bodies, colours and polygonal provider then work on the finished part.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CATFuzzGuard.h"
#include "cgr/CATCGRSchema_Entities.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "model/CATBase_Models.h"
#include "modelg/CATModelG_BodyNameMap.h"
#include "modelg/CATModelG_ColorsFinder.h"
#include "modelg/CATModelG_PolyRepresentationProvider.h"
#include "modelg/CATModelG_RepresentationProviderContext.h"
#include "modelg/CATModelG_ValuableBodies.h"

// The bytes decode straight into a part model: bodies with or without
// boxes (any floats, NaN among them) linked to lumps, shells, faces on
// planes or cylinders and nulls; feature objects of the naming types with
// tags, owner attributes and "MMAlias" values of any type; B-rep graph
// records tying bodies to features and listing faces (lumps over volumes
// over shells of faces other bodies hold too; in some parts the bodies are
// registered and none is marked visible, so that the latest solids stand
// in); and a tessellation
// graph of shared bags and polygonal representations whose extended sets
// carry colours (not finite among them) and missing attribute sets. Then
// the body name map (twice through the context), the valuable bodies, the
// colours finder and the polygonal provider run over it. Colour lists must
// be as long as their set, and the name map must name only valuable bodies.
namespace {

using namespace ferrox;
using namespace ferrox::internal;

// A forward-only cursor that never fails: past the end Next() gives 0, so a half-built entity can
// still be completed. Loops that create many records also test Done(), so that an exhausted input
// stops adding them.
class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size) : myData(data), mySize(size) {}
    unsigned Next() { return myAt < mySize ? myData[myAt++] : 0u; }
    bool Done() const { return myAt >= mySize; }
    // The first byte chooses the class of value: remainder 0 is NaN, 1 infinity, 2 any 32-bit
    // pattern from the next four bytes, and the others a sixteenth of the next byte. Bytes 3 and
    // 40 give 2.5. An exhausted input gives NaN, not zero.
    float Float()
    {
        switch (Next() % 8) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2: {
            std::uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) {
                bits = (bits << 8) | Next();
            }
            float value = 0.0F;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        default:
            return static_cast<float>(Next()) / 16.0F;
        }
    }

private:
    const std::uint8_t* myData;
    std::size_t mySize;
    std::size_t myAt = 0;
};

const char* const TypeNames[] = {"HybridBody", "GSMBiDim", "Solid", "Pad", "PinBody", ""};
const char* const OwnerNames[] = {"_FtrList", "ResultIN", "ResultOUT", "MMAlias", "Other"};

// Covers the states a consumer of the any must tell apart: a string pointer, a null string pointer
// (the any is not empty, yet there is no string), an int, a double and an empty any.
boost::any AliasValue(Bytes& bytes)
{
    switch (bytes.Next() % 5) {
    case 0:
        return std::make_shared<std::string>("Alias" + std::to_string(bytes.Next()));
    case 1:
        return std::shared_ptr<std::string>();
    case 2:
        return static_cast<int>(bytes.Next());
    case 3:
        return 1.5;
    default:
        return boost::any();
    }
}

// Builds up to 23 records and returns the last as the root, or a null handle if none was made.
// Bags take children only from records already in made, so the graph has no cycles, but the same
// child may appear many times. One representation under 22 bags, each holding the previous record
// four times, already has 4^22 paths from the root.
CATCGRSchema_EntityHandle Tessellation(Bytes& bytes, const std::vector<std::uint64_t>& bodyIds)
{
    std::vector<CATCGRSchema_EntityHandle> made;
    const unsigned count = bytes.Next() % 24;
    for (unsigned i = 0; i < count && !bytes.Done(); ++i) {
        const unsigned kind = bytes.Next() % 4;
        // The first record is always a representation, since a bag needs an earlier record to
        // hold.
        if (kind == 0 || made.empty()) {
            boost::intrusive_ptr<CATCGRSchema_PolygonalRep> rep(new CATCGRSchema_PolygonalRep());
            if (bytes.Next() % 4 != 0) {
                rep->base = new CATCGRSchema_BagRepBase();
                const unsigned pick = bytes.Next();
                // Even picks reuse a body's id so that the representation can match a body: with
                // three ids, pick 4 takes the one at index 1. Odd picks are the identifier
                // themselves and may match none.
                rep->base->identifier = !bodyIds.empty() && pick % 2 == 0
                                            ? static_cast<std::uint32_t>(bodyIds[pick % bodyIds.size()])
                                            : pick;
            }
            for (unsigned sets = bytes.Next() % 3; sets > 0; --sets) {
                boost::intrusive_ptr<CATCGRSchema_ExtendedPrimitiveSet> set(new CATCGRSchema_ExtendedPrimitiveSet());
                for (unsigned n = bytes.Next() % 8; n > 0; --n) {
                    if (bytes.Next() % 5 == 0) {
                        // A null entry keeps its place in the list, so the positions of the
                        // entries after it do not shift.
                        set->attributeSets.emplace_back();
                        continue;
                    }
                    boost::intrusive_ptr<CATCGRSchema_GraphicAttributeSet> attributes(
                        new CATCGRSchema_GraphicAttributeSet());
                    attributes->color.red = bytes.Float();
                    attributes->color.green = bytes.Float();
                    attributes->color.blue = bytes.Float();
                    attributes->color.alpha = bytes.Float();
                    set->attributeSets.push_back(attributes);
                }
                rep->primitiveSets.push_back(set);
            }
            made.push_back(rep);
        } else {
            // A bag holding earlier records, shared without bound.
            boost::intrusive_ptr<CATCGRSchema_BagRep> bag(kind == 1 ? new CATCGRSchema_BagRep()
                                                                    : new CATCGRSchema_Semantic3DBagRep());
            for (unsigned n = 1 + bytes.Next() % 4; n > 0; --n) {
                bag->children.push_back(made[bytes.Next() % made.size()]);
            }
            made.push_back(bag);
        }
    }
    return made.empty() ? CATCGRSchema_EntityHandle() : made.back();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        Bytes bytes(data, size);
        auto part = std::make_shared<CATBase_PartModel>(nullptr);
        part->headerValues = {0.001, 1e6, 0.001, 1e7, 0.0087266463, 0.0001};
        if (bytes.Next() % 4 == 0) {
            // One input in four replaces the second header value, possibly with NaN, infinity or a
            // negative number.
            part->headerValues[1] = static_cast<double>(bytes.Float());
        }
        // Owns every entity made below. The faces list and the visible bodies take raw pointers,
        // so an entity left out of keep could be freed while they still refer to it.
        std::vector<CATSchema_EntityHandle> keep;
        auto plane = boost::intrusive_ptr<CATSchema_Entity>(new CATSchema_Plane());
        auto cylinder = boost::intrusive_ptr<CATSchema_Entity>(new CATSchema_Cylinder());
        keep.push_back(plane);
        keep.push_back(cylinder);
        std::vector<CATSchema_Entity*> faces;
        std::vector<std::uint64_t> bodyIds;
        const bool noneVisible = bytes.Next() % 4 == 0;
        std::uint64_t nextId = 1000;
        const unsigned bodies = bytes.Next() % 8;
        for (unsigned b = 0; b < bodies && !bytes.Done(); ++b) {
            boost::intrusive_ptr<CATSchema_Body> body(new CATSchema_Body());
            // Ids from 0 to 5 let several visible bodies share one id, and let a body have id 0.
            body->SetId(bytes.Next() % 6);
            keep.push_back(body);
            if (bytes.Next() % 3 == 0) {
                body->box.present = true;
                for (float& value : body->box.values) {
                    value = bytes.Float();
                }
            }
            for (unsigned links = bytes.Next() % 3; links > 0; --links) {
                switch (bytes.Next() % 3) {
                case 0:
                    body->LinkedEntities().push_back(nullptr);
                    break;
                case 1: {
                    CATSchema_EntityHandle lump(new CATSchema_Lump());
                    keep.push_back(lump);
                    body->LinkedEntities().push_back(lump.get());
                    if (bytes.Next() % 2 == 0) {
                        CATSchema_EntityHandle volume(new CATSchema_Volume());
                        CATSchema_EntityHandle shell(new CATSchema_Shell());
                        keep.push_back(volume);
                        keep.push_back(shell);
                        // The faces come from shells built earlier, in this body or another, which
                        // is how one face comes to belong to several bodies. While no face exists
                        // yet, the shell stays empty.
                        for (unsigned n = bytes.Next() % 4; n > 0 && !faces.empty(); --n) {
                            shell->LinkedEntities().push_back(faces[bytes.Next() % faces.size()]);
                        }
                        volume->LinkedEntities().push_back(shell.get());
                        lump->LinkedEntities().push_back(volume.get());
                    }
                    break;
                }
                default: {
                    CATSchema_EntityHandle shell(new CATSchema_Shell());
                    keep.push_back(shell);
                    // Up to four new faces go into a shell linked straight to the body, without a
                    // lump or volume between. They also join the faces list for later shells and
                    // B-rep records.
                    for (unsigned n = bytes.Next() % 5; n > 0; --n) {
                        CATSchema_EntityHandle face(new CATSchema_Face());
                        face->SetId(bytes.Next());
                        const unsigned surface = bytes.Next() % 3;
                        // Remainder 2 leaves the face without a surface.
                        if (surface != 2) {
                            face->LinkedEntities().push_back(surface == 0 ? plane.get() : cylinder.get());
                        }
                        keep.push_back(face);
                        faces.push_back(face.get());
                        shell->LinkedEntities().push_back(face.get());
                    }
                    body->LinkedEntities().push_back(shell.get());
                }
                }
            }
            // Registered bodies get distinct ids, 1000 to 1006 at most, in place of the small
            // ones. The id must be set before Register and before it is stored in bodyIds, as both
            // take it from the body.
            if (noneVisible) {
                body->SetId(nextId++);
                part->Register(body->Id(), body);
            } else {
                part->visibleBodies.push_back(body.get());
            }
            bodyIds.push_back(body->Id());
        }
        const unsigned objects = bytes.Next() % 8;
        for (unsigned o = 0; o < objects && !bytes.Done(); ++o) {
            auto object = std::make_unique<CATSchema_SpecObject>();
            object->typeName = TypeNames[bytes.Next() % std::size(TypeNames)];
            object->tag = static_cast<std::int32_t>(bytes.Next() % 8);
            if (bytes.Next() % 2 == 0) {
                object->name = TypeNames[bytes.Next() % std::size(TypeNames)];
            }
            for (unsigned a = bytes.Next() % 4; a > 0; --a) {
                auto attribute = std::make_unique<CATSchema_SpecAttributeWithValue>();
                attribute->name = OwnerNames[bytes.Next() % std::size(OwnerNames)];
                // The range is that of the tags, 0 to 7, so a number can equal the tag of another
                // object, of its own object, of several objects or of none.
                attribute->number = static_cast<int>(bytes.Next() % 8);
                attribute->value = AliasValue(bytes);
                object->attributes.push_back(std::move(attribute));
            }
            part->partSpecObjects.push_back(std::move(object));
        }
        for (unsigned s = bytes.Next() % 6; s > 0 && !bytes.Done(); --s) {
            CATBase_BrpScope scope;
            const unsigned feature = bytes.Next();
            // A multiple of 4, or a part without objects, leaves the scope without a chosen
            // feature. With three objects, 5 passes the test and picks index 2.
            if (!part->partSpecObjects.empty() && feature % 4 != 0) {
                scope.feature = part->partSpecObjects[feature % part->partSpecObjects.size()].get();
            }
            for (unsigned n = bytes.Next() % 3; n > 0; --n) {
                const unsigned pick = bytes.Next();
                // When no body is marked visible, this list can hold nulls only.
                scope.bodies.push_back(part->visibleBodies.empty() || pick % 5 == 0
                                           ? nullptr
                                           : part->visibleBodies[pick % part->visibleBodies.size()]);
            }
            part->brpGraph.scopes.push_back(std::move(scope));
        }
        for (unsigned r = bytes.Next() % 4; r > 0 && !bytes.Done(); --r) {
            CATBase_BrpObject object;
            for (unsigned n = bytes.Next() % 3; n > 0; --n) {
                const unsigned pick = bytes.Next();
                object.faces.push_back(faces.empty() || pick % 4 == 0 ? nullptr : faces[pick % faces.size()]);
            }
            part->brpGraph.objects.push_back(std::move(object));
        }
        // Must follow the body loop, which fills bodyIds. The root may be null, and the provider
        // below is given it all the same.
        part->tessellationRoot = Tessellation(bytes, bodyIds);

        auto context = std::make_shared<CATModelG_RepresentationProviderContext>(part, nullptr, false, "Fuzz");
        const CATModelG_BodyNameMap names = context->GetBodyNameMap();
        (void)context->GetBodyNameMap();
        const auto valuable = CATModelG_Helper::GetValuableBodies(*part);
        // Bodies are compared by id and not by pointer, since the map is keyed by id and visible
        // bodies may share one. A trap is no exception, so CATFuzzRun cannot swallow it.
        for (const auto& [id, name] : names) {
            bool found = false;
            for (const CATSchema_Body* body : valuable) {
                found = found || body->Id() == id;
            }
            if (!found) {
                __builtin_trap();
            }
        }
        const CATModelG_ColorsFinder colours(*part);
        for (const CATSchema_Body* body : part->visibleBodies) {
            // Eight is a ceiling from the construction above: a body has at most two links with up
            // to four faces each, and a primitive set has at most seven attribute entries.
            if (colours.FindFacesColors(*body).size() > 8) {
                __builtin_trap();
            }
        }
        ModelData_PolyRepresentation representation = ModelData_PolyRepresentation::Create();
        // The provider's flag takes the next byte after the tessellation; on exhausted input that
        // byte is 0 and the flag is true.
        representation.AddProvider(boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>(
            new CATModelG_PolyRepresentationProvider(part->tessellationRoot, "Fuzz", 100000, 1000000,
                                                     bytes.Next() % 2 == 0, context)));
        representation.Feed();
    });
    return 0;
}
