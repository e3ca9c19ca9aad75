#pragma once

// Reading files from web servers (HEAD for the size, then GET) and sending
// files to them (POST), through libcurl, synchronously in the calling thread.
// A transfer fails when it stalls (less than kLowSpeedLimit bytes per second
// over the low-speed window) and when the calling thread's transfer
// cancellation is set (VFSTransferCancellation.h).
// Web servers offer no folder listing, so getDirectoryListing reads a folder's
// HTML index page and returns the link targets that look like file names.

#include <memory>
#include <string>
#include <vector>

#include "VFS/VFSScheme.h"

namespace VFS {

class Context;

class HTTPScheme : public Scheme {
 public:
  /// Base timeout of a transfer; 8000 ms per MiB of the size come on top.
  static constexpr long kBaseTimeoutMs = 10000;
  static constexpr long kTimeoutMsPerMiB = 8000;
  /// A server's claimed length beyond this is not trusted for reserving memory
  /// or for stretching the timeout.
  static constexpr double kMaxTrustedLength = 256.0 * 1024 * 1024;
  /// A transfer slower than this many bytes per second for the whole
  /// low-speed window (kLowSpeedWindowS seconds) has stalled and fails.
  static constexpr long kLowSpeedLimit = 1;
  static constexpr long kLowSpeedWindowS = 30;

  /// `baseTimeoutMs` replaces the base timeout and `lowSpeedWindowS` the
  /// low-speed window (tests use short ones).
  explicit HTTPScheme(long baseTimeoutMs = kBaseTimeoutMs, long lowSpeedWindowS = kLowSpeedWindowS)
      : baseTimeoutMs_(baseTimeoutMs), lowSpeedWindowS_(lowSpeedWindowS) {}

  URI resolve(const URI& uri) override { return uri; }
  std::shared_ptr<std::istream> open(const URI& uri) override { return streamFromContent(*this, uri); }
  std::string getData(const URI& uri, bool* ok) override;
  /// POST; true only when the transfer succeeded with a status below 400.
  bool setData(const URI& uri, const std::string& data) override;

 private:
  long timeoutFor(double length) const;
  long baseTimeoutMs_;
  long lowSpeedWindowS_;
};

/// Link targets of the folder's index page that contain a '.' and do not start with one.
std::vector<std::string> getDirectoryListing(Context& context, const std::string& folderURI);
/// getDirectoryListing, keeping the names that contain `filter` (empty keeps all).
std::vector<std::string> getDirectoryListingFiltered(Context& context, const std::string& folderURI,
                                                     const std::string& filter);
/// The link targets the index-page pattern
///   (?:<td>|<li>).*<a href="([^\.].*?(\.).*)">.*(?:<\/td>|<\/li>)
/// finds in `page`, searched line by line (the pattern's '.' stops at line breaks).
std::vector<std::string> findIndexPageLinks(const std::string& page);

}  // namespace VFS
