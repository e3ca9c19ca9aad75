#pragma once

#include <string>
#include <vector>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// A private folder beside a file to be written (made with mkdtemp), into
// which a writer writes the file and its side files under their final names;
// Commit renames them into the target's folder, the side files first (a
// side folder replaces one of its name there).
// Without Commit the folder and what it holds are removed, so a failed write
// leaves nothing behind; a write ended by SIGINT or SIGTERM removes it too
// (the kit's handler, installed with the first folder, removes the folders
// of the writes under way and passes the signal on to the handler found
// before, or to the default action). The writer holds a lock on an owner
// file in the folder for as long as it lives, which the system releases
// however the process ends: the next write into the same folder removes the
// folders whose owner file no one holds (those of writes killed by SIGKILL,
// say), and folders without one once a day old.
class FERROX_EXPORT Exchange_TemporaryFolder {
public:
  // Throws Base_Exception when the folder cannot be made.
  explicit Exchange_TemporaryFolder(const std::string& target);
  Exchange_TemporaryFolder(const Exchange_TemporaryFolder&) = delete;
  Exchange_TemporaryFolder& operator=(const Exchange_TemporaryFolder&) = delete;
  ~Exchange_TemporaryFolder();

  // Where the target is written meanwhile.
  const std::string& Path() const noexcept { return myPath; }
  // Throws Base_Exception when a file cannot be renamed.
  void Commit();

private:
  std::string myFolder;
  std::string myTargetFolder;
  std::string myName;
  std::string myPath;
  int mySlot = -1;   // in the signal handler's table, or -1
  int myOwner = -1;  // the owner file, locked
};

}  // namespace ferrox
