/*
 * Provides stateless string helpers for paths, a base64 codec and a process-wide log hook. The
 * path functions work purely on text and build on each other: joining, for example, trims both
 * sides with the slash helpers first. Base64 decoding runs through a lookup table built at compile
 * time, with a string wrapper that sizes the buffer for the raw decoder. Logging shares one
 * mutex-guarded state, which holds the installed function and its user data.
 */
#include "VFS/VFSPathUtils.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace VFS {

// Separators are tried in turn, so "a/b\c" gives "a" even though the backslash comes later. The
// ':' itself is kept: "C:x" gives "C:".
std::string getDirectoryPart(const std::string& path) {
  std::size_t pos = path.rfind('/');
  if (pos != std::string::npos) return path.substr(0, pos);
  pos = path.rfind('\\');
  if (pos != std::string::npos) return path.substr(0, pos);
  pos = path.find(':');
  if (pos != std::string::npos) return path.substr(0, pos + 1);
  return std::string();
}

std::string getFileNamePart(const std::string& path) {
  std::size_t pos = path.rfind('/');
  if (pos == std::string::npos) pos = path.rfind('\\');
  if (pos == std::string::npos) return path;
  return path.substr(pos + 1);
}

std::string getExtension(const std::string& path) {
  const std::size_t pos = path.rfind('.');
  if (pos == std::string::npos) return std::string();
  return path.substr(pos + 1);
}

std::pair<std::string, std::string> splitExtension(const std::string& path) {
  const std::size_t pos = path.rfind('.');
  if (pos == std::string::npos) return {path, std::string()};
  std::string extension = path.substr(pos);
  return {path.substr(0, path.find(extension)), extension};
}

std::string removeExtension(const std::string& path) {
  const std::size_t pos = path.rfind('.');
  if (pos == std::string::npos) return path;
  return path.substr(0, pos);
}

std::string removeTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string removeLeadingSlashes(const std::string& text) {
  const std::size_t pos = text.find_first_not_of('/');
  if (pos == std::string::npos) return std::string();
  return text.substr(pos);
}

std::string joinPaths(const std::string& folder, const std::string& part) {
  std::string head = removeTrailingSlashes(folder);
  const std::string tail = removeLeadingSlashes(part);
  if (tail.empty()) return head;
  head += '/';
  head += tail;
  return head;
}

std::string removeAssetPrefix(const std::string& text) {
  static const char* const prefixes[] = {"file:///asset/", "file:///android_asset/", "./", "file://"};
  for (const char* prefix : prefixes)
    if (startsWith(text, prefix)) return text.substr(std::char_traits<char>::length(prefix));
  return text;
}

std::string toLower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string replaceAll(std::string text, const std::string& search, const std::string& replacement) {
  // An empty search text, or one the replacement contains, would never end.
  if (search.empty() || search == replacement || replacement.find(search) != std::string::npos) return text;
  // Searching again from the start also catches matches that a replacement creates: with "//"
  // replaced by "/", "a////b" shrinks to "a///b", "a//b" and then "a/b".
  for (std::size_t pos = text.find(search); pos != std::string::npos; pos = text.find(search))
    text.replace(pos, search.size(), replacement);
  return text;
}

std::string removeWhitespace(std::string text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) result += c;
  return result;
}

namespace {

// 0..63 for the alphabet, 64 for '=', 255 for every skipped byte.
constexpr std::array<uint8_t, 256> makeDecodeTable() {
  std::array<uint8_t, 256> table{};
  // Zero is the code of 'A', so entries outside the alphabet must be changed to another value
  // before the alphabet is filled in.
  for (auto& entry : table) entry = 255;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<uint8_t>(i);
  table[static_cast<unsigned char>('=')] = 64;
  return table;
}
constexpr std::array<uint8_t, 256> kDecodeTable = makeDecodeTable();

}  // namespace

