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
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      throw Base_Exception(Base_UTF16String("cannot rename into ") + to + ": " + std::strerror(errno));
    }
  }
}

}  // namespace ferrox
