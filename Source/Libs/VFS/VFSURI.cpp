/*
 * Splits text into the parts of a URI, normalises them and composes them back into one canonical
 * string. The parsing constructors run parse, which takes the raw pieces from splitURI, then
 * adjust scheme or path and finish with rebuild. That cached string serves both toString and
 * equality, so a change to any part has to end in rebuild. The query text is the master copy; the
 * query map is derived from it on demand behind a stale flag.
 */
#include "VFS/VFSURI.h"

#include <cstring>

#include "VFS/VFSPathUtils.h"

namespace VFS {

namespace {

// Characters that end the scheme group [^:\/?#] (POSIX brackets take '\' literally).
inline bool endsScheme(char c) { return c == ':' || c == '\\' || c == '/' || c == '?' || c == '#'; }
// Characters that end the authority group [^\/?#].
inline bool endsAuthority(char c) { return c == '\\' || c == '/' || c == '?' || c == '#'; }

int parsePort(const std::string& text) { return std::stoi(text, nullptr, 10); }

}  // namespace

URISplit splitURI(const std::string& text) {
  URISplit split;
  const std::size_t n = text.size();
  std::size_t pos = 0;

  std::size_t run = 0;
  while (run < n && !endsScheme(text[run])) ++run;
  // A colon counts only after at least one character and before any slash, backslash, '?' or '#'.
  // So ":x" and "a/b:c" have no scheme and go to the path whole.
  if (run > 0 && run < n && text[run] == ':') {
    split.hasScheme = true;
    split.scheme.assign(text, 0, run);
    pos = run + 1;
  }

  // pos never exceeds n, so the unsigned difference cannot wrap.
  if (n - pos >= 2 && text[pos] == '/' && text[pos + 1] == '/') {
    split.hasAuthority = true;
    std::size_t end = pos + 2;
    while (end < n && !endsAuthority(text[end])) ++end;
    split.authority.assign(text, pos + 2, end - pos - 2);
    pos = end;
  }

  std::size_t end = pos;
  while (end < n && text[end] != '?' && text[end] != '#') ++end;
  split.path.assign(text, pos, end - pos);
  pos = end;

  if (pos < n && text[pos] == '?') {
    split.hasQuery = true;
    end = pos + 1;
    while (end < n && text[end] != '#') ++end;
    split.query.assign(text, pos + 1, end - pos - 1);
    pos = end;
  }

  if (pos < n && text[pos] == '#') {
    split.hasFragment = true;
    // Takes the rest of the text, later '#' characters included.
    split.fragment.assign(text, pos + 1, std::string::npos);
    // The pattern's '.' matches every character but NUL.
    if (std::memchr(split.fragment.data(), '\0', split.fragment.size()) != nullptr) return URISplit();
    pos = n;
  }
  // The scans above always reach the end of the text, so only the early return for a NUL in the
  // fragment reports matched == false.
  split.matched = pos == n;
  return split;
}

URI::Authority::Authority(const std::string& text) {
  // Empty text is valid and leaves the defaults: no host and port -1.
  if (text.empty()) return;
  std::string rest = text;
  const std::size_t at = rest.find('@');
  if (at != std::string::npos) {
    userinfo = rest.substr(0, at);
    if (userinfo.empty()) throw InvalidURI("Userinfo was intended but not given");
    rest = rest.substr(at + 1);
  }
  bool hasPort = false;
  // Brackets are looked for first because an IPv6 host contains colons itself: "[::1]:80" gives
  // host "::1" and port 80. The brackets are not stored.
  const std::size_t open = rest.find('[');
  const std::size_t close = rest.find(']');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    host = rest.substr(open + 1, close - open - 1);
    if (host.empty()) throw InvalidURI("No host is given");
    if (close + 1 < rest.size() && rest[close + 1] == ':') {
      port = parsePort(rest.substr(close + 2));
      hasPort = true;
    }

  } else {
    // Without a colon the position is npos, and substr then takes the whole rest as the host.
    const std::size_t colon = rest.rfind(':');
    host = rest.substr(0, colon);
    if (host.empty()) throw InvalidURI("No host is given");
    if (colon != std::string::npos) {
      port = parsePort(rest.substr(colon + 1));
      hasPort = true;
    }
  }
  // hasPort tells a written "-1" from the default -1 that means no port; the written one is
  // refused here.
  if (hasPort && port < 0) throw InvalidURI("Given port is below 0");
}

