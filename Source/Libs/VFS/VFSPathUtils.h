#pragma once

// Free helpers of the virtual file system library: splitting and joining
// paths, small string tests, base64 decoding and the library's log hook.
// None of the path helpers touches the file system.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace VFS {

/// Text before the last '/'; without '/', before the last '\\'; without
/// either, up to and including the first ':'; otherwise empty.
std::string getDirectoryPart(const std::string& path);
/// Text after the last '/'; without '/', after the last '\\'; else the whole text.
std::string getFileNamePart(const std::string& path);
/// Text after the last '.' (a dot in a folder name counts); empty without '.'.
std::string getExtension(const std::string& path);
/// {base, ".ext"}: the base is the text before the first occurrence of the extension.
std::pair<std::string, std::string> splitExtension(const std::string& path);
/// The path without its extension and the '.' before it.
std::string removeExtension(const std::string& path);
std::string removeTrailingSlashes(std::string text);
std::string removeLeadingSlashes(const std::string& text);
/// Folder and part joined with exactly one '/'; an empty part gives the folder alone.
std::string joinPaths(const std::string& folder, const std::string& part);
/// Removes the first of "file:///asset/", "file:///android_asset/", "./", "file://" it begins with.
std::string removeAssetPrefix(const std::string& text);
std::string toLower(std::string text);
bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const std::string& text, const std::string& suffix);
/// Replaces occurrences of `search` until none is left (restarting from the
/// beginning each time). `search` must be non-empty and not occur in `replacement`.
std::string replaceAll(std::string text, const std::string& search, const std::string& replacement);
std::string removeWhitespace(std::string text);

/// Decodes standard base64 (RFC 4648, '=' padding); bytes outside the alphabet
/// are skipped. `capacity` holds the output size on entry and the decoded
/// length on success. Returns 0 on success, -1 when the output would not fit,
/// -2 when the input ends inside a group of four.
int32_t decodeBase64(const char* input, std::size_t inputLength, char* output, std::size_t& capacity);
/// Decodes a whole text; on failure returns empty and clears `ok`.
std::string decodeBase64String(const std::string& text, bool* ok);
/// Standard base64 with padding and no line breaks.
std::string encodeBase64(const std::string& bytes);

struct SourceLocation {
  const char* file;
  int32_t line;
};

enum LogLevel : int32_t { LogError = 1, LogWarning = 2, LogInfo = 3, LogDebug = 4 };

using LogFunction = void (*)(int32_t level, const SourceLocation* location, const char* message, void* userData);

/// Installs the hook (null silences the library). The hook runs under the
/// library's log mutex: it must not log through this library itself.
void setLogFunction(LogFunction function, void* userData);
/// Formats printf-style and hands the text to the installed hook.
void log(int32_t level, const SourceLocation* location, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/// Prints "[Error] ", "[Warning] ", "[Info] " or "[Debug] " and the message to stdout.
void defaultLogFunction(int32_t level, const SourceLocation* location, const char* message, void* userData);

}  // namespace VFS

#define VFS_LOG(level, ...)                                     \
  do {                                                          \
    static const ::VFS::SourceLocation vfsLocation_{__FILE__, __LINE__}; \
    ::VFS::log((level), &vfsLocation_, __VA_ARGS__);            \
  } while (0)
