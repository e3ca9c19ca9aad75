// The generator: memoised pastes, failures pasted once, the cycle and depth
// limits, exceptions from drivers turned into messages, cancellation, the
// translated message texts, and messages with their context; the results'
// parametric transformer on lines, circles and B-splines.
#include <gtest/gtest.h>

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Message_MsgFile.hxx>
#include <Standard_ConstructionError.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopoDS_HShape.hxx>

#include <boost/make_shared.hpp>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/Base/Base_HandledObject.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Generator/BaseGGeom_MDCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Generator/BaseGGeom_ParametricTransformer.h"
#include "kit/Generator/Base_ConstantMessageContextProviderV2.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "kit/Generator/Base_GeneratorV2.h"
#include "kit/Generator/Base_RWInfo.h"
#include "kit/ModelData/ModelData_Line.h"

namespace ferrox_generator_test {

using namespace ferrox;
using namespace ferrox::internal;

// A test entity: what its driver does, and the entities it pastes first.
struct TestEntity : Base_HandledObject {
  // Build and AddWarning end with a curve as the result, BuildNothing returns normally but leaves
  // a null result, and the Throw values leave the driver by an exception. AddWarning differs from
  // Build just in the message it adds first.
  enum Behaviour { Build, BuildNothing, ThrowOpenCASCADE, ThrowStandard, ThrowBadAlloc, AddWarning };
  explicit TestEntity(Behaviour behaviour) : What(behaviour) {}
  Behaviour What;
  // Pasted in order before the entity's own behaviour comes into play; the first link that fails
  // ends the run. The pointers own their targets, so a test that links entities in a ring has to
  // clear one of the links itself.
  std::vector<boost::intrusive_ptr<TestEntity>> Links;
  // Counts driver calls, not paste requests. A value that stays at 1 after several pastes shows
  // that the later answers came from the generator's memory.
  int Runs = 0;
};

// Adds a field to the base context so that a test can cast back to this type and see that the
// generator kept the very object, derived part included.
struct TestContext : Base_GeneratorContext {
  double Tolerance = 1e-7;
};

// Plays the driver for TestEntity. It calls back into the generator that invoked it for each link,
// so nested pastes, cycles and deep graphs take the same path as top-level ones.
class TestApplier : public Base_GDriverApplier<Base_HandledEntity> {
public:
  void operator()(const Base_HandledEntity& handled, Handle(Standard_Transient)& result,
                  Base_GDriverContext& context) override {
    // The cast is unchecked: an entity pasted through this mapper has to be a TestEntity.
    auto* entity = static_cast<TestEntity*>(handled.get());
    // Counted before anything can fail or throw, so failed runs show up in Runs as well.
    ++entity->Runs;
    SeenGenerators.push_back(context.Generator().Impl());
    for (const auto& link : entity->Links) {
      Handle(Standard_Transient) linked;
      boost::intrusive_ptr<Base_Binder> binder;
      // Each link is pasted with a context, binder and handle of its own, so nothing of the nested
      // paste lands in this driver's arguments.
      Base_GDriverContext inner;
      // A failed link makes this entity fail too, with a null result and no message of its own. In
      // a chain, therefore, the one message stays on the entity where the trouble began.
      if (!context.Generator().Impl()->Paste(link, linked, binder, inner, true)) {
        result.Nullify();
        return;
      }
    }
    switch (entity->What) {
      case TestEntity::Build:
      case TestEntity::AddWarning:
        if (entity->What == TestEntity::AddWarning) {
          Base_GeneratorImplV2& impl = *context.Generator().Impl();
          // The driver raises the counter itself before it adds its message; AddMessage is a
          // separate call.
          impl.MessageCounter().fetch_add(1);
          impl.AddMessage(handled, Message_Warning, context.Generator().tr("Failed to convert surface").Get());
        }
        // Reached by both Build and AddWarning. A warning does not keep the paste from succeeding,
        // since success hangs on this non-null result.
        result = new BaseGGeom_MDCurve(ModelData_Line(ModelData_Point(0, 0, 0), ModelData_Direction(1, 0, 0)));
        return;
      case TestEntity::BuildNothing:
        // A driver reports failure without a message by returning with a null result.
        result.Nullify();
        return;
      case TestEntity::ThrowOpenCASCADE:
        // The three throws cover different handling: an OpenCASCADE failure and a standard
        // exception must turn into messages, while std::bad_alloc must reach the caller. As
        // bad_alloc derives from std::exception, a handler for the latter would swallow it unless
        // it is let through first.
        throw Standard_ConstructionError("gp_Dir() - input vector has zero norm");
      case TestEntity::ThrowStandard:
        throw std::runtime_error("degenerate value");
      case TestEntity::ThrowBadAlloc:
        throw std::bad_alloc();
    }
  }
  // Not the handles: the generator holds its applier.
  std::vector<const Base_GeneratorImplV2*> SeenGenerators;
};

// Serves entities counted by OpenCASCADE handles rather than by intrusive_ptr. It ignores the
// entity and gives a new empty shape on each call, so two equal results can come just from the
// generator's memory.
class TestTransientApplier : public Base_GDriverApplier<Base_TransientEntity> {
public:
  void operator()(const Base_TransientEntity&, Handle(Standard_Transient)& result, Base_GDriverContext&) override {
    result = new TopoDS_HShape();
  }
};

class FerroxGenerator : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so no pasted result or message carries over. A
  // mapper is registered here for handled entities alone; the test for OpenCASCADE-counted
  // entities relies on theirs being absent at first.
  void SetUp() override {
    myContext = std::make_shared<TestContext>();
    myInformation = std::make_shared<Base_RWInfo>();
    // The three leading arguments are read back later as Setting, FirstValue and SecondValue.
    myGenerator = Base_GeneratorV2::Create(true, 0.001, M_PI / 180, myInformation, myContext);
    // Kept in the fixture as well as in the generator, so that tests can read what the driver
    // recorded.
    myApplier = boost::make_shared<TestApplier>();
    myGenerator.Impl()->AddHandledObjectMapper(
        myApplier, boost::make_shared<Base_ConstantMessageContextProviderV2<Base_HandledEntity>>(
                       TCollection_ExtendedString("Body 7")));
  }
  // Makes a top-level paste with a fresh binder, context and null handle. The handle is copied to
  // the caller on failure too, so a value the caller had there before does not survive the call.
  bool Paste(const boost::intrusive_ptr<TestEntity>& entity, Handle(Standard_Transient)* result = nullptr) {
    Handle(Standard_Transient) local;
    boost::intrusive_ptr<Base_Binder> binder;
    Base_GDriverContext context;
    const bool pasted = myGenerator.Impl()->Paste(entity, local, binder, context, true);
    if (result != nullptr) *result = local;
    return pasted;
  }
  // Copies the texts as UTF-8 in the order the generator holds them, which lets tests compare by
  // index. The copy does not follow messages added later.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const Base_GeneratorMessage& message : myGenerator.Impl()->Messages()) {
      texts.push_back(message.Text.ToUTF8().String());
    }
    return texts;
  }
  static boost::intrusive_ptr<TestEntity> Make(TestEntity::Behaviour behaviour) {
    return boost::intrusive_ptr<TestEntity>(new TestEntity(behaviour));
  }

  std::shared_ptr<TestContext> myContext;
  std::shared_ptr<Base_RWInfo> myInformation;
  // Default-constructed until SetUp assigns the real generator.
  Base_GeneratorV2 myGenerator;
  boost::shared_ptr<TestApplier> myApplier;
};

