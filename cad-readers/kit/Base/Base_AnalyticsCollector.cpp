/*
 * Keeps a bounded list of key and value entries in memory, each tagged with the id of an event
 * token. The other Add methods turn their input into text and go through AddParam, and one mutex
 * guards the list for writers and readers alike.
 */
#include "kit/Base/Base_AnalyticsCollector.h"

#include <boost/filesystem.hpp>
#include <boost/system/error_code.hpp>

#include <cstdio>
#include <string>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Exchange/Base_ReaderParameters.h"

namespace ferrox {

Base_AnalyticsCollector::Base_AnalyticsCollector() = default;

Base_AnalyticsCollector::~Base_AnalyticsCollector() = default;

Base_AnalyticsCollector& Base_AnalyticsCollector::GlobalInstance() {
  // Built on the first call; the language makes that initialization safe across threads.
  static Base_AnalyticsCollector collector;
  return collector;
}

void Base_AnalyticsCollector::AddParam(const Base_AnalyticsEventToken& token, const Base_UTF16String& key,
                                       const Base_UTF16String& value) {
  // The strings are copied before the lock is taken, which keeps the locked part short.
  Entry entry{token.Id(), key, value};
  std::lock_guard<std::mutex> lock(myMutex);
  // A full list loses its oldest entry to make room, so its length stays at MaxEntries.
  if (myEntries.size() == MaxEntries) {
    myEntries.pop_front();
  }
  myEntries.push_back(std::move(entry));
}

void Base_AnalyticsCollector::AddReaderParameters(const Base_AnalyticsEventToken& token,
                                                  const Base_ReaderParameters& parameters) {
  // Each AddParam call locks on its own, so entries from other threads may fall between these.
  AddParam(token, "DelayedConversion", parameters.DelayedConversion() ? "true" : "false");
  AddParam(token, "ReadPMI", parameters.ReadPMI() ? "true" : "false");
  char factor[32];
  // 17 significant digits let the double be read back exactly; 25.4 is written as
  // 25.399999999999999.
  std::snprintf(factor, sizeof factor, "%.17g", parameters.LengthUnitFactor());
  AddParam(token, "LengthUnit", factor);
}

void Base_AnalyticsCollector::AddFileSize(const Base_AnalyticsEventToken& token, const Base_UTF16String& path) {
  boost::system::error_code error;
  // With an error code the call does not throw; a file whose size cannot be read adds no entry.
  const boost::uintmax_t size = boost::filesystem::file_size(Base_FileSystemHelper::ToBoostPath(path), error);
  if (!error) {
    AddParam(token, "FileSize", std::to_string(size));
  }
}

// Returns a copy, which stays valid while other threads add or clear entries.
std::vector<Base_AnalyticsCollector::Entry> Base_AnalyticsCollector::Entries() const {
  std::lock_guard<std::mutex> lock(myMutex);
  return {myEntries.begin(), myEntries.end()};
}

std::vector<Base_AnalyticsCollector::Entry> Base_AnalyticsCollector::Entries(
    const Base_AnalyticsEventToken& token) const {
  std::vector<Entry> result;
  std::lock_guard<std::mutex> lock(myMutex);
  for (const Entry& entry : myEntries) {
    if (entry.token == token.Id()) {
      result.push_back(entry);
    }
  }
  return result;
}

void Base_AnalyticsCollector::Clear() {
  std::lock_guard<std::mutex> lock(myMutex);
  myEntries.clear();
}

}  // namespace ferrox
