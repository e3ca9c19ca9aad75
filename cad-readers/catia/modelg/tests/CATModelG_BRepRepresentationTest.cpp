// The B-rep representation of a part: which bodies are converted, their
// names through the B-rep graph, their face colours from the tessellation,
// and the feed, on bodies written as real geometry records.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <Standard_Failure.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "kit/Base/Base_Exception.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "model/CATBase_Models.h"
#include "modelg/CATModelG_BRepRepresentationProvider.h"
#include "modelg/CATModelG_BodyNameMap.h"
#include "modelg/CATModelG_ColorsFinder.h"
#include "modelg/CATModelG_MappedBrpGraph.h"
#include "modelg/CATModelG_PartConverter.h"
#include "modelg/CATModelG_SubTreeAppearanceChecker.h"
#include "modelg/CATModelG_ValuableBodies.h"
#include "parse/CATRM_Parser.h"
#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_SpecObjectBuilder.h"
#include "testsupport/CATTest_TempFile.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;
using test::CATTest_BRepFixtures;
using test::CATTest_SpecObjectBuilder;
using test::CgmBRepBuilder;

// Makes an entity whose links are raw pointers and puts a handle to it into keep. Callers may take
// get() from the returned temporary and use it as a link, because keep still owns the entity; keep
// must therefore outlive whatever links to it.
template <class T>
boost::intrusive_ptr<T> Make(std::vector<CATSchema_EntityHandle>& keep, const std::vector<CATSchema_Entity*>& links = {})
{
    boost::intrusive_ptr<T> entity(new T());
    entity->LinkedEntities() = links;
    keep.push_back(entity);
    return entity;
}

