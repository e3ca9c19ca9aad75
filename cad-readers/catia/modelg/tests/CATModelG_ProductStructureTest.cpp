// Product transfers of product models built in memory, with part files
// written by the test writer where a reference must be found and parsed:
// the kit tree, instance names, colours and placements, hidden instances,
// the conversion cache, self-references and depth, and the missing-reference
// record.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CATBase_Exception.h"
#include "base/CATBase_Warnings.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "modelg/CATBase_ExternalReferencesRepository.h"
#include "modelg/CATModelG_ProductStructureConverter.h"
#include "schema/CATSchema_SpecExternalLink.h"
#include "schema/CATSchema_SpecObjectLink.h"
#include "schema/CATSchema_VisualProperty.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_SpecObjectBuilder.h"

namespace ferrox::internal {
namespace {

using test::CATTest_FileWriter;
using test::CATTest_SpecObjectBuilder;
using Positions = std::vector<double>;

// Twelve numbers in the order the "_Position" attribute stores them: the images of the x, y and z
// axes, three values each, then the translation.
const Positions kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

Positions Translation(double x, double y, double z)
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
}

// A folder of its own, removed with the object.
class TempFolder
{
public:
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the folders of one process.
    TempFolder()
    {
        static int theCount = 0;
        myPath = std::filesystem::temp_directory_path() /
                 ("cat-product-" + std::to_string(::getpid()) + "-" + std::to_string(++theCount));
        std::filesystem::create_directories(myPath);
    }
    ~TempFolder()
    {
        // The overload taking an error code reports a failed removal there instead of throwing; an
        // exception leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(myPath, ignored);
    }
    // Creates the folders above the file first, so `relative` may name a subfolder
    // ("parts/Bracket.CATPart"). Returns the full path, which tests use both as a stored reference
    // and as a document path. The stream closes on return, so the file is complete before the
    // caller uses it.
    std::string Write(const std::string& relative, const std::vector<unsigned char>& bytes) const
    {
        const std::filesystem::path path = myPath / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string operator/(const std::string& relative) const { return (myPath / relative).string(); }

private:
    std::filesystem::path myPath;
};

// Builds the bytes of a part document through the test writer. Tests write them under different
// names and refer to them as a part or as a product, so the declared kind and the real content can
// be made to disagree.
std::vector<unsigned char> PartFile()
{
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    return writer.Part();
}

// A product document in memory: a root object ("IsRoot") whose components
// are added in order, references to files or objects, and the document
// property's first entry (the path it was saved as) when given.
class TestProduct
{
public:
    // The default path lies in a folder that is not expected to exist, which suits tests whose
    // references stay inside the document. Its stem matters all the same: the root assembly is
    // named after it, hence the "Top" in the expected trees.
    explicit TestProduct(const std::string& path = "/nowhere/Top.CATProduct", const std::string& savedAs = "")
    {
        auto document = std::make_unique<CATSchema_DocumentProperty>();
        if (!savedAs.empty()) {
            auto self = std::make_unique<CATSchema_SymbolProperty>();
            self->filePath.path = savedAs;
            document->symbolProperties.push_back(std::move(self));
        }
        // The model takes the document property over here, so the saved path has to be in it
        // before this line.
        model = std::make_shared<CATBase_ProductModel>(std::move(document));
        model->path = path;
        root = &Object("ASMPRODUCT");
        // This property is what makes the model's Root() find the object; without it the transfer
        // would start from a null root.
        CATTest_SpecObjectBuilder::Property(*root, "IsRoot", true);
    }

    // Tags run from 1 in order of creation, the root taking the first. Tests keep the returned
    // references while they add more objects, so the model's storage has to leave existing objects
    // where they are.
    CATSchema_SpecObject& Object(const std::string& typeName)
    {
        return CATTest_SpecObjectBuilder(model->partSpecObjects).Object(++myTag, typeName);
    }

    // A component object named `name` (no "_InstanceName" for null), placed
    // by `position` when given, listed under `owner` (the root by default).
    CATSchema_SpecObject& Component(const char* name, const std::optional<Positions>& position = std::nullopt,
                                    CATSchema_SpecObject* owner = nullptr)
    {
        CATSchema_SpecObject& component = Object("ASMPRODUCT");
        if (name != nullptr) {
            CATTest_SpecObjectBuilder::Value(component, "_InstanceName", CATTest_SpecObjectBuilder::Text(name));
        }
        if (position) {
            Place(component, *position);
        }
        // Only noted here; the link list itself is written by Done(), once all components of the
        // owner are known. Their order here becomes the order of the instances.
        myComponents[owner != nullptr ? owner : root].push_back(&component);
        return component;
    }

