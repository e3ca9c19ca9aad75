#include "kit/Exchange/Exchange_TemporaryFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

namespace {

constexpr const char* kPrefix = ".ferrox-write-";
constexpr std::size_t kPrefixLength = 14;
constexpr std::size_t kSuffixLength = 6;  // mkdtemp's "XXXXXX"
// The file inside a private folder whose lock its writer holds while it
// writes (flock, which the system releases when the process ends, however it
// ends). Commit leaves it behind, to go with the folder.
constexpr const char* kOwnerName = ".ferrox-owner";
// A private folder without an owner file this old was left by a write that
// was killed before it took its lock (or by a build that took none): the
// next write into the same folder removes it.
constexpr std::time_t kStaleSeconds = 24 * 60 * 60;

// The private folders of the writes under way, for the signal handler:
// fixed slots, so that it neither allocates nor locks. A slot is free (0),
// being filled (1) or names a folder (2).
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;
struct Slot {
  std::atomic<int> state{0};
  char path[kPathBytes];
};
Slot theSlots[kSlots];

struct sigaction theInterrupt;  // the actions found before the kit's
struct sigaction theTermination;

// Removes what a folder holds, below it to a few levels (the writers write
// files and one level of side folders), with system calls alone: this runs
// in a signal handler.
void RemoveContents(int folder, int depth) {
  alignas(8) char buffer[4096];
  // The listing starts again after each pass, whose entries were removed
  // while read; a pass that removes nothing ends it.
  for (int pass = 0; pass < 64; ++pass) {
    bool removed = false;
    ::lseek(folder, 0, SEEK_SET);
    for (;;) {
      const long read = ::syscall(SYS_getdents64, folder, buffer, sizeof(buffer));
      if (read <= 0) break;
      for (long at = 0; at < read;) {
        struct Entry {
          unsigned long long inode;
          long long offset;
          unsigned short length;
          unsigned char type;
          char name[1];
        };
        const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
        at += entry->length;
        const char* name = entry->name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (entry->type == DT_DIR && depth < 8) {
          const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (inner >= 0) {
            RemoveContents(inner, depth + 1);
            ::close(inner);
          }
          removed = ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || removed;
        } else {
          removed = ::unlinkat(folder, name, 0) == 0 || removed;
        }
      }
    }
    if (!removed) return;
  }
}

void RemoveFolders() {
  for (Slot& slot : theSlots) {
    if (slot.state.load(std::memory_order_acquire) != 2) continue;
    const int folder = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
      RemoveContents(folder, 0);
      ::close(folder);
    }
    ::rmdir(slot.path);
  }
}

// On SIGINT or SIGTERM the private folders go, then the signal takes the
// course it had before: the handler found is called, or the default action
// ends the process.
void OnSignal(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  RemoveFolders();
  const struct sigaction& before = signal == SIGINT ? theInterrupt : theTermination;
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler != nullptr) {
    before.sa_handler(signal);
  } else {
    ::sigaction(signal, &before, nullptr);
    ::raise(signal);  // delivered once the handler returns
  }
  errno = saved;
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : {SIGINT, SIGTERM}) {
      struct sigaction& before = signal == SIGINT ? theInterrupt : theTermination;
      if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_sigaction = OnSignal;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal, &action, nullptr);
    }
  });
}

