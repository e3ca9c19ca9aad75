// The callback table behind the external-rendering providers: handles from
// the host's registrations, the provider commands' binary part, and
// unregistering while callbacks run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Base/KRVException.h"
#include "TestSupport/KRVTestExceptionText.h"
#include "PlatformUtils/KRVTask.h"
#include "Rendering/KRVExternalCallbackTable.h"
#include "Rendering/KRVExternalRendering.h"
#include "Rendering/KRVProviderHandleCommand.h"
#include "kwErrorCode.h"

using namespace KRV;
using namespace KRV::ExternalRendering;
using KRV::Testing::messageOf;

namespace {

// The tests get these texts from providers whose handle was unregistered: such a provider keeps
// its handle and fails only when it is called.
const std::string kNoBoxCallback = "ExternalRendering::BoundingBoxProvider: No external callback function was set.";
const std::string kNoImageCallback = "ExternalRendering::ImageProvider: No external callback function was set.";

// Fills the six box values with 0 to 5 and returns the number its user data points to. A test can
// change that number between calls and so see that the registered pointer is the one passed in.
int32_t boxInHost(float* box, void* userData) {
  for (int i = 0; i < 6; ++i) box[i] = static_cast<float>(i);
  return *static_cast<int32_t*>(userData);
}

// Writes the first pixel only, and only if there is a depth buffer.
int32_t depthInHost(float, float, float, float* depth, const float*, const float*, uint32_t, uint32_t, void*) {
  if (depth) depth[0] = 2.0f;
  return 0;
}

Camera smallCamera() {
  IntrinsicData::Matrix3 K(50.0, 0.0, 8.0, 0.0, 50.0, 6.0, 0.0, 0.0, 1.0);
  EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.0, 2.0), OXM::Math::QuaternionT<double>(1, 0, 0, 0),
                          true);
  return Camera(IntrinsicData(Resolution(16, 12), K), pose);
}

// Asks for the depth of a cube of side 1 whose centre is 2 ahead of the camera, and returns the
// callback's status. If the handle is no longer registered the call throws, which the tests turn
// into text with messageOf.
int32_t renderWith(ImageProvider& provider) {
  ImageZBuffer depth;
  return provider.renderDepth(smallCamera(), {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, EdgeRenderParameters(), depth);
}

// The command holds the pointer, so the bytes must outlive it. The name stays the same where a
// bounding-box provider is the target, because the provider's type picks the setProviderHandle
// overload.
JsonAndBinaryDataCommandDescription commandWith(const void* data, uint32_t size) {
  JsonAndBinaryDataCommandDescription command;
  command.name = "externalEdgeShader.setImageProvider";
  command.data = data;
  command.dataSize = size;
  return command;
}

// Keeps the exception's fields beyond the catch block, so that a test can check them one by one.
struct CommandFailure {
  int code = 0;
  std::string info;
  std::string message;
};

// An empty result means that the command was accepted. Exceptions of other types pass through and
// fail the test.
template <typename Provider>
std::optional<CommandFailure> failureOf(Provider& provider, const JsonAndBinaryDataCommandDescription& command) {
  try {
    setProviderHandle(provider, command);
  } catch (const CommandException& e) {
    return CommandFailure{e.code, e.info, e.message};
  }
  return std::nullopt;
}

}  // namespace

