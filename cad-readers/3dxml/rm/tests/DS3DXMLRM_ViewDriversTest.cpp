/*
 * Checks how default views and thumbnail images of a 3DXML document are read into the model. A
 * fixture joins a fixed product structure with the XML of the test, writes both into a temporary
 * archive and parses it, then drops the parser so that the checks run on the model alone. The test
 * flattens the properties of the views into one list and compares them by position, so the order
 * of elements in its XML matters.
 */
#include <gtest/gtest.h>

#include "rm/DS3DXMLRM_Parser.h"
#include "schema/DS3DXMLSchema_CATRepImage.h"
#include "schema/DS3DXMLSchema_CATRepresentationImage.h"
#include "schema/DS3DXMLSchema_DefaultView.h"
#include "schema/DS3DXMLSchema_DefaultViewProperty.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

using namespace ferrox;
using namespace ferrox::internal;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;

namespace {

// Instances 3 and 7 place the same wheel in the bench, so a path can name two distinct instances.
// Ids 1 and 2 belong to references, which lets a test use an id that exists but is no instance.
const std::string Structure = R"(
  <ProductStructure root="1">
    <Reference3D id="1" name="Bench"/>
    <Reference3D id="2" name="Wheel"/>
    <Instance3D id="3" name="Wheel.1"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>2</IsInstanceOf></Instance3D>
    <Instance3D id="7" name="Wheel.2"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>2</IsInstanceOf></Instance3D>
  </ProductStructure>)";

struct Parsed {
  // Held by pointer so that the constructor can destroy it while the fixture lives on.
  std::unique_ptr<DS3DXMLRM_Parser> Parser = std::make_unique<DS3DXMLRM_Parser>();
  std::shared_ptr<DS3DXMLBase_Model> Model;
  // Points into Model and stays null when parsing fails. All and Properties dereference it
  // unchecked, so a test must assert Model before calling them.
  const DS3DXMLSchema_Model3DXML* Root = nullptr;

  explicit Parsed(const std::string& extra) {
    const std::string model = "<?xml version=\"1.0\"?><Model_3dxml><Header><SchemaVersion>4.3</SchemaVersion></Header>" +
                              Structure + extra + "</Model_3dxml>";
    const std::string path = Writer::WriteTemporary(
        Writer::Make({{"Manifest.xml", "<?xml version=\"1.0\"?><Manifest><Root>Bench.3dxml</Root></Manifest>"},
                      {"Bench.3dxml", model}}),
        "view.3dxml");
    Model = Parser->Parse(Base_UTF16String(path));
    Parser.reset();  // the model lives on without its parser
    if (Model) Root = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(Model->Root());
  }

  // Looks at direct children of the root only and keeps their document order. Children of other
  // types are left out.
  template <class T>
  std::vector<const T*> All() const {
    std::vector<const T*> found;
    for (const auto& child : Root->children) {
      if (const auto* typed = dynamic_cast<const T*>(child.get())) found.push_back(typed);
    }
    return found;
  }

  std::vector<const DS3DXMLSchema_DefaultViewProperty*> Properties() const {
    std::vector<const DS3DXMLSchema_DefaultViewProperty*> found;
    for (const auto* view : All<DS3DXMLSchema_DefaultView>()) {
      for (const auto& child : view->children) {
        // Unlike All, this keeps a null for a child of another type, so an unexpected child shows
        // up in the count instead of vanishing.
        found.push_back(dynamic_cast<const DS3DXMLSchema_DefaultViewProperty*>(child.get()));
      }
    }
    return found;
  }
};

// An instance that was not found appears as "(null)", so gaps in a path can be compared along with
// the names.
std::vector<std::string> PathNames(const DS3DXMLSchema_DefaultViewProperty& property) {
  std::vector<std::string> names;
  for (const auto* instance : property.occurrencePath) names.push_back(instance ? instance->name : "(null)");
  return names;
}

}  // namespace

