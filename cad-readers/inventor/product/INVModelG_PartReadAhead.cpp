#include "INVModelG_PartReadAhead.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <system_error>
#include <unordered_set>

#include "INVModelG_Helper.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Threads.h"
#include "rm/INVRM_PartParser.h"

namespace ferrox::internal {

INVModelG_PartReadAhead::INVModelG_PartReadAhead(unsigned helpers, const Base_ProgressStatus& status)
    : myHelpers(helpers), myStatus(status) {}

INVModelG_PartReadAhead::~INVModelG_PartReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(myMutex);
    myStop = true;
  }
  myWork.notify_all();
  for (std::thread& thread : myThreads) thread.join();
}

std::vector<Base_UTF16String> INVModelG_PartReadAhead::PartPaths(
    const INVSchema_UFRxAssembly& assembly, const Base_UTF16String& documentPath, const Base_UTF16String& directory,
    const std::function<bool(const Base_UTF16String&)>& readable) {
  std::vector<Base_UTF16String> paths;
  // A document placed many times is looked for once.
  std::unordered_set<std::string> stored;
  for (const auto& instance : assembly.Instances) {
    if (!instance || !instance->Node || INVModelG_Helper::IsAssembly(*instance->Node)) continue;
    if (!stored.insert(instance->Node->Path).second) continue;
    Base_UTF16String path = INVModelG_Helper::GetCurrentPath(*instance->Node, documentPath, directory);
    if (readable(path)) paths.push_back(std::move(path));
  }
  return paths;
}

void INVModelG_PartReadAhead::Add(const std::vector<Base_UTF16String>& paths) {
  if (myHelpers == 0) return;
  std::size_t waiting = 0;
  {
    const std::lock_guard<std::mutex> lock(myMutex);
    for (const Base_UTF16String& path : paths) {
      if (!myEntries.try_emplace(path).second) continue;
      boost::system::error_code error;
      const std::uintmax_t size = boost::filesystem::file_size(Base_FileSystemHelper::ToBoostPath(path), error);
      myQueue.emplace(error ? 0 : size, path);
      if (!error) myBytes += size;
    }
    waiting = myQueue.size();
  }
  myWork.notify_all();
  // A helper for every kBytesPerHelper of documents: a small document
  // parses in about the time a thread takes to start.
  const std::uintmax_t wanted = std::min<std::uintmax_t>(myHelpers, myBytes / kBytesPerHelper);
  while (myThreads.size() < wanted && myThreads.size() + 1 < waiting) {
    try {
      myThreads.emplace_back([this] { Help(); });
    } catch (const std::system_error&) {
      break;  // no more threads: the walk parses what the others leave
    }
  }
}

bool INVModelG_PartReadAhead::Take(const Base_UTF16String& path, Outcome& outcome) {
  std::unique_lock<std::mutex> lock(myMutex);
  const auto found = myEntries.find(path);
  if (found == myEntries.end()) return false;
  Entry& entry = found->second;
  if (entry.state == State::Waiting || entry.state == State::Gone) {
    entry.state = State::Gone;
    return false;
  }
  // The walk's thread waits inside the kit's threads' arena: its first
  // entry there sets it up for the thread pool (for a program's main
  // thread that reads the process's memory map to find its stack, about a
  // millisecond), which the parts' conversions after the walk would
  // otherwise wait for. The helpers need the lock meanwhile. Later waits
  // need no arena.
  if (!myWaitedInArena) {
    myWaitedInArena = true;
    lock.unlock();
    Base_Threads::ForEach(1, [this, &entry](std::size_t) {
      std::unique_lock<std::mutex> waiting(myMutex);
      myParsed.wait(waiting, [&entry] { return entry.state == State::Parsed; });
    });
    lock.lock();
  }
  myParsed.wait(lock, [&entry] { return entry.state == State::Parsed; });
  outcome = std::move(entry.outcome);
  entry.state = State::Gone;
  return true;
}

void INVModelG_PartReadAhead::Help() {
  std::unique_lock<std::mutex> lock(myMutex);
  for (;;) {
    myWork.wait(lock, [this] { return myStop || !myQueue.empty(); });
    if (myStop) return;
    const auto next = myQueue.begin();
    const Base_UTF16String path = std::move(next->second);
    myQueue.erase(next);
    // The walk took it over, or no longer needs it.
    Entry& entry = myEntries.find(path)->second;
    if (entry.state != State::Waiting || myStatus.WasCanceled()) continue;
    entry.state = State::Parsing;
    lock.unlock();

    Outcome outcome;
    {
      Base_LoggerCapture capture;
      try {
        outcome.document = INVRM_PartParser::Parse(path, Base_ProgressStatus());
      } catch (...) {
        outcome.failure = std::current_exception();
      }
      outcome.log = capture.Take();
    }

    lock.lock();
    entry.outcome = std::move(outcome);
    entry.state = State::Parsed;
    myParsed.notify_all();
  }
}

}  // namespace ferrox::internal
