#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "kit/Base/Base_AnalyticsEventToken.h"
#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

class Base_ReaderParameters;

// What the readers report about their reads (the format, the reader
// parameters, the sizes of the files read), kept in memory only: the last
// 1,000 entries, each a key and a text value under an event token, which
// tests read. Nothing is sent anywhere or written. Thread-safe.
class FERROX_EXPORT Base_AnalyticsCollector {
public:
  struct Entry {
    std::uint64_t token = 0;  // Base_AnalyticsEventToken::Id
    Base_UTF16String key;
    Base_UTF16String value;
  };

  static constexpr std::size_t MaxEntries = 1000;

  Base_AnalyticsCollector();
  Base_AnalyticsCollector(const Base_AnalyticsCollector&) = delete;
  Base_AnalyticsCollector& operator=(const Base_AnalyticsCollector&) = delete;
  ~Base_AnalyticsCollector();

  // The collector of the process, which the readers use.
  static Base_AnalyticsCollector& GlobalInstance();

  void AddParam(const Base_AnalyticsEventToken& token, const Base_UTF16String& key, const Base_UTF16String& value);
  // The settings every reader shares: "DelayedConversion" and "ReadPMI"
  // ("true" or "false") and "LengthUnit" (millimetres per unit).
  void AddReaderParameters(const Base_AnalyticsEventToken& token, const Base_ReaderParameters& parameters);
  // "FileSize", the file's size in bytes; nothing when it cannot be read.
  void AddFileSize(const Base_AnalyticsEventToken& token, const Base_UTF16String& path);

  // Oldest first: all entries, or those of one token.
  std::vector<Entry> Entries() const;
  std::vector<Entry> Entries(const Base_AnalyticsEventToken& token) const;
  void Clear();

private:
  mutable std::mutex myMutex;
  std::deque<Entry> myEntries;
};

}  // namespace ferrox