// The table runs through the branches of IsBodyValuable with the limit 10: boxes first, then
// bodies without a box, where the links decide. A row's text is printed when its result differs.
TEST(CATModelGValuableBodies, BoxOrLinksDecideWithTheSizeLimit)
{
    std::vector<CATSchema_EntityHandle> keep;
    auto plane = Make<CATSchema_Plane>(keep);
    auto cylinder = Make<CATSchema_Cylinder>(keep);
    auto planar = [&] { return Make<CATSchema_Face>(keep, {plane.get()}).get(); };
    auto shellBody = [&](const std::vector<CATSchema_Entity*>& faces) {
        return Make<CATSchema_Body>(keep, {Make<CATSchema_Shell>(keep, faces).get()});
    };
    // The box holds minimum and maximum per axis, with minima 1, -2 and 0, so that an extent
    // cannot be mistaken for a maximum: y = 10 gives -2 to 8, and only the difference reaches the
    // limit of 10.
    auto boxed = [&](float x, float y, float z) {
        auto body = Make<CATSchema_Body>(keep);
        body->box.present = true;
        const float values[6] = {1, 1 + x, -2, -2 + y, 0, z};
        std::copy(values, values + 6, body->box.values);
        return body;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Extents 5, 9.5 and 3 lie below 10 and keep the body, while an extent of exactly 10 drops it.
    // A shell with two planar faces is kept on its count alone; with one or three the surfaces are
    // looked at, and a missing surface counts as not planar. A null link is still a link, so the
    // body with one is kept.
    const struct
    {
        const char* what;
        boost::intrusive_ptr<CATSchema_Body> body;
        bool valuable;
    } cases[] = {
        {"box 5 x 9.5 x 3", boxed(5, 9.5F, 3), true},
        {"box 5 x 10 x 3", boxed(5, 10, 3), false},
        {"box with a NaN extent", boxed(5, nan, 3), true},
        {"one shell, one planar face", shellBody({planar()}), false},
        {"one shell, two planar faces", shellBody({planar(), planar()}), true},
        {"one shell, three planar faces", shellBody({planar(), planar(), planar()}), false},
        {"one shell, a face on a cylinder", shellBody({Make<CATSchema_Face>(keep, {cylinder.get()}).get()}), true},
        {"one shell, a face without surface", shellBody({Make<CATSchema_Face>(keep).get()}), true},
        {"one lump", Make<CATSchema_Body>(keep, {Make<CATSchema_Lump>(keep).get()}), true},
        {"one null link", Make<CATSchema_Body>(keep, {nullptr}), true},
        {"two links", Make<CATSchema_Body>(keep, {nullptr, nullptr}), true},
        {"no link", Make<CATSchema_Body>(keep), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CATModelG_Helper::IsBodyValuable(c.body.get(), 10.0), c.valuable) << c.what;
    }
    EXPECT_FALSE(CATModelG_Helper::IsBodyValuable(nullptr, 10.0));
}

// A part model in memory: bodies as plain entities, a B-rep graph of one
// scope per named feature and the feature objects.
struct MemoryPart
{
    // Declared before objects, whose initialiser reads this part; members are initialised in the
    // order of their declaration.
    std::shared_ptr<CATBase_PartModel> part = std::make_shared<CATBase_PartModel>(nullptr);
    // Owns the entities made here, so that the pointers put into the part stay valid as long as
    // the MemoryPart lives.
    std::vector<CATSchema_EntityHandle> keep;
    CATTest_SpecObjectBuilder objects{part->partSpecObjects};

    // The second value is the size limit and the third the tolerance, as SizeLimit and Tolerance
    // read them.
    MemoryPart() { part->headerValues = {0.001, 1e6, 0.001, 1e7, 0.0087266463, 0.0001}; }

    // The only link is a lump, not a shell, and there is no box, so the body counts as valuable.
    // Bodies enter the visible list in call order, and the identifier may repeat: two calls with 1
    // give two distinct bodies.
    CATSchema_Body* Body(std::uint64_t id)
    {
        auto body = Make<CATSchema_Body>(keep, {Make<CATSchema_Lump>(keep).get()});
        body->SetId(id);
        part->visibleBodies.push_back(body.get());
        return body.get();
    }
    // Scopes are kept in call order, which matters where two of them list the same body. The
    // feature and single bodies may be null.
    void Scope(const CATSchema_SpecObject* feature, std::vector<CATSchema_Entity*> bodies)
    {
        part->brpGraph.scopes.push_back({feature, std::move(bodies), {}, {}});
    }
    // One object record of one face, so that the graph counts as filled.
    void FaceRecord() { part->brpGraph.objects.push_back({nullptr, {Make<CATSchema_Face>(keep).get()}, {}}); }

    // The attribute is appended with the value 0, then its number is set to the tag of the owned
    // object; this relies on the new attribute being the last in the list.
    static void Owns(CATSchema_SpecObject& owner, const char* attribute, std::int32_t ownedTag)
    {
        CATTest_SpecObjectBuilder::Value(owner, attribute, 0);
        owner.attributes.back()->number = ownedTag;
    }
    static void Alias(CATSchema_SpecObject& object, boost::any value)
    {
        CATTest_SpecObjectBuilder::Value(object, "MMAlias", std::move(value));
    }
};

std::string NameOf(const CATModelG_BodyNameMap& names, std::uint64_t id)
{
    const auto found = names.find(id);
    if (found == names.end()) {
        return "<absent>";
    }
    return found->second != nullptr ? *found->second : "<null>";
}

// Features are set up first, then tied to bodies by scopes, and the map is compared entry by
// entry. Body 1 takes its feature's own alias; body 3 hangs on a pad without an alias and takes
// that of an object owning the pad, "Owner"; the owners of body 4's feature form a ring, so the
// search has to end without a name.
TEST(CATModelGBodyNameMap, FeaturesNameTheirBodiesThroughAliasesOwnersAndTypes)
{
    MemoryPart m;
    auto& hybrid = m.objects.Object(10, "HybridBody");
    MemoryPart::Alias(hybrid, CATTest_SpecObjectBuilder::Text("BracketBody"));
    auto& bidim = m.objects.Object(11, "GSMBiDim");
    MemoryPart::Alias(bidim, CATTest_SpecObjectBuilder::Text("Skin"));
    // A pad owned through "ResultOUT" by one body and "_FtrList" by
    // another: the "_FtrList" slot is taken first whatever the order.
    auto& pad = m.objects.Object(12, "Pad");
    auto& later = m.objects.Object(13, "HybridBody");
    MemoryPart::Alias(later, CATTest_SpecObjectBuilder::Text("Later"));
    MemoryPart::Owns(later, "ResultOUT", 12);
    auto& owner = m.objects.Object(14, "HybridBody");
    MemoryPart::Alias(owner, CATTest_SpecObjectBuilder::Text("Owner"));
    MemoryPart::Owns(owner, "_FtrList", 12);
    // Two objects owning each other, neither with an alias.
    auto& loopA = m.objects.Object(15, "Pocket");
    auto& loopB = m.objects.Object(16, "Groove");
    MemoryPart::Owns(loopA, "_FtrList", 16);
    MemoryPart::Owns(loopB, "_FtrList", 15);
    auto& pin = m.objects.Object(17, "PinBody", "Solid");
    auto& solid = m.objects.Object(18, "Solid", "Solid");
    auto& plain = m.objects.Object(19, "Shaft");
    auto& badAlias = m.objects.Object(20, "HybridBody");
    MemoryPart::Alias(badAlias, 7);
    auto& emptyAlias = m.objects.Object(21, "HybridBody");
    MemoryPart::Alias(emptyAlias, CATSchema_SharedString());

    // Body 10 has a scope without a feature: it is still listed in the map, with a null name.
    const std::pair<std::uint64_t, const CATSchema_SpecObject*> bodies[] = {
        {1, &hybrid}, {2, &bidim}, {3, &pad}, {4, &loopA}, {5, &pin}, {6, &solid}, {7, &plain}, {8, &badAlias},
        {9, &emptyAlias}, {10, nullptr}};
    for (const auto& [id, feature] : bodies) {
        m.Scope(feature, {m.Body(id)});
    }
    // A second body with the first one's identifier keeps the first name.
    m.Scope(&pin, {m.Body(1)});
    // Listed by a later scope too: the first scope's feature stays.
    m.Scope(&bidim, {m.part->visibleBodies.front()});
    // Without an object record the graph counts as empty and the map would hold no names.
    m.FaceRecord();

    CATBase_WarningCollector warnings;
    const CATModelG_BodyNameMap names = CATModelG_BodyNameMapBuilder::Build(*m.part);
    const std::map<std::uint64_t, std::string> expected = {
        {1, "BracketBody"}, {2, "Skin"}, {3, "Owner"}, {4, "<null>"}, {5, "PinBody"},
        {6, "<null>"}, {7, "<null>"}, {8, "<null>"}, {9, "<null>"}, {10, "<null>"}};
    for (const auto& [id, name] : expected) {
        EXPECT_EQ(NameOf(names, id), name) << "body " << id;
    }
    // Eleven bodies were made, but two share identifier 1, so ten entries are left.
    EXPECT_EQ(names.size(), expected.size());
    ASSERT_EQ(warnings.Warnings().size(), 1U);
    EXPECT_EQ(warnings.Warnings().front(), "Attribute 'MMAlias' of object 'HybridBody' (tag 20) holds an integer "
                                           "value where a text was expected; the body is not named.");
}

// The context is asked again after each change of the graph: an empty result is not kept, a result
// with names is.
TEST(CATModelGBodyNameMap, AnEmptyGraphGivesNoNamesAndTheContextBuildsAgain)
{
    MemoryPart m;
    auto& hybrid = m.objects.Object(10, "HybridBody");
    MemoryPart::Alias(hybrid, CATTest_SpecObjectBuilder::Text("Body"));
    m.Scope(&hybrid, {m.Body(1)});
    CATModelG_RepresentationProviderContext context(m.part, nullptr, false);
    // Scope records without object records: no names.
    EXPECT_TRUE(context.GetBodyNameMap().empty());
    m.FaceRecord();
    EXPECT_EQ(NameOf(context.GetBodyNameMap(), 1), "Body");
    // Built once it holds names.
    m.part->brpGraph.scopes.clear();
    // The scopes are gone, so the name can only come from the map built before.
    EXPECT_EQ(NameOf(context.GetBodyNameMap(), 1), "Body");
    CATModelG_RepresentationProviderContext empty(nullptr, nullptr, false);
    EXPECT_TRUE(empty.GetBodyNameMap().empty());
}

// A graph is built anew for each state of the part: object records only, scope records only, then
// both. IsEmpty is false only in the last state, although bodies are already found in the second.
TEST(CATModelGMappedBrpGraph, IndexesBodiesAndFacesByIdentity)
{
    MemoryPart m;
    CATSchema_Body* body = m.Body(1);
    CATSchema_Body* twin = m.Body(1); // equal content, another object
    auto& first = m.objects.Object(1, "Pad");
    auto& second = m.objects.Object(2, "Pocket");
    {
        // Object records without scope records: nothing is indexed.
        m.FaceRecord();
        const CATModelG_MappedBrpGraph graph(*m.part);
        EXPECT_TRUE(graph.IsEmpty());
        EXPECT_EQ(graph.FindObject(static_cast<const CATSchema_Face&>(*m.part->brpGraph.objects[0].faces[0])), nullptr);
        m.part->brpGraph.objects.clear();
    }
    // The leading null must not disturb the index. The body stands in both scopes, and the lookups
    // below expect the first one.
    m.Scope(&first, {nullptr, body});
    m.Scope(&second, {body});
    {
        // Scope records without object records: bodies found, yet empty.
        const CATModelG_MappedBrpGraph graph(*m.part);
        EXPECT_TRUE(graph.IsEmpty());
        EXPECT_EQ(graph.FindScope(*body), &m.part->brpGraph.scopes[0]);
        EXPECT_EQ(graph.FindFeatureByBody(*body), &first);
        // The twin has the same identifier but stands in no scope; a lookup by identifier would
        // return the first scope here.
        EXPECT_EQ(graph.FindScope(*twin), nullptr);
        EXPECT_EQ(graph.FindFeatureByBody(*twin), nullptr);
    }
    m.FaceRecord();
    m.FaceRecord();
    // The first face now stands in both object records, and the lookup below expects the earlier
    // record, as with the scopes.
    m.part->brpGraph.objects[1].faces.push_back(m.part->brpGraph.objects[0].faces[0]);
    const CATModelG_MappedBrpGraph graph(*m.part);
    EXPECT_FALSE(graph.IsEmpty());
    const auto& face = static_cast<const CATSchema_Face&>(*m.part->brpGraph.objects[0].faces[0]);
    EXPECT_EQ(graph.FindObject(face), &m.part->brpGraph.objects[0]);
}

// The stack runs through [false], [false, true], [false, true, true]; the last entry is true by
// inheritance, since its own appearance is null. Two pops leave [false], so the branch colour ends
// with the element that had it.
TEST(CATModelGSubTreeAppearanceChecker, FollowsTheBranch)
{
    CATModelG_SubTreeAppearanceChecker checker;
    EXPECT_FALSE(checker.HasBranchAppearance());
    checker.Push(ModelData_Appearance());
    EXPECT_FALSE(checker.HasBranchAppearance());
    checker.Push(ModelData_Appearance(ModelData_Color(1, 0, 0)));
    checker.Push(ModelData_Appearance());
    EXPECT_TRUE(checker.HasBranchAppearance());
    checker.Pop();
    checker.Pop();
    EXPECT_FALSE(checker.HasBranchAppearance());
}

// Tessellation of colour lists: a root bag holding one polygonal
// representation per given key, each with extended primitive sets of the
// given colours (a missing attribute set where a colour is empty).
using Colour = std::array<float, 4>;
using ColourList = std::vector<std::optional<Colour>>;

// In reps each pair is one representation, with the key that ties it to a body, or none, and its
// lists of colours, one primitive set per list. The lists in outside become primitive sets
// directly under the root, with no representation around them.
CATCGRSchema_EntityHandle Tessellation(const std::vector<std::pair<std::optional<std::uint32_t>, std::vector<ColourList>>>& reps,
                                       const std::vector<ColourList>& outside = {})
{
    auto set = [](const ColourList& colours) {
        boost::intrusive_ptr<CATCGRSchema_ExtendedPrimitiveSet> primitives(new CATCGRSchema_ExtendedPrimitiveSet());
        for (const auto& colour : colours) {
            if (!colour) {
                // A null entry takes the place of the missing attribute set, so the colours after
                // it keep their positions.
                primitives->attributeSets.emplace_back();
                continue;
            }
            primitives->attributeSets.emplace_back(new CATCGRSchema_GraphicAttributeSet());
            auto& c = primitives->attributeSets.back()->color;
            c.red = (*colour)[0];
            c.green = (*colour)[1];
            c.blue = (*colour)[2];
            c.alpha = (*colour)[3];
        }
        return primitives;
    };
    boost::intrusive_ptr<CATCGRSchema_BagRep> root(new CATCGRSchema_BagRep());
    for (const auto& [key, sets] : reps) {
        boost::intrusive_ptr<CATCGRSchema_PolygonalRep> rep(new CATCGRSchema_PolygonalRep());
        // Without a key the base stays null, which is how a representation without an owner is
        // made.
        if (key) {
            rep->base = new CATCGRSchema_BagRepBase();
            rep->base->identifier = *key;
        }
        for (const auto& colours : sets) {
            rep->primitiveSets.push_back(set(colours));
        }
        // Met twice through a shared reference.
        root->children.push_back(rep);
        root->children.push_back(rep);
    }
    for (const auto& colours : outside) {
        root->children.push_back(set(colours));
    }
    return root;
}

const Colour kRed{1, 0, 0, 1};
const Colour kBlue{0, 0, 1, 1};
const Colour kGrey{0.6F, 0.6F, 0.6F, 1};

// Red and blue alone tell the test colours kRed and kBlue apart, as 1,0 and 0,1. A red channel
// that is not finite marks a position without a colour and is written as none, so such a gap stays
// visible in the list.
std::vector<std::string> Texts(const CATModelG_ColorsFinder::ColorList& colours)
{
    std::vector<std::string> texts;
    for (const auto& c : colours) {
        texts.push_back(std::isfinite(c.red) ? std::to_string(c.red) + "," + std::to_string(c.blue) : "none");
    }
    return texts;
}

TEST(CATModelGColorsFinder, FirstListPerBodyKeyWithPositionsKept)
{
    // Key 7 has an empty set before a red one, key 8 has a gap between two colours, the third
    // representation has no key, and one blue set stands outside. Since each representation hangs
    // under the root twice, a finder that appended on each meeting would give body 8 six entries
    // instead of three.
    const CATCGRSchema_EntityHandle root = Tessellation(
        {{7, {{}, {kRed}}}, {8, {{kRed, std::nullopt, kBlue}}}, {std::nullopt, {{kBlue}}}},
        {{kBlue}});
    const CATModelG_ColorsFinder finder(root.get());
    auto body = [](std::uint64_t id) {
        CATSchema_Body b;
        b.SetId(id);
        return b;
    };
    // Key 7's first set was empty and stays so.
    EXPECT_TRUE(finder.FindFacesColors(body(7)).empty());
    EXPECT_EQ(Texts(finder.FindFacesColors(body(8))), (std::vector<std::string>{"1.000000,0.000000", "none", "0.000000,1.000000"}));
    // The low 32 bits of a body identifier are its key.
    EXPECT_EQ(Texts(finder.FindFacesColors(body(0x500000008ull))).size(), 3U);
    // A representation without owner and sets outside representations give
    // no body anything.
    EXPECT_TRUE(finder.FindFacesColors(body(0)).empty());
    const CATModelG_ColorsFinder none(nullptr);
    EXPECT_TRUE(none.FindFacesColors(body(8)).empty());
}

// Thirty levels of bags each holding the level below twice: 2^30 paths to
// one representation, walked once each.
TEST(CATModelGColorsFinder, SharedBagsAreWalkedOnce)
{
    CATCGRSchema_EntityHandle level = Tessellation({{5, {{kRed, kBlue}}}});
    for (int depth = 0; depth < 30; ++depth) {
        boost::intrusive_ptr<CATCGRSchema_BagRep> bag(depth % 2 == 0 ? new CATCGRSchema_BagRep()
                                                                     : new CATCGRSchema_BagRepWithToleranceScale());
        bag->children = {level, level};
        // The new bag's children keep the previous level alive when level is set to the bag.
        level = bag;
    }
    const CATModelG_ColorsFinder finder(level.get());
    CATSchema_Body body;
    body.SetId(5);
    EXPECT_EQ(finder.FindFacesColors(body).size(), 2U);
}

// Bodies written as geometry records and decoded, in a part model whose
// tessellation gives their colours.
struct GeometryPart
{
    CgmBRepBuilder builder;
    // Owns the decoded entities under their record identifiers; the part's visible list points at
    // bodies held here.
    std::map<std::uint64_t, CATSchema_EntityHandle> entities;
    std::shared_ptr<CATBase_PartModel> part = std::make_shared<CATBase_PartModel>(nullptr);

    GeometryPart() { part->headerValues = {0.001, 1e6, 0.001, 1e7, 0.0087266463, 0.0001}; }

    // The order of the given identifiers becomes the order of the visible list. They must be
    // identifiers of bodies: an unknown one makes at() throw, and one of another entity would be
    // cast wrongly. An empty list decodes the records and marks nothing visible.
    void Decode(const std::vector<std::uint64_t>& bodies)
    {
        entities = builder.Decode();
        for (std::uint64_t id : bodies) {
            part->visibleBodies.push_back(static_cast<CATSchema_Body*>(entities.at(id).get()));
        }
    }
};

// What a feed leaves behind, taken out so that it can be checked after the provider is gone.
// Appearances are looked up in representation by the shapes in roots, so the two belong together.
struct Fed
{
    ModelData_BRepRepresentation representation = ModelData_BRepRepresentation::Create();
    std::vector<std::string> warnings;
    std::vector<TopoDS_Shape> roots;
};

// Runs the provider on its own, with the part name Bracket, which the warnings quote. The
// appearances go to the given model's repository; branchHasAppearance stands for a coloured
// element above the part and keeps the shapes uncoloured.
Fed FeedPart(const std::shared_ptr<CATBase_PartModel>& part, ModelData_Model& model, bool branchHasAppearance = false,
             const Base_ProgressStatus& status = Base_ProgressStatus())
{
    Fed fed;
    auto context = std::make_shared<CATModelG_RepresentationProviderContext>(part, &model.ModelImpl(),
                                                                             branchHasAppearance, "Bracket");
    CATModelG_BRepRepresentationProvider provider(context);
    CATBase_WarningCollector collector;
    provider.Feed(fed.representation, status);
    fed.warnings = collector.Warnings();
    for (const ModelData_Shape& root : fed.representation.Roots()) {
        fed.roots.push_back(root.Shape());
    }
    return fed;
}

// The properties carry density 1, so the mass is the volume; Area gets the surface from the same
// field.
double Volume(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties);
    return properties.Mass();
}