int Register(const std::string& folder) {
  if (folder.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int free = 0;
    if (theSlots[i].state.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) {
      std::memcpy(theSlots[i].path, folder.c_str(), folder.size() + 1);
      theSlots[i].state.store(2, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

// Whether the private folder's owner file exists and no one holds its lock:
// its writer has ended without removing it (killed by SIGKILL, say). A
// writer holds the lock from before it creates the file until the folder is
// gone, so a folder under way is never taken for a stale one.
bool Abandoned(const std::string& folder) {
  const int owner = ::open((folder + "/" + kOwnerName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (owner < 0) return false;
  const bool free = ::flock(owner, LOCK_EX | LOCK_NB) == 0;
  ::close(owner);  // releases the lock taken just now
  return free;
}

// The private folders of writes into this folder whose writers have ended
// without removing them, and those without an owner file a day or more old.
void RemoveStale(const std::string& targetFolder) {
  boost::system::error_code error;
  boost::filesystem::directory_iterator it(targetFolder, error);
  const std::time_t now = std::time(nullptr);
  for (; !error && it != boost::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().native();
    if (name.size() != kPrefixLength + kSuffixLength || name.compare(0, kPrefixLength, kPrefix) != 0) continue;
    boost::system::error_code status;
    if (!boost::filesystem::is_directory(boost::filesystem::symlink_status(it->path(), status))) continue;
    if (!Abandoned(it->path().native())) {
      boost::system::error_code owned;
      if (boost::filesystem::exists(boost::filesystem::symlink_status(it->path() / kOwnerName, owned))) continue;
      const std::time_t changed = boost::filesystem::last_write_time(it->path(), status);
      if (status || now - changed < kStaleSeconds) continue;
    }
    boost::filesystem::remove_all(it->path(), status);
  }
}

}  // namespace

Exchange_TemporaryFolder::Exchange_TemporaryFolder(const std::string& target) {
  const boost::filesystem::path path(target);
  myName = path.filename().native();
  myTargetFolder = path.has_parent_path() ? path.parent_path().native() : std::string(".");
  InstallHandlers();
  RemoveStale(myTargetFolder);
  std::string pattern = myTargetFolder + "/" + kPrefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw Base_Exception(Base_UTF16String("cannot write into ") + myTargetFolder + ": " + std::strerror(errno));
  }
  myFolder = pattern;
  mySlot = Register(myFolder);
  // The lock is taken before the file is visible under its name: it is
  // created under a name of its own, locked, then renamed.
  const std::string claimed = myFolder + "/.ferrox-owner-new";
  myOwner = ::open(claimed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (myOwner < 0 || ::flock(myOwner, LOCK_EX) != 0 ||
      std::rename(claimed.c_str(), (myFolder + "/" + kOwnerName).c_str()) != 0) {
    const int reason = errno;
    if (myOwner >= 0) ::close(myOwner);
    myOwner = -1;
    boost::system::error_code error;
    boost::filesystem::remove_all(myFolder, error);
    if (mySlot >= 0) theSlots[mySlot].state.store(0, std::memory_order_release);
    throw Base_Exception(Base_UTF16String("cannot write into ") + myTargetFolder + ": " + std::strerror(reason));
  }
  myPath = myFolder + "/" + myName;
}

Exchange_TemporaryFolder::~Exchange_TemporaryFolder() {
  boost::system::error_code error;
  boost::filesystem::remove_all(myFolder, error);
  if (myOwner >= 0) ::close(myOwner);
  if (mySlot >= 0) theSlots[mySlot].state.store(0, std::memory_order_release);
}

void Exchange_TemporaryFolder::Commit() {
  std::vector<std::string> sideFiles;
  for (const auto& entry : boost::filesystem::directory_iterator(myFolder)) {
    const std::string name = entry.path().filename().native();
    if (name != myName && name != kOwnerName) {
      sideFiles.push_back(entry.path().filename().native());
    }
  }
  sideFiles.push_back(myName);  // the file itself last
  for (const std::string& name : sideFiles) {
    const std::string from = myFolder + "/" + name;
    const std::string to = myTargetFolder + "/" + name;
    // A folder cannot be renamed over one that holds files: the old one is
    // moved into this folder first (and removed with it), and put back when
    // the new one cannot take its place.
    boost::system::error_code error;
    const std::string replaced = myFolder + "/.replaced-" + name;
    const bool swapped = boost::filesystem::is_directory(from, error) &&
                         boost::filesystem::is_directory(to, error) && std::rename(to.c_str(), replaced.c_str()) == 0;
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      const int reason = errno;
      if (swapped) {
        std::rename(replaced.c_str(), to.c_str());
      }
      throw Base_Exception(Base_UTF16String("cannot rename into ") + to + ": " + std::strerror(reason));
    }
  }
}

}  // namespace ferrox
