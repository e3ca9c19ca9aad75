/*
 * Keeps named texts in two maps, one for content and one for encoding, and turns an entry back
 * into plain bytes when it is read. A read strips the path's leading slashes, finds the entry,
 * decodes base64 where needed and passes compressed entries on to the inflater. The zlib functions
 * work chunk by chunk and need no scheme object.
 */
#include "VFS/VFSMemScheme.h"

#include <zlib.h>

#include <stdexcept>

#include "VFS/VFSPathUtils.h"

namespace VFS {

namespace {
constexpr std::size_t kChunkSize = 32768;
}

// Each add function writes both maps under one name, which lets getData call encodings.at without
// a check. Adding a name again replaces both values.
void MemScheme::addString(const std::string& name, const std::string& text) {
  entries[name] = text;
  encodings[name] = "string";
}

void MemScheme::addBase64(const std::string& name, const std::string& base64) {
  entries[name] = base64;
  encodings[name] = "base64";
}

void MemScheme::addBase64Zlib(const std::string& name, const std::string& base64) {
  entries[name] = base64;
  encodings[name] = "base64zlib";
}

std::vector<std::string> MemScheme::getNames() const {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& entry : entries) names.push_back(entry.first);
  return names;
}

std::string MemScheme::getData(const URI& uri, bool* ok) {
  const std::string key = removeLeadingSlashes(uri.getPath());
  const auto it = entries.find(key);
  if (it == entries.end()) {
    *ok = false;
    return std::string();
  }
  const std::string& encoding = encodings.at(key);
  if (encoding == "base64") return decodeBase64String(it->second, ok);
  if (encoding == "base64zlib") {
    // A failed decode gives an empty text, which inflate rejects, so ok ends false. On success ok
    // keeps the true set by the decoder, because uncompressZlib only ever clears it.
    const std::string compressed = decodeBase64String(it->second, ok);
    return uncompressZlib(compressed, ok);
  }
  *ok = true;
  return it->second;
}

std::string uncompressZlib(const std::string& bytes, bool* ok, std::size_t maxOutput) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    *ok = false;
    return std::string();
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string result;
  char chunk[kChunkSize];
  int code = Z_OK;
  bool tooLarge = false;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = kChunkSize;
    // A stream cut short ends in Z_BUF_ERROR once its input runs out, so it fails below.
    code = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = kChunkSize - stream.avail_out;
    if (result.size() + produced > maxOutput) {
      tooLarge = true;
      // Leaves the loop instead of returning, so that inflateEnd still frees the stream's state.
      break;
    }
    result.append(chunk, produced);
  } while (code == Z_OK);
  const std::string message = stream.msg ? stream.msg : (tooLarge ? "inflated size exceeds the limit" : "");
  inflateEnd(&stream);
  if (!tooLarge && code == Z_STREAM_END) return result;
  VFS_LOG(LogError, "Exception during zlib decompression: (%i) %s", tooLarge ? Z_BUF_ERROR : code, message.c_str());
  *ok = false;
  return std::string();
}

std::string compressZlib(const std::string& bytes, int level) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) throw std::runtime_error("deflateInit failed while compressing.");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string result;
  char chunk[kChunkSize];
  int code = Z_OK;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = kChunkSize;
    // All input is supplied up front, so Z_FINISH applies from the first call; Z_OK then means
    // that the chunk filled up and more output is waiting.
    code = deflate(&stream, Z_FINISH);
    result.append(chunk, kChunkSize - stream.avail_out);
  } while (code == Z_OK);
  const std::string message = stream.msg ? stream.msg : "";
  deflateEnd(&stream);
  if (code != Z_STREAM_END)
    throw std::runtime_error("Exception during zlib compression: (" + std::to_string(code) + ") " + message);
  return result;
}

}  // namespace VFS