TEST_F(FerroxGenerator, KeepsItsSettingsAndContextAndTellsDriversWhoPastes) {
  EXPECT_TRUE(myGenerator.Impl()->Setting());
  EXPECT_DOUBLE_EQ(myGenerator.Impl()->FirstValue(), 0.001);
  EXPECT_DOUBLE_EQ(myGenerator.Impl()->SecondValue(), M_PI / 180);
  EXPECT_EQ(myGenerator.Impl()->Information(), myInformation);
  EXPECT_EQ(myGenerator.Context(), myContext);
  // The downcast succeeds just if the generator holds the original derived object; a copy of the
  // base part would give null here.
  EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<TestContext>(myGenerator.Context())->Tolerance, 1e-7);
  ASSERT_TRUE(Paste(Make(TestEntity::Build)));
  ASSERT_EQ(myApplier->SeenGenerators.size(), 1u);
  EXPECT_EQ(myApplier->SeenGenerators[0], myGenerator.Impl());
  // A generator that was default-constructed, not made by Create, still answers Context, with
  // null.
  EXPECT_TRUE(Base_GeneratorV2().Context() == nullptr);
}

// Pasting a runs the driver of shared, and pasting b finds its result already there. Two direct
// pastes follow, one with true and one with false as last argument, so four requests lead to a
// single run.
TEST_F(FerroxGenerator, ASecondPasteAnswersTheVeryObjectOfTheFirst) {
  const auto shared = Make(TestEntity::Build);
  const auto a = Make(TestEntity::Build), b = Make(TestEntity::Build);
  a->Links = {shared};
  b->Links = {shared};
  ASSERT_TRUE(Paste(a));
  ASSERT_TRUE(Paste(b));
  Handle(Standard_Transient) first, second;
  boost::intrusive_ptr<Base_Binder> firstBinder, secondBinder;
  Base_GDriverContext context;
  ASSERT_TRUE(myGenerator.Impl()->Paste(shared, first, firstBinder, context, true));
  ASSERT_TRUE(myGenerator.Impl()->Paste(shared, second, secondBinder, context, false));
  EXPECT_EQ(first, second);
  EXPECT_FALSE(first.IsNull());
  // The binder is remembered along with the result, so both pastes must answer the same one.
  EXPECT_EQ(firstBinder, secondBinder);
  EXPECT_TRUE(firstBinder);
  EXPECT_EQ(shared->Runs, 1);
  EXPECT_EQ(myGenerator.Impl()->PastedResult(shared), first);
  // Another generator knows none of it.
  const Base_GeneratorV2 other = Base_GeneratorV2::Create(false, 1, 1, nullptr, nullptr);
  EXPECT_TRUE(other.Impl()->PastedResult(shared).IsNull());
}