std::string URI::Authority::toString() const {
  if (host.empty()) return std::string();
  std::string text;
  if (!userinfo.empty()) text += userinfo + "@";
  text += toStringWithoutUserinfo();
  return text;
}

std::string URI::Authority::toStringWithoutUserinfo() const {
  if (host.empty()) return std::string();
  std::string text = host;
  if (port != -1) text += ":" + std::to_string(port);
  return text;
}

// Fills the parts but leaves uriString untouched, so the caller must run rebuild after its own
// adjustments.
void URI::parse(const std::string& text) {
  if (text.empty()) throw InvalidURI("URI is empty");
  URISplit split = splitURI(text);
  if (!split.matched) throw InvalidURI("Regex does not match");
  // std::stoi reports a port without digits or beyond int through standard exceptions. They are
  // turned into InvalidURI here so that callers of the constructors meet one type; an InvalidURI
  // thrown by Authority itself passes through both handlers.
  try {
    authority = Authority(split.authority);
  } catch (const std::invalid_argument&) {
    throw InvalidURI("invalid_argument exception when parsing the authority");
  } catch (const std::out_of_range&) {
    throw InvalidURI("out_of_range exception when parsing the authority");
  }
  query = std::move(split.query);
  queryMapStale = true;
  fragment = std::move(split.fragment);
  path = split.path.empty() ? std::string("/") : split.path;
  scheme = toLower(split.scheme);
  // A one-letter scheme is a Windows drive. "C:\dir" splits into scheme "C" and path "\dir", and
  // becomes scheme "file" with path "C:/dir" after the slash loop below. The raw split values are
  // used to keep the letter's case and to avoid the default "/", so "C:" stays "C:".
  if (scheme.size() == 1 && scheme[0] >= 'a' && scheme[0] <= 'z') {
    path = split.scheme + ":" + split.path;
    scheme = "file";
  }
  for (char& c : path)
    if (c == '\\') c = '/';
}

URI::URI(const std::string& text) {
  parse(text);
  // "/a/b" becomes a file URI, while "models/a.obj" keeps an empty scheme for the caller to
  // interpret.
  if (scheme.empty() && !path.empty() && path[0] == '/') scheme = "file";
  rebuild();
}

// An empty reference copies the base whole, query and fragment included. A reference with its own
// scheme takes nothing from the base; one with only a host takes just the scheme. With neither, it
// takes the base's scheme and authority, and a relative path is joined to the base path. Query and
// fragment then come from the reference.
URI::URI(const std::string& reference, const URI& base) {
  if (reference.empty()) {
    *this = base;
    return;
  }
  parse(reference);
  if (scheme.empty()) {
    scheme = base.scheme;
    if (authority.getHost().empty()) {
      authority = base.authority;
      if (path.empty() || path[0] != '/') path = joinPaths(base.path, path);
    }
  }
  path = removeDotSegments(path);
  rebuild();
}

