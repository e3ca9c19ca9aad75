#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// The lazy feeding shared by representations: their providers, fed once on
// first need on the thread that needs the content, under the lock of the part
// that holds them (one for all of a part's representations, re-entrant for
// the thread that holds it), so that one part's content is fed one provider
// at a time. A Feed that throws leaves the content as far as it was filled;
// the exception reaches the caller, and the next access feeds again from
// that provider on.
template <typename Provider>
class ModelData_LazyContent {
public:
  ModelData_LazyContent() : myLock(std::make_shared<std::recursive_mutex>()) {}

  void AddProvider(boost::intrusive_ptr<Provider> provider) {
    std::lock_guard<std::recursive_mutex> lock(*myLock);
    if (provider) {
      myProviders.push_back(std::move(provider));
    }
  }

  // The part's lock takes the place of the representation's own.
  void ShareLock(std::shared_ptr<std::recursive_mutex> lock) { myLock = std::move(lock); }
  std::recursive_mutex& Lock() const { return *myLock; }

  bool HasPending() const {
    std::lock_guard<std::recursive_mutex> lock(*myLock);
    return myFed < myProviders.size();
  }

  // Runs feed(provider) for each provider not fed yet, in order.
  template <typename FeedFunction>
  void FeedPending(FeedFunction&& feed) {
    std::lock_guard<std::recursive_mutex> lock(*myLock);
    while (myFed < myProviders.size()) {
      // Taken off before the call: a Feed that reaches the content through
      // its accessors (re-entrant on this thread) must not feed again.
      boost::intrusive_ptr<Provider> provider = myProviders[myFed];
      const std::size_t index = myFed++;
      try {
        feed(*provider);
      } catch (...) {
        myFed = index;
        throw;
      }
    }
  }

private:
  std::shared_ptr<std::recursive_mutex> myLock;
  std::vector<boost::intrusive_ptr<Provider>> myProviders;
  std::size_t myFed = 0;
};

}  // namespace ferrox
