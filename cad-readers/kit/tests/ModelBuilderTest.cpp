// The model builder: linking entered elements by their nesting, shared
// elements, refused links with their warnings, placements and providers.
#include <gtest/gtest.h>

#include <TCollection_ExtendedString.hxx>
#include <gp_Trsf.hxx>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelG/ModelG_ModelBuilder.h"

namespace ferrox_model_builder_test {

using namespace ferrox;

// Collects the text of warning-level messages as UTF-8, so that a test can count them and search
// their wording. Messages of other levels are dropped.
class Warnings : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level == Base_Logger::Warning) lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> lines;
};

// Fixture that listens to the global logger for the length of one test. The listener goes in
// before the test body and out after it through the same shared pointer, since the logger outlives
// the test. GoogleTest makes a new fixture for each test, so the list of lines starts empty, but a
// test with several stages has to clear it between them.
class FerroxModelBuilder : public testing::Test {
protected:
  void SetUp() override { Base_Logger::GlobalInstance().AddListener(myWarnings); }
  void TearDown() override { Base_Logger::GlobalInstance().RemoveListener(myWarnings); }
  std::shared_ptr<Warnings> myWarnings = std::make_shared<Warnings>();
};

// The structure below an element: "Top{A->P,B->P}"; an instance without
// reference shows "()".
std::string Dump(const ModelData_SceneGraphElement& element, int depth = 0) {
  // Bounds the recursion: should the builder ever link a cycle, the dump ends in "..." and the
  // comparison fails instead of the stack running out. Each step into an assembly's instance or an
  // instance's reference adds one to the depth.
  if (depth > 16) return "...";
  const std::string name = element.Name().ToUTF8().String();
  // A checked cast to the wrong type gives a null handle, so the two casts sort the element out.
  // What is neither assembly nor instance, such as a part, is shown by its bare name.
  if (const ModelData_Assembly assembly(element); !assembly.IsNull()) {
    std::string text = name + "{";
    const std::vector<ModelData_Instance> instances = assembly.Instances();
    for (std::size_t i = 0; i < instances.size(); ++i) {
      text += (i ? "," : "") + Dump(instances[i], depth + 1);
    }
    return text + "}";
  }
  if (const ModelData_Instance instance(element); !instance.IsNull()) {
    // The reference stays null when the builder refused the link, which is how a refusal becomes
    // visible, as in "Top{A->()}".
    const ModelData_SceneGraphElement reference = instance.Reference();
    return name + "->" + (reference.IsNull() ? std::string("()") : Dump(reference, depth + 1));
  }
  return name;
}

std::string Dump(const ModelData_Model& model) {
  std::string text;
  // The loop has no step of its own because Next() both returns the root and advances. Two roots P
  // and Q give "P ; Q".
  for (ModelData_Model::ElementIterator it(model); it.HasNext();) {
    text += (text.empty() ? "" : " ; ") + Dump(it.Next());
  }
  return text;
}

