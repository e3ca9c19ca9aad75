// The correspondence cache's entry list as a binary record and as a file.
#include <algorithm>
#include <climits>
#include <string>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVBinaryRecords.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "kwErrorCode.h"

namespace KRV::EdgeAndDepthTracking {

namespace {

// The reader accepts exactly this value, so raising it makes files written before unreadable
// unless the reader learns both.
constexpr uint16_t kEntryListVersion = 1;

// The smallest entry record: a pose record of version 2 (INT16, BOOL, two
// DOUBLE arrays: 75 bytes; the legacy forms are longer), the focal length
// (10), an empty container record (12) and the point flag (3).
constexpr int64_t kMinEntryBytes = 75 + 10 + 12 + 3;

std::string serializerErrorText(const BinarySerializerError& error) {
  return std::string("BinarySerializerError: ") + error.what();
}

}  // namespace

// Entries carry no length of their own, so the reader must take the fields in exactly this order;
// a change here needs the same change in operator>> and in kMinEntryBytes.
BinarySerializerOutputStream& operator<<(BinarySerializerOutputStream& out,
                                         const std::list<CorrespondencyCacheEntry>& entries) {
  out.writeInt16(kEntryListVersion);
  out.writeInt32(static_cast<int32_t>(entries.size()));
  for (const CorrespondencyCacheEntry& entry : entries) {
    out << entry.first.pose;
    out.writeDouble(entry.first.fx);
    entry.second.correspondences.writeBinary(out);
    // The flag keeps a null pointer apart from a container that is present, so null comes back as
    // null.
    out.writeBool(entry.second.orientedPoints != nullptr);
    if (entry.second.orientedPoints) entry.second.orientedPoints->writeBinary(out);
  }
  return out;
}

BinarySerializerInputStream& operator>>(BinarySerializerInputStream& in,
                                        std::list<CorrespondencyCacheEntry>& entries) {
  const uint16_t version = in.readInt16();
  if (version != kEntryListVersion) throw BinarySerializerError("Unsupported version " + std::to_string(version));
  // Read as unsigned, so a negative count becomes a huge one and fails the size check: -1 turns
  // into 4294967295.
  const uint32_t count = static_cast<uint32_t>(in.readInt32());
  const int64_t remaining = int64_t(in.getSize()) - int64_t(in.getPosition());
  // Each entry needs at least 100 bytes, so 5 entries with 400 bytes left are refused before the
  // loop starts. The product is formed in 64 bits, where the largest count cannot overflow it.
  // Passing is only a lower bound; a longer entry can still run out of bytes while being read.
  if (int64_t(count) * kMinEntryBytes > remaining)
    throw BinarySerializerError("CorrespondencyCache: the entry list announces " + std::to_string(count) +
                                " entries but only " + std::to_string(remaining < 0 ? 0 : remaining) +
                                " bytes follow");
  // Entries are appended one at a time, so an exception halfway leaves the earlier ones in the
  // caller's list. readFile therefore reads into a list of its own.
  for (uint32_t i = 0; i < count; ++i) {
    CorrespondencyCache::CorrespondencyKey key;
    in >> key.pose;
    key.fx = in.readDouble();
    CorrespondencyCreator::TrackingCorrespondencies correspondencies;
    correspondencies.correspondences.readBinary(in);
    if (in.readBool()) {
      correspondencies.orientedPoints = std::make_shared<DataT__OrientedPoint3DContainer>();
      correspondencies.orientedPoints->readBinary(in);
    }
    entries.emplace_back(std::move(key), std::move(correspondencies));
  }
  return in;
}

void CorrespondencyCache::writeFile(const std::string& uri) const {
  try {
    BinarySerializerOutputStream out;
    out << entries;
    // The file name alone decides whether the bytes are compressed, and readFile applies the same
    // test, so a file renamed across that boundary is read the wrong way. All bytes are ready
    // before the file is touched, so an error while serialising leaves an existing file as it was.
    const std::string bytes = BinarySerializerUtils::isUncompressedFileName(uri)
                                  ? std::string(reinterpret_cast<const char*>(out.getData()), std::size_t(out.getSize()))
                                  : out.getCompressedData();
    BinarySerializerUtils::writeFile(bytes, uri);
  } catch (const BinarySerializerError& error) {
    throw InternalError(serializerErrorText(error));
  }
}

void CorrespondencyCache::readFile(const std::string& uri, const std::vector<uint32_t>& loadedModelIDs) {
  // Outside the try block, so errors from reading the file reach the caller unchanged instead of
  // as an InternalError.
  const std::string bytes = BinarySerializerUtils::readFile(uri);
  std::list<Entry> loaded;
  try {
    // The stream addresses its bytes with 32-bit positions.
    if (bytes.size() > std::size_t(INT_MAX)) throw BinarySerializerError("the file is too large: " + uri);
    // Points into bytes, which has to outlive the stream; it does, being local to the whole
    // method.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    BinarySerializerInputStream in;
    if (BinarySerializerUtils::isUncompressedFileName(uri))
      in.setData(data, int32_t(bytes.size()));
    else
      in.setCompressedData(data, int32_t(bytes.size()));
    in >> loaded;
  } catch (const BinarySerializerError& error) {
    throw InternalError(serializerErrorText(error));
  }
  // Every id must be loaded: a file with ids 3 and 7 is refused when only 3 is. Loaded ids the
  // file lacks do not matter, and a file without entries passes and empties the cache.
  for (uint32_t id : collectModelIDs(loaded)) {
    if (std::find(loadedModelIDs.begin(), loadedModelIDs.end(), id) == loadedModelIDs.end())
      throw IssueException(kwErrorCode_ConfigurationError,
                           "ModelIDs in " + uri + " do not match with currently loaded scene.", uri);
  }
  // The only change to the cache, placed after the last check that can throw. The last distance
  // keeps its earlier value.
  entries = std::move(loaded);
}

}  // namespace KRV::EdgeAndDepthTracking