// Collects six bits per character and writes a group out after every fourth one. For "TQ==", T is
// 19 and Q is 16, the two '=' shift in zeros and lower the yield to one byte, and the group
// 0x4D0000 gives the single byte 'M'.
int32_t decodeBase64(const char* input, std::size_t inputLength, char* output, std::size_t& capacity) {
  uint32_t group = 0;
  int collected = 0;
  // Bytes a group yields: every '=' lowers it for the rest of the input.
  long bytesPerGroup = 3;
  std::size_t written = 0;
  for (std::size_t i = 0; i < inputLength; ++i) {
    const uint8_t value = kDecodeTable[static_cast<unsigned char>(input[i])];
    // Skipped bytes do not count towards the group, so line breaks may fall inside a group of
    // four.
    if (value == 255) continue;
    if (value == 64) {
      --bytesPerGroup;
      group <<= 6;
    } else {
      group = (group << 6) | value;
    }
    if (++collected < 4) continue;
    // At least the first byte is always written, so check at least one byte
    // of room even when padding drove the counter to zero or below.
    const std::size_t needed = static_cast<std::size_t>(bytesPerGroup < 1 ? 1 : bytesPerGroup);
    // On this failure the groups decoded earlier are already in output, while capacity still holds
    // its value from entry.
    if (written + needed > capacity) return -1;
    output[written++] = static_cast<char>((group >> 16) & 0xFF);
    if (bytesPerGroup >= 2) output[written++] = static_cast<char>((group >> 8) & 0xFF);
    if (bytesPerGroup == 3) output[written++] = static_cast<char>(group & 0xFF);
    group = 0;
    collected = 0;
  }
  // Padding is required: "TWF" leaves three characters collected and fails, although its bits
  // would hold two bytes.
  if (collected != 0) return -2;
  capacity = written;
  return 0;
}

std::string decodeBase64String(const std::string& text, bool* ok) {
  // Four characters yield at most three bytes and skipped ones yield none, so the buffer is large
  // enough for any text; 8 characters reserve 6 bytes.
  std::string result(text.size() / 4 * 3, '\0');
  std::size_t capacity = result.size();
  if (decodeBase64(text.data(), text.size(), result.data(), capacity) != 0) {
    if (ok) *ok = false;
    return std::string();
  }
  result.resize(capacity);
  if (ok) *ok = true;
  return result;
}

std::string encodeBase64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes are left over. The single byte 'M' (0x4D) becomes 0x4D0000, whose top two
  // six-bit values are 19 and 16, giving "TQ==".
  if (rest > 0) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

struct LogState {
  std::mutex mutex;
  LogFunction function = &defaultLogFunction;
  void* userData = nullptr;
};

// The function-local static is built on first use, so logging also works while other static
// objects are being constructed.
LogState& logState() {
  static LogState state;
  return state;
}

}  // namespace

// Changes function and user data together under the mutex, so log never sees a mixed pair. Once
// this returns, the previous hook is no longer running. The hook must not call this itself, as it
// already runs under the same mutex.
void setLogFunction(LogFunction function, void* userData) {
  LogState& state = logState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.function = function;
  state.userData = userData;
}

void log(int32_t level, const SourceLocation* location, const char* format, ...) {
  LogState& state = logState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.function) return;
  char buffer[128];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass for long messages needs its own copy; every
  // path below must end it.
  va_copy(copy, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) {
    va_end(copy);
    return;
  }
  // The length excludes the terminator: 127 characters still fit the buffer, while 128 take the
  // heap path.
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    va_end(copy);
    state.function(level, location, buffer, state.userData);
    return;
  }
  std::unique_ptr<char[]> large(new char[static_cast<std::size_t>(length) + 1]);
  std::vsnprintf(large.get(), static_cast<std::size_t>(length) + 1, format, copy);
  va_end(copy);
  state.function(level, location, large.get(), state.userData);
}

void defaultLogFunction(int32_t level, const SourceLocation*, const char* message, void*) {
  static const char* const formats[] = {"[Error] %s", "[Warning] %s", "[Info] %s", "[Debug] %s"};
  // Keeps the index below within the four formats; messages of other levels are dropped.
  if (level < 1 || level > 4) return;
  std::printf(formats[level - 1], message);
}

}  // namespace VFS