// Replays each step string on a builder, then checks the resulting structure, the number of
// distinct parts and the warnings given.
TEST_F(FerroxModelBuilder, LinksByNestingAndRefusesWhatCannotBeLinked) {
  // Steps: "+X" enters X for the first time, "*X" enters it again, "-"
  // leaves. Top and Sub are assemblies, P and Q parts, the rest instances.
  struct Case {
    const char* what;
    const char* steps;
    const char* structure;
    // Number of part objects, told apart by address. The dump prints a shared part and two parts
    // of equal name alike, so only this count shows that "Top{A->P,B->P}" holds one P.
    std::size_t distinctParts;
    const char* warning;  // a part of the one warning expected, or none
  };
  // Read "+Top +A +P - - -" as three nested enters and their three leaves. In the second cycle
  // case all elements are left before Sub is entered again, now as a root. When Top then comes
  // under C it is not open, so the cycle Top, A, Sub, C, Top shows only in the links already made,
  // not in the stack.
  const Case cases[] = {
      {"part under instance under assembly, a root", "+Top +A +P - - -", "Top{A->P}", 1, nullptr},
      {"a lone part becomes a root", "+P -", "P", 1, nullptr},
      {"two roots", "+P - +Q -", "P ; Q", 2, nullptr},
      {"a shared part entered twice", "+Top +A +P - - +B *P - - -", "Top{A->P,B->P}", 1, nullptr},
      {"a shared assembly entered twice", "+Top +A +Sub +C +P - - - - +B *Sub - - -",
       "Top{A->Sub{C->P},B->Sub{C->P}}", 1, nullptr},
      {"a cycle through the stack", "+Top +A *Top - - -", "Top{A->()}", 0,
       "assembly \"Top\" under instance \"A\" would close a cycle and is not linked"},
      {"a cycle through elements built before", "+Top +A +Sub - - - *Sub +C *Top - - -",
       "Top{A->Sub{C->()}} ; Sub{C->()}", 0,
       "assembly \"Top\" under instance \"C\" would close a cycle"},
      {"a part under a part", "+P +Q - -", "P", 1, "part \"Q\" cannot be placed under part \"P\""},
      {"an instance under an instance", "+Top +A +B - - -", "Top{A->()}", 0,
       "instance \"B\" cannot be placed under instance \"A\""},
      {"a part straight under an assembly", "+Top +P - -", "Top{}", 0,
       "part \"P\" cannot be placed under assembly \"Top\""},
      {"a second reference for one instance", "+Top +A +P - +Q - - -", "Top{A->P}", 1,
       "part \"Q\" is not linked: instance \"A\" refers to part \"P\" already"},
      {"a refused target still pairs its leave", "+Top +P - +A +Q - - -", "Top{A->Q}", 1,
       "part \"P\" cannot be placed under assembly \"Top\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases run in one test and share the listener, so the lines of the case before must go,
    // while model and builder are new for each case.
    myWarnings->lines.clear();
    ModelData_Model model;
    ModelG_ModelBuilder builder(model);
    std::map<std::string, ModelG_BaseBuilder::Target> targets;
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      if (step == "-") {
        // One leave for each "-", also after a refused enter.
        builder.VisitLeave();
        continue;
      }
      const std::string name = step.substr(1);
      // The map gives an empty target at the first mention of a name, which is filled below. A
      // later "*P" therefore enters the same target as the "+P" before it.
      ModelG_BaseBuilder::Target& target = targets[name];
      if (!target) {
        target = name == "Top" || name == "Sub" ? builder.CreateAssembly(Base_UTF16String(name))
                 : name == "P" || name == "Q"   ? builder.CreatePart(TCollection_ExtendedString(name.c_str()))
                                                : builder.CreateInstance(Base_UTF16String(name));
      }
      // The flag is true for "+" and false for "*", telling the builder whether the element is
      // entered for the first time.
      builder.VisitEnter(target, step[0] == '+');
    }
    // Holds only if refused enters count as well. In "+Top +P - +A +Q - - -" the first leave
    // belongs to the refused P; if it closed Top instead, A would not end up under Top.
    EXPECT_EQ(builder.Depth(), 0u);
    EXPECT_EQ(Dump(model), c.structure);
    std::set<const void*> parts;
    // The walk reaches a shared part once for each instance path, and the set drops the repeats.
    // It writes into the caller's set by reference, so that set has to outlive the visitor.
    class PartSet : public ModelData_ElementVisitor {
    public:
      explicit PartSet(std::set<const void*>& parts) : myParts(parts) {}
      void operator()(const ModelData_Part& part) override { myParts.insert(part.Object()); }
      std::set<const void*>& myParts;
    } collect(parts);
    model.Accept(collect);
    EXPECT_EQ(parts.size(), c.distinctParts);
    if (c.warning == nullptr) {
      // The streamed front() is evaluated only when the check fails, thus only when there is a
      // line to show.
      EXPECT_TRUE(myWarnings->lines.empty()) << myWarnings->lines.front();
    } else {
      // An assertion, since the next line reads the first element. When it fails, the rest of the
      // table is not run.
      ASSERT_EQ(myWarnings->lines.size(), 1u);
      EXPECT_NE(myWarnings->lines[0].find(c.warning), std::string::npos) << myWarnings->lines[0];
    }
  }
}

