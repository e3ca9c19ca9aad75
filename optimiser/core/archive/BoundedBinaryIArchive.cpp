/*
 * Reads boost's binary archive format while checking stored counts, flags and ids as they arrive.
 * CacheInputBuffer caps and counts the bytes taken from its source, and what it has left is the
 * budget that requireBytes compares with. The load overloads hand state to one another through the
 * ByteBudget fields: a class id sets the pending pointer class, a class name confirms a new class,
 * a tracking flag uses up the preamble class, and an object id uses up the pending one. They
 * therefore depend on being called in the order in which boost reads a pointer's parts.
 */
#include "archive/BoundedBinaryIArchive.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>

#include <boost/serialization/extended_type_info_typeid.hpp>

#include <algorithm>
#include <limits>

namespace boost::archive {
// The .ipp headers hold only template definitions; these instantiations emit them for an archive
// type that boost's own library does not contain.
template class detail::archive_serializer_map<tsnx::BoundedBinaryIArchive>;
template class basic_binary_iprimitive<tsnx::BoundedBinaryIArchive, char, std::char_traits<char>>;
template class basic_binary_iarchive<tsnx::BoundedBinaryIArchive>;
} // namespace boost::archive

namespace tsnx {

// A request is cut to the budget: 8 bytes asked with 3 left asks the source for 3. Only the bytes
// really delivered are counted, so a short read leaves the budget correct.
std::streamsize CacheInputBuffer::xsgetn(char* out, std::streamsize count) {
    if (count <= 0) return 0;
    const std::uint64_t wanted = std::min<std::uint64_t>(std::uint64_t(count), remaining());
    const std::streamsize got = source_.sgetn(out, std::streamsize(wanted));
    if (got > 0) consumed_ += std::uint64_t(got);
    return got;
}

// Peeks without consuming, so the budget stays as it is. No get area is ever set up, which sends
// single-character reads through uflow, where they are counted.
CacheInputBuffer::int_type CacheInputBuffer::underflow() {
    if (remaining() == 0) return traits_type::eof();
    return source_.sgetc();
}

CacheInputBuffer::int_type CacheInputBuffer::uflow() {
    if (remaining() == 0) return traits_type::eof();
    const int_type c = source_.sbumpc();
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++consumed_;
    return c;
}

// setg wants a non-const pointer, but the get area is only read. The bytes are not copied and must
// outlive the buffer.
MemoryInputBuffer::MemoryInputBuffer(const std::uint8_t* data, std::size_t size) {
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
    for (const auto& [object, destroy] : unowned) destroy(object);
}

void BoundedBinaryIArchive::requireBytes(std::uint64_t count, std::uint64_t elementSize) const {
    // Dividing avoids the overflow that count * elementSize could have. With 10 bytes left and
    // 4-byte elements the limit is 2, so a count of 3 throws.
    if (elementSize != 0 && count > remainingBytes() / elementSize) {
        throw CacheFormatError("a stored count exceeds the rest of the file");
    }
}

void BoundedBinaryIArchive::enterNode() {
    if (++nodeDepth > kMaxNodeDepth) throw CacheFormatError("the node tree is too deep");
}

void BoundedBinaryIArchive::load_override(boost::serialization::collection_size_type& count) {
    Impl::load_override(count);
    requireBytes(std::uint64_t(count), 1);
}

// Ids are positions in the per-class vectors, which must grow together and in boost's registration
// order, because the file refers to classes by these numbers. For a type already known classInfo
// has no effect.
std::int32_t BoundedBinaryIArchive::classFor(const std::type_info& type, bool classInfo) {
    const auto found = classOfType.find(std::type_index(type));
    if (found != classOfType.end()) return found->second;
    const auto id = std::int32_t(classTracked.size());
    classOfType.emplace(std::type_index(type), id);
    // Classes without class information are initialised at once, tracked
    // as boost decides for the pointer targets among them.
    classTracked.push_back(1);
    classInitialised.push_back(classInfo ? 0 : 1);
    classViaPointer.push_back(0);
    return id;
}

// With three known classes, ids 0 to 2 name them, 3 is accepted only as the new class of a
// polymorphic pointer, and 4 throws. The polymorphic mark is cleared before any return so that it
// serves one pointer only.
void BoundedBinaryIArchive::load_override(boost::archive::class_id_type& id) {
    Impl::load_override(id);
    const int value = id;
    const auto known = std::int32_t(classTracked.size());
    const bool polymorphic = pointerPolymorphic;
    pointerPolymorphic = false;
    pendingPointerClass = -1;
    if (value == -1) return; // a null pointer
    if (value < 0 || value > known) throw CacheFormatError("a stored class id is out of range");
    if (value == known) {
        // Only a polymorphic pointer brings a new class, named by the key
        // read next.
        if (!polymorphic) throw CacheFormatError("a stored class id is out of range");
        pendingPointerClass = value;
        return;
    }
    const auto c = std::size_t(value);
    if (!classViaPointer[c]) throw CacheFormatError("a pointer names a class stored by value");
    if (!classInitialised[c]) preambleClass = value;
    // An object id follows for a tracked class. For a class not yet initialised that is still
    // open, and the tracking flag settles it.
    if (classTracked[c] || !classInitialised[c]) pendingPointerClass = value;
}

void BoundedBinaryIArchive::load_override(boost::archive::class_name_type& name) {
    Impl::load_override(name);
    const char* key = name;
    const boost::serialization::extended_type_info* info = boost::serialization::extended_type_info::find(key);
    const auto* typed = dynamic_cast<const boost::serialization::typeid_system::extended_type_info_typeid_0*>(info);
    // An unknown key gives null, and dynamic_cast keeps null as null, so this one test covers both
    // a missing and an unsuitable type.
    if (!typed) throw CacheFormatError("a stored class key names no cache type");
    const std::type_info& type = typed->get_typeid();
    if (classOfType.count(std::type_index(type))) throw CacheFormatError("a known class arrives as new");
    const std::int32_t c = classFor(type, true);
    // Registering must yield the very id that was read just before the key.
    if (c != pendingPointerClass) throw CacheFormatError("a class key arrives out of turn");
    classViaPointer[std::size_t(c)] = 1;
    preambleClass = c;
}

void BoundedBinaryIArchive::load_override(boost::archive::tracking_type& tracking) {
    // One byte; boost would copy it into a bool unchecked.
    unsigned char flag = 0;
    load_binary(&flag, 1);
    if (flag > 1) throw CacheFormatError("a stored tracking flag is neither 0 nor 1");
    tracking = boost::archive::tracking_type(flag != 0);
    // Read once per class with class information, before its first object.
    const std::int32_t c = preambleClass;
    preambleClass = -1;
    if (c < 0) throw CacheFormatError("class information out of turn");
    classTracked[std::size_t(c)] = tracking ? 1 : 0;
    classInitialised[std::size_t(c)] = 1;
    // Pointers to an untracked class carry no object id; a class left pending here would be
    // applied to some later object's id.
    if (pendingPointerClass == c && !tracking) pendingPointerClass = -1;
}

void BoundedBinaryIArchive::load_override(boost::archive::object_id_type& id) {
    Impl::load_override(id);
    const std::int32_t pointerClass = pendingPointerClass;
    pendingPointerClass = -1;
    const std::uint32_t value = id;
    // With five objects recorded, ids 0 to 4 refer back to them, and any other id adds an entry.
    // The -2 of objects loaded by value never equals a pointer class, so pointers cannot refer to
    // those.
    if (value < objectClass.size()) {
        // A reference: only a pointer to an earlier object of its own class.
        if (pointerClass < 0 || objectClass[value] != pointerClass) {
            throw CacheFormatError("a stored object reference names another kind of object");
        }
        return;
    }
    objectClass.push_back(pointerClass >= 0 ? pointerClass : -2);
}

void BoundedBinaryIArchive::load(bool& flag) {
    unsigned char byte = 0;
    load_binary(&byte, 1);
    if (byte > 1) throw CacheFormatError("a stored flag is neither 0 nor 1");
    flag = byte != 0;
}

void BoundedBinaryIArchive::load(std::string& text) {
    std::size_t length = 0;
    Primitive::load(length);
    // Must come before resize, so that a damaged length throws instead of allocating.
    requireBytes(length, 1);
    text.resize(length);
    if (length > 0) load_binary(text.data(), length);
}

} // namespace tsnx
