/*
 * Maps files read-only and gathers stream contents from them. Mapping goes through one routine,
 * which checks the path and the size, widens the request to an aligned window and returns a view
 * of just the bytes asked for. A stream is scattered over chunks, so its data is checked against
 * the file and then copied into one contiguous vector. Failures end as an invalid-source error
 * that names the file, stream or storage.
 */
#include "storage/CATRM_FileHelper.h"

#include <algorithm>
#include <cstring>

#include <boost/filesystem.hpp>

#include "base/CATRM_InvalidSource.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "storage/CATRM_StgStorage.h"
#include "storage/CATRM_StgStream.h"

namespace ferrox::internal {

namespace {

std::string Utf8(const ferrox::Base_UTF16String& text)
{
    return text.ToUTF8().String();
}

[[noreturn]] void CannotMap(const ferrox::Base_UTF16String& path, const std::string& reason)
{
    RaiseInvalidSource("Cannot map file " + Utf8(path) + ": " + reason);
}

} // namespace

CATRM_FileHelper::Window CATRM_FileHelper::MappingWindow(std::uint64_t offset, std::uint64_t length,
                                                         std::uint64_t alignment)
{
    Window window;
    // A mapping may start only at a multiple of the alignment, so the start is rounded down and
    // the view skips the extra bytes. Offset 70000, length 100 and alignment 65536 give map offset
    // 65536, view offset 4464 and map length 4564. Alignment 0 is kept away from the modulo.
    window.mapOffset = alignment == 0 ? offset : offset - offset % alignment;
    window.viewOffset = offset - window.mapOffset;
    window.mapLength = length + window.viewOffset;
    return window;
}

CATRM_MappedFile CATRM_FileHelper::Map(const ferrox::Base_UTF16String& path)
{
    if (const std::string failure = ferrox::Base_FileSystemHelper::RegularFileFailure(path); !failure.empty()) {
        CannotMap(path, failure);
    }
    boost::system::error_code error;
    const auto native = ferrox::Base_FileSystemHelper::ToBoostPath(path);
    // The error_code overload reports a failure as a value, so that it can be raised with the path
    // like the others.
    const std::uintmax_t size = boost::filesystem::file_size(native, error);
    if (error) {
        CannotMap(path, error.message());
    }
    // An empty file has size 0 and is refused there as having nothing to map.
    return Map(path, 0, size);
}

CATRM_MappedFile CATRM_FileHelper::Map(const ferrox::Base_UTF16String& path, std::uint64_t offset,
                                       std::uint64_t length)
{
    if (length == 0) {
        CannotMap(path, "nothing to map");
    }
    // A named pipe or a device is refused before anything opens it.
    if (const std::string failure = ferrox::Base_FileSystemHelper::RegularFileFailure(path); !failure.empty()) {
        CannotMap(path, failure);
    }
    boost::system::error_code error;
    const std::uintmax_t size = boost::filesystem::file_size(ferrox::Base_FileSystemHelper::ToBoostPath(path), error);
    if (error) {
        CannotMap(path, error.message());
    }
    // Subtracting instead of adding offset and length avoids wrap-around, and the first test keeps
    // the subtraction from going below zero. With size 100 and offset 90, a length of 20 fails
    // because only 10 bytes remain.
    if (offset > size || length > size - offset) {
        CannotMap(path, "the file is shorter than the bytes asked for");
    }
    const Window window =
        MappingWindow(offset, length, static_cast<std::uint64_t>(boost::iostreams::mapped_file_source::alignment()));
    try {
        boost::iostreams::mapped_file_source mapping(ferrox::Base_FileSystemHelper::ToBoostPath(path),
                                                     static_cast<std::size_t>(window.mapLength),
                                                     static_cast<boost::iostreams::stream_offset>(window.mapOffset));
        // The file may have shrunk since its size was taken, so the mapping's own size is compared
        // too.
        if (!mapping.is_open() || mapping.size() < window.mapLength) {
            CannotMap(path, "the file is shorter than the bytes asked for");
        }
        const auto* begin = reinterpret_cast<const unsigned char*>(mapping.data()) + window.viewOffset;
        // The mapping travels with the view, which points into it and is valid only while it stays
        // open.
        return CATRM_MappedFile(mapping, {begin, static_cast<std::size_t>(length)});
    } catch (const CATRM_InvalidSource&) {
        // Passes a refusal raised inside the try on unchanged; the handler below would put the
        // path in front of it again.
        throw;
    } catch (const std::exception& error) {
        CannotMap(path, error.what());
    }
}

std::vector<unsigned char> CATRM_FileHelper::GetStgObjectData(std::span<const unsigned char> file,
                                                              const CATRM_StgObjectDataInfo& info,
                                                              std::string_view what)
{
    const std::uint64_t total = info.TotalSize();
    // Tested before the vector is allocated, so a damaged chunk list cannot demand more memory
    // than the file has bytes.
    if (total > file.size()) {
        RaiseInvalidSource(std::string(what) + ": chunks total " + std::to_string(total) +
                           " bytes, more than the file's " + std::to_string(file.size()));
    }
    for (const auto& chunk : info.chunks) {
        // The total alone does not place the chunks: in a file of 100 bytes, a chunk at 90 of 20
        // bytes passes the first test but ends at 110. The sum is taken in 64 bits.
        if (std::uint64_t(chunk.offset) + chunk.size > file.size()) {
            RaiseInvalidSource(std::string(what) + ": chunk at " + std::to_string(chunk.offset) + " of " +
                               std::to_string(chunk.size) + " bytes lies past the file's end");
        }
    }
    std::vector<unsigned char> data(static_cast<std::size_t>(total));
    unsigned char* out = data.data();
    // Chunks are joined in list order, whatever their order in the file.
    for (const auto& chunk : info.chunks) {
        // Skips empty chunks, so memcpy is not handed the null pointer an empty vector may return.
        if (chunk.size != 0) {
            std::memcpy(out, file.data() + chunk.offset, chunk.size);
            out += chunk.size;
        }
    }
    return data;
}

std::vector<unsigned char> CATRM_FileHelper::GetStreamData(std::span<const unsigned char> file,
                                                           const CATRM_StgStream& stream)
{
    return GetStgObjectData(file, stream.DataInfo(), "stream " + stream.Name());
}

std::vector<unsigned char> CATRM_FileHelper::GetStreamData(const ferrox::Base_UTF16String& path,
                                                           const CATRM_StgStream& stream)
{
    // Chunk offsets count from the file's start and need not rise, so the mapping runs from byte 0
    // to the furthest chunk end. Chunks at 500 and 100 of 50 bytes each need 550 bytes.
    std::uint64_t end = 0;
    for (const auto& chunk : stream.DataInfo().chunks) {
        end = std::max<std::uint64_t>(end, std::uint64_t(chunk.offset) + chunk.size);
    }
    boost::system::error_code error;
    const std::uintmax_t size = boost::filesystem::file_size(ferrox::Base_FileSystemHelper::ToBoostPath(path), error);
    // Checked here so that the message names the stream. If the size cannot be read, Map below
    // meets the problem and reports it with the path.
    if (!error && end > size) {
        RaiseInvalidSource("stream " + stream.Name() + ": chunks reach byte " + std::to_string(end) +
                           ", past the file's end at " + std::to_string(size));
    }
    const CATRM_MappedFile mapped = Map(path, 0, end);
    // The result is a copy, so it stays valid after the mapping closes on return.
    return GetStreamData(mapped.Bytes(), stream);
}

std::vector<unsigned char> CATRM_FileHelper::GetContainerData(const ferrox::Base_UTF16String& path,
                                                              const CATRM_StgStorage& storage)
{
    const std::string name = ContainerStreamName(storage.Name());
    const CATRM_StgStream* stream = storage.FindStream(name);
    if (stream == nullptr) {
        RaiseInvalidSource("Missing container stream " + name + " in storage " + storage.Name());
    }
    return GetStreamData(path, *stream);
}

} // namespace ferrox::internal
