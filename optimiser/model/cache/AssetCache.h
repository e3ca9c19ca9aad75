#pragma once
// Reading and writing a whole asset as a cache archive: boost's binary
// archive with the asset as its one top-level object. Reading is bounded by
// the bytes given and never trusts a stored count.
#include "asset/Asset.h"
#include "base/Status.h"

#include <cstdint>
#include <streambuf>

namespace tsnx {

// "Could not load TSNCache file. ..." and "TSNCache file is out of date ...".
extern const char* const kCacheCorruptedMessage;
extern const char* const kCacheOutOfDateMessage;

// Writes the archive header and the asset. Archive errors (a stream that
// cannot take the bytes) leave as exceptions. Images whose pixels are not
// decoded yet are decoded first.
void saveAssetArchive(const Asset& asset, std::streambuf& out);

// Reads the archive header and an asset from at most size bytes of in into
// asset (default-constructed). Any damage (short data, a count larger than
// the rest, a foreign header, a tree deeper than the limit) throws a
// std::exception. An asset record of another version returns with
// asset.valid cleared.
void loadAssetArchive(std::streambuf& in, std::uint64_t size, Asset& asset);

// The cache reading as the cache file format answers it: success with the
// loaded asset assigned to asset; code 4 and the corruption message for any
// damage, also for a loaded asset whose meshes or animations contradict
// themselves; code 1 and the out-of-date message for another asset version.
// asset is not touched unless the read succeeded. After a successful read the
// node-id counter is past every loaded id.
tsn::Status readAssetCache(std::streambuf& in, std::uint64_t size, Asset& asset);

} // namespace tsnx