TEST_F(FerroxGenerator, AFailedPasteRunsOnceAndAnEmptyResultIsAFailure) {
  const auto empty = Make(TestEntity::BuildNothing);
  Handle(Standard_Transient) result = new TopoDS_HShape();
  const Handle(Standard_Transient) before = result;
  EXPECT_FALSE(Paste(empty, &result));
  EXPECT_FALSE(Paste(empty, &result));
  // The failure itself is remembered: the second request answers false without calling the driver
  // again.
  EXPECT_EQ(empty->Runs, 1);
  EXPECT_TRUE(MessageTexts().empty());

  const auto thrower = Make(TestEntity::ThrowOpenCASCADE);
  EXPECT_FALSE(Paste(thrower));
  EXPECT_FALSE(Paste(thrower));
  EXPECT_EQ(thrower->Runs, 1);
  // Because the driver does not run twice, its message is not doubled either.
  EXPECT_EQ(MessageTexts().size(), 1u);
  // A null entity is answered with false and does not reach the driver, which would dereference
  // it.
  EXPECT_FALSE(Paste(boost::intrusive_ptr<TestEntity>()));
}

TEST_F(FerroxGenerator, DriverExceptionsBecomeMessagesOnTheEntity) {
  const auto occ = Make(TestEntity::ThrowOpenCASCADE), standard = Make(TestEntity::ThrowStandard);
  const auto parent = Make(TestEntity::Build);
  // The parent fails just because its link throws. The message must name the linked entity, and
  // the parent must add none, which is why two pastes leave two messages and not three.
  parent->Links = {standard};
  EXPECT_FALSE(Paste(occ));
  EXPECT_FALSE(Paste(parent));
  // A reference, not a copy: the size check at the end of the test sees messages added after this
  // point.
  const auto& messages = myGenerator.Impl()->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Entity, occ.get());
  EXPECT_EQ(messages[0].Gravity, Message_Fail);
  // The text is a fixed prefix followed by the exception's own message.
  EXPECT_EQ(messages[0].Text.ToUTF8().String(), "Failed to convert entity: gp_Dir() - input vector has zero norm");
  EXPECT_EQ(messages[1].Entity, standard.get());
  EXPECT_EQ(messages[1].Text.ToUTF8().String(), "Failed to convert entity: degenerate value");
  EXPECT_EQ(myGenerator.Impl()->MessageCounter().load(), 2);

  // std::bad_alloc passes, and the paste is not remembered as running.
  const auto hungry = Make(TestEntity::ThrowBadAlloc);
  EXPECT_THROW(Paste(hungry), std::bad_alloc);
  // The second paste must throw again. Were the entity still marked as running, it would answer
  // false with a cyclic reference message; were the first attempt stored as a failure, it would
  // answer false without a run. Two runs and an unchanged message count rule out both.
  EXPECT_THROW(Paste(hungry), std::bad_alloc);
  EXPECT_EQ(hungry->Runs, 2);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(FerroxGenerator, ACycleAndADeepGraphAnswerFalseWithTheirMessages) {
  const auto a = Make(TestEntity::Build), b = Make(TestEntity::Build);
  a->Links = {b};
  b->Links = {a};
  // The driver of a pastes b, whose driver asks for a while a is still running. That request is
  // refused with the message on a, the entity met again, and the failure travels back through b to
  // a. Each driver has run once.
  EXPECT_FALSE(Paste(a));
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"cyclic reference"});
  EXPECT_EQ(myGenerator.Impl()->Messages()[0].Entity, a.get());
  EXPECT_EQ(a->Runs, 1);
  EXPECT_EQ(b->Runs, 1);
  a->Links.clear();  // no leak through the cycle

  // Builds a straight chain in which node i links to node i + 1. Pasting the front therefore nests
  // as many levels as there are nodes, and the back is the deepest.
  const auto chain = [](int length) {
    std::vector<boost::intrusive_ptr<TestEntity>> nodes;
    for (int i = 0; i < length; ++i) nodes.push_back(Make(TestEntity::Build));
    for (int i = 0; i + 1 < length; ++i) nodes[i]->Links = {nodes[i + 1]};
    return nodes;
  };
  // Exactly at the limit: 1000 nested pastes succeed, and the message count stays at 1, left from
  // the cycle above.
  const auto deepest = chain(1000);
  EXPECT_TRUE(Paste(deepest.front()));
  EXPECT_EQ(MessageTexts().size(), 1u);
  // One level more. The message sits on the last node, number 1001, and its Runs of 0 shows that
  // the depth is checked before the driver is called. The failure then makes the whole chain fail
  // without further messages.
  const auto tooDeep = chain(1001);
  EXPECT_FALSE(Paste(tooDeep.front()));
  ASSERT_EQ(MessageTexts().size(), 2u);
  EXPECT_EQ(MessageTexts()[1], "entity graph deeper than 1000 levels");
  EXPECT_EQ(myGenerator.Impl()->Messages()[1].Entity, tooDeep.back().get());
  EXPECT_EQ(tooDeep.back()->Runs, 0);
}