TEST(DS3DXMLRM_ViewDrivers, ViewPropertiesRecordPathColourVisibilityAndPlacement) {
  const Parsed parsed(R"(
    <DefaultView>
      <DefaultViewProperty>
        <OccurenceId><id>3</id><id>7</id></OccurenceId>
        <GraphicProperties><GeneralAttributes visible="false"/></GraphicProperties>
        <GraphicProperties><GeneralAttributes visible="true"/></GraphicProperties>
      </DefaultViewProperty>
      <DefaultViewProperty>
        <OccurenceId><id>3</id></OccurenceId>
      </DefaultViewProperty>
      <DefaultViewProperty>
        <OccurenceId><id>3</id></OccurenceId>
        <GraphicProperties><SurfaceAttributes><Color xsi:type="RGBAColorType" red="0.2" alpha="0.1"/></SurfaceAttributes></GraphicProperties>
        <GraphicProperties><SurfaceAttributes><Color xsi:type="RGBAColorType" red="0.5"/></SurfaceAttributes></GraphicProperties>
      </DefaultViewProperty>
      <Property xsi:type="DefaultViewProperty">
        <OccurenceId><id>urn:3DXML:Bench.3dxml#7</id><Id>3</Id><id>2</id></OccurenceId>
        <RelativePosition>1,0 0,0 0,0 0,0 1,0 0,0 0,0 0,0 1,0 -600,0 0,0 0,0</RelativePosition>
      </Property>
      <DefaultViewProperty>
        <OccurenceId><id>3</id></OccurenceId>
        <GraphicProperties><SurfaceAttributes><Color xsi:type="OtherColorType" red="0.5"/></SurfaceAttributes></GraphicProperties>
      </DefaultViewProperty>
      <Other/>
    </DefaultView>
    <CATRepImage><CATRepresentationImage name="Thumb" format="JPG"/></CATRepImage>)");
  ASSERT_TRUE(parsed.Model);
  const auto properties = parsed.Properties();
  // Six elements stand in the view, but Other produces no child. The Property element counts
  // because its xsi:type says DefaultViewProperty.
  ASSERT_EQ(properties.size(), 5u);

  EXPECT_FALSE(properties[0]->visible);  // a later "true" does not undo "false"
  EXPECT_EQ(PathNames(*properties[0]), (std::vector<std::string>{"Wheel.1", "Wheel.2"}));
  EXPECT_FALSE(properties[0]->color);

  EXPECT_TRUE(properties[1]->visible);  // changes nothing: no path
  EXPECT_TRUE(properties[1]->occurrencePath.empty());

  ASSERT_TRUE(properties[2]->color);
  EXPECT_EQ(properties[2]->color->red, 0.5f);  // the second colour's components
  EXPECT_EQ(properties[2]->color->green, 1.0f);
  // The first colour has alpha 0.1 and the second gives none. Getting 1.0 shows that the later
  // colour replaces the earlier one whole instead of being merged into it.
  EXPECT_EQ(properties[2]->color->alpha, 1.0f);

  // The link ending in #7 resolves to Wheel.2. The capitalised Id element is ignored, and id 2 is
  // a reference rather than an instance, so it leaves a null in the path instead of shortening it.
  EXPECT_EQ(PathNames(*properties[3]), (std::vector<std::string>{"Wheel.2", "(null)"}));
  // Commas act as decimal marks here: "-600,0" is the one value -600, and the text gives twelve
  // numbers, not twenty-four.
  EXPECT_EQ(properties[3]->relativePosition, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, -600, 0, 0}));

  // The colour has a type that is not known, so it is dropped. The property then changes nothing
  // and, like the second one, records no path.
  EXPECT_FALSE(properties[4]->color);
  EXPECT_TRUE(properties[4]->occurrencePath.empty());

  const auto images = parsed.All<DS3DXMLSchema_CATRepImage>();
  ASSERT_EQ(images.size(), 1u);
  ASSERT_EQ(images[0]->children.size(), 1u);
  const auto* image = dynamic_cast<const DS3DXMLSchema_CATRepresentationImage*>(images[0]->children[0].get());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->name, "Thumb");
  EXPECT_EQ(image->format, "JPG");
}