double Area(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(shape, properties);
    return properties.Mass();
}

// "red", "blue", "grey", "other" or "-" for none.
std::string ColourName(const ModelData_Appearance& appearance)
{
    if (!appearance.HasColor()) {
        return "-";
    }
    const ModelData_Color c = appearance.Color();
    const Colour value{c.R(), c.G(), c.B(), c.A()};
    return value == kRed ? "red" : value == kBlue ? "blue" : value == kGrey ? "grey" : "other";
}

// The box's faces by the index the fixture gives them (z = 0, z = c, y = 0,
// y = b, x = 0, x = a), each with its colour ("-" for none).
std::vector<std::string> BoxFaceColours(const Fed& fed, const TopoDS_Shape& root, double a, double b, double c)
{
    std::vector<std::string> colours(6, "?");
    for (TopExp_Explorer faces(root, TopAbs_FACE); faces.More(); faces.Next()) {
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(faces.Current(), properties);
        const gp_Pnt centre = properties.CentreOfMass();
        // The centre of a face tells which one it is. For 40 x 20 x 10 the face z = 0 has its
        // centre at (20, 10, 0) and gets 0, the face y = 20 at (20, 20, 5) and gets 3. What
        // matches none of the five tests is taken as x = a, so a itself is not needed.
        const int index = std::abs(centre.Z()) < 1e-6       ? 0
                          : std::abs(centre.Z() - c) < 1e-6 ? 1
                          : std::abs(centre.Y()) < 1e-6     ? 2
                          : std::abs(centre.Y() - b) < 1e-6 ? 3
                          : std::abs(centre.X()) < 1e-6     ? 4
                                                            : 5;
        (void)a;
        const ModelData_Appearance appearance = fed.representation.Appearance(faces.Current());
        colours[index] = ColourName(appearance);
    }
    return colours;
}

