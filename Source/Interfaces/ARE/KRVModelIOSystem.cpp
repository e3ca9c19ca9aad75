/*
 * Gives the render engine's loaders and writers access to files through the virtual file system.
 * Reads go through findResource, which applies the origin rules before any data are loaded and
 * keeps the last resource found. setOrigin must be called before a load for these rules to take
 * effect. Writes go to a memory stream that shares a list of failed targets with this object, and
 * a stack of directories supplies the base for relative names.
 */
#include "ARE/KRVModelIOSystem.h"

#include <stdexcept>

#include "ARE/KRVModelStreams.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSResource.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "kwErrorCode.h"

namespace KRV {

namespace {

const char* const logSource = "Source/Interfaces/ARE/KRVModelIOSystem";

bool isRemoteScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Only builds the exception; the caller throws it.
IssueException unreadable(const std::string& name) {
  return IssueException(kwErrorCode_CouldNotLoadModel, "No valid URI or relative path: " + name, name);
}

}  // namespace

// The list is shared with the streams made by open, so a stream can still record a failed
// write-back without holding a pointer to this object.
BaseIOSystem::BaseIOSystem(std::shared_ptr<VFS::Context> context)
    : context_(std::move(context)), failedWrites_(std::make_shared<std::vector<std::string>>()) {}

// A resource is kept only after it passed the origin checks and its data were read, so a repeated
// name skips both. Failures are not kept and are tried again. refused is set to true but never to
// false, so the caller must initialise it.
std::shared_ptr<VFS::Resource> BaseIOSystem::findResource(const std::string& name, bool* refused) {
  // Loaders ask whether a file exists and then open it: the resource found
  // last is kept, so that its data are read once.
  if (lastFound_ && name == lastFoundName_) return lastFound_;
  try {
    std::shared_ptr<VFS::Resource> resource = context_->getResource(VFS::URI(name));
    if (!resource) return nullptr;
    // Decided before anything is read, so that a refused URL is never fetched.
    if (!isAllowedByOrigin(*resource)) {
      if (refused) *refused = true;
      return nullptr;
    }
    // Its IssueException is not caught below and reaches the loader, unlike an invalid URI or an
    // unknown scheme, which count as not found.
    checkInsideOriginFolder(*resource, name);
    bool ok = false;
    resource->getData(&ok);
    if (!ok) return nullptr;
    lastFoundName_ = name;
    lastFound_ = resource;
    return resource;
  } catch (const VFS::URI::InvalidURI&) {
    return nullptr;
  } catch (const VFS::SchemeNotFound&) {
    return nullptr;
  }
}

void BaseIOSystem::forgetLastFound() {
  lastFoundName_.clear();
  lastFound_.reset();
}

void BaseIOSystem::setOrigin(const std::string& modelPath) {
  // A resource kept from before would be returned without being checked against the new origin.
  forgetLastFound();
  VFS::Resource resource(*context_, VFS::URI(modelPath));
  // Uses the resolved form where there is one, as the checks do for their targets, so that like is
  // compared with like.
  origin_ = resource.hasResolvedURI() ? resource.getResolvedURI() : VFS::URI(modelPath);
  originFolder_.emplace(*origin_);
}

void BaseIOSystem::checkInsideOriginFolder(const VFS::Resource& resource, const std::string& name) const {
  // Without an origin, as when writing a model, there is no folder to stay in.
  if (!originFolder_) return;
  const VFS::URI& target = resource.hasResolvedURI() ? resource.getResolvedURI() : resource.getURI();
  if (originFolder_->contains(target)) return;
  throw IssueException(kwErrorCode_CouldNotLoadModel,
                       "Refused to read " + target.toRedactedString() + ": the model " +
                           origin_->toRedactedString() + " may only refer to files inside its folder " +
                           originFolder_->describe(),
                       name);
}

bool BaseIOSystem::isAllowedByOrigin(const VFS::Resource& resource) {
  if (!origin_) return true;
  const VFS::URI& target = resource.hasResolvedURI() ? resource.getResolvedURI() : resource.getURI();
  // Both comparisons use the target after resolution, so a name that looks local but resolves to
  // another scheme is refused. The host matters for http and https only.
  const bool sameScheme = target.getScheme() == origin_->getScheme();
  const bool sameHost = !isRemoteScheme(target.getScheme()) ||
                        target.getAuthority().toString() == origin_->getAuthority().toString();
  if (sameScheme && sameHost) return true;
  KRV_LOG(LOG_WARNING, logSource, "Refused to read %s: the model %s may only refer to files of its own origin",
          target.toRedactedString().c_str(), origin_->toRedactedString().c_str());
  return false;
}

// Reads the data as well, which a following open of the same name then reuses. A reference outside
// the origin's folder throws here instead of giving false.
bool BaseIOSystem::exists(const std::string& name) {
  return findResource(name) != nullptr;
}

std::string BaseIOSystem::getExtension(const std::string& name) {
  try {
    // The name is parsed first; one that is no valid URI is examined as plain text.
    return VFS::getExtension(VFS::URI(name).toString());
  } catch (const VFS::URI::InvalidURI&) {
    return VFS::getExtension(name);
  }
}

std::string BaseIOSystem::getDirectory(const std::string& name) {
  // A relative name is taken from the directory on top of the stack.
  const VFS::URI resolved(name, VFS::URI(getCurrentDirectory()));
  return VFS::getDirectoryPart(context_->getPhysicalPath(resolved));
}

std::string BaseIOSystem::joinPath(const std::string& directory, const std::string& name) {
  try {
    return getVFSContext()->getPhysicalPath(VFS::URI(name, VFS::URI(directory)));
  } catch (const VFS::URI::InvalidURI&) {
    // Left as it is: opening it then reports the name as no valid URI.
    return name;
  } catch (const VFS::SchemeNotFound&) {
    return name;
  }
}

std::unique_ptr<ARE::IOStream> BaseIOSystem::open(const std::string& name, const std::string& mode) {
  if (mode == "rb") return openForReading(name);
  if (mode != "wb") throw std::runtime_error("Invalid mode: " + mode);
  forgetLastFound();  // its data are about to change
  std::shared_ptr<VFS::Resource> resource;
  try {
    // Both exceptions leave resource null, so that all unusable names end in the same error below.
    resource = context_->getResource(VFS::URI(name));
  } catch (const VFS::URI::InvalidURI&) {
  } catch (const VFS::SchemeNotFound&) {
  }
  // Without a target nothing could be written back: fail at once, so that
  // the writer reports it.
  if (!resource || !resource->hasResolvedURI()) throw unreadable(name);
  // Done before the stream exists, so that the folder is there when the data are written back.
  FileSystemUtils::createParentDirectories(name);
  return std::make_unique<MemoryOStream>(std::move(resource), failedWrites_);
}

// Resolves both names against the current directory and compares the text; symbolic links are not
// followed here.
bool BaseIOSystem::comparePaths(const std::string& a, const std::string& b) {
  const VFS::URI current(getCurrentDirectory());
  return VFS::URI(a, current).toString() == VFS::URI(b, current).toString();
}

void BaseIOSystem::pushDirectory(const std::string& directory) { stack_.push_back(directory); }

// Returns false on an empty stack, where pop_back would be undefined.
bool BaseIOSystem::popDirectory() {
  if (stack_.empty()) return false;
  stack_.pop_back();
  return true;
}

const std::string& BaseIOSystem::getCurrentDirectory() {
  // Static because a reference is returned. A reference to a stack entry, by contrast, is valid
  // only until that entry is popped.
  static const std::string here = "./";
  return stack_.empty() ? here : stack_.back();
}

UnprotecedIOSystem::UnprotecedIOSystem(std::shared_ptr<VFS::Context> context) : BaseIOSystem(std::move(context)) {}

// Distinguishes two failures: a reference refused by the scheme or host rule gives null, so the
// loader can treat it as missing, while an unreadable name throws.
std::unique_ptr<ARE::IOStream> UnprotecedIOSystem::openForReading(const std::string& name) {
  bool refused = false;
  std::shared_ptr<VFS::Resource> resource = findResource(name, &refused);
  if (refused) return nullptr;
  if (!resource) throw unreadable(name);
  return std::make_unique<MemoryIStream>(std::move(resource));
}

}  // namespace KRV
