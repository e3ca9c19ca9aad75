#include "kit/Exchange/Exchange_TemporaryFolder.h"

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

Exchange_TemporaryFolder::Exchange_TemporaryFolder(const std::string& target) {
  const boost::filesystem::path path(target);
  myName = path.filename().native();
  myTargetFolder = path.has_parent_path() ? path.parent_path().native() : std::string(".");
  std::string pattern = myTargetFolder + "/.ferrox-write-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw Base_Exception(Base_UTF16String("cannot write into ") + myTargetFolder + ": " + std::strerror(errno));
  }
  myFolder = pattern;
  myPath = myFolder + "/" + myName;
}

Exchange_TemporaryFolder::~Exchange_TemporaryFolder() {
  boost::system::error_code error;
  boost::filesystem::remove_all(myFolder, error);
}

void Exchange_TemporaryFolder::Commit() {
  std::vector<std::string> sideFiles;
  for (const auto& entry : boost::filesystem::directory_iterator(myFolder)) {
    if (entry.path().filename().native() != myName) {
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