std::string ShapeColour(const Fed& fed, const TopoDS_Shape& shape)
{
    return ColourName(fed.representation.Appearance(shape));
}

// Goes from geometry records to one named solid. The volume is 40 x 20 x 10 = 8000 and the area 2
// x (800 + 400 + 200) = 2800, both checked to a millionth of their value.
TEST(CATModelGBRepRepresentation, ABoxBodyBecomesOneValidNamedSolidWithItsVolume)
{
    GeometryPart g;
    const std::uint64_t body = CATTest_BRepFixtures::AddBox(g.builder, 40.0, 20.0, 10.0);
    g.Decode({body});
    // Named through the B-rep graph.
    CATTest_SpecObjectBuilder objects(g.part->partSpecObjects);
    auto& feature = objects.Object(1, "HybridBody");
    MemoryPart::Alias(feature, CATTest_SpecObjectBuilder::Text("BracketBody"));
    g.part->brpGraph.scopes.push_back({&feature, {g.part->visibleBodies.front()}, {}, {}});
    // Any object record makes the graph count as filled.
    g.part->brpGraph.objects.push_back({nullptr, {g.part->visibleBodies.front()->LinkedEntities()}, {}});

    ModelData_Model model;
    const Fed fed = FeedPart(g.part, model);
    ASSERT_EQ(fed.roots.size(), 1U);
    const TopoDS_Shape& shape = fed.roots.front();
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    TopTools_IndexedMapOfShape solids, faces;
    TopExp::MapShapes(shape, TopAbs_SOLID, solids);
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    EXPECT_EQ(solids.Extent(), 1);
    EXPECT_EQ(faces.Extent(), 6);
    EXPECT_NEAR(Volume(shape), 8000.0, 8000.0 * 1e-6);
    EXPECT_NEAR(Area(shape), 2800.0, 2800.0 * 1e-6);
    EXPECT_EQ(fed.representation.Name(shape).ToUTF8().String(), "BracketBody");
    EXPECT_TRUE(fed.warnings.empty());
}