TEST_F(FerroxGenerator, ACancelledGeneratorRunsNoDriver) {
  Base_ProgressStatus status;
  myGenerator.SetProgressStatus(status);
  // Cancelled after it was handed over, so the generator sees it just because both sides share the
  // state of the status.
  status.Cancel();
  EXPECT_TRUE(myGenerator.ProgressStatus().WasCanceled());
  const auto entity = Make(TestEntity::Build);
  // Cancellation answers false like a failure but leaves no message, and the driver is not
  // entered.
  EXPECT_FALSE(Paste(entity));
  EXPECT_EQ(entity->Runs, 0);
  EXPECT_TRUE(MessageTexts().empty());
}

// A key without a translation comes back as its own text. Message_Msg reads percent sequences as
// placeholders for arguments, so a text holding "100% of %s" would be altered if tr passed it on
// as a plain format.
TEST_F(FerroxGenerator, TranslatesKeysAndKeepsPercentSigns) {
  const struct {
    const char* Key;
    const char* Expected;
  } cases[] = {
      {"Failed to convert surface", "Failed to convert surface"},
      {"Failed at 100% of %s", "Failed at 100% of %s"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Message_Msg message = myGenerator.tr(c.Key);
    EXPECT_EQ(TCollection_AsciiString(message.Get()).ToCString(), std::string(c.Expected)) << c.Key;
  }
  // The message table is shared by the whole process and the entry stays after the test, hence a
  // key that other tests are unlikely to use.
  Message_MsgFile::AddMsg("FerroxTestKey.Surface", "Surface %d non convertie");
  Message_Msg translated = myGenerator.tr("FerroxTestKey.Surface");
  EXPECT_EQ(TCollection_AsciiString(translated.Get()).ToCString(), std::string("Surface %d non convertie"));
}

TEST_F(FerroxGenerator, MessagesCarryTheirContextAndAreLoggedOnce) {
  // Stores each log call as level, space and text, so one string comparison covers both.
  struct Lines : Base_Logger::Listener {
    void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
      Seen.push_back(std::to_string(level) + " " + text.ToUTF8().String());
    }
    std::vector<std::string> Seen;
  };
  const auto lines = std::make_shared<Lines>();
  Base_Logger::GlobalInstance().AddListener(lines);
  const auto warned = Make(TestEntity::AddWarning);
  EXPECT_TRUE(Paste(warned));
  // Answered from memory, so the driver does not add its warning again and the listener hears
  // nothing new.
  EXPECT_TRUE(Paste(warned));
  // The logger outlives the test. The listener is taken off before the ASSERT below, which would
  // leave the function early and keep it registered.
  Base_Logger::GlobalInstance().RemoveListener(lines);
  const auto& messages = myGenerator.Impl()->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Gravity, Message_Warning);
  EXPECT_EQ(messages[0].Context.ToUTF8().String(), "Body 7");
  EXPECT_EQ(messages[0].Text.ToUTF8().String(), "Failed to convert surface");
  // The logged line joins the context and the text with a colon, while the stored message keeps
  // them in separate fields. The leading 3 is the level the listener received for this warning.
  EXPECT_EQ(lines->Seen, std::vector<std::string>{"3 Body 7: Failed to convert surface"});

  // Without a provider the context is empty.
  Base_GeneratorV2 plain = Base_GeneratorV2::Create(false, 1, 1, nullptr, nullptr);
  // The mapper is registered with a null provider, and AddMessage is called directly, without a
  // paste, so the empty context comes from the missing provider alone.
  plain.Impl()->AddHandledObjectMapper(myApplier, nullptr);
  plain.Impl()->AddMessage(warned, Message_Fail, "text");
  EXPECT_TRUE(plain.Impl()->Messages().at(0).Context.IsEmpty());
}