TEST(ExternalCallbackTable, EveryRegistrationGetsItsOwnHandle) {
  int32_t status = 0;
  const BoundingBoxCallback box{&boxInHost, &status};
  // Without a function nothing is registered, whatever the user data, and the result is 0, which
  // is never a valid handle.
  EXPECT_EQ(registerCallback(BoundingBoxCallback{nullptr, &status}), 0u);
  EXPECT_EQ(registerCallback(ImageCallback{nullptr, nullptr}), 0u);

  const CallbackHandle first = registerCallback(box);
  const CallbackHandle second = registerCallback(box);
  const CallbackHandle image = registerCallback(ImageCallback{&depthInHost, nullptr});
  for (CallbackHandle h : {first, second, image}) EXPECT_NE(h, 0u);
  EXPECT_NE(first, second);
  EXPECT_NE(second, image);
  EXPECT_TRUE(isRegistered<BoundingBoxCallback>(first));
  EXPECT_FALSE(isRegistered<ImageCallback>(first)) << "a handle belongs to one kind of callback";
  EXPECT_TRUE(isRegistered<ImageCallback>(image));

  // unregisterCallback needs no kind, unlike isRegistered. Repeating it, or passing 0, just
  // reports NotRegistered.
  EXPECT_EQ(unregisterCallback(first), UnregisterResult::Removed);
  EXPECT_EQ(unregisterCallback(first), UnregisterResult::NotRegistered);
  EXPECT_EQ(unregisterCallback(0), UnregisterResult::NotRegistered);
  EXPECT_FALSE(isRegistered<BoundingBoxCallback>(first));
  EXPECT_TRUE(isRegistered<BoundingBoxCallback>(second)) << "the same record registered twice is two registrations";

  // The record was copied: the provider calls the function registered, with its user data.
  BoundingBoxProvider provider;
  provider.setHandle(second);
  // The copied record still holds the host's pointer, so a change made after registering reaches
  // the next call: the status is 9, not 0.
  status = 9;
  EXPECT_EQ(provider.getBoundingBox().status, 9);
  EXPECT_EQ(unregisterCallback(second), UnregisterResult::Removed);
  EXPECT_EQ(messageOf([&] { provider.getBoundingBox(); }), kNoBoxCallback);

  // Handles are never handed out again.
  const CallbackHandle later = registerCallback(box);
  // Handles grow, so a provider that still holds an old one cannot reach a callback registered
  // later.
  EXPECT_GT(later, image);
  // Registrations outlast the test unless removed, and this one points to `status` on the test's
  // stack.
  EXPECT_EQ(unregisterCallback(later), UnregisterResult::Removed);
  EXPECT_EQ(unregisterCallback(image), UnregisterResult::Removed);
}

