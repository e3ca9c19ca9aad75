#pragma once

// The SDK's implementation of the render engine's file interface over the
// virtual file system: models, their material files and textures are
// addressed by URI or by a path relative to the model being read.
//
// Once an origin is set (the model file being loaded), the files a model
// refers to must come from the same place: a reference whose resolved URI has
// another scheme, or for remote schemes another host, is refused with a
// warning and counts as missing, so that a local model cannot make the SDK
// fetch URLs or switch schemes. Within its scheme, a model may only refer to
// files inside its own folder (KRVModelOriginFolder.h): a reference that
// leaves it ("..", an absolute path, a symbolic link, an encoded separator)
// throws IssueException 300 "Refused to read ...", which ends the load.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ARE/AREIOSystem.h"
#include "ARE/KRVModelOriginFolder.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "VFS/VFSURI.h"

namespace VFS {
class Context;
class Resource;
}  // namespace VFS

namespace KRV {

class KW_EXPORT BaseIOSystem : public ARE::IOSystem {
 public:
  explicit BaseIOSystem(std::shared_ptr<VFS::Context> context);

  bool exists(const std::string& name) override;
  std::string getExtension(const std::string& name) override;
  std::string getDirectory(const std::string& name) override;
  std::string joinPath(const std::string& directory, const std::string& name) override;
  char getOsSeparator() override { return '/'; }
  /// "rb" reads (openForReading); "wb" writes, throwing IssueException 300
  /// when the name has no resource; any other mode throws "Invalid mode: ".
  std::unique_ptr<ARE::IOStream> open(const std::string& name, const std::string& mode) override;
  bool comparePaths(const std::string& a, const std::string& b) override;
  void pushDirectory(const std::string& directory) override;
  bool popDirectory() override;
  size_t getStackSize() override { return stack_.size(); }
  /// "./" when the stack is empty.
  const std::string& getCurrentDirectory() override;

  /// Reads a name; throws IssueException 300 when it has no readable resource,
  /// returns null for a reference refused by the origin rule.
  virtual std::unique_ptr<ARE::IOStream> openForReading(const std::string& name) = 0;

  InitIssueList getIssues() const { return issues_; }
  /// The model whose references must come from its scheme (and host) and
  /// lie inside its folder.
  void setOrigin(const std::string& modelPath);
  /// Targets whose write-back failed.
  const std::vector<std::string>& getFailedWrites() const { return *failedWrites_; }

 protected:
  /// The resource of the name whose data could be read, or null; `refused`
  /// tells a reference refused by the origin rule. Throws IssueException 300
  /// for a reference outside the origin's folder.
  std::shared_ptr<VFS::Resource> findResource(const std::string& name, bool* refused = nullptr);
  void forgetLastFound();
  /// False (with a warning) for a resource outside the origin.
  bool isAllowedByOrigin(const VFS::Resource& resource);
  /// Throws IssueException 300 when the resource lies outside the origin's folder.
  void checkInsideOriginFolder(const VFS::Resource& resource, const std::string& name) const;

  std::shared_ptr<VFS::Context> context_;
  InitIssueList issues_;

 private:
  std::deque<std::string> stack_;
  std::optional<VFS::URI> origin_;
  std::optional<ModelOriginFolder> originFolder_;
  std::shared_ptr<std::vector<std::string>> failedWrites_;
  std::string lastFoundName_;
  std::shared_ptr<VFS::Resource> lastFound_;
};

/// The IO system every model load by URI uses.
class KW_EXPORT UnprotecedIOSystem : public BaseIOSystem {
 public:
  explicit UnprotecedIOSystem(std::shared_ptr<VFS::Context> context);
  std::unique_ptr<ARE::IOStream> openForReading(const std::string& name) override;
};

}  // namespace KRV
