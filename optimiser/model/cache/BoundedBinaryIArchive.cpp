/*
 * Reads a cache archive without going past the given number of bytes or believing a stored count.
 * The input buffer counts what it takes from its source, and the archive compares each length with
 * what remains before memory is allocated for it. Contradictions leave as CacheFormatError.
 */
#include "cache/BoundedBinaryIArchive.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>

#include <algorithm>
#include <limits>

namespace boost::archive {
// Boost keeps these template bodies in its .ipp files, so an archive class of one's own must
// instantiate them or linking fails.
template class detail::archive_serializer_map<tsnx::BoundedBinaryIArchive>;
template class basic_binary_iprimitive<tsnx::BoundedBinaryIArchive, char, std::char_traits<char>>;
template class basic_binary_iarchive<tsnx::BoundedBinaryIArchive>;
} // namespace boost::archive

namespace tsnx {

std::streamsize CacheInputBuffer::xsgetn(char* out, std::streamsize count) {
    if (count <= 0) return 0;
    // With 10 bytes left, a request for 16 is cut to 10, and the short count tells the caller that
    // the data ended.
    const std::uint64_t wanted = std::min<std::uint64_t>(std::uint64_t(count), remaining());
    const std::streamsize got = source_.sgetn(out, std::streamsize(wanted));
    if (got > 0) consumed_ += std::uint64_t(got);
    return got;
}

CacheInputBuffer::int_type CacheInputBuffer::underflow() {
    if (remaining() == 0) return traits_type::eof();
    // Peeks without consuming, so nothing is counted here; uflow counts the character when it is
    // taken.
    return source_.sgetc();
}

CacheInputBuffer::int_type CacheInputBuffer::uflow() {
    if (remaining() == 0) return traits_type::eof();
    const int_type c = source_.sbumpc();
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++consumed_;
    return c;
}

MemoryInputBuffer::MemoryInputBuffer(const std::uint8_t* data, std::size_t size) {
    // setg wants a mutable pointer. The bytes are not copied, so they must outlive the buffer.
    char* first = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(first, first, first + size);
}

BoundedBinaryIArchive::BoundedBinaryIArchive(CacheInputBuffer& buffer)
    : detail::ByteBudget(buffer), Impl(buffer, boost::archive::no_codecvt) {
    // boost reads the library version of the header byte by byte without
    // noticing the end of the data; every header this program writes is 40
    // bytes long.
    if (remainingBytes() < kHeaderBytes) throw CacheFormatError("the file is too short for an archive header");
    init(boost::archive::no_codecvt);
}

BoundedBinaryIArchive::~BoundedBinaryIArchive() {
    // An object that got an owner must have left this list by now, or it would be destroyed twice.
    for (const auto& [object, destroy] : unowned) destroy(object);
}

void BoundedBinaryIArchive::requireBytes(std::uint64_t count, std::uint64_t elementSize) const {
    // Dividing avoids the overflow that count * elementSize could have: with 100 bytes left and
    // elements of 8, 12 pass and 13 throw.
    if (elementSize != 0 && count > remainingBytes() / elementSize) {
        throw CacheFormatError("a stored count exceeds the rest of the file");
    }
}

void BoundedBinaryIArchive::enterNode() {
    if (++nodeDepth > kMaxNodeDepth) throw CacheFormatError("the node tree is too deep");
}

void BoundedBinaryIArchive::load_override(boost::serialization::collection_size_type& count) {
    Impl::load_override(count);
    // One byte per element is a lower bound, enough to refuse absurd counts before a container
    // reserves space.
    requireBytes(std::uint64_t(count), 1);
}

void BoundedBinaryIArchive::load(bool& flag) {
    unsigned char byte = 0;
    // Read as a byte first, because a bool holding anything but 0 or 1 is undefined behaviour.
    load_binary(&byte, 1);
    if (byte > 1) throw CacheFormatError("a stored flag is neither 0 nor 1");
    flag = byte != 0;
}

void BoundedBinaryIArchive::load(std::string& text) {
    std::size_t length = 0;
    Primitive::load(length);
    // Must precede resize, which would otherwise allocate whatever length a damaged file states.
    requireBytes(length, 1);
    text.resize(length);
    if (length > 0) load_binary(text.data(), length);
}

} // namespace tsnx