TEST(ExternalCallbackTable, ProviderCommandsTakeOnlyRegisteredHandles) {
  int32_t status = 0;
  const CallbackHandle box = registerCallback(BoundingBoxCallback{&boxInHost, &status});
  const CallbackHandle image = registerCallback(ImageCallback{&depthInHost, nullptr});
  // Registered and removed at once, to get a handle that was valid before.
  const CallbackHandle gone = registerCallback(ImageCallback{&depthInHost, nullptr});
  ASSERT_EQ(unregisterCallback(gone), UnregisterResult::Removed);

  // What a client that sends function addresses would put in the binary part.
  const ImageCallback rawRecord{&depthInHost, nullptr};
  // Widened to 8 bytes, so that the addresses have the right size and are refused for their value.
  const uint64_t functionAddress = reinterpret_cast<uintptr_t>(&depthInHost);
  const uint64_t recordAddress = reinterpret_cast<uintptr_t>(&rawRecord);
  const uint64_t zero = 0;
  const char bytes[16] = {};
  uint64_t imageBytes = image, goneBytes = gone, boxBytes = box;

  // A null pointer gives the internal problem with size 8 and with size 0 alike: the pointer
  // decides, not the size. The 7-byte case is a registered handle cut short, so its size is the
  // reason for the refusal.
  struct Case {
    const char* what;
    const void* data;
    uint32_t size;
    int code;
  } cases[] = {
      {"no binary part", nullptr, 8, kwErrorCode_CommandInternalProblem},
      {"no binary part, size 0", nullptr, 0, kwErrorCode_CommandInternalProblem},
      {"0 bytes", bytes, 0, kwErrorCode_CommandInvalidParameter},
      {"7 bytes", &imageBytes, 7, kwErrorCode_CommandInvalidParameter},
      {"9 bytes", bytes, 9, kwErrorCode_CommandInvalidParameter},
      {"16 bytes", bytes, 16, kwErrorCode_CommandInvalidParameter},
      {"handle 0", &zero, 8, kwErrorCode_CommandInvalidParameter},
      {"an unregistered handle", &goneBytes, 8, kwErrorCode_CommandInvalidParameter},
      {"a bounding-box handle", &boxBytes, 8, kwErrorCode_CommandInvalidParameter},
      {"a function's address", &functionAddress, 8, kwErrorCode_CommandInvalidParameter},
      {"a callback record's address", &recordAddress, 8, kwErrorCode_CommandInvalidParameter},
  };

  ImageProvider provider;
  // The provider starts with a working handle that none of the cases sends, so a refused command
  // that cleared or replaced it would show.
  const CallbackHandle before = registerCallback(ImageCallback{&depthInHost, nullptr});
  provider.setHandle(before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CommandFailure> failure = failureOf(provider, commandWith(c.data, c.size));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, c.code);
    if (c.code == kwErrorCode_CommandInternalProblem) {
      EXPECT_EQ(failure->info, "");
      EXPECT_EQ(failure->message, "Called command without binary part.");
    } else {
      EXPECT_EQ(failure->info, "data :: provider handle");
    }
    EXPECT_EQ(provider.getHandle(), before) << "a refused command leaves the provider as it was";
  }
  EXPECT_EQ(renderWith(provider), 0);

  // The bounding-box command refuses an image handle the same way.
  BoundingBoxProvider boxes;
  // The handle is registered, so only its kind is wrong. `boxes` had no handle yet and must still
  // report 0 afterwards.
  const std::optional<CommandFailure> wrongKind = failureOf(boxes, commandWith(&imageBytes, 8));
  ASSERT_TRUE(wrongKind);
  EXPECT_EQ(wrongKind->code, kwErrorCode_CommandInvalidParameter);
  EXPECT_EQ(boxes.getHandle(), 0u);

  // Registered handles of the provider's kind are taken.
  EXPECT_FALSE(failureOf(provider, commandWith(&imageBytes, 8)));
  EXPECT_EQ(provider.getHandle(), image);
  EXPECT_FALSE(failureOf(boxes, commandWith(&boxBytes, 8)));
  status = 4;
  EXPECT_EQ(boxes.getBoundingBox().status, 4);

  for (CallbackHandle h : {box, image, before}) EXPECT_EQ(unregisterCallback(h), UnregisterResult::Removed);
  // The provider still holds `image`: unregistering ends the calls but does not reset providers.
  EXPECT_EQ(messageOf([&] { renderWith(provider); }), kNoImageCallback);
}

namespace {

/// A host whose depth callback blocks until released, so a test can act while
/// a call is running. The user data is on the heap: freeing it right after
/// Unregister returned lets AddressSanitizer see a call that ran on.
struct BlockingHost {
  // Guards `entered` and `released`, which the callback's thread and the test's thread share.
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  // Atomic because the unregistering thread reads it without the mutex. It is set as the
  // callback's last step before returning.
  std::atomic<bool> returned{false};

  static int32_t render(float, float, float, float*, const float*, const float*, uint32_t, uint32_t, void* user) {
    auto* host = static_cast<BlockingHost*>(user);
    std::unique_lock<std::mutex> lock(host->mutex);
    host->entered = true;
    host->changed.notify_all();
    // Waiting gives up the mutex, so the test can take it to set `released`. The predicate is
    // needed because both flags share one condition variable, and it also covers a release that
    // came before the wait.
    host->changed.wait(lock, [&] { return host->released; });
    host->returned = true;
    return 7;
  }
};

}  // namespace

