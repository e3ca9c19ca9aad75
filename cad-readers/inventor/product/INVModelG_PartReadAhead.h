#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/INVBase_BaseModel.h"
#include "kit/Base/Base_LoggerCapture.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/Base/Base_UTF16StringHash.h"
#include "schema/INVSchema_UFRxAssembly.h"

namespace ferrox::internal {

// Parses the part documents of an assembly on threads of their own while
// the walk makes the assembly's elements, so that a document is parsed, and
// its part's conversion can start, as soon as possible instead of after
// every document met before it. Helpers take the documents largest first
// (by file size): the one that takes longest begins at once.
//
// The walk takes each document's outcome when it reaches the document, in
// its own order: the parsed document or the exception the parsing let out,
// and the lines the parsing logged, kept instead of delivered, for the walk
// to log where a parse on its own thread logs them. A document no helper
// has begun when the walk asks for it is left to the walk, which parses it
// itself. Helpers parse under a status of their own (the walk's progress
// scopes nest on its thread alone); once the walk's status is cancelled
// they begin no further document.
class INVModelG_PartReadAhead {
public:
  static constexpr std::uintmax_t kBytesPerHelper = 128 * 1024;

  struct Outcome {
    std::unique_ptr<INVBase_BaseModel> document;
    std::exception_ptr failure;
    std::vector<Base_LoggerCapture::Line> log;
  };

  // helpers: the most documents parsed at once besides the walk's (0: none
  // is read ahead).
  INVModelG_PartReadAhead(unsigned helpers, const Base_ProgressStatus& status);
  INVModelG_PartReadAhead(const INVModelG_PartReadAhead&) = delete;
  INVModelG_PartReadAhead& operator=(const INVModelG_PartReadAhead&) = delete;
  // Waits for the documents being parsed; the others are dropped.
  ~INVModelG_PartReadAhead();

  // The part documents that the assembly's instances place, found from the
  // document at documentPath saved in directory (INVModelG_Helper), those
  // that readable accepts, in the order the instances first name them.
  static std::vector<Base_UTF16String> PartPaths(const INVSchema_UFRxAssembly& assembly,
                                                 const Base_UTF16String& documentPath,
                                                 const Base_UTF16String& directory,
                                                 const std::function<bool(const Base_UTF16String&)>& readable);

  // Documents to read ahead; those added before are not read again. It
  // starts a helper for every kBytesPerHelper of the documents' files, and
  // for all the documents waiting but one at most, which the walk reads
  // meanwhile.
  void Add(const std::vector<Base_UTF16String>& paths);
  // The outcome of the document at the path once a helper has parsed it
  // (waiting while one parses it): true. False when no helper has begun it
  // (it is no longer read ahead), when it was never added, or when it was
  // taken before: the caller parses it.
  bool Take(const Base_UTF16String& path, Outcome& outcome);

private:
  enum class State { Waiting, Parsing, Parsed, Gone };
  struct Entry {
    State state = State::Waiting;
    Outcome outcome;
  };

  void Help();

  const unsigned myHelpers;
  const Base_ProgressStatus myStatus;
  std::mutex myMutex;
  std::condition_variable myWork;
  std::condition_variable myParsed;
  bool myStop = false;
  bool myWaitedInArena = false;
  std::uintmax_t myBytes = 0;  // of the documents added
  std::unordered_map<Base_UTF16String, Entry, Base_UTF16StringHash> myEntries;
  // The documents no helper has begun, largest first, then in the order
  // they were added.
  std::multimap<std::uintmax_t, Base_UTF16String, std::greater<std::uintmax_t>> myQueue;
  std::vector<std::thread> myThreads;
};

}  // namespace ferrox::internal