TEST_F(FerroxModelBuilder, TargetsStandForTheirElements) {
  ModelData_Model model;
  ModelG_ModelBuilder builder(model);
  const ModelG_BaseBuilder::Target part = builder.CreatePart(TCollection_ExtendedString("Bracket"));
  EXPECT_EQ(part->RefCount(), 1u);  // created with count one
  // The conversion to the base reference has to lead to the same element, as the checks through it
  // show.
  const ModelG_BaseBuilder::TargetRef asElement = part;
  EXPECT_EQ(asElement->SceneGraphElement().TypeId(), ModelData_TI_Part);
  EXPECT_EQ(asElement->SceneGraphElement().Name().ToUTF8().String(), "Bracket");
  // Changes through the element are the target's element's.
  asElement->SceneGraphElement().SetAppearance(model.ModelImpl().AppearanceRepository().Insert(ModelData_Color(1, 0, 0)));
  // The appearance was set through the other reference and is read back here, so both stand for
  // one element and not for copies.
  EXPECT_FALSE(part->SceneGraphElement().Appearance().IsNull());
  builder.VisitLeave();  // nothing open: nothing happens
  EXPECT_EQ(builder.Depth(), 0u);
}

TEST_F(FerroxModelBuilder, PlacementsAndProviders) {
  ModelData_Model model;
  ModelG_ModelBuilder builder(model);
  const ModelG_BaseBuilder::Target instance = builder.CreateInstance(Base_UTF16String("A"));
  const ModelG_BaseBuilder::Target part = builder.CreatePart(Base_UTF16String("P"));
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(10, 20, 30));
  builder.SetTransformation(instance, shift);
  // Read through the model's own handle, which shows that the shift (10, 20, 30) arrived in the
  // element itself.
  EXPECT_DOUBLE_EQ(ModelData_Instance(instance->SceneGraphElement()).Transformation().Trsf().TranslationPart().Y(), 20);
  builder.SetTransformation(part, shift);  // no instance: ignored, with a warning
  // Exactly one line also means that the call on the instance before gave no warning.
  ASSERT_EQ(myWarnings->lines.size(), 1u);
  EXPECT_NE(myWarnings->lines[0].find("part \"P\", which is no instance"), std::string::npos);

  // A provider held by shared pointer that feeds through the form with a
  // status only; a second one joins the same fine representation.
  class Triangle : public ModelData_PolyRepresentation::Provider {
  public:
    // Adds one triangle of three points and counts its calls. The counter is mutable because this
    // form of the method is const.
    void Feed(ModelData_PolyRepresentation& representation, const Base_ProgressStatus&) const override {
      ++fed;
      representation.Add(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}));
    }
    mutable int fed = 0;
  };
  const auto first = std::make_shared<Triangle>();
  const auto second = std::make_shared<Triangle>();
  builder.SetProvider(part, first);
  builder.SetProvider(part, second);
  builder.SetProvider(part, std::shared_ptr<ModelData_PolyRepresentation::Provider>());  // adds nothing
  const ModelData_Part target(part->SceneGraphElement());
  std::size_t representations = 0;
  // Counts the representations without asking for content, so no provider is fed here. Two
  // providers and one empty pointer must leave a single representation.
  for (ModelData_Part::RepresentationIterator it(target); it.HasNext(); it.Next()) ++representations;
  EXPECT_EQ(representations, 1u);
  const ModelData_PolyRepresentation poly = target.PolyRepresentation(ModelData_RM_FinePoly);
  ASSERT_FALSE(poly.IsNull());
  EXPECT_EQ(first->fed, 0);  // not fed before it is needed
  // The first access feeds both providers, one triangle set each. The second access must find the
  // same two; a repeated feed would make them four.
  EXPECT_EQ(poly.Get().Size(), 2u);
  EXPECT_EQ(poly.Get().Size(), 2u);
  EXPECT_EQ(first->fed, 1);
  EXPECT_EQ(second->fed, 1);

  // The warning about the part's transformation is still in the list and would spoil the count
  // below.
  myWarnings->lines.clear();
  builder.SetProvider(instance, first);
  ASSERT_EQ(myWarnings->lines.size(), 1u);
  EXPECT_NE(myWarnings->lines[0].find("instance \"A\", which is no part"), std::string::npos);
}

// The provider overrides no feed, which goes unnoticed while it is added and throws once the
// content is asked for.
TEST_F(FerroxModelBuilder, ProviderWithoutAFeedOfItsOwnThrows) {
  class Idle : public ModelData_PolyRepresentation::Provider {};
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  poly.AddProvider(boost::intrusive_ptr<Idle>(new Idle()));
  EXPECT_THROW(poly.Get(), Base_Exception);
}

}  // namespace ferrox_model_builder_test