TEST_F(FerroxGenerator, PastesOpenCASCADECountedEntitiesThroughTheirOwnMapper) {
  const Handle(Standard_Transient) entity = new TopoDS_HShape();
  Handle(Standard_Transient) result;
  boost::intrusive_ptr<Base_Binder> binder;
  Base_GDriverContext context;
  // The mapper from SetUp covers the other kind of entity and does not stand in here. This refusal
  // must not be remembered, since the same entity is pasted with success once its mapper is added.
  EXPECT_FALSE(myGenerator.Impl()->Paste(entity, result, binder, context, true));  // no mapper yet
  myGenerator.Impl()->AddHandledObjectMapper(
      boost::make_shared<TestTransientApplier>(),
      boost::make_shared<Base_ConstantMessageContextProviderV2<Base_TransientEntity>>(TCollection_ExtendedString()));
  ASSERT_TRUE(myGenerator.Impl()->Paste(entity, result, binder, context, true));
  Handle(Standard_Transient) again;
  ASSERT_TRUE(myGenerator.Impl()->Paste(entity, again, binder, context, true));
  // The driver makes a new shape on each call, so equal handles prove that the second paste did
  // not run it.
  EXPECT_EQ(result, again);
}

// The parametric transformer: (U, V) = (su x, sv y), (x, y) = M (u, v) + t.
struct TransformerCase {
  // More than a label: the curve test reads the name to decide whether the map is a similarity, so
  // renaming a case can change what is checked.
  const char* Name;
  // The matrix is given row by row, then the shift, then the two scales applied last.
  double A11, A12, A21, A22, T1, T2, SU, SV;
};

