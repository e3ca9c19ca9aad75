// The polygonal representation fed from small scenes built in memory: the
// order of the collected shapes, the choice of the primitive set a
// representation is tessellated from, and the bag kinds whose placements
// the walk does not apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "cgr/CATCGRSchema_Entities.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "modelg/CATModelG_PolyRepresentationProvider.h"

namespace ferrox_cat_poly_walk_test {

using namespace ferrox;
using namespace ferrox::internal;

template <class T>
CATCGRSchema_Ptr<T> NewEntity()
{
    return CATCGRSchema_Ptr<T>(new T());
}

using Colour = std::array<float, 4>;
const Colour kRed = {1, 0, 0, 1};
const Colour kGreen = {0, 1, 0, 1};
const Colour kBlue = {0, 0, 1, 1};

// The i-th face of a representation: the triangle (i, i + 1, i + 2).
CATCGRSchema_Ptr<CATCGRSchema_Face> FaceAt(std::int32_t i)
{
    auto face = NewEntity<CATCGRSchema_Face>();
    face->triangles = {{i, i + 1, i + 2}};
    return face;
}

// An extended set of one face per colour, the i-th face at position i.
CATCGRSchema_EntityHandle ColouredFaces(const std::vector<Colour>& colours)
{
    auto set = NewEntity<CATCGRSchema_ExtendedPrimitiveSet>();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        set->primitives.push_back(FaceAt(static_cast<std::int32_t>(i)));
        auto attributes = NewEntity<CATCGRSchema_GraphicAttributeSet>();
        auto& rgba = attributes->color;
        std::tie(rgba.red, rgba.green, rgba.blue, rgba.alpha) =
            std::tuple(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
        set->attributeSets.push_back(attributes);
    }
    return set;
}

// A representation of eight positions (i, 10 i, 100 i) over the given
// primitive sets.
CATCGRSchema_EntityHandle Rep(const std::vector<CATCGRSchema_EntityHandle>& sets)
{
    auto rep = NewEntity<CATCGRSchema_PolygonalRep>();
    rep->vertexBuffer = NewEntity<CATCGRSchema_VertexBuffer>();
    for (int i = 0; i < 8; ++i) {
        rep->vertexBuffer->positions.push_back({double(i), 10.0 * i, 100.0 * i});
    }
    rep->primitiveSets = sets;
    return rep;
}

template <class Bag = CATCGRSchema_BagRep>
CATCGRSchema_EntityHandle BagOf(const std::vector<CATCGRSchema_EntityHandle>& children,
                                const std::array<float, 3>& translation = {0, 0, 0})
{
    boost::intrusive_ptr<Bag> bag(new Bag());
    bag->children = children;
    if (translation != std::array<float, 3>{0, 0, 0}) {
        bag->transformation = std::array<float, 16>{1, 0, 0, translation[0], 0, 1, 0, translation[1],
                                                    0, 0, 1, translation[2], 0, 0, 0, 1};
    }
    return bag;
}

// Each shape fed from the scene: its colour ("r,g,b", "-" for none), its
// triangles and the box of its positions.
std::vector<std::string> Shapes(const CATCGRSchema_EntityHandle& root)
{
    ModelData_PolyRepresentation representation = ModelData_PolyRepresentation::Create();
    representation.AddProvider(boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>(
        new CATModelG_PolyRepresentationProvider(root, "Scene")));
    std::vector<std::string> shapes;
    const ModelData_PolyShapeList list = representation.Get();
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const auto& shape = list.Element(i);
        std::string colour = "-";
        if (shape.Appearance().HasColor()) {
            const ModelData_Color c = shape.Appearance().Color();
            colour = std::to_string(int(c.R())) + "," + std::to_string(int(c.G())) + "," + std::to_string(int(c.B()));
        }
        std::array<float, 3> low, high;
        low.fill(std::numeric_limits<float>::max());
        high.fill(std::numeric_limits<float>::lowest());
        const auto& positions = shape.Positions();
        for (std::size_t v = 0; v + 2 < positions.size(); v += 3) {
            for (std::size_t k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], positions[v + k]);
                high[k] = std::max(high[k], positions[v + k]);
            }
        }
        char text[128];
        std::snprintf(text, sizeof text, "%s %zu (%g %g %g)-(%g %g %g)", colour.c_str(), shape.NumberOfFaces(),
                      low[0], low[1], low[2], high[0], high[1], high[2]);
        shapes.emplace_back(text);
    }
    return shapes;
}