    // The placement is a separate object linked from the component, not an attribute of the
    // component itself. Taking any value lets a test store one of the wrong type; the position
    // given to Component() passes through here as well.
    void Place(CATSchema_SpecObject& component, const boost::any& position)
    {
        CATSchema_SpecObject& bag = Object("CATPrdPlacement");
        CATTest_SpecObjectBuilder::Value(bag, "_Position", position);
        CATTest_SpecObjectBuilder::Links(component, "_BagRepsList", {&bag});
    }

    // Points the component at another file. A component has one reference slot, `relation1`,
    // shared with the overload below, so a later call replaces the earlier reference. The link
    // holds a plain pointer to the symbol property, which this fixture owns: the fixture must
    // outlive the transfer.
    void RefersTo(CATSchema_SpecObject& component, std::uint32_t kind, const std::string& storedPath,
                  std::uint32_t location = CATSchema_SymbolPropertyFilePath::File)
    {
        CATSchema_SymbolProperty& symbol = mySymbols.emplace_back();
        symbol.documentKind = kind;
        symbol.filePath.path = storedPath;
        symbol.filePath.locationKind = location;
        auto link = std::make_shared<CATSchema_SpecExternalLink>();
        link->symbolProperty = &symbol;
        component.relation1 = link;
    }

    // Points the component at an object of the same document, such as a sub-product or, for a
    // cycle, the root.
    void RefersTo(CATSchema_SpecObject& component, CATSchema_SpecObject& target)
    {
        auto link = std::make_shared<CATSchema_SpecObjectLink>();
        link->object = &target;
        component.relation1 = link;
    }

    // Writes the "_Component" lists.
    const CATBase_ProductModel& Done()
    {
        // The map visits owners by address, which changes from run to run, but this has no effect
        // on the result: each owner's own list keeps the order in which its components were added.
        for (auto& [owner, components] : myComponents) {
            CATTest_SpecObjectBuilder::Links(*owner, "_Component",
                                             std::vector<CATSchema_SpecObject*>(components.begin(), components.end()));
        }
        // Emptied so that a second call, made by a second transfer of the same product, does not
        // write the same lists again.
        myComponents.clear();
        return *model;
    }

    std::shared_ptr<CATBase_ProductModel> model;
    // Points into the model's own objects and is valid as long as the model is.
    CATSchema_SpecObject* root = nullptr;

private:
    std::int32_t myTag = 0;
    // A deque, since the external links keep the addresses of its elements: adding at the end
    // leaves existing elements in place, where a growing vector would move them and leave the
    // links dangling.
    std::deque<CATSchema_SymbolProperty> mySymbols;
    std::map<CATSchema_SpecObject*, std::vector<CATSchema_SpecObject*>> myComponents;
};

// What one transfer leaves behind, for the checks that follow it. The table of missing references
// is keyed by the kit instance whose reference was not found, so a test looks up an entry with the
// handle that Instance() returns.
struct Transferred
{
    ModelData_Model model;
    Base_ReaderSharedData::MissingReferenceTable missing;
    std::vector<std::string> warnings;
    std::size_t parses = 0;