// Computes the mapped point independently of the transformer. The scales act after the shift, so
// they scale the shift as well: the mirror case takes (0.3, -0.4) to u = 0.5 * 0.3 = 0.15 and v =
// 0.5 * (0.4 + 3) = 1.7.
gp_Pnt2d Expected(const TransformerCase& c, const gp_Pnt2d& p) {
  return gp_Pnt2d(c.SU * (c.A11 * p.X() + c.A12 * p.Y() + c.T1), c.SV * (c.A21 * p.X() + c.A22 * p.Y() + c.T2));
}

// Passes one case to the transformer in its three parts. Inside the fixture above, the member of
// the same name hides this function; the plain tests below get this one.
BaseGGeom_ParametricTransformer Make(const TransformerCase& c) {
  BaseGGeom_ParametricTransformer transformer;
  ModelData_Transformation2d map;
  map.SetRotationPart(c.A11, c.A12, c.A21, c.A22);
  map.SetTranslationPart(c.T1, c.T2);
  transformer.SetTransformation(map);
  transformer.SetUScale(c.SU);
  transformer.SetVScale(c.SV);
  return transformer;
}

TEST(FerroxParametricTransformer, MappedCurvesMatchTheFormula) {
  const double c = std::cos(0.7), s = std::sin(0.7);
  const TransformerCase maps[] = {
      {"uniform: rotation, scale 2 and a shift", c, -s, s, c, 1, -2, 2, 2},
      {"mirror", 1, 0, 0, -1, 0, 3, 0.5, 0.5},
      {"non-uniform scales", 1, 0, 0, 1, 0, -1.5, 0.2, 3},
      {"shear", 1, 0.5, 0, 1, 0, 0, 1, 1},
  };
  TColgp_Array1OfPnt2d poles(1, 4);
  poles.SetValue(1, gp_Pnt2d(0, 0)), poles.SetValue(2, gp_Pnt2d(1, 2)), poles.SetValue(3, gp_Pnt2d(3, 2)),
      poles.SetValue(4, gp_Pnt2d(4, 0));
  TColStd_Array1OfReal weights(1, 4);
  weights.SetValue(1, 1), weights.SetValue(2, 0.5), weights.SetValue(3, 2), weights.SetValue(4, 1);
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0), knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  // Multiplicity 4 at both ends with degree 3 makes a single span, and 8 - 3 - 1 gives the four
  // poles. The unequal weights make the curve truly rational, so weights lost in the mapping would
  // show.
  mults.Init(4);
  const Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(1, 1), gp_Dir2d(3, 4));
  const Handle(Geom2d_Circle) circle = new Geom2d_Circle(gp_Ax22d(gp_Pnt2d(2, -1), gp_Dir2d(1, 1)), 1.5);
  const struct {
    const char* Name;
    Handle(Geom2d_Curve) Curve;
    bool ParameterKept;  // false: only the mapped point set is checked
  } curves[] = {
      {"trimmed line", new Geom2d_TrimmedCurve(line, -2, 5), true},
      {"rational B-spline", new Geom2d_BSplineCurve(poles, weights, knots, mults, 3), true},
      {"circle", circle, true},
      {"arc", new Geom2d_TrimmedCurve(circle, 0.5, 2.5), true},
  };
  for (const TransformerCase& map : maps) {
    const BaseGGeom_ParametricTransformer transformer = Make(map);
    const gp_Pnt2d point = transformer.Transform(0.3, -0.4);
    EXPECT_NEAR(point.Distance(Expected(map, gp_Pnt2d(0.3, -0.4))), 0, 1e-15) << map.Name;
    // A similarity keeps circles circular. Searching with rfind from position 0 tests for a
    // prefix, so "non-uniform scales" does not match "uniform".
    const bool similarity = std::string(map.Name).rfind("uniform", 0) == 0 || std::string(map.Name) == "mirror";
    for (const auto& curve : curves) {
      const bool conic = std::string(curve.Name) == "circle" || std::string(curve.Name) == "arc";
      // The other maps turn a circle into an ellipse, for which equal parameters are not demanded;
      // that case is checked after the loop by its shape and ends.
      if (conic && !similarity) continue;  // below
      const ModelData_Curve2d mapped = transformer.TransformPCurve(ModelData_Curve2d(curve.Curve));
      const double first = curve.Curve->IsPeriodic() ? 0 : curve.Curve->FirstParameter();
      const double last = curve.Curve->IsPeriodic() ? 2 * M_PI : curve.Curve->LastParameter();
      for (int i = 0; i <= 10; ++i) {
        // Eleven samples including both ends; the trimmed line from -2 to 5, for example, is
        // sampled in steps of 0.7.
        const double t = first + (last - first) * i / 10;
        const gp_Pnt2d got = mapped.Value(t).Point();
        // Both curves are evaluated at the same t, so a mapped curve with the right shape but a
        // shifted or stretched parameter fails too.
        EXPECT_NEAR(got.Distance(Expected(map, curve.Curve->Value(t))), 0, 1e-12)
            << map.Name << ", " << curve.Name << " at " << t;
      }
    }
    // An unbounded line keeps its points.
    const ModelData_Curve2d mappedLine = transformer.TransformPCurve(ModelData_Curve2d(line));
    EXPECT_EQ(mappedLine.Type(), 6);
    for (const double t : {-3.0, 0.0, 4.0}) {
      const gp_Pnt2d image = Expected(map, line->Value(t));
      const gp_Pnt2d onLine = mappedLine.Value(0).Point();
      const gp_Vec2d along = gp_Vec2d(mappedLine.Value(1).Point().XY() - onLine.XY());
      // A line's direction has unit length, so a map that scales cannot keep its parameter. The
      // test asks just that the images lie on the mapped line: the cross product of its direction
      // with the offset to the image must vanish.
      EXPECT_NEAR(std::abs(along.Crossed(gp_Vec2d(onLine, image))), 0, 1e-12) << map.Name;
    }
  }

  // A circle under a non-uniform map: an ellipse through the images, with
  // the arc's ends kept.
  const TransformerCase stretch = maps[2];
  const BaseGGeom_ParametricTransformer transformer = Make(stretch);
  const Handle(Geom2d_TrimmedCurve) arc = new Geom2d_TrimmedCurve(circle, 0.5, 2.5);
  const ModelData_Curve2d mapped = transformer.TransformPCurve(ModelData_Curve2d(arc));
  EXPECT_EQ(mapped.Type(), 5);
  // Ends are compared through the mapped curve's own range, which need not be 0.5 to 2.5.
  EXPECT_NEAR(mapped.Value(mapped.UMin()).Point().Distance(Expected(stretch, arc->StartPoint())), 0, 1e-12);
  EXPECT_NEAR(mapped.Value(mapped.UMax()).Point().Distance(Expected(stretch, arc->EndPoint())), 0, 1e-12);
  const gp_Pnt2d centre = Expected(stretch, gp_Pnt2d(2, -1));
  for (int i = 0; i <= 10; ++i) {
    const gp_Pnt2d p = mapped.Value(mapped.UMin() + (mapped.UMax() - mapped.UMin()) * i / 10).Point();
    // Divides by the half axes 0.2 * 1.5 = 0.3 and 3 * 1.5 = 4.5 about the mapped centre (0.4,
    // -7.5), so points of the ellipse land on the unit circle. This works because the matrix is
    // the identity and the axes stay parallel to u and v.
    const double x = (p.X() - centre.X()) / (stretch.SU * 1.5), y = (p.Y() - centre.Y()) / (stretch.SV * 1.5);
    EXPECT_NEAR(x * x + y * y, 1, 1e-12);
  }

  // The identity gives the curve itself; a singular map is refused.
  EXPECT_EQ(BaseGGeom_ParametricTransformer().TransformPCurve(ModelData_Curve2d(line)).Curve(), line);
  // The determinant is 1 * 1 - 1 * 1 = 0: the plane collapses onto the line u = v.
  EXPECT_THROW(Make({"singular", 1, 1, 1, 1, 0, 0, 1, 1}).TransformPCurve(ModelData_Curve2d(line)), Base_Exception);
  // An unbounded curve that would need the conversion is refused; a whole
  // circle converts.
  const Handle(Geom2d_Curve) parabola = new Geom2d_Parabola(gp_Ax22d(), 2);
  EXPECT_THROW(Make({"stretch", 1, 0, 0, 1, 0, 0, 1, 2}).TransformPCurve(ModelData_Curve2d(parabola)), Base_Exception);
  // The same stretch as for the parabola, but a circle's period bounds it.
  EXPECT_EQ(Make({"stretch", 1, 0, 0, 1, 0, 0, 1, 2}).TransformPCurve(ModelData_Curve2d(circle)).Type(), 5);
}