// Consumes input from the left and moves finished segments to output. Each branch either advances
// the cursor or shortens the rest to "/", which the last branch then consumes, so the loop ends.
std::string URI::removeDotSegments(const std::string& path) {
  std::string input = path;
  std::string output;
  std::size_t in = 0;  // start of the unconsumed input
  auto startsAt = [&](const char* prefix) {
    const std::size_t len = std::strlen(prefix);
    return input.size() - in >= len && input.compare(in, len, prefix) == 0;
  };
  auto equalsRest = [&](const char* text) {
    const std::size_t len = std::strlen(text);
    return input.size() - in == len && input.compare(in, len, text) == 0;
  };
  auto removeLastSegment = [&]() { output = getDirectoryPart(removeTrailingSlashes(output)); };
  while (in < input.size()) {
    if (startsAt("../")) {
      in += 3;
    } else if (startsAt("./")) {
      in += 2;
    } else if (startsAt("/./")) {
      in += 2;
    } else if (equalsRest("/.")) {
      // The slash is kept for the next round: "/a/." has "/a" in output by now and ends as "/a/".
      input.replace(in, 2, "/");
    } else if (startsAt("/../")) {
      in += 3;
      // The cursor has moved three of the four characters, so the closing slash begins the next
      // segment.
      removeLastSegment();
    } else if (equalsRest("/..")) {
      input.replace(in, 3, "/");
      removeLastSegment();
    } else if (equalsRest(".") || equalsRest("..")) {
      in = input.size();
    } else {
      // A segment runs from its own leading slash up to, but not including, the next one.
      std::size_t end = input.find('/', input[in] == '/' ? in + 1 : in);
      if (end == std::string::npos) end = input.size();
      output.append(input, in, end - in);
      in = end;
    }
  }
  return output;
}

void URI::setScheme(const std::string& name) {
  scheme = toLower(name);
  rebuild();
}

// Parses the query on the first call after a change and returns a reference to the cached map.
// Empty pieces are skipped, a later duplicate key wins, and a piece is cut at its first '=':
// "a=1&&b&a=x=y" gives a -> "x=y" and b -> "".
const URI::QueryMap& URI::getQueryMap() {
  if (queryMapStale) {
    queryMap.clear();
    std::size_t start = 0;
    while (start <= query.size()) {
      std::size_t end = query.find('&', start);
      if (end == std::string::npos) end = query.size();
      if (end > start) {
        const std::string piece = query.substr(start, end - start);
        const std::size_t eq = piece.find('=');
        if (eq == std::string::npos)
          queryMap[piece] = std::string();
        else
          queryMap[piece.substr(0, eq)] = piece.substr(eq + 1);
      }
      // When the last piece is done, end equals query.size(), so start passes it and the loop
      // stops.
      start = end + 1;
    }
    queryMapStale = false;
  }
  return queryMap;
}

// Writes the pairs in the map's key order; an empty value drops the '=', so {a: "1", b: ""} gives
// "a=1&b". The reference returned by getQueryMap may be passed in, as the cached map is not
// touched here.
void URI::setQueryMap(const QueryMap& map) {
  query.clear();
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) query += '&';
    first = false;
    if (key.empty()) {
      VFS_LOG(LogWarning, "URI: query map key must not be empty\n");
      continue;
    }
    query += key;
    if (!value.empty()) query += "=" + value;
  }
  queryMapStale = true;
  rebuild();
}

std::string URI::pathPart() const {
  if (path.empty()) return std::string();
  // With a host, a slash must separate the authority from the path.
  if (!authority.getHost().empty()) return "/" + removeLeadingSlashes(path);
  return path;
}

std::string URI::getPathQueryFragment() const {
  std::string text = pathPart();
  if (!query.empty()) text += "?" + query;
  if (!fragment.empty()) text += "#" + fragment;
  return text;
}

std::string URI::toStringWithoutQuery() const {
  std::string text;
  if (!scheme.empty()) text += scheme + ":";
  if (!authority.getHost().empty()) text += "//" + authority.toString();
  text += pathPart();
  return text;
}

std::string URI::toRedactedString() const {
  std::string text;
  if (!scheme.empty()) text += scheme + ":";
  if (!authority.getHost().empty()) text += "//" + authority.toStringWithoutUserinfo();
  text += getPathQueryFragment();
  return text;
}

void URI::rebuild() {
  uriString = toStringWithoutQuery();
  if (!query.empty()) uriString += "?" + query;
  if (!fragment.empty()) uriString += "#" + fragment;
}

}  // namespace VFS