// Shapes come one per appearance in the order the appearances were first
// met, over the faces of one representation and from one representation to
// the next, whatever order the appearances would sort or hash in.
TEST(CATModelGPolyRepresentationWalk, CollectedShapesComeInTheOrderTheirAppearancesWereFirstMet)
{
    const struct
    {
        const char* what;
        std::vector<std::vector<Colour>> reps;
        std::vector<std::string> shapes;
    } cases[] = {
        {"one representation", {{kBlue, kRed, kBlue, kGreen}},
         {"0,0,1 2 (0 0 0)-(4 40 400)", "1,0,0 1 (1 10 100)-(3 30 300)", "0,1,0 1 (3 30 300)-(5 50 500)"}},
        {"the second representation's new colours after the first's",
         {{kGreen}, {kRed, kGreen, kBlue}},
         {"0,1,0 2 (0 0 0)-(3 30 300)", "1,0,0 1 (0 0 0)-(2 20 200)", "0,0,1 1 (2 20 200)-(4 40 400)"}},
        {"one representation each",
         {{kRed}, {kGreen}, {kBlue}},
         {"1,0,0 1 (0 0 0)-(2 20 200)", "0,1,0 1 (0 0 0)-(2 20 200)", "0,0,1 1 (0 0 0)-(2 20 200)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CATCGRSchema_EntityHandle> reps;
        for (const auto& colours : c.reps) {
            reps.push_back(Rep({ColouredFaces(colours)}));
        }
        const CATCGRSchema_EntityHandle root = BagOf(reps);
        EXPECT_EQ(Shapes(root), c.shapes);
        // A second feed gives the same shapes in the same order.
        EXPECT_EQ(Shapes(root), c.shapes);
    }
}

// A representation is tessellated from its first qualifying primitive set:
// an extended set holding an edge (or a null entry) is passed over for the
// next one; with none left the representation adds nothing, and the rest of
// the scene converts as before.
TEST(CATModelGPolyRepresentationWalk, AnExtendedSetHoldingAnEdgeIsSkippedForTheNextQualifyingSet)
{
    const auto withEdge = [] {
        auto set = NewEntity<CATCGRSchema_ExtendedPrimitiveSet>();
        set->primitives = {FaceAt(0), NewEntity<CATCGRSchema_Edge3D>()};
        set->attributeSets = {NewEntity<CATCGRSchema_GraphicAttributeSet>(), nullptr};
        return CATCGRSchema_EntityHandle(set);
    }();
    const auto withNull = [] {
        auto set = NewEntity<CATCGRSchema_ExtendedPrimitiveSet>();
        set->primitives = {FaceAt(0), nullptr};
        return CATCGRSchema_EntityHandle(set);
    }();
    const auto faces = [] {
        auto set = NewEntity<CATCGRSchema_Faces>();
        set->primitives = {FaceAt(4)};
        return CATCGRSchema_EntityHandle(set);
    }();
    const auto simple = [] {
        auto set = NewEntity<CATCGRSchema_SimplePrimitiveSet>();
        set->primitives = {FaceAt(0)};
        return CATCGRSchema_EntityHandle(set);
    }();
    const struct
    {
        const char* what;
        std::vector<CATCGRSchema_EntityHandle> sets;
        std::vector<std::string> shapes;
    } cases[] = {
        {"then a set of faces", {withEdge, faces}, {"- 1 (4 40 400)-(6 60 600)"}},
        {"then an extended set of faces",
         {nullptr, withEdge, ColouredFaces({kRed, kGreen, kBlue})},
         {"1,0,0 1 (0 0 0)-(2 20 200)", "0,1,0 1 (1 10 100)-(3 30 300)", "0,0,1 1 (2 20 200)-(4 40 400)"}},
        {"a null entry in the set, then a set of faces", {withNull, faces}, {"- 1 (4 40 400)-(6 60 600)"}},
        {"nothing qualifies", {withEdge, simple, withNull}, {}},
        {"the edge's set alone", {withEdge}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Shapes(BagOf({Rep(c.sets)})), c.shapes);
        // Followed by a representation of a yellow face, which converts
        // alone after it.
        std::vector<std::string> withYellow = c.shapes;
        withYellow.push_back("1,1,0 1 (0 0 0)-(2 20 200)");
        EXPECT_EQ(Shapes(BagOf({Rep(c.sets), Rep({ColouredFaces({{1, 1, 0, 1}})})})), withYellow);
    }
}

// A bag with tolerance scale, a filter bag, a semantic bag and a fixed-size
// node group convert their children under the placement above them: their
// own placements are not applied, neither to their children nor to what
// follows them. A plain bag's placement is.
TEST(CATModelGPolyRepresentationWalk, TheFourBagKindsIgnoreTheirOwnPlacements)
{
    const std::array<float, 3> own = {500, 0, 0};
    const struct
    {
        const char* what;
        CATCGRSchema_EntityHandle (*make)(const std::vector<CATCGRSchema_EntityHandle>&, const std::array<float, 3>&);
        std::string inside;
    } cases[] = {
        {"tolerance scale", &BagOf<CATCGRSchema_BagRepWithToleranceScale>, "1,0,0 1 (0 100 0)-(2 120 200)"},
        {"filter", &BagOf<CATCGRSchema_Filter3DBagRep>, "1,0,0 1 (0 100 0)-(2 120 200)"},
        {"semantic", &BagOf<CATCGRSchema_Semantic3DBagRep>, "1,0,0 1 (0 100 0)-(2 120 200)"},
        {"fixed-size node group", &BagOf<CATCGRSchema_Vis3DFixedSizeNodeGroupRep>, "1,0,0 1 (0 100 0)-(2 120 200)"},
        {"plain bag", &BagOf<CATCGRSchema_BagRep>, "1,0,0 1 (500 100 0)-(502 120 200)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A placed plain bag holding the bag of the row's kind (holding a
        // red face) and then a green face.
        const CATCGRSchema_EntityHandle root =
            BagOf({c.make({Rep({ColouredFaces({kRed})})}, own), Rep({ColouredFaces({kGreen})})}, {0, 100, 0});
        EXPECT_EQ(Shapes(root), (std::vector<std::string>{c.inside, "0,1,0 1 (0 100 0)-(2 120 200)"}));
    }
    // A representation met first under a placed plain bag and again under a
    // placed semantic bag is replayed under the placement above the
    // semantic bag: its second copy lies where the root puts it, beside
    // the first copy raised by 50.
    const CATCGRSchema_EntityHandle shared = Rep({ColouredFaces({kRed})});
    const CATCGRSchema_EntityHandle root =
        BagOf({BagOf({shared}, {0, 0, 50}), BagOf<CATCGRSchema_Semantic3DBagRep>({shared}, own)});
    EXPECT_EQ(Shapes(root), (std::vector<std::string>{"1,0,0 2 (0 0 0)-(2 20 250)"}));
}

// The feed's progress: one step per representation converted or replayed
// over the occurrences the walk meets, none for a representation that
// converts to nothing; a status cancelled before the call adds nothing, and
// one cancelled during the walk keeps what was collected by then.
TEST(CATModelGPolyRepresentationWalk, ProgressCountsEveryOccurrenceAndCancellationStopsTheWalk)
{
    const auto withEdgeOnly = [] {
        auto set = NewEntity<CATCGRSchema_ExtendedPrimitiveSet>();
        set->primitives = {FaceAt(0), NewEntity<CATCGRSchema_Edge3D>()};
        set->attributeSets = {NewEntity<CATCGRSchema_GraphicAttributeSet>(), nullptr};
        return Rep({CATCGRSchema_EntityHandle(set)});
    };
    const auto red = Rep({ColouredFaces({kRed})});
    const auto green = Rep({ColouredFaces({kGreen})});
    const struct
    {
        const char* what;
        CATCGRSchema_EntityHandle root;
        int cancelAfter;  // cancel at the observer's n-th call; 0 never, -1 before the feed
        std::vector<double> values;
        std::size_t shapes;
    } cases[] = {
        {"two representations and a replay", BagOf({red, green, BagOf({red}, {0, 0, 5})}), 0,
         {100.0 / 3, 200.0 / 3, 100}, 2},
        {"a representation that converts to nothing takes no step", BagOf({withEdgeOnly(), green}), 0, {50, 100}, 1},
        {"nothing to convert", BagOf({withEdgeOnly()}), 0, {100}, 0},
        {"cancelled before the feed", BagOf({red, green}), -1, {}, 0},
        {"cancelled after the first representation", BagOf({red, green}), 1, {50, 100}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CATModelG_PolyRepresentationProvider provider(c.root, "Scene");
        ModelData_PolyRepresentation representation = ModelData_PolyRepresentation::Create();
        Base_ProgressStatus status;
        std::vector<double> values;
        status.SetObserver([&](double value) {
            values.push_back(value);
            if (c.cancelAfter > 0 && values.size() == static_cast<std::size_t>(c.cancelAfter)) {
                status.Cancel();
            }
        });
        if (c.cancelAfter < 0) {
            status.Cancel();
        }
        provider.Feed(representation, status);
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], c.values[i], 1e-9) << i;
        }
        EXPECT_EQ(representation.Get().Size(), c.shapes);
    }
}

} // namespace ferrox_cat_poly_walk_test
