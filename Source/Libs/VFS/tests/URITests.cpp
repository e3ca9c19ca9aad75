// URI parsing, canonical text, query maps and reference resolution, with the
// documented pattern (std::regex, POSIX extended) as the oracle of the
// hand-written splitter on short texts.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "VFS/VFSPathUtils.h"
#include "VFS/VFSURI.h"

using VFS::URI;

namespace {

struct ParseCase {
  const char* input;
  const char* canonical;
  const char* scheme;
  const char* host;
  int port;
  const char* path;
};

// The rows pin these rules: the scheme is lower-cased, backslashes become slashes, a drive letter
// such as "C:" is a file path and not a scheme, an absolute path gains the file scheme while a
// relative one stays without, and an empty query loses its "?". Dot segments survive plain
// parsing.
TEST(URITest, ParsesAndNormalises) {
  const ParseCase cases[] = {
      {"FILE:///Users/a/b.txt", "file:/Users/a/b.txt", "file", "", -1, "/Users/a/b.txt"},
      {"/tmp/x.json", "file:/tmp/x.json", "file", "", -1, "/tmp/x.json"},
      {"models/a.obj", "models/a.obj", "", "", -1, "models/a.obj"},
      {"C:\\data\\m.obj", "file:C:/data/m.obj", "file", "", -1, "C:/data/m.obj"},
      {"c:", "file:c:", "file", "", -1, "c:"},
      {"web://host:8080", "web://host:8080/", "web", "host", 8080, "/"},
      {"web://h//a//b", "web://h/a//b", "web", "h", -1, "//a//b"},
      {"file:/a/../b", "file:/a/../b", "file", "", -1, "/a/../b"},
      {"x?", "x", "", "", -1, "x"},
      {"tracking-devices:/MainDevices.json", "tracking-devices:/MainDevices.json", "tracking-devices", "", -1,
       "/MainDevices.json"},
      {"http://user:pw@h:81/p?q#f", "http://user:pw@h:81/p?q#f", "http", "h", 81, "/p"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.input);
    URI uri(c.input);
    EXPECT_EQ(uri.toString(), c.canonical);
    EXPECT_EQ(uri.getScheme(), c.scheme);
    EXPECT_EQ(uri.getAuthority().getHost(), c.host);
    EXPECT_EQ(uri.getAuthority().getPort(), c.port);
    EXPECT_EQ(uri.getPath(), c.path);
  }
}

TEST(URITest, IPv6HostAndQueryMap) {
  URI uri("web://[::1]:80/a?x=1&&y&x=3#f");
  EXPECT_EQ(uri.getAuthority().getHost(), "::1");
  EXPECT_EQ(uri.getAuthority().getPort(), 80);
  EXPECT_EQ(uri.getQuery(), "x=1&&y&x=3");
  EXPECT_EQ(uri.getFragment(), "f");
  // The empty part between "&&" adds no entry, a key without "=" maps to an empty value, and of
  // two equal keys the later wins, so x is 3 and not 1.
  const URI::QueryMap expected{{"x", "3"}, {"y", ""}};
  EXPECT_EQ(uri.getQueryMap(), expected);
  EXPECT_EQ(uri.getPathQueryFragment(), "/a?x=1&&y&x=3#f");
  EXPECT_EQ(uri.toStringWithoutQuery(), "web://::1:80/a");
}

// Pins the exact what() text of each refusal. An explicit port of -1 is refused, although
// getPort() returns -1 for an absent port.
TEST(URITest, ErrorMessages) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "URI is empty"},
      {"web://@h/", "Userinfo was intended but not given"},
      {"web://:80/", "No host is given"},
      {"web://[]/", "No host is given"},
      {"web://h:-5/", "Given port is below 0"},
      {"web://h:-1/", "Given port is below 0"},
      {"web://h:abc/", "invalid_argument exception when parsing the authority"},
      {"web://h:/", "invalid_argument exception when parsing the authority"},
      {"web://a:b:c/", "invalid_argument exception when parsing the authority"},
      {"web://h:99999999999/", "out_of_range exception when parsing the authority"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    try {
      // With parentheses instead of braces this line would declare a function taking a std::string
      // named input.
      URI uri{std::string(input)};
      ADD_FAILURE() << "no exception";
    } catch (const URI::InvalidURI& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  // The only text the pattern refuses: a NUL byte inside the fragment.
  EXPECT_THROW(URI(std::string("a#b\0c", 5)), URI::InvalidURI);
}

// Each row holds reference, base and expected text. The last segment of the base path is kept like
// a folder, so "c.json" against "file:/a/b.json" gives "/a/b.json/c.json". A reference with a
// scheme, a drive or an authority of its own replaces that of the base.
TEST(URITest, Resolution) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"c/../d.txt", "file:/a/b/", "file:/a/b/d.txt"},
      {"c.json", "file:/a/b.json", "file:/a/b.json/c.json"},
      {"../x", "file:/p/q", "file:/p/x"},
      {"/abs", "web://h/dir", "web://h/abs"},
      {"?q=1", "file:/p", "file:/?q=1"},
      {"C:/a/../..", "web://h/x", "file:C:/"},
      {"//other/x", "web://h/dir", "web://other/x"},
      {"other:y", "web://h/dir", "other:y"},
      {"a#frag", "web://u@h:1/dir?q", "web://u@h:1/dir/a#frag"},
  };
  for (const auto& [reference, base, expected] : cases) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(URI(reference, URI(base)).toString(), expected);
  }
  URI base("web://h/p?a=1#f");
  // An empty reference yields the base with its query and fragment, whereas the one-argument
  // constructor refuses empty text.
  URI copy("", base);
  EXPECT_EQ(copy.toString(), base.toString());
  EXPECT_EQ(copy.getQueryMap(), base.getQueryMap());
}

