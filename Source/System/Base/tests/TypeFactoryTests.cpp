/*
 * Exercises the process-wide type registry: descriptors are registered under a category and a
 * name, then objects are made through create or createShared and matched to their descriptor by
 * address. The registry outlives the single test, so common types are registered through one
 * helper and other tests use their own PluginType numbers. Constructor failures split into two
 * kinds: an InternalError is logged and turned into null, a RuntimeException reaches the caller.
 * The last tests cover the defaults of Base, tracker names and registration during concurrent
 * creation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory_resource>
#include <thread>
#include <vector>

#include "Base/KRVBase.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

class Widget : public Base {};
class OtherWidget : public Base {};
class Unregistered : public Base {};
class FailingWidget : public Base {
 public:
  FailingWidget() { throw InternalError("constructor failed"); }
};
class RuntimeFailingWidget : public Base {
 public:
  RuntimeFailingWidget() { throw RuntimeException("runtime failure"); }
};
// Each N is a separate class with its own typeid, which gives a test a fresh identity that no
// other test has registered.
template <int N>
class PluginType : public Base {};

using KRV::Testing::LogCapture;

void registerTestTypes() {
  // The static initialiser runs once per process however many tests call this. It also fixes the
  // order: Widget has to come before OtherWidget for the name clash to resolve as the tests
  // expect.
  static const bool once = [] {
    TypeFactory::registerType(makeTypeDescriptor<Widget>("Widget", "DataBase"));
    TypeFactory::registerType(makeTypeDescriptor<OtherWidget>("Widget", "DataBase"));  // same name, later
    TypeFactory::registerType(makeTypeDescriptor<FailingWidget>("FailingWidget", "DataBase"));
    TypeFactory::registerType(makeTypeDescriptor<RuntimeFailingWidget>("RuntimeFailingWidget", "DataBase"));
    return true;
  }();
  (void)once;
}

}  // namespace

TEST(TypeFactoryTest, CreatesByCategoryAndName) {
  registerTestTypes();
  std::unique_ptr<Base> widget = TypeFactory::create("DataBase", "Widget");
  ASSERT_TRUE(widget);
  // The first class registered under a name keeps it; both stay findable by identity.
  EXPECT_NE(dynamic_cast<Widget*>(widget.get()), nullptr);
  EXPECT_EQ(TypeFactory::getType(typeid(OtherWidget)).getName(), "Widget");
  // Descriptors are compared by address: the registry must hand out references to one stored
  // object, not copies.
  EXPECT_EQ(&TypeFactory::getType(typeid(Widget)), &TypeFactory::getType(typeid(Widget)));
  EXPECT_EQ(&widget->getType(), &TypeFactory::getType(typeid(Widget)));
  EXPECT_EQ(widget->getCategory(), "DataBase");

  std::unique_ptr<Base> fresh = widget->create();
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh.get(), widget.get());
  EXPECT_EQ(&fresh->getType(), &widget->getType());
}

TEST(TypeFactoryTest, UnknownNamesAndCategories) {
  registerTestTypes();
  struct Case {
    std::string category;
    std::string name;
    std::string message;
  };
  // A known name doesn't help in an unknown category, and names are case-sensitive: widget does
  // not find Widget.
  const std::vector<Case> cases = {
      {"X", "Widget", "TypeRegister: Unknown category 'X'"},
      {"DataBase", "Gadget", "Unknown typename 'Gadget' of category 'DataBase'"},
      {"DataBase", "widget", "Unknown typename 'widget' of category 'DataBase'"},
  };
  for (const Case& c : cases) {
    try {
      TypeFactory::create(c.category, c.name);
      ADD_FAILURE() << "no exception for " << c.name;
    } catch (const RuntimeException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    try {
      TypeFactory::createShared(c.category, c.name);
      ADD_FAILURE() << "no exception for shared " << c.name;
    } catch (const RuntimeException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  try {
    Unregistered object;
    object.getType();
    ADD_FAILURE() << "no exception";
  } catch (const RuntimeException& e) {
    // The name from typeid depends on the compiler, so the expected text is built from it and not
    // spelled out.
    EXPECT_EQ(std::string(e.what()), std::string("Unknown type '") + typeid(Unregistered).name() + "'");
  }
}

TEST(TypeFactoryTest, SharedObjectsFromNamesAndDescriptors) {
  registerTestTypes();
  std::shared_ptr<Base> widget = TypeFactory::createShared("DataBase", "Widget");
  ASSERT_TRUE(widget);
  EXPECT_NE(dynamic_cast<Widget*>(widget.get()), nullptr);
  EXPECT_EQ(widget.use_count(), 1);
  const TypeDescriptor& found = TypeFactory::findType("DataBase", "Widget");
  EXPECT_EQ(&found, &TypeFactory::getType(typeid(Widget)));
  EXPECT_EQ(&TypeFactory::findType("DataBase", "Widget"), &found);
  std::shared_ptr<Base> again = TypeFactory::createShared(found);
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), widget.get());
  EXPECT_EQ(&again->getType(), &found);
  // A descriptor built with a plain creator still gives shared objects.
  const TypeDescriptor plain("Plain", "DataBase", typeid(Widget), [] { return std::unique_ptr<Base>(new Widget()); });
  std::shared_ptr<Base> fromPlain = plain.createShared();
  EXPECT_NE(dynamic_cast<Widget*>(fromPlain.get()), nullptr);
  {
    LogCapture capture;
    EXPECT_EQ(TypeFactory::createShared("DataBase", "FailingWidget"), nullptr);
    // The InternalError is swallowed and leaves one error line, so callers must check the result
    // for null.
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "ERROR: TypeFactory::create: Failed with message: constructor failed");
  }
  EXPECT_THROW(TypeFactory::createShared("DataBase", "RuntimeFailingWidget"), RuntimeException);
}

// Objects made from a memory resource take their one allocation from it and
// give it back there, also when the constructor fails; a descriptor without a
// resource creator leaves the resource alone.
TEST(TypeFactoryTest, SharedObjectsFromAMemoryResource) {
  registerTestTypes();
  // Counts the calls and forwards them to the new/delete resource, so the test sees each
  // allocation made through it.
  struct Counting : std::pmr::memory_resource {
    int allocated = 0;
    int freed = 0;
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
      ++allocated;
      return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
      ++freed;
      std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    // Memory may only go back to the very object that gave it out, hence the comparison by
    // address.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
  } counting;
  std::shared_ptr<Base> widget = TypeFactory::createShared(TypeFactory::findType("DataBase", "Widget"), counting);
  ASSERT_TRUE(widget);
  EXPECT_NE(dynamic_cast<Widget*>(widget.get()), nullptr);
  EXPECT_EQ(counting.allocated, 1);
  // The last owner goes away here and the block must return to its resource, so counting has to
  // outlive the objects made from it.
  widget.reset();
  EXPECT_EQ(counting.freed, 1);
  {
    LogCapture capture;
    EXPECT_EQ(TypeFactory::createShared(TypeFactory::findType("DataBase", "FailingWidget"), counting), nullptr);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "ERROR: TypeFactory::create: Failed with message: constructor failed");
  }
  // The failed attempt had taken its memory before the constructor threw, so both counters rise
  // from 1 to 2.
  EXPECT_EQ(counting.allocated, 2);
  EXPECT_EQ(counting.freed, 2);
  const TypeDescriptor plain("Plain", "DataBase", typeid(Widget), [] { return std::unique_ptr<Base>(new Widget()); });
  std::shared_ptr<Base> fromPlain = plain.createShared(counting);
  EXPECT_NE(dynamic_cast<Widget*>(fromPlain.get()), nullptr);
  EXPECT_EQ(counting.allocated, 2);
}

TEST(TypeFactoryTest, CreatorFailures) {
  registerTestTypes();
  {
    LogCapture capture;
    EXPECT_EQ(TypeFactory::create("DataBase", "FailingWidget"), nullptr);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "ERROR: TypeFactory::create: Failed with message: constructor failed");
  }
  EXPECT_THROW(TypeFactory::create("DataBase", "RuntimeFailingWidget"), RuntimeException);
  // A descriptor can be built without a creator. Calling create on it then fails in the empty
  // std::function, and that exception comes through as it is.
  const TypeDescriptor empty("Empty", "DataBase", typeid(Unregistered), nullptr);
  EXPECT_THROW(empty.create(), std::bad_function_call);
}

TEST(TypeFactoryTest, NamesBeginningWithClassAreSkipped) {
  LogCapture capture;
  // The name merely begins with "class", which is enough to skip it with a warning; the type then
  // stays unknown by identity too.
  TypeFactory::registerType(makeTypeDescriptor<PluginType<1>>("classifier", "Action"));
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0], "WARNING: TypeFactory::registerType SKIPPED typeid().name() generated names Action:classifier \n");
  EXPECT_THROW(TypeFactory::getType(typeid(PluginType<1>)), RuntimeException);

  // Only the beginning counts: "class" in the middle of a name is accepted.
  TypeFactory::registerType(makeTypeDescriptor<PluginType<2>>("subclassifier", "Action"));
  EXPECT_EQ(TypeFactory::getType(typeid(PluginType<2>)).getName(), "subclassifier");
  // Registering a known identity again changes nothing.
  TypeFactory::registerType(makeTypeDescriptor<PluginType<2>>("renamed", "Action"));
  EXPECT_EQ(TypeFactory::getType(typeid(PluginType<2>)).getName(), "subclassifier");
  // The second registration is dropped as a whole, so its new name can't be used either.
  EXPECT_THROW(TypeFactory::create("Action", "renamed"), RuntimeException);
}

TEST(TypeFactoryTest, DefaultsOfBase) {
  registerTestTypes();
  Widget widget;
  LogCapture capture;
  EXPECT_EQ(widget.getMemUsage(), 8);
  EXPECT_FALSE(widget.canSerialize());
  // The defaults never touch the stream, so any storage stands in for one here.
  alignas(std::max_align_t) unsigned char streamStorage[256] = {};
  for (int i = 0; i < 3; ++i) widget.writeBinary(*reinterpret_cast<BinarySerializerOutputStream*>(streamStorage));
  widget.readBinary(*reinterpret_cast<BinarySerializerInputStream*>(streamStorage));
  // One line comes from getMemUsage, three from writeBinary and one from readBinary, while
  // canSerialize logs nothing. The write warning therefore appears on each call, not just the
  // first. The first line contains the registered name, which is why the types have to be
  // registered beforehand.
  ASSERT_EQ(capture.lines.size(), 5u);
  EXPECT_EQ(capture.lines[0], "WARNING: KRVBase:No mem usage defined for Object: Widget\n");
  EXPECT_EQ(capture.lines[1], "WARNING: Base:writeBinary called but not implemented!\n");
  EXPECT_EQ(capture.lines[3], "WARNING: Base:writeBinary called but not implemented!\n");
  EXPECT_EQ(capture.lines[4], "WARNING: Base:readBinary called but not implemented!\n");
}

TEST(TypeFactoryTest, TrackerTypeNames) {
  // The first letter is raised, then _v and the number are added. An empty name or a leading digit
  // stays as it is.
  EXPECT_EQ(TypeFactory::Detail::trackerTypeName("modelTracker", 1), "ModelTracker_v1");
  EXPECT_EQ(TypeFactory::Detail::trackerTypeName("", 2), "_v2");
  EXPECT_EQ(TypeFactory::Detail::trackerTypeName("9lives", -3), "9lives_v-3");
}

// A plug-in registers its types while other threads keep creating objects.
TEST(TypeFactoryTest, RegistrationWhileOtherThreadsCreate) {
  // Widget must be known before the threads start: create throws for an unknown name, and an
  // exception that leaves a thread ends the program.
  registerTestTypes();
  std::atomic<bool> stop{false};
  std::atomic<int> created{0};
  std::vector<std::thread> creators;
  for (int t = 0; t < 4; ++t)
    creators.emplace_back([&] {
      while (!stop) {
        if (TypeFactory::create("DataBase", "Widget")) ++created;
      }
    });
  auto pluginRegisterAllTypes = [] {
    TypeFactory::registerType(makeTypeDescriptor<PluginType<10>>("PluginDevice_v1", "PipelineInterface"));
    TypeFactory::registerType(makeTypeDescriptor<PluginType<11>>("PluginVideoSourceAction", "Action"));
    TypeFactory::registerType(makeTypeDescriptor<PluginType<12>>("PluginSource", "VideoBase"));
  };
  std::thread plugin(pluginRegisterAllTypes);
  // After this join the plug-in types are registered, so this thread can create them while the
  // creators still run.
  plugin.join();
  std::unique_ptr<Base> device = TypeFactory::create("PipelineInterface", "PluginDevice_v1");
  // Let the creators make some objects before stopping them (bounded in time).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (created < 100 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop = true;
  for (std::thread& thread : creators) thread.join();
  // Checked only after the joins, because ASSERT_TRUE returns at once and destroying a thread that
  // is still joinable ends the program.
  ASSERT_TRUE(device);
  EXPECT_NE(dynamic_cast<PluginType<10>*>(device.get()), nullptr);
  EXPECT_TRUE(TypeFactory::create("Action", "PluginVideoSourceAction"));
  EXPECT_GT(created.load(), 0);
}
