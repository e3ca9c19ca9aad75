#pragma once

// A URI of the virtual file system: scheme, optional authority, path, query
// and fragment. Parsing splits the text as the pattern
//   ^(([^:\/?#]+):)?(//([^\/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
// (POSIX extended grammar) does, with a hand-written left-to-right scanner so
// that texts of any length (data: URIs of many megabytes) parse in linear time.
// Parts are normalised (lower-case scheme, a path that is never empty, forward
// slashes, Windows drive letters as file paths); nothing is percent-decoded.

#include <map>
#include <stdexcept>
#include <string>

namespace VFS {

class URI {
 public:
  class InvalidURI : public std::runtime_error {
   public:
    explicit InvalidURI(const std::string& message) : std::runtime_error(message) {}
  };

  class Authority {
   public:
    Authority() = default;
    /// "[userinfo@]host[:port]", IPv6 hosts in brackets. Throws InvalidURI and
    /// the standard invalid_argument / out_of_range errors of the port conversion.
    explicit Authority(const std::string& text);
    virtual ~Authority() = default;
    Authority(const Authority&) = default;
    Authority& operator=(const Authority&) = default;
    Authority(Authority&&) = default;
    Authority& operator=(Authority&&) = default;

    /// Empty when the host is empty; else "[userinfo@]host[:port]".
    std::string toString() const;
    /// The same without the user information (for messages and logs).
    std::string toStringWithoutUserinfo() const;
    bool isEmpty() const { return host.empty(); }
    const std::string& getUserinfo() const { return userinfo; }
    const std::string& getHost() const { return host; }
    int getPort() const { return port; }

   private:
    std::string userinfo;
    std::string host;
    int port = -1;
  };

  using QueryMap = std::map<std::string, std::string>;

  /// Parses `text`; a scheme-less absolute path gets the scheme "file".
  URI(const std::string& text);  // NOLINT: implicit on purpose, URIs are written as text everywhere
  URI(const char* text) : URI(std::string(text)) {}  // NOLINT
  /// Resolves `reference` against `base`.
  URI(const std::string& reference, const URI& base);
  virtual ~URI() = default;
  URI(const URI&) = default;
  URI& operator=(const URI&) = default;
  URI(URI&&) = default;
  URI& operator=(URI&&) = default;

  const std::string& getScheme() const { return scheme; }
  const Authority& getAuthority() const { return authority; }
  const std::string& getPath() const { return path; }
  const std::string& getQuery() const { return query; }
  const std::string& getFragment() const { return fragment; }
  const std::string& toString() const { return uriString; }

  void setScheme(const std::string& name);
  const QueryMap& getQueryMap();
  void setQueryMap(const QueryMap& map);

  /// Path part of the canonical text followed by "?query" and "#fragment".
  std::string getPathQueryFragment() const;
  /// The canonical text without query and fragment.
  std::string toStringWithoutQuery() const;
  /// The canonical text with the user information left out: safe to log.
  std::string toRedactedString() const;

  bool operator==(const URI& other) const { return uriString == other.uriString; }

  /// RFC 3986 section 5.2.4 on a path.
  static std::string removeDotSegments(const std::string& path);

 private:
  URI() = default;
  void parse(const std::string& text);
  void rebuild();
  std::string pathPart() const;

  std::string uriString;
  std::string scheme;
  Authority authority;
  std::string path;
  std::string query;
  std::string fragment;
  bool queryMapStale = true;
  QueryMap queryMap;
};

/// The parts the URI pattern's groups capture, with `has*` telling whether
/// an optional group took part. Exposed for tests against the pattern.
struct URISplit {
  bool matched = false;
  bool hasScheme = false;
  bool hasAuthority = false;
  bool hasQuery = false;
  bool hasFragment = false;
  std::string scheme;     // group 2
  std::string authority;  // group 4
  std::string path;       // group 5
  std::string query;      // group 7
  std::string fragment;   // group 9
};
URISplit splitURI(const std::string& text);

}  // namespace VFS