// In the first row "." is skipped and the two ".." drop c and then b, leaving "/a/g". A ".." with
// nothing left to drop vanishes.
TEST(URITest, DotSegmentRemoval) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c/./../../g", "/a/g"}, {"mid/content=5/../6", "mid/6"}, {"../../x", "x"},
      {"/..", "/"},                 {"/.", "/"},                     {".", ""},
      {"a/..", "/"},             {"/a/b/..", "/a/"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(URI::removeDotSegments(input), expected) << input;
}

TEST(URITest, QueryMapWrite) {
  URI uri("web://h/p");
  uri.setQueryMap({{"a", "1"}, {"b", ""}});
  EXPECT_EQ(uri.getQuery(), "a=1&b");
  EXPECT_EQ(uri.toString(), "web://h/p?a=1&b");

  std::vector<std::string> messages;
  VFS::setLogFunction(
      [](int32_t level, const VFS::SourceLocation*, const char* message, void* user) {
        // The lambda must not capture, because it is passed as a plain function pointer; the
        // vector reaches it through `user`.
        static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(level) + message);
      },
      &messages);
  uri.setQueryMap({{"", "x"}, {"a", "1"}});
  // Restored before the checks: a failing ASSERT leaves the test at once, and the logger would
  // keep a pointer to the dead local vector.
  VFS::setLogFunction(&VFS::defaultLogFunction, nullptr);
  // The empty key is logged and written as an empty part, which leaves the leading "&"; reading
  // the map back skips that part.
  EXPECT_EQ(uri.getQuery(), "&a=1");
  EXPECT_EQ(uri.getQueryMap(), (URI::QueryMap{{"a", "1"}}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "2URI: query map key must not be empty\n");
}

TEST(URITest, SetSchemeAndRedaction) {
  URI uri("Web://User:Secret@h:8/a?b#c");
  EXPECT_EQ(uri.toRedactedString(), "web://h:8/a?b#c");
  uri.setScheme("HTTP");
  EXPECT_EQ(uri.toString(), "http://User:Secret@h:8/a?b#c");
}

TEST(URITest, HugeDataURIParses) {
  std::string text = "data:image/png;base64,";
  text.append(10 * 1024 * 1024, 'A');
  URI uri(text);
  EXPECT_EQ(uri.getScheme(), "data");
  // Only "data:" is taken off, five characters; the media type and the comma belong to the path.
  EXPECT_EQ(uri.getPath().size(), text.size() - 5);
}

// The documented pattern decides what each group holds; compare on random
// short texts made of the characters that matter.
TEST(URITest, SplitterAgreesWithThePattern) {
  // Groups 1, 3, 6 and 8 include the delimiter, so they tell an absent part from an empty one: for
  // "x?" group 6 matches while group 7 is empty.
  const std::regex pattern("^(([^:\\/?#]+):)?(//([^\\/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?", std::regex::extended);
  // The explicit length 14 covers the literal without its terminator; the NUL is appended
  // separately as the fifteenth character.
  const std::string alphabet = std::string("ab:/?#\\@[]. \n%", 14) + std::string(1, '\0');
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    std::smatch m;
    const bool matched = std::regex_match(text, m, pattern);
    const VFS::URISplit split = VFS::splitURI(text);
    ASSERT_EQ(split.matched, matched) << "text '" << text << "'";
    if (!matched) continue;
    ASSERT_EQ(split.hasScheme, m[1].matched) << text;
    // str() of an unmatched group is empty, so the splitter must also leave the fields of absent
    // parts empty.
    ASSERT_EQ(split.scheme, m[2].str()) << text;
    ASSERT_EQ(split.hasAuthority, m[3].matched) << text;
    ASSERT_EQ(split.authority, m[4].str()) << text;
    ASSERT_EQ(split.path, m[5].str()) << text;
    ASSERT_EQ(split.hasQuery, m[6].matched) << text;
    ASSERT_EQ(split.query, m[7].str()) << text;
    ASSERT_EQ(split.hasFragment, m[8].matched) << text;
    ASSERT_EQ(split.fragment, m[9].str()) << text;
  }
}

}  // namespace