TEST(CATModelGBRepRepresentation, FaceColoursFromTheTessellation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Two ways of not being finite. The NaN row is not uniform, since NaN equals nothing, so only
    // the first face loses its colour. The infinite row is uniform, since infinity equals itself,
    // so the single attempt on the whole body is refused and nothing is coloured.
    const Colour redNaN{nan, 0, 0, 1};
    const Colour blueInf{0, 0, 1, inf};
    // Expected faces are in the order of BoxFaceColours, which is also the ascending identifier
    // order in which the converter hands out colours: four colours reach faces 0 to 3, and of
    // eight the last two are dropped.
    const struct
    {
        const char* what;
        ColourList colours;
        bool branchHasAppearance;
        std::string whole;
        std::vector<std::string> faces;
    } cases[] = {
        {"six equal colours", {kRed, kRed, kRed, kRed, kRed, kRed}, false, "red", {"-", "-", "-", "-", "-", "-"}},
        {"red, red, blue, red, red, red", {kRed, kRed, kBlue, kRed, kRed, kRed}, false, "-",
         {"red", "red", "blue", "red", "red", "red"}},
        {"four colours for six faces", {kBlue, kRed, kBlue, kRed}, false, "-", {"blue", "red", "blue", "red", "-", "-"}},
        {"eight colours for six faces", {kBlue, kRed, kBlue, kRed, kBlue, kRed, kBlue, kBlue}, false, "-",
         {"blue", "red", "blue", "red", "blue", "red"}},
        {"a NaN in the first red channel", {redNaN, kRed, kRed, kRed, kRed, kRed}, false, "-",
         {"-", "red", "red", "red", "red", "red"}},
        {"infinite alpha everywhere", {blueInf, blueInf, blueInf, blueInf, blueInf, blueInf}, false, "-",
         {"-", "-", "-", "-", "-", "-"}},
        {"a missing attribute set", {kRed, std::nullopt, kBlue}, false, "-", {"red", "-", "blue", "-", "-", "-"}},
        {"under a coloured branch", {kRed, kRed, kBlue, kRed, kRed, kRed}, true, "-", {"-", "-", "-", "-", "-", "-"}},
        {"no colours", {}, false, "-", {"-", "-", "-", "-", "-", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GeometryPart g;
        const std::uint64_t body = CATTest_BRepFixtures::AddBox(g.builder, 40.0, 20.0, 10.0);
        g.Decode({body});
        // A second set with grey follows the row's colours. Only the first set of a key counts,
        // also when it is empty, so grey appears in no expected result.
        g.part->tessellationRoot = Tessellation({{static_cast<std::uint32_t>(body), {c.colours, {kGrey}}}});
        ModelData_Model model;
        const Fed fed = FeedPart(g.part, model, c.branchHasAppearance);
        ASSERT_EQ(fed.roots.size(), 1U);
        EXPECT_EQ(ShapeColour(fed, fed.roots.front()), c.whole);
        EXPECT_EQ(BoxFaceColours(fed, fed.roots.front(), 40.0, 20.0, 10.0), c.faces);
    }
}

// A body kind of the tests whose geometry driver throws: the generator's
// dispatch reaches the driver through the body's Accept.
template <bool OpenCASCADE>
class ThrowingBody : public CATSchema_Body
{
public:
    // IsBodyValuable reads only the box and the links, so such a body still passes the selection
    // and fails in the conversion.
    void Accept(CATBase_EntityVisitor&) const override
    {
        if (OpenCASCADE) {
            throw Standard_Failure("surface evaluation failed");
        }
        throw Base_Exception(Base_UTF16String("driver gave up"));
    }
};

// The colours go into the target model's repository, and a part fed after
// its model is gone still gets them.
TEST(CATModelGBRepRepresentation, ColoursUseTheModelsRepositoryAndOutliveTheModel)
{
    GeometryPart g;
    const std::uint64_t body = CATTest_BRepFixtures::AddBox(g.builder, 40.0, 20.0, 10.0);
    g.Decode({body});
    g.part->tessellationRoot = Tessellation({{static_cast<std::uint32_t>(body), {{kRed, kBlue, kRed, kRed, kRed, kRed}}}});
    ModelData_BRepRepresentation kept;
    {
        // Both parts are converted from one source into this model, but only the first becomes a
        // root. The second's representation is carried out of the block and read after the model
        // is destroyed.
        ModelData_Model model;
        const ModelData_Part part = CATModelG_PartConverter::Convert(g.part, Base_UTF16String("Bracket"), &model.ModelImpl());
        model.AddRoot(part);
        const ModelData_Part other = CATModelG_PartConverter::Convert(g.part, Base_UTF16String("Other"), &model.ModelImpl());
        ASSERT_EQ(part.BRepRepresentation().Roots().size(), 1U);
        // Twelve faces over two parts use two distinct appearances, red and blue, so equal ones
        // are shared in the repository.
        EXPECT_EQ(model.ModelImpl().AppearanceRepository().Size(), 2U);
        kept = other.BRepRepresentation();
    }
    const std::vector<ModelData_Shape> roots = kept.Roots();
    ASSERT_EQ(roots.size(), 1U);
    int coloured = 0;
    for (TopExp_Explorer faces(roots[0].Shape(), TopAbs_FACE); faces.More(); faces.Next()) {
        coloured += kept.Appearance(faces.Current()).HasColor();
    }
    EXPECT_EQ(coloured, 6);
}

TEST(CATModelGBRepRepresentation, FailedBodiesAreSkippedWithAWarningAndTheOthersConvert)
{
    GeometryPart g;
    const std::uint64_t box = CATTest_BRepFixtures::AddBox(g.builder, 40.0, 20.0, 10.0);
    const std::uint64_t refused = CATTest_BRepFixtures::AddBox(g.builder, 5.0, 5.0, 5.0);
    const std::uint64_t cylinder = CATTest_BRepFixtures::AddCylinder(g.builder, 5.0, 30.0);
    g.Decode({box, refused, cylinder});
    // A body the generator refuses: its record could not be decoded.
    g.part->visibleBodies[1]->SetUndecoded();
    // Two bodies whose driver throws, on the refused box's lump.
    std::vector<CATSchema_EntityHandle> keep;
    const std::uint64_t kitThrow = 900;
    const std::uint64_t occThrow = 901;
    for (const auto& [id, body] : {std::make_pair(kitThrow, CATSchema_EntityHandle(new ThrowingBody<false>())),
                                   std::make_pair(occThrow, CATSchema_EntityHandle(new ThrowingBody<true>()))}) {
        body->SetId(id);
        // Both throwing bodies borrow the links of the refused box. A body without links or box
        // would be dropped by the selection and its driver never reached.
        body->LinkedEntities() = g.part->visibleBodies[1]->LinkedEntities();
        keep.push_back(body);
        // Both go in at position 2, so the list ends as box, refused, 901, 900, cylinder: the
        // failures stand between the two good bodies.
        g.part->visibleBodies.insert(g.part->visibleBodies.begin() + 2, static_cast<CATSchema_Body*>(body.get()));
    }
    ModelData_Model model;
    const Fed fed = FeedPart(g.part, model);
    // The two good bodies, in body order.
    ASSERT_EQ(fed.roots.size(), 2U);
    EXPECT_NEAR(Volume(fed.roots[0]), 8000.0, 8000.0 * 1e-6);
    // The cylinder still converts although three bodies before it failed; its volume is pi x 5 x 5
    // x 30 = 750 pi.
    EXPECT_NEAR(Volume(fed.roots[1]), 750.0 * M_PI, 750.0 * M_PI * 1e-6);
    for (const TopoDS_Shape& shape : fed.roots) {
        EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    }
    for (const std::uint64_t id : {refused, kitThrow, occThrow}) {
        const std::string line = "Body " + std::to_string(id) + " of part 'Bracket' was not converted: ";
        EXPECT_EQ(std::count_if(fed.warnings.begin(), fed.warnings.end(),
                                [&](const std::string& warning) { return warning.rfind(line, 0) == 0; }),
                  1)
            << id;
    }
    // Looks for one warning that both begins with the body's line and contains the text, so a
    // reason given for another body does not count.
    const auto reason = [&](std::uint64_t id, const char* text) {
        const std::string line = "Body " + std::to_string(id) + " of part 'Bracket' was not converted: ";
        return std::any_of(fed.warnings.begin(), fed.warnings.end(), [&](const std::string& warning) {
            return warning.rfind(line, 0) == 0 && warning.find(text) != std::string::npos;
        });
    };
    // The reason names the record it is about.
    EXPECT_TRUE(reason(refused, ("Body record " + std::to_string(refused) + ": Failed to decode Body record").c_str()));
    EXPECT_TRUE(reason(kitThrow, "driver gave up"));
    EXPECT_TRUE(reason(occThrow, "surface evaluation failed"));
}

// Bodies that link to vertices in volume and wires keep their solids; each
// kind is reported once for the part, with its count and records.
TEST(CATModelGBRepRepresentation, LinksToVerticesInVolumeAndWiresAreReportedOncePerKind)
{
    GeometryPart g;
    const std::uint64_t box = CATTest_BRepFixtures::AddBox(g.builder, 40.0, 20.0, 10.0);
    const std::uint64_t cylinder = CATTest_BRepFixtures::AddCylinder(g.builder, 5.0, 30.0);
    g.Decode({box, cylinder});
    std::vector<CATSchema_EntityHandle> keep;
    // The link is put at the end, behind the ones the fixture made, so the solid is still reached
    // as before. The raw pointer in the links is valid as long as keep holds the entity.
    const auto add = [&](CATSchema_EntityHandle entity, std::uint64_t id, CATSchema_Body* body) {
        entity->SetId(id);
        keep.push_back(entity);
        body->LinkedEntities().push_back(entity.get());
    };
    add(new CATSchema_VertexInVolume(), 801, g.part->visibleBodies[0]);
    add(new CATSchema_Wire(), 802, g.part->visibleBodies[0]);
    add(new CATSchema_VertexInVolume(), 803, g.part->visibleBodies[1]);
    ModelData_Model model;
    const Fed fed = FeedPart(g.part, model);
    ASSERT_EQ(fed.roots.size(), 2U);
    EXPECT_NEAR(Volume(fed.roots[0]), 8000.0, 8000.0 * 1e-6);
    EXPECT_NEAR(Volume(fed.roots[1]), 750.0 * M_PI, 750.0 * M_PI * 1e-6);
    EXPECT_EQ(fed.warnings,
              (std::vector<std::string>{
                  "Part 'Bracket': 2 body links to VertexInVolume records skipped (records 801, 803): no shape is "
                  "built of them; the bodies' solids are not affected",
                  "Part 'Bracket': 1 body link to Wire records skipped (record 802): no shape is built of them; the "
                  "bodies' solids are not affected"}));
}

TEST(CATModelGBRepRepresentation, CancelledOrRejectedBodiesGiveAnEmptyRepresentation)
{
    GeometryPart g;
    const std::uint64_t box = CATTest_BRepFixtures::AddBox(g.builder, 40.0, 20.0, 10.0);
    g.Decode({box});
    {
        Base_ProgressStatus status;
        status.Cancel();
        ModelData_Model model;
        EXPECT_TRUE(FeedPart(g.part, model, false, status).roots.empty());
    }
    {
        // Cancelled by its watcher once the first of two bodies is done.
        GeometryPart two;
        const std::uint64_t first = CATTest_BRepFixtures::AddBox(two.builder, 40.0, 20.0, 10.0);
        const std::uint64_t second = CATTest_BRepFixtures::AddCylinder(two.builder, 5.0, 30.0);
        two.Decode({first, second});
        Base_ProgressStatus status;
        // The watcher holds no copy of the status it watches.
        Base_ProgressStatus* watched = &status;
        // Half of two bodies brings the value to 50: the first body is finished and kept, and the
        // cancel takes hold before the second.
        status.SetObserver([watched](double value) {
            if (value >= 50.0) {
                watched->Cancel();
            }
        });
        ModelData_Model model;
        const Fed fed = FeedPart(two.part, model, false, status);
        ASSERT_EQ(fed.roots.size(), 1U);
        EXPECT_NEAR(Volume(fed.roots[0]), 8000.0, 8000.0 * 1e-6);
    }
    // Every body at or above the size limit.
    g.part->headerValues[1] = 10.0;
    // Extents 40, 20 and 10 stand against the limit 10: the first already rejects the body, and
    // the last would too, since it is not below the limit.
    auto* body = g.part->visibleBodies.front();
    body->box.present = true;
    const float values[6] = {0, 40, 0, 20, 0, 10};
    std::copy(values, values + 6, body->box.values);
    ModelData_Model model;
    const Fed fed = FeedPart(g.part, model);
    EXPECT_TRUE(fed.roots.empty());
    EXPECT_EQ(fed.warnings, (std::vector<std::string>{"Part 'Bracket': none of its 1 bodies is kept (size limit 10)"}));
    // No part model: nothing.
    auto context = std::make_shared<CATModelG_RepresentationProviderContext>(nullptr, nullptr, false);
    ModelData_BRepRepresentation representation = ModelData_BRepRepresentation::Create();
    CATModelG_BRepRepresentationProvider(context).Feed(representation);
    EXPECT_TRUE(representation.Roots().empty());
}

// A part whose see-body list marks nothing visible and whose display mesh is
// empty shows its latest solids: a solid that shares faces with a later body
// is an earlier state of it and is left out; a body without a volume is no
// solid. With a display mesh, or without any solid, nothing is converted.
TEST(CATModelGBRepRepresentation, APartMarkingNoBodyVisibleShowsItsLatestSolids)
{
    GeometryPart g;
    const std::uint64_t box = CATTest_BRepFixtures::AddBox(g.builder, 40.0, 20.0, 10.0);
    const std::uint64_t cylinder = CATTest_BRepFixtures::AddCylinder(g.builder, 5.0, 30.0);
    // Decodes the records but marks no body visible; with no tessellation set either,
    // NoBodyMarkedVisible is true for this part.
    g.Decode({});
    // LatestSolidBodies finds bodies through the entities registered in the part, not through the
    // visible list, so they are registered by hand.
    for (const auto& [id, entity] : g.entities) {
        ASSERT_TRUE(g.part->Register(id, entity));
    }
    const auto* boxBody = static_cast<const CATSchema_Body*>(g.entities.at(box).get());
    // A later state of the box: a body of a larger id over the same lump.
    CATSchema_EntityHandle later(new CATSchema_Body());
    // Sharing the lump means sharing its six faces. In LatestSolidBodies each of them then maps to
    // the larger identifier, and the box is left out.
    later->LinkedEntities() = boxBody->LinkedEntities();
    // A face of the box on its own: a body without a volume.
    CATSchema_EntityHandle shell(new CATSchema_Shell());
    CATSchema_EntityHandle skin(new CATSchema_Body());
    // Follows the first link from the body down until a shell is met, and takes that shell's first
    // face. A level without links ends the search and leaves the new shell empty.
    for (const CATSchema_Entity* lumpOrVolume = boxBody; lumpOrVolume != nullptr;) {
        const auto& links = lumpOrVolume->LinkedEntities();
        if (const auto* found = dynamic_cast<const CATSchema_Shell*>(lumpOrVolume)) {
            shell->LinkedEntities() = {found->LinkedEntities().front()};
            break;
        }
        lumpOrVolume = links.empty() ? nullptr : links.front();
    }
    skin->LinkedEntities() = {shell.get()};
    // The identifiers lie above the decoded ones, so that later counts as the newer state of the
    // box and comes last in the result.
    ASSERT_TRUE(g.part->Register(900001, shell));
    ASSERT_TRUE(g.part->Register(900002, skin));
    ASSERT_TRUE(g.part->Register(900003, later));

    // The box is superseded and the skin reaches no volume, which leaves the cylinder and the
    // later body, in the order of their identifiers.
    std::vector<const CATSchema_Body*> latest = CATModelG_Helper::LatestSolidBodies(*g.part);
    EXPECT_EQ(latest, (std::vector<const CATSchema_Body*>{static_cast<const CATSchema_Body*>(g.entities.at(cylinder).get()),
                                                          static_cast<const CATSchema_Body*>(later.get())}));
    {
        ModelData_Model model;
        // The visible list is still empty, so GetValuableBodies turns to the latest solids. The
        // box volume now comes from the later body.
        const Fed fed = FeedPart(g.part, model);
        ASSERT_EQ(fed.roots.size(), 2U);
        EXPECT_NEAR(Volume(fed.roots[0]), M_PI * 25.0 * 30.0, 1e-3);
        EXPECT_NEAR(Volume(fed.roots[1]), 8000.0, 8000.0 * 1e-6);
        ASSERT_FALSE(fed.warnings.empty());
        EXPECT_EQ(fed.warnings.front(), "Part 'Bracket': no body is marked visible and it has no display mesh; its 2 "
                                        "latest solid bodies are converted");
    }
    {
        // A display mesh shows what the part shows: no body is converted.
        const auto bytes = test::CATTest_UvrWriter::TessellationContainer(test::CATTest_CgrScene::Payload());
        const test::CATTest_TempFile file(std::vector<unsigned char>(bytes.begin(), bytes.end()), "scene.cgr");
        std::unique_ptr<CATBase_BaseModel> scene = CATRM_Parser::Parse(file.Path(), Base_ProgressStatus());
        auto* cgr = dynamic_cast<CATBase_CGRModel*>(scene.get());
        ASSERT_NE(cgr, nullptr);
        // With a triangle in the mesh NoBodyMarkedVisible becomes false, so the empty visible list
        // is used as it is: no bodies, and no warning either.
        g.part->tessellationRoot = cgr->root;
        ModelData_Model model;
        const Fed fed = FeedPart(g.part, model);
        EXPECT_TRUE(fed.roots.empty());
        EXPECT_TRUE(fed.warnings.empty());
        g.part->tessellationRoot.reset();
    }
    // Only the body without a volume: nothing to convert, and said so.
    GeometryPart flat;
    // The skin's face still belongs to the decoded entities of g, which therefore must live until
    // this part has been fed.
    ASSERT_TRUE(flat.part->Register(900001, shell));
    ASSERT_TRUE(flat.part->Register(900002, skin));
    ModelData_Model model;
    // The skin gives a face but no volume, so the list of solids is empty and nothing stands in
    // for the missing visible bodies.
    const Fed fed = FeedPart(flat.part, model);
    EXPECT_TRUE(fed.roots.empty());
    EXPECT_EQ(fed.warnings, (std::vector<std::string>{"Part 'Bracket': no body is marked visible and it has no display "
                                                      "mesh; it holds no solid body, nothing is converted"}));
}

} // namespace