TEST(FerroxParametricTransformer, TellsIdentityAndReversal) {
  EXPECT_TRUE(BaseGGeom_ParametricTransformer().IsIdentity());
  EXPECT_FALSE(Make({"shift", 1, 0, 0, 1, 0, -1, 1, 1}).IsIdentity());
  // Reversal follows the sign of the determinant times both scales: the mirror gives -1, a single
  // negative scale gives -1, and the two together give +1, which no longer reverses.
  EXPECT_TRUE(Make({"mirror", 1, 0, 0, -1, 0, 0, 1, 1}).IsReversing());
  EXPECT_TRUE(Make({"negative scale", 1, 0, 0, 1, 0, 0, -1, 1}).IsReversing());
  EXPECT_FALSE(Make({"both", 1, 0, 0, -1, 0, 0, 1, -1}).IsReversing());

  BaseGGeom_MDSurface surface{ModelData_Surface()};
  EXPECT_EQ(surface.UScale(), 1.0);
  EXPECT_FALSE(surface.IsReversed());
  // fetch_add answers the value before the addition, so this checks the initial count of 0 and
  // leaves it at 1.
  EXPECT_EQ(surface.UseCount().fetch_add(1), 0);
  surface.SetUScale(0.5);
  surface.SetReversed(true);
  BaseGGeom_MDSurface copy{ModelData_Surface()};
  copy.CopyParametrisation(surface);
  EXPECT_EQ(copy.UScale(), 0.5);
  EXPECT_TRUE(copy.IsReversed());
  // The scale and the reversal are copied but the use count is not: the source stands at 1 by now,
  // the copy still at 0.
  EXPECT_EQ(copy.UseCount().load(), 0);
}

}  // namespace ferrox_generator_test
