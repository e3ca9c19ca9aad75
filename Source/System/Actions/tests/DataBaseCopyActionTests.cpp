/*
 * Covers DataBaseCopyActionT, which copies one data set entry into another, for flags, images,
 * poses and cameras. init creates or finds the target and apply does the copy, binding whatever is
 * not bound yet. The binding to the source stays until the next init, so tests that exchange the
 * source call init again. The remaining tests cover identical source and target, entries of
 * another class, and two actions that copy in opposite directions at the same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "DataBases/Camera/KRVCameraPerspective.h"
#include "Actions/KRVDataBaseCopyAction.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVDataTemplate.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using KRV::Testing::CapturedLog;

ActionScope makeScope() {
  ActionScope scope;
  // Only the data set is filled in, as the copy actions in these tests are used without a pipe.
  scope.dataSet = std::make_shared<DataSet>();
  return scope;
}

std::shared_ptr<ImageRGB> pattern(unsigned w, unsigned h, uint8_t seed) {
  auto image = std::make_shared<ImageRGB>();
  image->allocate(w, h);
  auto* bytes = static_cast<uint8_t*>(image->getData());
  // Three bytes per pixel are filled with i * 7 + seed, cut to eight bits. With seed 1 the bytes
  // start 1, 8, 15, and at i = 37 the sum 260 wraps to 4. Images with different seeds therefore
  // differ in every byte, which makes a missing copy visible.
  for (std::size_t i = 0; i < image->getPixelCount() * 3; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
  return image;
}

}  // namespace

TEST(DataBaseCopyAction, KeysDescriptionsAndRegistration) {
  DataBaseCopyActionT<DataT<bool>> action;
  ASSERT_EQ(action.getKeys().size(), 2u);
  EXPECT_EQ(action.getKeys()[0].key, "DataBase");
  // The description contains the name of the copied class, so it changes with the template
  // argument.
  EXPECT_EQ(action.getKeys()[0].description, "DataBase object to be copied, DataT__bool*, in");
  EXPECT_EQ(action.getKeys()[1].key, "DataBaseCopied");
  EXPECT_EQ(action.getKeys()[1].description, "Copy of DataBase object, DataT__bool*, out");
  EXPECT_EQ(DataBaseCopyActionT<ImageRGB>().getKeys()[0].description, "DataBase object to be copied, ImageRGB*, in");
  for (const char* name : {"DataBaseCopyActionT__ImageRGB", "DataBaseCopyActionT__ImageRGBA",
                           "DataBaseCopyActionT__ImageGREY", "DataBaseCopyActionT__ExtrinsicData",
                           "DataBaseCopyActionT__IntrinsicDataPerspective", "DataBaseCopyActionT__CameraPerspective",
                           "DataBaseCopyActionT__DataT__bool"}) {
    // Creating each action by its name shows that the factory knows this instantiation.
    EXPECT_NE(TypeFactory::createAction(name), nullptr) << name;
  }
}

TEST(DataBaseCopyAction, InitCreatesTheTargetAndAMissingSourceIsLogged) {
  ActionScope scope = makeScope();
  DataBaseCopyActionT<DataT<bool>> action;
  // init succeeds although no source exists yet; only apply reports the missing entry.
  EXPECT_TRUE(action.init(scope));
  auto target = scope.dataSet->get<DataT<bool>>("DataBaseCopied");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->getName(), "DataBaseCopied");
  CapturedLog log;
  EXPECT_FALSE(action.apply(scope));
  EXPECT_NE(log.lines.find("DataBaseCopyActionT: Input DataBase object ('DataBase') not found in DataSet\n"),
            std::string::npos);
  // The failed apply must leave the target as init created it.
  EXPECT_FALSE(target->getValue());

  // apply without init binds the target itself; DataT copies carry the name.
  ActionScope other = makeScope();
  auto source = std::make_shared<DataT<bool>>();
  other.dataSet->set("DataBase", source);
  source->setValue(true);
  source->setTimeStamp(12.5);
  DataBaseCopyActionT<DataT<bool>> fresh;
  EXPECT_TRUE(fresh.apply(other));
  auto copied = other.dataSet->get<DataT<bool>>("DataBaseCopied");
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->getValue());
  EXPECT_EQ(copied->getTimeStamp(), 12.5);
  // The copy is stored under "DataBaseCopied" but now bears the source's name. Code that looks at
  // getName after copying a DataT must not expect the key there.
  EXPECT_EQ(copied->getName(), "DataBase");
}

TEST(DataBaseCopyAction, ImagesResizeCopyBytesAndKeepTheTargetName) {
  ActionScope scope = makeScope();
  auto source = pattern(640, 480, 1);
  source->setTimeStamp(3.0);
  scope.dataSet->set("DataBase", source);
  // The target starts with another size and another seed, so both the resize and the byte copy
  // have to happen for the checks below to hold.
  auto target = pattern(320, 240, 9);
  scope.dataSet->set("DataBaseCopied", target);
  DataBaseCopyActionT<ImageRGB> action;
  ASSERT_TRUE(action.init(scope));
  ASSERT_TRUE(action.apply(scope));
  // The target object stays the same through the resize, so pointers held elsewhere remain usable.
  EXPECT_EQ(scope.dataSet->get("DataBaseCopied"), target);
  EXPECT_EQ(target->getWidth(), 640u);
  EXPECT_EQ(target->getHeight(), 480u);
  EXPECT_EQ(std::memcmp(target->getData(), source->getData(), 640 * 480 * 3), 0);
  EXPECT_EQ(target->getTimeStamp(), 3.0);
  EXPECT_EQ(target->getName(), "DataBaseCopied");

  // An empty source passes only its time stamp.
  auto empty = std::make_shared<ImageRGB>();
  // A width of 0 gives an image without pixels even though the height is 480. The target keeps its
  // 640 columns and takes over only the new time stamp.
  empty->allocate(0, 480);
  empty->setTimeStamp(4.0);
  scope.dataSet->set("DataBase", empty);
  // Without this call the action would go on reading the previous image.
  ASSERT_TRUE(action.init(scope));
  ASSERT_TRUE(action.apply(scope));
  EXPECT_EQ(target->getWidth(), 640u);
  EXPECT_EQ(target->getTimeStamp(), 4.0);
}

TEST(DataBaseCopyAction, TheSourceBindingLastsUntilTheNextInit) {
  ActionScope scope = makeScope();
  auto first = std::make_shared<DataT<bool>>();
  scope.dataSet->set("DataBase", first);
  DataBaseCopyActionT<DataT<bool>> action;
  ASSERT_TRUE(action.apply(scope));
  auto target = scope.dataSet->get<DataT<bool>>("DataBaseCopied");

  auto second = std::make_shared<DataT<bool>>();
  second->setValue(true);
  scope.dataSet->set("DataBase", second);
  // The data set already holds the second object, whose value is true, but the action is still
  // bound to the first one, whose value is false.
  ASSERT_TRUE(action.apply(scope));
  EXPECT_FALSE(target->getValue()) << "still copying from the first object";
  ASSERT_TRUE(action.init(scope));
  ASSERT_TRUE(action.apply(scope));
  EXPECT_TRUE(target->getValue());
}

TEST(DataBaseCopyAction, PosesAndCamerasKeepTheTargetName) {
  ActionScope scope = makeScope();
  auto source = std::make_shared<ExtrinsicData>();
  source->setT(OXM::Math::VectorF<double, 3>(1, 2, 3));
  source->setTimeStamp(8.0);
  scope.dataSet->set("DataBase", source);
  DataBaseCopyActionT<ExtrinsicData> action;
  // No init comes first, so apply creates the target. Unlike a DataT copy, the pose takes over the
  // values and the time stamp but not the name.
  ASSERT_TRUE(action.apply(scope));
  auto target = scope.dataSet->get<ExtrinsicData>("DataBaseCopied");
  EXPECT_EQ(target->getT()[2], 3.0);
  EXPECT_EQ(target->getTimeStamp(), 8.0);
  EXPECT_EQ(target->getName(), "DataBaseCopied");

  ActionScope cameras = makeScope();
  cameras.dataSet->set("DataBase", std::make_shared<CameraPerspective>());
  DataBaseCopyActionT<CameraPerspective> cameraCopy;
  ASSERT_TRUE(cameraCopy.apply(cameras));
  EXPECT_EQ(cameras.dataSet->get("DataBaseCopied")->getName(), "DataBaseCopied");
}

TEST(DataBaseCopyAction, SelfCopyAndWrongClasses) {
  ActionScope scope = makeScope();
  auto image = pattern(8, 8, 3);
  scope.dataSet->set("same", image);
  DataBaseCopyActionT<ImageRGB> action;
  // Both keys lead to one object, so the action has to cope with a source that is also its target.
  action.setKey(0, "same");
  action.setKey(1, "same");
  ASSERT_TRUE(action.init(scope));
  EXPECT_EQ(action.getBoundTarget(), image);
  // The reference is built afresh from the same size and seed, so it shares no memory with the
  // image under test.
  const auto before = pattern(8, 8, 3);
  EXPECT_TRUE(action.apply(scope));
  EXPECT_EQ(std::memcmp(image->getData(), before->getData(), 8 * 8 * 3), 0);

  // Another class under the source key is reported like an absent source.
  ActionScope wrong = makeScope();
  wrong.dataSet->set("DataBase", std::make_shared<ImageGREY>());
  CapturedLog log;
  DataBaseCopyActionT<ImageRGB> rgb;
  // An entry of the wrong class makes apply return false with the same message as an absent one.
  EXPECT_FALSE(rgb.apply(wrong));
  EXPECT_NE(log.lines.find("('DataBase') not found"), std::string::npos);

  // Another class under the target key is replaced by a new default target.
  ActionScope replaced = makeScope();
  auto other = std::make_shared<ImageGREY>();
  replaced.dataSet->set("DataBaseCopied", other);
  auto source = pattern(4, 2, 5);
  replaced.dataSet->set("DataBase", source);
  DataBaseCopyActionT<ImageRGB> copy;
  {
    // The inner block ends the capture right after init, which limits it to the overwrite message.
    CapturedLog overwrite;
    ASSERT_TRUE(copy.init(replaced));
    EXPECT_NE(overwrite.lines.find("Overwriting same key with different data"), std::string::npos)
        << overwrite.lines;
  }
  auto target = replaced.dataSet->get<ImageRGB>("DataBaseCopied");
  ASSERT_NE(target, nullptr);
  // The action must be bound to the new object in the data set and not to the grey image it
  // replaced.
  EXPECT_EQ(copy.getBoundTarget(), target);
  EXPECT_TRUE(copy.apply(replaced));
  EXPECT_EQ(target->getWidth(), 4u);
  EXPECT_EQ(std::memcmp(target->getData(), source->getData(), 4 * 2 * 3), 0);
}

// Copies in both directions between two images at once: the locks keep every
// copy whole and the fixed lock order keeps the two actions from deadlocking.
TEST(DataBaseCopyAction, OppositeCopiesOnTwoThreads) {
  ActionScope scope = makeScope();
  // Both images begin with the same bytes, so the final comparison does not depend on which thread
  // copies last.
  auto a = pattern(64, 64, 1);
  auto b = pattern(64, 64, 1);
  scope.dataSet->set("a", a);
  scope.dataSet->set("b", b);
  DataBaseCopyActionT<ImageRGB> ab, ba;
  ab.setKey(0, "a");
  ab.setKey(1, "b");
  ba.setKey(0, "b");
  ba.setKey(1, "a");
  // Both actions are bound before the threads start, so the loops only have to copy.
  ASSERT_TRUE(ab.init(scope));
  ASSERT_TRUE(ba.init(scope));
  std::thread one([&] {
    for (int i = 0; i < 200; ++i) ab.apply(scope);
  });
  std::thread two([&] {
    for (int i = 0; i < 200; ++i) ba.apply(scope);
  });
  // Both threads must have ended before the bytes are compared without a lock.
  one.join();
  two.join();
  EXPECT_EQ(std::memcmp(a->getData(), b->getData(), 64 * 64 * 3), 0);
}