TEST(ExternalCallbackTable, UnregisterWaitsForTheRunningCallback) {
  auto host = std::make_unique<BlockingHost>();
  const CallbackHandle handle = registerCallback(ImageCallback{&BlockingHost::render, host.get()});
  auto provider = std::make_shared<ImageProvider>();
  provider->setHandle(handle);

  // The call runs on a "Korvelle Task" thread, as background line-model creation does.
  Task<int32_t> render([provider] { return renderWith(*provider); });
  {
    std::unique_lock<std::mutex> lock(host->mutex);
    // Unregistering may start only once the call is running. Before that there would be no call to
    // wait for, and the test would prove nothing.
    host->changed.wait(lock, [&] { return host->entered; });
  }

  std::atomic<bool> unregistered{false};
  std::atomic<bool> callbackEndedFirst{false};
  std::thread hostThread([&] {
    const UnregisterResult result = unregisterCallback(handle);
    // Read directly after unregisterCallback came back, so it is true only if the callback had
    // finished by then.
    callbackEndedFirst = host->returned.load();
    unregistered = result == UnregisterResult::Removed;
  });

  // While the callback is blocked, Unregister must not return.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(unregistered.load());
  // The handle stops being registered before the wait begins, not after it, so both checks hold
  // while the callback is still blocked.
  EXPECT_FALSE(isRegistered<ImageCallback>(handle)) << "no new call begins while Unregister waits";
  {
    std::lock_guard<std::mutex> lock(host->mutex);
    host->released = true;
  }
  host->changed.notify_all();
  // Joined before host.reset(), because the thread reads host->returned.
  hostThread.join();
  EXPECT_TRUE(unregistered.load());
  EXPECT_TRUE(callbackEndedFirst.load()) << "Unregister returned before the running callback";
  host.reset();  // the host frees its user data

  // The running call was not cancelled: its status 7 still reaches the task, even though the user
  // data is already freed.
  EXPECT_EQ(render.get(), 7);
  EXPECT_EQ(messageOf([&] { renderWith(*provider); }), kNoImageCallback);
}

namespace {

/// A host whose bounding-box callback unregisters handles from inside.
struct SelfRemovingHost {
  CallbackHandle own = 0;
  CallbackHandle other = 0;
  std::vector<UnregisterResult> results;

  static int32_t box(float*, void* user) {
    auto* host = static_cast<SelfRemovingHost*>(user);
    // Waiting here for the handle's own call would never end, because that call is the one that
    // would be waiting. It is refused instead.
    host->results.push_back(unregisterCallback(host->own));
    if (host->other) host->results.push_back(unregisterCallback(host->other));
    return 0;
  }
};

}  // namespace

TEST(ExternalCallbackTable, UnregisterFromInsideItsOwnCallbackIsRefused) {
  // Lives on the test's stack, so its own handle has to be unregistered before the test ends, as
  // the last step does.
  SelfRemovingHost host;
  host.own = registerCallback(BoundingBoxCallback{&SelfRemovingHost::box, &host});
  host.other = registerCallback(ImageCallback{&depthInHost, nullptr});
  BoundingBoxProvider provider;
  provider.setHandle(host.own);

  EXPECT_EQ(provider.getBoundingBox().status, 0);
  // One result for `own`, then one for `other`, in the order of the callback.
  ASSERT_EQ(host.results.size(), 2u);
  EXPECT_EQ(host.results[0], UnregisterResult::InsideOwnCallback);
  EXPECT_EQ(host.results[1], UnregisterResult::Removed) << "another handle that is not running goes at once";
  EXPECT_TRUE(isRegistered<BoundingBoxCallback>(host.own));

  // The handle still works, and once its call has ended it can be unregistered.
  host.other = 0;
  // With `other` at 0 this call adds a single result. Otherwise the handle already removed would
  // add NotRegistered as the last entry.
  EXPECT_EQ(provider.getBoundingBox().status, 0);
  EXPECT_EQ(host.results.back(), UnregisterResult::InsideOwnCallback);
  // Outside the callback the same request succeeds, since no call is running any more.
  EXPECT_EQ(unregisterCallback(host.own), UnregisterResult::Removed);
  EXPECT_EQ(messageOf([&] { provider.getBoundingBox(); }), kNoBoxCallback);
}