    // The fatal assertions of the test library return without a value and cannot be used in a
    // function that returns one. So a missing root is recorded as a failure and a null assembly is
    // handed back; Instance() does the same for an index out of range.
    ModelData_Assembly Root() const
    {
        ModelData_Model::ElementIterator roots(model);
        EXPECT_TRUE(roots.HasNext());
        return roots.HasNext() ? ModelData_Assembly(roots.Next()) : ModelData_Assembly();
    }
    ModelData_Instance Instance(std::size_t i) const
    {
        const auto instances = Root().Instances();
        EXPECT_LT(i, instances.size());
        return i < instances.size() ? instances[i] : ModelData_Instance();
    }
};

// Runs the whole path from document to kit model: the component lists are completed, then the
// visitor walks the root and hands what it meets to the converter, both working with one
// repository. The repository and the converter are new for each call, so the parse count and the
// missing references belong to this transfer alone. An exception thrown on the way passes to the
// caller, who then gets no result at all.
Transferred Transfer(TestProduct& product, bool importHidden = false)
{
    const CATBase_ProductModel& model = product.Done();
    Transferred out;
    // Passed to nothing below: it gathers warnings by being alive while the transfer runs, so it
    // must be made before the visit and read before it goes out of scope.
    const CATBase_WarningCollector warnings;
    CATBase_ExternalReferencesRepository repository(out.missing);
    CATModelG_ProductStructureConverter converter(out.model, new Base_ReaderParametersImpl, repository);
    CATModelG_ProductStructureVisitorWithConverter visitor(importHidden, repository, converter);
    // The third argument is null since nothing stands above the root.
    CATModelG_Assembly root(model.Root(), &model, nullptr);
    root.Accept(visitor);
    out.warnings = warnings.Warnings();
    out.parses = repository.ParseCount();
    return out;
}

std::string Name(const ModelData_BaseObject& object)
{
    return object.Name().ToUTF8().String();
}

// The tree below an element as text: assemblies and parts by name with
// their instances in braces, instances as name>reference; every kit object
// met twice is marked "*" after its first appearance.
std::string Describe(const ModelData_SceneGraphElement& element, std::vector<ModelData_SceneGraphElement>& seen)
{
    // An instance without a child thus reads "Shown.1>-", which differs from one that refers to an
    // empty assembly, "Lost.1>{}".
    if (element.IsNull()) {
        return "-";
    }
    // Compares handles, not names, which is what tells sharing from mere likeness:
    // "Bracket.2>Bracket*" is the part met before, while "Bracket.3>P:Bracket" is another part of
    // the same name. The search is linear, which is enough for trees of a few elements.
    for (const auto& known : seen) {
        if (known == element) {
            return Name(element) + "*";
        }
    }
    // Noted before going down, so an element that contained itself would end in a "*" instead of
    // an endless recursion.
    seen.push_back(element);
    if (element.TypeId() == ModelData_TI_Instance) {
        return Name(element) + ">" + Describe(ModelData_Instance(element).Reference(), seen);
    }
    if (element.TypeId() == ModelData_TI_Part) {
        return "P:" + Name(element);
    }
    // What is neither an instance nor a part is taken to be an assembly.
    std::string text = Name(element) + "{";
    const auto instances = ModelData_Assembly(element).Instances();
    for (std::size_t i = 0; i < instances.size(); ++i) {
        text += (i ? "," : "") + Describe(instances[i], seen);
    }
    return text + "}";
}

// Starts with nothing seen, so a "*" refers to an earlier place in this one tree.
std::string Describe(const Transferred& transferred)
{
    std::vector<ModelData_SceneGraphElement> seen;
    return Describe(transferred.Root(), seen);
}

// Each row places a single component and reads its instance back. A position that is refused and
// one that is the identity both leave the instance unplaced; the number of warnings tells them
// apart.
TEST(CATModelG_ProductStructure, PlacementsFromPositionsStoredByColumns)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Positions thirteen = Translation(1, 2, 3);
    thirteen.push_back(99);
    struct Case
    {
        const char* what;
        Positions position;
        bool placed;
        gp_Pnt origin;  // image of (0, 0, 0)
        gp_Pnt unitX;   // image of (1, 0, 0)
        std::size_t warnings;
    };
    // The turn fixes the storage order: read by columns, (0, 1, 0) is the image of the x axis, as
    // expected here, while read by rows x would go to (0, -1, 0). The scaling by 1e-5 has
    // determinant 1e-5 cubed, 1e-15, and is refused like the zero matrix. Eleven values are too
    // few and give a warning; of thirteen the first twelve are used and the 99 is passed over
    // silently.
    const std::vector<Case> cases = {
        {"translation", Translation(10, 20, 30), true, {10, 20, 30}, {11, 20, 30}, 0},
        {"x onto y", {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}, true, {0, 0, 0}, {0, 1, 0}, 0},
        {"identity", kIdentity, false, {}, {}, 0},
        {"11 values", {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5}, false, {}, {}, 1},
        {"a NaN", {1, 0, 0, 0, 1, 0, 0, 0, 1, nan, 0, 0}, false, {}, {}, 1},
        {"all zeros", Positions(12, 0.0), false, {}, {}, 1},
        {"determinant 1e-15", {1e-5, 0, 0, 0, 1e-5, 0, 0, 0, 1e-5, 1, 1, 1}, false, {}, {}, 1},
        {"13 values", thirteen, true, {1, 2, 3}, {2, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProduct product;
        product.Component("Part.1", c.position);
        const Transferred out = Transfer(product);
        const ModelData_Instance instance = out.Instance(0);
        ASSERT_FALSE(instance.IsNull());
        const gp_Trsf trsf = instance.Transformation().Trsf();
        // A default transformation has the form gp_Identity, so the form shows whether a placement
        // was set. For the unplaced rows the two expected points mean nothing and are not
        // compared.
        EXPECT_EQ(trsf.Form() != gp_Identity, c.placed);
        if (c.placed) {
            // The image of the origin checks the translation alone; the image of (1, 0, 0) adds
            // the first column, for instance (10, 20, 30) + (1, 0, 0) = (11, 20, 30).
            EXPECT_LT(gp_Pnt(0, 0, 0).Transformed(trsf).Distance(c.origin), 1e-12);
            EXPECT_LT(gp_Pnt(1, 0, 0).Transformed(trsf).Distance(c.unitX), 1e-12);
        }
        // Fatal, so that the first warning is read below only if there is one.
        ASSERT_EQ(out.warnings.size(), c.warnings);
        if (c.warnings != 0) {
            EXPECT_NE(out.warnings[0].find("'Part.1'"), std::string::npos) << out.warnings[0];
        }
    }
}

// Numbers that make no usable placement cost a warning and the transfer goes on, but a value that
// is not a list of numbers at all ends it with an exception.
TEST(CATModelG_ProductStructure, APositionOfAnotherTypeEndsTheTransferNamingIt)
{
    TestProduct product;
    CATSchema_SpecObject& component = product.Component("Part.1");
    // Placed separately, as Component() accepts only a list of numbers.
    product.Place(component, CATTest_SpecObjectBuilder::Texts({"a", "b"}));
    try {
        Transfer(product);
        FAIL() << "no exception";
    } catch (const CATBase_Exception& error) {
        const std::string text = error.What().ToUTF8().String();
        // The object named is the one that holds the attribute, the placement, not the component
        // "Part.1" that links to it.
        EXPECT_NE(text.find("Attribute '_Position' of object 'CATPrdPlacement'"), std::string::npos) << text;
        EXPECT_NE(text.find("holds a list of texts value"), std::string::npos) << text;
    }
}

// Builds the value of a "VPAsm" property. The colour is optional on its own, and `packed` carries
// the further optional values that the rows of the test below switch on.
CATSchema_VisualProperty Visual(std::optional<CATSchema_VisualProperty::RGB> colour, std::uint32_t packed = 0)
{
    CATSchema_VisualProperty property;
    property.color = colour;
    property.packed = packed;
    return property;
}

TEST(CATModelG_ProductStructure, InstanceColoursFromVPAsm)
{
    struct Case
    {
        const char* what;
        boost::any value;
        bool coloured;
    };
    const CATSchema_VisualProperty::RGB red{255, 0, 0};
    // The first optional value does not keep the colour from the instance even when it is 0. The
    // second one does when it is present and 0; absent or 1, it lets the colour through. A value
    // of another type counts as no colour and, unlike one under "VPGlobal", does not end the
    // transfer.
    const std::vector<Case> cases = {
        {"red", Visual(red), true},
        {"first optional value 0", Visual(red, 0x000001u), true},
        {"second optional value present, 0", Visual(red, 0x00010000u), false},
        {"second optional value present, 1", Visual(red, 0x01010000u), true},
        {"no colour flag", Visual(std::nullopt), false},
        {"another type", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProduct product;
        CATTest_SpecObjectBuilder::Property(product.Component("A.1"), "VPAsm", c.value);
        const Transferred out = Transfer(product);
        const ModelData_Appearance appearance = out.Instance(0).Appearance();
        ASSERT_EQ(!appearance.IsNull(), c.coloured);
        if (c.coloured) {
            const ModelData_Color colour = appearance.Color();
            // Bytes are scaled to the range 0 to 1, so 255 becomes exactly 1.0; the stored colour
            // has no alpha, and the appearance comes out opaque.
            EXPECT_EQ(colour.R(), 1.0f);
            EXPECT_EQ(colour.G(), 0.0f);
            EXPECT_EQ(colour.B(), 0.0f);
            EXPECT_EQ(colour.A(), 1.0f);
        }
    }

    // Alike colours share the repository's one appearance.
    TestProduct product;
    CATTest_SpecObjectBuilder::Property(product.Component("A.1"), "VPAsm", Visual(CATSchema_VisualProperty::RGB{0, 0, 255}));
    CATTest_SpecObjectBuilder::Property(product.Component("A.2"), "VPAsm", Visual(CATSchema_VisualProperty::RGB{0, 0, 255}));
    const Transferred out = Transfer(product);
    // The casts choose the comparison of the base handle, so the check is about the two handles
    // and not about their colour values.
    EXPECT_TRUE(static_cast<const Base_Handle&>(out.Instance(0).Appearance()) ==
                static_cast<const Base_Handle&>(out.Instance(1).Appearance()));
    EXPECT_FLOAT_EQ(out.Instance(0).Appearance().Color().B(), 1.0f);
}

// The sub-product is reachable only through the hidden component, so the absence of "Inner.1"
// shows that nothing below a hidden instance is visited.
TEST(CATModelG_ProductStructure, HiddenInstancesAreLeftOutWithEverythingBelowThemUnlessImported)
{
    TestProduct product;
    product.Component("Shown.1");
    CATSchema_SpecObject& hidden = product.Component("Hidden.1");
    CATTest_SpecObjectBuilder::Property(hidden, "VPGlobal", false);
    CATSchema_SpecObject& sub = product.Object("SubProduct");
    product.Component("Inner.1", std::nullopt, &sub);
    product.RefersTo(hidden, sub);
    CATTest_SpecObjectBuilder::Property(product.Component("Visible.1"), "VPGlobal", true);

    EXPECT_EQ(Describe(Transfer(product)), "Top{Shown.1>-,Visible.1>-}");
    TestProduct again;
    again.Component("Shown.1");
    CATSchema_SpecObject& hidden2 = again.Component("Hidden.1");
    CATTest_SpecObjectBuilder::Property(hidden2, "VPGlobal", false);
    CATSchema_SpecObject& sub2 = again.Object("SubProduct");
    again.Component("Inner.1", std::nullopt, &sub2);
    again.RefersTo(hidden2, sub2);
    // With hidden instances imported, the component keeps its place in the list and its
    // sub-product is converted as for a visible one.
    EXPECT_EQ(Describe(Transfer(again, true)), "Top{Shown.1>-,Hidden.1>SubProduct{Inner.1>-}}");

    TestProduct wrong;
    // An integer where a boolean belongs: visibility is not guessed from it, the transfer ends
    // with an exception naming the property.
    CATTest_SpecObjectBuilder::Property(wrong.Component("Odd.1"), "VPGlobal", 1);
    try {
        Transfer(wrong);
        FAIL() << "no exception";
    } catch (const CATBase_Exception& error) {
        EXPECT_NE(error.What().ToUTF8().String().find("'VPGlobal'"), std::string::npos);
    }
}

TEST(CATModelG_ProductStructure, RootsWithoutComponentsOrWithoutRootObjectAreOneEmptyAssembly)
{
    // Has a root object but no "_Component" list, as Done() writes lists only for owners that were
    // given components.
    TestProduct bare;
    const Transferred out = Transfer(bare);
    EXPECT_EQ(Describe(out), "Top{}");

    auto document = std::make_unique<CATSchema_DocumentProperty>();
    // Built without TestProduct, whose constructor would add a root object, and therefore
    // transferred by the explicit steps below instead of Transfer(). The one object present has no
    // "IsRoot", so Root() is null, and the assembly takes its name from the path alone.
    CATBase_ProductModel noRoot(std::move(document));
    noRoot.path = "/x/NoRoot.CATProduct";
    CATTest_SpecObjectBuilder(noRoot.partSpecObjects).Object(1, "ASMPRODUCT");
    EXPECT_EQ(noRoot.Root(), nullptr);
    Transferred none;
    CATBase_ExternalReferencesRepository repository(none.missing);
    CATModelG_ProductStructureConverter converter(none.model, new Base_ReaderParametersImpl, repository);
    CATModelG_ProductStructureVisitorWithConverter visitor(false, repository, converter);
    CATModelG_Assembly root(noRoot.Root(), &noRoot, nullptr);
    root.Accept(visitor);
    EXPECT_EQ(Describe(none), "NoRoot{}");
}

// The name must match as a whole, so "IsRootX" on the first object does not count. The second
// object wins although its property is false and is not the first in its list; the third, with a
// true one, comes too late.
TEST(CATModelG_ProductStructure, RootIsTheFirstObjectWithAnIsRootProperty)
{
    CATBase_ProductModel model(nullptr);
    CATTest_SpecObjectBuilder objects(model.partSpecObjects);
    CATTest_SpecObjectBuilder::Property(objects.Object(1, "A"), "IsRootX", true);
    CATSchema_SpecObject& second = objects.Object(2, "B");
    CATTest_SpecObjectBuilder::Property(second, "Other", 1);
    CATTest_SpecObjectBuilder::Property(second, "IsRoot", false);  // only its presence counts
    CATTest_SpecObjectBuilder::Property(objects.Object(3, "C"), "IsRoot", true);
    EXPECT_EQ(model.Root(), &second);
}

TEST(CATModelG_ProductStructure, InternalSubProductsOfOneTypeStayApartWithTheirOwnPlacements)
{
    TestProduct product;
    // Two sub-products of one type, each with its own component.
    CATSchema_SpecObject& subA = product.Object("Gear");
    // The same type name as the first on purpose: were converted sub-products looked up by type,
    // both components would get the same assembly and the second would read "Gear*".
    CATSchema_SpecObject& subB = product.Object("Gear");
    product.Component("InA.1", Translation(9, 9, 9), &subA);
    product.Component("InB.1", std::nullopt, &subB);
    CATSchema_SpecObject& compA = product.Component("Comp.1");
    CATSchema_SpecObject& compB = product.Component("Comp.2");
    product.RefersTo(compA, subA);
    product.RefersTo(compB, subB);
    // Comp.1's own list pairs with subA's (one each): its component takes the
    // placement (0, 0, 5) of Comp.1's side. Comp.2 lists two, so InB.1 keeps
    // its own (none).
    CATSchema_SpecObject& contextA = product.Object("ASMPRODUCT");
    product.Place(contextA, Translation(0, 0, 5));
    // Linked directly, and the listed objects made with Object(), so that they are not noted as
    // components of the root. Done() does not touch this list, since no component was added with
    // `compA` as its owner.
    CATTest_SpecObjectBuilder::Links(compA, "_Component", {&contextA});
    CATSchema_SpecObject& contextB1 = product.Object("ASMPRODUCT");
    CATSchema_SpecObject& contextB2 = product.Object("ASMPRODUCT");
    product.Place(contextB1, Translation(7, 7, 7));
    CATTest_SpecObjectBuilder::Links(compB, "_Component", {&contextB1, &contextB2});
    const Transferred out = Transfer(product);
    EXPECT_EQ(Describe(out), "Top{Comp.1>Gear{InA.1>-},Comp.2>Gear{InB.1>-}}");
    const auto inA = ModelData_Assembly(out.Instance(0).Reference()).Instances().at(0);
    const auto inB = ModelData_Assembly(out.Instance(1).Reference()).Instances().at(0);
    // The outer placement replaces the component's own: with the two combined the point would lie
    // at (9, 9, 14).
    EXPECT_LT(gp_Pnt().Transformed(inA.Transformation().Trsf()).Distance(gp_Pnt(0, 0, 5)), 1e-12);
    // One component against two listed objects cannot be paired, so the (7, 7, 7) of the first of
    // them is not used either.
    EXPECT_EQ(inB.Transformation().Trsf().Form(), gp_Identity);
}

// The root contains Sub.1, which refers to Sub, whose component Back.1 refers to the root again.
// The walk stops at Back.1, keeping the instance without a child. The reference leads to the
// document's root, so the warning names it by the file path.
TEST(CATModelG_ProductStructure, AReferenceIntoItsOwnBranchGetsNoChild)
{
    TestProduct product;
    CATSchema_SpecObject& sub = product.Object("Sub");
    CATSchema_SpecObject& back = product.Component("Back.1", std::nullopt, &sub);
    product.RefersTo(back, *product.root);
    product.RefersTo(product.Component("Sub.1"), sub);
    const Transferred out = Transfer(product);
    EXPECT_EQ(Describe(out), "Top{Sub.1>Sub{Back.1>-}}");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_NE(out.warnings[0].find("Skipped the reference of instance 'Back.1' to '/nowhere/Top.CATProduct': it "
                                   "contains itself."),
              std::string::npos)
        << out.warnings[0];
}

TEST(CATModelG_ProductStructure, AProductFileReferringToItselfUnderAnyNameGetsNoChild)
{
    const TempFolder folder;
    // Any file with the container signature will do: a reference on the
    // branch is never parsed.
    const std::string top = folder.Write("Top.CATProduct", {'V', '5', '_', 'C', 'F', 'V', '2', 0, 1, 2, 3});
    // A second path to the same file: comparing the path strings would miss the cycle, so the file
    // behind the link has to be recognised.
    std::filesystem::create_symlink(top, folder / "Alias.CATProduct");
    for (const std::string stored : {top, folder / "Alias.CATProduct"}) {
        SCOPED_TRACE(stored);
        TestProduct product(top);
        product.RefersTo(product.Component("Self.1"), CATSchema_SymbolProperty::CATProduct, stored);
        const Transferred out = Transfer(product);
        EXPECT_EQ(Describe(out), "Top{Self.1>-}");
        // Zero shows that the cycle is found before the file is opened for parsing, not after.
        EXPECT_EQ(out.parses, 0u);
        ASSERT_EQ(out.warnings.size(), 1u);
        EXPECT_NE(out.warnings[0].find("it contains itself"), std::string::npos);
    }
}

// The depths 200 and 300 lie clear of the bound on either side, so the result does not hang on
// whether the root itself is counted.
TEST(CATModelG_ProductStructure, NestingIsBoundedAt256Assemblies)
{
    for (const int depth : {200, 300}) {
        SCOPED_TRACE(depth);
        TestProduct product;
        CATSchema_SpecObject* owner = product.root;
        for (int level = 0; level < depth; ++level) {
            CATSchema_SpecObject& next = product.Object("Level");
            // Each level is a new object, so the chain is deep without containing itself and only
            // the depth limit can stop it.
            product.RefersTo(product.Component("L", std::nullopt, owner), next);
            owner = &next;
        }
        if (depth <= 256) {
            const Transferred out = Transfer(product);
            std::size_t levels = 0;
            // Goes down through the first instance of each assembly until one has none. The root
            // is counted too: 200 nested levels give 201.
            for (ModelData_SceneGraphElement element = out.Root(); !element.IsNull(); ++levels) {
                const auto instances = ModelData_Assembly(element).Instances();
                element = instances.empty() ? ModelData_SceneGraphElement() : instances[0].Reference();
            }
            EXPECT_EQ(levels, static_cast<std::size_t>(depth) + 1);
        } else {
            try {
                Transfer(product);
                FAIL() << "no exception";
            } catch (const CATBase_Exception& error) {
                EXPECT_EQ(error.What().ToUTF8().String(), "Product structure is deeper than 256 levels.");
            }
        }
    }
}

// One component has a name of the wrong type and the other has no name at all. Both instances end
// up unnamed, but only the first is worth a warning: a missing name is accepted silently.
TEST(CATModelG_ProductStructure, InstanceNamesOfAnotherTypeAreLeftOutWithAWarning)
{
    TestProduct product;
    CATSchema_SpecObject& odd = product.Component(nullptr);
    CATTest_SpecObjectBuilder::Value(odd, "_InstanceName", 42);
    product.Component(nullptr);
    const Transferred out = Transfer(product);
    EXPECT_EQ(Describe(out), "Top{>-,>-}");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_NE(out.warnings[0].find("Attribute '_InstanceName' of object 'ASMPRODUCT' (tag "), std::string::npos);
    EXPECT_NE(out.warnings[0].find("holds a int value where text was expected"), std::string::npos);
}

TEST(CATModelG_ProductStructure, PartFilesAreParsedOncePerTransferAndSharedPerBranchColour)
{
    const TempFolder folder;
    const std::string part = folder.Write("parts/Bracket.CATPart", PartFile());
    // The file exists, so the instance left without a child below is due to the kind of the
    // reference and not to a missing file, as the empty table at the end confirms.
    const std::string cgr = folder.Write("parts/Mesh.cgr", {1});
    TestProduct product(folder / "Top.CATProduct");
    product.RefersTo(product.Component("Bracket.1"), CATSchema_SymbolProperty::CATPart, part);
    product.RefersTo(product.Component("Bracket.2"), CATSchema_SymbolProperty::CATPart, part);
    CATSchema_SpecObject& blue = product.Component("Bracket.3");
    product.RefersTo(blue, CATSchema_SymbolProperty::CATPart, part);
    // The colour on the branch calls for a part of its own, though the parsed document behind it
    // is shared: three references, two parts, one parse.
    CATTest_SpecObjectBuilder::Property(blue, "VPAsm", Visual(CATSchema_VisualProperty::RGB{0, 0, 255}));
    product.RefersTo(product.Component("Mesh.1"), CATSchema_SymbolProperty::CGR, cgr);
    product.RefersTo(product.Component("Material.1"), CATSchema_SymbolProperty::CATMaterial, cgr);
    const Transferred out = Transfer(product);
    // One part for the two plain branches, another for the coloured one;
    // CGR and material references give no child.
    EXPECT_EQ(Describe(out), "Top{Bracket.1>P:Bracket,Bracket.2>Bracket*,Bracket.3>P:Bracket,Mesh.1>-,Material.1>-}");
    EXPECT_EQ(out.parses, 1u);
    EXPECT_TRUE(out.Instance(0).Reference() == out.Instance(1).Reference());
    EXPECT_FALSE(out.Instance(0).Reference() == out.Instance(2).Reference());
    EXPECT_TRUE(out.missing.empty());
}

// References that cannot be found still get a child, an unnamed part or an unnamed assembly
// according to the kind stored with the reference. The two missing parts share one child, hence
// the "*" with no name before it.
TEST(CATModelG_ProductStructure, MissingReferencesAreRecordedPerInstanceWithOneEmptyChildPerKind)
{
    const TempFolder folder;
    TestProduct product(folder / "Top.CATProduct");
    const std::string gone = "C:\\work\\proj\\parts\\Gone.CATPart";
    product.RefersTo(product.Component("Missing.1"), CATSchema_SymbolProperty::CATPart, gone);
    product.RefersTo(product.Component("Missing.2"), CATSchema_SymbolProperty::CATPart, gone);
    product.RefersTo(product.Component("Lost.1"), CATSchema_SymbolProperty::CATProduct, "D:\\Lost.CATProduct");
    const Transferred out = Transfer(product);
    EXPECT_EQ(Describe(out), "Top{Missing.1>P:,Missing.2>*,Lost.1>{}}");
    ASSERT_EQ(out.missing.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Looked up by instance and not by child: Missing.1 and Missing.2 share their child yet
        // have an entry each, which is why three entries are expected.
        const auto entry = out.missing.find(out.Instance(i));
        ASSERT_NE(entry, out.missing.end());
        ASSERT_EQ(entry->second.size(), 1u);
        // The path is recorded as it was stored, drive letter and backslashes included, not as any
        // place it was searched for.
        EXPECT_EQ(entry->second[0].ToUTF8().String(), i < 2 ? gone : "D:\\Lost.CATProduct");
    }
}

TEST(CATModelG_ProductStructure, ReferencedFilesThatAreNoProductOrDoNotParse)
{
    const TempFolder folder;
    const std::string part = folder.Write("p.CATPart", PartFile());
    // Begins with a container signature followed by bytes that make no container, so the file is
    // accepted as found and then fails in the parser. The next one lacks the signature and is
    // never given to the parser.
    const std::string broken = folder.Write("broken.CATPart", {'V', '5', '_', 'C', 'F', 'V', '3', 0, 'n', 'o', 'p', 'e'});
    const std::string foreign = folder.Write("foreign.CATPart", {'n', 'o', 'p', 'e'});
    // A part file named as a product gives an empty assembly named after it;
    // the parser names what it refuses; a file that is no CATIA V5 file at
    // all counts as missing.
    TestProduct product(folder / "Top.CATProduct");
    // The content is a valid part but the reference asks for a product; the name "p" is the stem
    // of the file.
    product.RefersTo(product.Component("P.1"), CATSchema_SymbolProperty::CATProduct, part);
    const Transferred out = Transfer(product);
    EXPECT_EQ(Describe(out), "Top{P.1>p{}}");
    EXPECT_TRUE(out.missing.empty());

    TestProduct bad(folder / "Top.CATProduct");
    // A file that was found but cannot be parsed ends the whole transfer; it is not recorded as
    // missing.
    bad.RefersTo(bad.Component("B.1"), CATSchema_SymbolProperty::CATPart, broken);
    std::vector<std::string> lines;
    try {
        Transfer(bad);
        ADD_FAILURE() << "no exception";
    } catch (const Base_Exception& error) {
        EXPECT_FALSE(error.What().ToUTF8().String().empty());
    }

    TestProduct other(folder / "Top.CATProduct");
    other.RefersTo(other.Component("F.1"), CATSchema_SymbolProperty::CATPart, foreign);
    const Transferred missing = Transfer(other);
    // The file is on disk, but is turned away before parsing and reported under its path like one
    // that does not exist.
    EXPECT_EQ(missing.parses, 0u);
    ASSERT_EQ(missing.missing.size(), 1u);
    ASSERT_EQ(missing.missing.begin()->second.size(), 1u);
    EXPECT_EQ(missing.missing.begin()->second[0].ToUTF8().String(), foreign);
}

// Registering an element opens a frame, recording adds to the frame opened last, and a flush
// closes a frame and moves its paths to the table under its element.
TEST(CATBase_ExternalReferencesRepository, FramesCollectPerInstanceAndAFirstListStays)
{
    Base_ReaderSharedData::MissingReferenceTable missing;
    CATBase_ExternalReferencesRepository repository(missing);
    const ModelData_SceneGraphElement a = ModelData_Part::Create("a");
    const ModelData_SceneGraphElement b = ModelData_Part::Create("b");
    repository.RegisterParentSGEForMissingExtRefs(a);
    repository.RecordMissingReference("x");
    // The same path twice, since repeats within a frame are kept.
    repository.RecordMissingReference("x");
    repository.RegisterParentSGEForMissingExtRefs(b);
    repository.RecordMissingReference("y");
    // Two flushes for the two open frames: "y" goes to b, and both "x" go to a.
    repository.FlushRecordedMissingExtRefs();
    repository.FlushRecordedMissingExtRefs();
    repository.RegisterParentSGEForMissingExtRefs(a);
    // Dropped at the next flush, as the table already holds a list for a: the first list is
    // neither replaced nor extended.
    repository.RecordMissingReference("z");
    repository.FlushRecordedMissingExtRefs();
    // A frame closed with nothing recorded leaves the list of b as it is.
    repository.RegisterParentSGEForMissingExtRefs(b);
    repository.FlushRecordedMissingExtRefs();
    // Checked before the lookups below, since operator[] would add an empty entry for an absent
    // key and change the size.
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[a], (std::vector<Base_UTF16String>{"x", "x"}));
    EXPECT_EQ(missing[b], (std::vector<Base_UTF16String>{"y"}));
    // Without a frame nothing is recorded, and a flush without one is harmless.
    repository.RecordMissingReference("w");
    repository.FlushRecordedMissingExtRefs();
    EXPECT_EQ(missing.size(), 2u);
}

} // namespace
} // namespace ferrox::internal
