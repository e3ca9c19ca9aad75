/*
 * Parses small archives with material documents and checks the entities, links and log lines that
 * result. MaterialArchive writes an archive around a given material fragment, parses it while a
 * listener collects the log, and offers the root's children by type. The tests go from rendering
 * features and their domains, through material connections, to material references with
 * tessellation children. The last one follows the complete bench archive from a bolt's face to the
 * rendering values of its material.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/DS3DXMLBase_VoidEntityVisitor.h"

#include "kit/Base/Base_Logger.h"
#include "rm/DS3DXMLRM_Parser.h"
#include "schema/DS3DXMLSchema_CATMatConnection.h"
#include "schema/DS3DXMLSchema_CATMaterial.h"
#include "schema/DS3DXMLSchema_CATMaterialRef.h"
#include "schema/DS3DXMLSchema_MaterialDomain.h"
#include "schema/DS3DXMLSchema_MaterialDomainInstance.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"
#include "schema/DS3DXMLSchema_Osm.h"
#include "schema/DS3DXMLSchema_Reference3D.h"
#include "schema/DS3DXMLSchema_CGREntities.h"
#include "schema/DS3DXMLSchema_ProductStructure.h"
#include "schema/DS3DXMLSchema_ReferenceRep.h"
#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

using namespace ferrox;
using namespace ferrox::internal;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;
using Documents = ferrox::testing::DS3DXMLTest_Documents;

namespace {

class MaterialLogCatcher : public Base_Logger::Listener {
public:
  // The level is dropped, so expected lines here consist of the message text alone.
  void Log(int, const Base_UTF16String& text, const Base_Logger::Location&) override {
    Lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> Lines;
};

// Name and value go into the attributes without escaping, so they must not contain quotes,
// ampersands or angle brackets.
std::string Property(const std::string& name, const std::string& value) {
  return "<Property Name=\"" + name + "\" Value=\"" + value + "\"/>";
}

// The material document is read before the Osm documents its domains name.
struct MaterialArchive {
  std::shared_ptr<DS3DXMLBase_Model> Model;
  std::vector<std::string> Log;
  const DS3DXMLSchema_Model3DXML* Root = nullptr;

  // The fragment is placed after the product structure, inside the same model document. That
  // structure supplies the references 1 (Bench) and 2 (Bolt), which the connection tests use as
  // targets.
  MaterialArchive(const std::string& materials, const std::vector<Writer::Entry>& others) {
    const std::string model = R"(<?xml version="1.0"?><Model_3dxml><Header><SchemaVersion>4.3</SchemaVersion></Header>
      <ProductStructure root="1"><Reference3D id="1" name="Bench"/><Reference3D id="2" name="Bolt"/></ProductStructure>)" +
                              materials + "</Model_3dxml>";
    std::vector<Writer::Entry> entries{
        {"Manifest.xml", "<?xml version=\"1.0\"?><Manifest><Root>Bench.3dxml</Root></Manifest>"},
        {"Bench.3dxml", model}};
    entries.insert(entries.end(), others.begin(), others.end());
    const auto catcher = std::make_shared<MaterialLogCatcher>();
    // The listener is registered just around the parse, so Log holds this archive's lines and not
    // those of an earlier one.
    Base_Logger::GlobalInstance().AddListener(catcher);
    DS3DXMLRM_Parser parser;
    Model = parser.Parse(Base_UTF16String(Writer::WriteTemporary(Writer::Make(entries), "material.3dxml")));
    Base_Logger::GlobalInstance().RemoveListener(catcher);
    Log = catcher->Lines;
    // Root stays null without a model. The tests therefore assert Model before they call All,
    // which dereferences Root.
    if (Model) Root = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(Model->Root());
  }

  template <class T>
  std::vector<const T*> All() const {
    // Looks at the root's direct children only, in document order, so nested elements are not
    // found. The pointers are borrowed and stay valid as long as this archive holds its Model.
    std::vector<const T*> found;
    for (const auto& child : Root->children) {
      if (const auto* typed = dynamic_cast<const T*>(child.get())) found.push_back(typed);
    }
    return found;
  }

};

}  // namespace

TEST(DS3DXMLRM_MaterialDrivers, RenderingFeaturesAndTheirDomains) {
  // One irregular property each: AmbientColor is repeated, DiffuseColor has an empty field,
  // SpecularColor has a space before its comma, and EmissiveColor consists of the opening bracket.
  // The values checked below follow from these texts.
  const std::string feature = "<Feature StartUp=\"RenderingFeature\">" + Property("AmbientColor", "[0.2,0.4,0.6]") +
                              Property("AmbientColor", "[0.9,0.9,0.9]") + Property("DiffuseColor", "[0.2,,0.4,0.6]") +
                              Property("SpecularColor", "[0.2 ,0.4,0.6]") + Property("EmissiveColor", "[") +
                              Property("AmbientCoef", "0.5") + "</Feature>";
  // An earlier feature with every colour at 1. If the domain were linked to the first feature
  // instead of the last, the ambient red below would be 1 and not 0.2.
  const std::string first = "<Feature StartUp=\"RenderingFeature\">" + Property("AmbientColor", "[1,1,1]") +
                            Property("DiffuseColor", "[1,1,1]") + Property("SpecularColor", "[1,1,1]") +
                            Property("EmissiveColor", "[1,1,1]") + "</Feature>";
  // Domain 10 is the one that links. Domain 11 spells its kind in lower case, 12 names an entry
  // that is a model document, and 13 names an entry the archive does not hold.
  const MaterialArchive parsed(R"(
    <MaterialDomain id="10" name="Steel" version="1" format="TECHREP" associatedFile="urn:3DXML:Steel.osm">
      <V_MatDomain>Rendering</V_MatDomain></MaterialDomain>
    <MaterialDomain id="11" name="Lower" associatedFile="urn:3DXML:Steel.osm"><V_MatDomain>rendering</V_MatDomain></MaterialDomain>
    <MaterialDomain id="12" name="Model" associatedFile="urn:3DXML:Bench.3dxml"><V_MatDomain>Rendering</V_MatDomain></MaterialDomain>
    <MaterialDomain id="13" name="Missing" associatedFile="urn:3DXML:None.osm"><V_MatDomain>Rendering</V_MatDomain></MaterialDomain>
    <CATMaterialRef id="20"><MaterialDomainInstance id="21" name="Steel.1"><IsAggregatedBy>20</IsAggregatedBy><IsInstanceOf>10</IsInstanceOf></MaterialDomainInstance></CATMaterialRef>)",
                      {{"Steel.osm", "<Osm>" + first + feature + "<Feature StartUp=\"renderingfeature\"/></Osm>"},
                       {"Bare.osm", "<Osm><Feature StartUp=\"RenderingFeature\"/></Osm>"}});
  ASSERT_TRUE(parsed.Model);
  const auto domains = parsed.All<DS3DXMLSchema_MaterialDomain>();
  ASSERT_EQ(domains.size(), 4u);
  // Steel.osm ends with a feature whose StartUp is "renderingfeature". It comes last in the
  // document, so the colours below also show that the key is case sensitive and that this element
  // does not count as the last feature.
  const DS3DXMLSchema_RenderingFeature* rf = domains[0]->renderingFeature;
  ASSERT_TRUE(rf);  // linked forward into an entry read later: the last feature
  EXPECT_EQ(domains[0]->format, "TECHREP");
  // The first AmbientColor wins over the repeated one, which would have given 0.9.
  EXPECT_EQ(rf->ambientColor.red, 0.2);
  EXPECT_EQ(rf->ambientColor.blue, 0.6);
  // In "[0.2,,0.4,0.6]" the doubled comma counts as one separator, so 0.4 is still green and 0.6
  // blue.
  EXPECT_EQ(rf->diffuseColor.green, 0.4);
  EXPECT_EQ(rf->diffuseColor.blue, 0.6);
  EXPECT_EQ(rf->specularColor.red, 0.2);
  // In "[0.2 ,0.4,0.6]" the space and the comma count as two separators. The empty piece between
  // them reads as green 0, 0.4 moves on to blue, and 0.6 has no component left.
  EXPECT_EQ(rf->specularColor.green, 0.0);
  EXPECT_EQ(rf->specularColor.blue, 0.4);
  EXPECT_EQ(rf->emissiveColor.red, 0.0);  // only the bracket: unchanged
  EXPECT_EQ(rf->ambientCoef, 0.5);
  // The feature has no DiffuseCoef property, so the coefficient keeps its initial 0.
  EXPECT_EQ(rf->diffuseCoef, 0.0);
  EXPECT_EQ(domains[1]->renderingFeature, nullptr);
  EXPECT_EQ(domains[2]->renderingFeature, nullptr);
  EXPECT_EQ(domains[3]->renderingFeature, nullptr);

  const auto refs = parsed.All<DS3DXMLSchema_CATMaterialRef>();
  ASSERT_EQ(refs.size(), 1u);
  ASSERT_EQ(refs[0]->children.size(), 1u);
  const auto* instance = dynamic_cast<const DS3DXMLSchema_MaterialDomainInstance*>(refs[0]->children[0].get());
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->instanceOf, domains[0]);
  EXPECT_EQ(instance->aggregatedBy, nullptr);  // id 20 is a document entity, not a material reference

  // The bare feature has no colours: one warning each, the read goes on.
  for (const char* name : {"AmbientColor", "DiffuseColor", "SpecularColor", "EmissiveColor"}) {
    const std::string line = std::string("3DXML: rendering feature in 'Bare.osm' has no ") + name + "; it reads as 0.";
    // The count must be exactly 1: a warning that is missing fails, and so does one that is
    // repeated. No domain names Bare.osm, so the entry is read and reported without being linked.
    EXPECT_EQ(std::count(parsed.Log.begin(), parsed.Log.end(), line), 1) << line;
  }
}

TEST(DS3DXMLRM_MaterialDrivers, ConnectionsListTheirTargets) {
  // The first connection has two target lists, {1} and {2, 9, 1}, and relations with another role
  // or no content at all. The second has a target but no material. The third sits inside a
  // CATMaterial.
  const MaterialArchive parsed(R"(
    <CATMatConnection id="30" name="Applied">
      <PLMRelation><C_Role>CATMaterialReferenceLink</C_Role><Ids><id>urn:3DXML:CATMaterialRef.3dxml#4</id></Ids></PLMRelation>
      <PLMRelation><C_Role>CATMaterialTargetLink</C_Role><Ids><id>1</id></Ids></PLMRelation>
      <PLMRelation><C_Role>CATMaterialTargetLink</C_Role><Ids><id>2</id><x>9</x><id>1</id></Ids></PLMRelation>
      <PLMRelation><C_Role>Other</C_Role><Ids><id>1</id></Ids></PLMRelation>
      <PLMRelation/>
    </CATMatConnection>
    <CATMatConnection id="31" name="NoMaterial">
      <PLMRelation><C_Role>CATMaterialTargetLink</C_Role><Ids><id>1</id></Ids></PLMRelation>
    </CATMatConnection>
    <CATMaterial id="40"><CATMatConnection name="Nested"/></CATMaterial>)",
                      {});
  ASSERT_TRUE(parsed.Model);
  const auto connections = parsed.All<DS3DXMLSchema_CATMatConnection>();
  // The nested connection is not among these two, since it is a child of the material and not of
  // the root.
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0]->name, "Applied");
  EXPECT_EQ(connections[0]->materialReference, nullptr);  // no such entry in the archive
  std::vector<std::string> names;
  for (const auto* entity : connections[0]->connectedEntities) {
    // The cast is unchecked and relies on both found targets being Reference3D elements of the
    // fixture. A target of another type here would be undefined behaviour.
    names.push_back(static_cast<const DS3DXMLSchema_Reference3D*>(entity)->name);
  }
  // The names follow the order of the ids in the list, 2 before 1, not the order of the references
  // in the structure. Lists added together would have given Bench, Bolt, Bench.
  EXPECT_EQ(names, (std::vector<std::string>{"Bolt", "Bench"}));  // the last target list, id 9 finds nothing
  // Without a material relation the material target is still the current
  // entry, so the connection is resolved: no material, its one target.
  EXPECT_EQ(connections[1]->materialReference, nullptr);
  ASSERT_EQ(connections[1]->connectedEntities.size(), 1u);
  const auto materials = parsed.All<DS3DXMLSchema_CATMaterial>();
  ASSERT_EQ(materials.size(), 1u);
  // The single child is the nested connection, kept by its parent although it has no id.
  EXPECT_EQ(materials[0]->children.size(), 1u);
}

namespace {

// Names the material entities and tessellation entities it meets, in order.
class MaterialWalk : public DS3DXMLBase_VoidEntityVisitor<true>, public CATBase_CGRVoidEntityVisitor<true> {
public:
  using DS3DXMLBase_VoidEntityVisitor<true>::VisitEnter;
  using CATBase_CGRVoidEntityVisitor<true>::VisitEnter;
  // The visits return true so that the walk goes on into the children. With false here, the calls
  // for the children that the test expects could be lost.
  bool VisitEnter(const DS3DXMLSchema_CATMaterialRef&) override {
    Calls.push_back("CATMaterialRef");
    return true;
  }
  bool VisitEnter(const DS3DXMLSchema_MaterialDomainInstance&) override {
    Calls.push_back("MaterialDomainInstance");
    return true;
  }
  // This overload comes from the tessellation visitor base, the two above from the document
  // visitor base. The name is added because two such references occur and their order is checked.
  bool VisitEnter(const CATCGRSchema_CATMatReference& material) override {
    Calls.push_back("CATMatReference " + material.name);
    return true;
  }
  std::vector<std::string> Calls;
};

}  // namespace

TEST(DS3DXMLRM_MaterialDrivers, MaterialReferencesKeepTheirTessellationChildrenApart) {
  // The instance names 22 as its aggregator before element 22 has appeared, so the link can be
  // tied only after the whole reference is read. Element 23 is called Reference and is recognised
  // by its xsi:type.
  const MaterialArchive parsed(R"(
    <MaterialDomain id="10" name="Steel" associatedFile="urn:3DXML:None.osm"><V_MatDomain>Rendering</V_MatDomain></MaterialDomain>
    <CATMaterialRef id="20" name="Steel">
      <MaterialDomainInstance id="21" name="Steel.1"><IsAggregatedBy>22</IsAggregatedBy><IsInstanceOf>10</IsInstanceOf></MaterialDomainInstance>
      <CATMatReference id="22" name="Steel"/>
      <Reference xsi:type="CATMatReference" id="23" name="ByType"/>
      <SurfaceAttributes/>
      <Unknown/>
    </CATMaterialRef>
    <CATMatConnection id="30" name="Applied">
      <PLMRelation><C_Role>CATMaterialReferenceLink</C_Role><Ids><id>23</id></Ids></PLMRelation>
    </CATMatConnection>)",
                               {});
  ASSERT_TRUE(parsed.Model);
  const auto refs = parsed.All<DS3DXMLSchema_CATMaterialRef>();
  ASSERT_EQ(refs.size(), 1u);
  // Each pass keeps what its own table knows, by name or type, in document
  // order; tessellation elements with no meaning outside a representation
  // are passed over.
  ASSERT_EQ(refs[0]->cgrChildren.size(), 2u);
  // The casts check the concrete type of each child. Position 0 is element 22 and position 1 is
  // element 23, as in the document.
  const auto* steel = dynamic_cast<const CATCGRSchema_CATMatReference*>(refs[0]->cgrChildren[0].get());
  const auto* byType = dynamic_cast<const CATCGRSchema_CATMatReference*>(refs[0]->cgrChildren[1].get());
  ASSERT_TRUE(steel && byType);
  EXPECT_EQ(steel->name, "Steel");
  EXPECT_EQ(byType->name, "ByType");
  ASSERT_EQ(refs[0]->children.size(), 1u);
  const auto* instance = dynamic_cast<const DS3DXMLSchema_MaterialDomainInstance*>(refs[0]->children[0].get());
  ASSERT_TRUE(instance);
  // Both are link targets by their ids.
  EXPECT_EQ(instance->aggregatedBy, steel);
  EXPECT_EQ(instance->instanceOf, parsed.All<DS3DXMLSchema_MaterialDomain>().at(0));
  EXPECT_EQ(parsed.All<DS3DXMLSchema_CATMatConnection>().at(0)->materialReference, byType);
  // Only the element neither table knows is named.
  std::vector<std::string> unread;
  // The log can hold other lines as well, for example about the domain's file None.osm, which the
  // archive does not contain. The filter keeps the test to the unread elements; SurfaceAttributes
  // must not be among them.
  for (const std::string& line : parsed.Log) {
    if (line.find("is not read") != std::string::npos) unread.push_back(line);
  }
  EXPECT_EQ(unread, (std::vector<std::string>{"3DXML: element 'Unknown' in 'Bench.3dxml' is not read."}));

  // The tessellation children are visited first, as tessellation entities.
  MaterialWalk walk;
  // The walker derives from two visitors, and the cast selects the document one as the way in. The
  // tessellation calls still arrive in the same object, so a single list shows the order across
  // both kinds.
  refs[0]->Accept(static_cast<DS3DXMLBase_EntityVisitor&>(walk));
  EXPECT_EQ(walk.Calls, (std::vector<std::string>{"CATMaterialRef", "CATMatReference Steel", "CATMatReference ByType",
                                                  "MaterialDomainInstance"}));
}

// The bench archive's bolt applies the material "Steel", whose domain names
// the Osm entry's rendering feature; the material's entry follows the
// bolt's, the Osm entry follows the material's.
TEST(DS3DXMLRM_MaterialDrivers, TheBenchBoltLinksToItsMaterialAndRendering) {
  const std::vector<Writer::Entry> entries = Documents::Bench();
  std::vector<std::string> order;
  for (const auto& entry : entries) order.push_back(entry.Name);
  // Gives the position of an entry, or order.size() for a name that is not there.
  const auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  ASSERT_LT(at("Bolt.3DRep"), at("CATMaterialRef.3dxml"));
  ASSERT_LT(at("CATMaterialRef.3dxml"), at("Steel_Rendering.osm"));
  // This bound makes the two checks above meaningful: positions rise strictly and the last is
  // below the size, so all three entries are present.
  ASSERT_LT(at("Steel_Rendering.osm"), static_cast<std::ptrdiff_t>(order.size()));

  const auto catcher = std::make_shared<MaterialLogCatcher>();
  Base_Logger::GlobalInstance().AddListener(catcher);
  std::shared_ptr<DS3DXMLBase_Model> model;
  {
    // The parser is destroyed at the end of this block, so everything below also checks that the
    // model stands without it.
    DS3DXMLRM_Parser parser;
    model = parser.Parse(Base_UTF16String(Writer::WriteTemporary(Writer::Make(entries), "bench-material.3dxml")));
  }
  Base_Logger::GlobalInstance().RemoveListener(catcher);
  ASSERT_TRUE(model);

  // BoltRep's one face: no colour, the material "Steel".
  const auto* root = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(model->Root());
  ASSERT_TRUE(root);
  const CATCGRSchema_Representation* bolt = nullptr;
  for (const auto& child : root->children) {
    if (const auto* structure = dynamic_cast<const DS3DXMLSchema_ProductStructure*>(child.get())) {
      for (const auto& element : structure->children) {
        const auto* rep = dynamic_cast<const DS3DXMLSchema_ReferenceRep*>(element.get());
        // A representation that is missing or of another type leaves bolt null, and the assertion
        // after the loops reports it.
        if (rep && rep->name == "BoltRep") bolt = dynamic_cast<const CATCGRSchema_Representation*>(rep->representation);
      }
    }
  }
  ASSERT_TRUE(bolt);
  // From here the path goes down one level at a time: bag, polygonal representation, face set,
  // face. Each cast is asserted before the next step dereferences its result, and sizes are
  // checked before an index is used.
  const auto* bag = dynamic_cast<const CATCGRSchema_BagRep*>(bolt->child.get());
  ASSERT_TRUE(bag && bag->children.size() == 1u);
  const auto* polygonal = dynamic_cast<const CATCGRSchema_PolygonalRep*>(bag->children[0].get());
  ASSERT_TRUE(polygonal && !polygonal->primitiveSets.empty());
  const auto* faces = dynamic_cast<const CATCGRSchema_Faces*>(polygonal->primitiveSets[0].get());
  ASSERT_TRUE(faces && faces->primitives.size() == 1u);
  const auto* face = dynamic_cast<const CATCGRSchema_Face*>(faces->primitives[0].get());
  ASSERT_TRUE(face && face->surfaceAttributes);
  EXPECT_FALSE(face->surfaceAttributes->color);
  // The pointer is kept for comparison by identity: the material on the face must be the very
  // object read later from the material entry, not an equal copy.
  const CATCGRSchema_CATMatReference* steel = face->surfaceAttributes->material;
  ASSERT_TRUE(steel);
  EXPECT_EQ(steel->name, "Steel");

  // The material reference's domain instance ties it to the domain whose
  // rendering feature is the Osm entry's.
  const DS3DXMLSchema_MaterialDomainInstance* instance = nullptr;
  // The material document is a model file of its own beside the root document, so the search
  // covers the model's entities rather than the children of the root.
  for (const auto& entity : model->Entities()) {
    const auto* file = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(entity.get());
    if (!file) continue;
    for (const auto& child : file->children) {
      const auto* ref = dynamic_cast<const DS3DXMLSchema_CATMaterialRef*>(child.get());
      if (!ref) continue;
      // The assertions in this loop leave the whole test when they fail, so the index on the next
      // line is in range.
      ASSERT_EQ(ref->cgrChildren.size(), 1u);
      EXPECT_EQ(ref->cgrChildren[0].get(), steel);
      ASSERT_EQ(ref->children.size(), 1u);
      instance = dynamic_cast<const DS3DXMLSchema_MaterialDomainInstance*>(ref->children[0].get());
    }
  }
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->aggregatedBy, steel);
  ASSERT_TRUE(instance->instanceOf);
  EXPECT_EQ(instance->instanceOf->name, "SteelRendering");
  const DS3DXMLSchema_RenderingFeature* rf = instance->instanceOf->renderingFeature;
  ASSERT_TRUE(rf);
  using C = DS3DXMLSchema_RenderingFeature::ColorAttr;
  // Exact comparison is intended: the colour texts must give the same doubles as the literals
  // below, with no tolerance.
  const auto same = [](const C& a, const C& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
  EXPECT_TRUE(same(rf->ambientColor, C{0.1, 0.2, 0.3}));
  EXPECT_TRUE(same(rf->diffuseColor, C{0.4, 0.5, 0.6}));
  EXPECT_TRUE(same(rf->specularColor, C{0.7, 0.8, 0.9}));
  EXPECT_TRUE(same(rf->emissiveColor, C{0.0, 0.25, 0.5}));
  EXPECT_EQ(rf->ambientCoef, 0.25);
  EXPECT_EQ(rf->diffuseCoef, 0.5);
  EXPECT_EQ(rf->specularCoef, 0.75);
  EXPECT_EQ(rf->emissiveCoef, 1.0);

  // Every link of the material entries finds its target: the summary line
  // counts only the bench's own dangling ones, if any, and names no
  // material entry.
  for (const std::string& line : catcher->Lines) {
    // Applies to every line caught, whatever its level, so any message naming either entry fails
    // the test.
    EXPECT_EQ(line.find("CATMaterialRef.3dxml"), std::string::npos) << line;
    EXPECT_EQ(line.find("Steel_Rendering.osm"), std::string::npos) << line;
  }
}
