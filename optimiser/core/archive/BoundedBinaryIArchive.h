#pragma once
// The binary input archive the cache reader and the decimator's intermediate-
// result reader use. It reads the byte format of
// boost's binary archive unchanged, and checks every count and length taken
// from the file against the bytes the file still holds before anything is
// allocated: a damaged or hostile cache fails with CacheFormatError instead
// of asking for gigabytes. It also counts the depth of the node tree, whose
// records nest one inside the other.
#include <boost/archive/basic_binary_iarchive.hpp>
#include <boost/archive/basic_binary_iprimitive.hpp>
#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tsnx {

// A cache whose content contradicts itself or the size of the file.
class CacheFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Hands out at most size bytes of source and tells how many are left.
class CacheInputBuffer : public std::streambuf {
public:
    CacheInputBuffer(std::streambuf& source, std::uint64_t size) : source_(source), size_(size) {}
    std::uint64_t remaining() const { return size_ - consumed_; }

protected:
    std::streamsize xsgetn(char* out, std::streamsize count) override;
    int_type underflow() override;
    int_type uflow() override;

private:
    std::streambuf& source_;
    std::uint64_t size_;
    std::uint64_t consumed_ = 0;
};

// Reads a byte range in memory as a stream.
class MemoryInputBuffer : public std::streambuf {
public:
    MemoryInputBuffer(const std::uint8_t* data, std::size_t size);
};

namespace detail {
// Holds the budget; a base listed before boost's, so that it exists while
// boost's constructor runs.
struct ByteBudget {
    explicit ByteBudget(CacheInputBuffer& buffer) : input(buffer) {}
    CacheInputBuffer& input;
    int nodeDepth = 0;
    // Objects boost created for pointers and no shared pointer owns yet,
    // with their deleters: what a load that fails part-way leaves behind.
    std::unordered_map<void*, void (*)(void*)> unowned;
    // boost's own class and object tables, mirrored so that ids from the
    // file are checked before boost indexes its tables with them. boost
    // registers a class the first time an object of its type is loaded by
    // value, when a pointer of its (non-abstract) static type is loaded, and
    // when a polymorphic pointer brings a new class key; its class
    // information (tracking flag, version) is read once, before its first
    // object. Per class in registration order: tracked, initialised, and
    // whether pointers may name it; per tracked object its class (-2 for
    // objects loaded by value).
    std::unordered_map<std::type_index, std::int32_t> classOfType;
    std::vector<std::uint8_t> classTracked;
    std::vector<std::uint8_t> classInitialised;
    std::vector<std::uint8_t> classViaPointer;
    std::vector<std::int32_t> objectClass;
    // The polymorphic pointer being loaded (its class comes with a key).
    bool pointerPolymorphic = false;
    // The class whose information is read next, and the class of the
    // pointer being loaded while its object id is due.
    std::int32_t preambleClass = -1;
    std::int32_t pendingPointerClass = -1;
    // The object a pointer load is about to fill (boost does not treat it
    // as a new object of its type).
    const void* pendingPointee = nullptr;
};
} // namespace detail

class BoundedBinaryIArchive
    : private detail::ByteBudget,
      public boost::archive::binary_iarchive_impl<BoundedBinaryIArchive, char, std::char_traits<char>> {
    using Impl = boost::archive::binary_iarchive_impl<BoundedBinaryIArchive, char, std::char_traits<char>>;
    using Primitive = boost::archive::basic_binary_iprimitive<BoundedBinaryIArchive, char, std::char_traits<char>>;
    friend class boost::archive::detail::interface_iarchive<BoundedBinaryIArchive>;
    friend class boost::archive::basic_binary_iarchive<BoundedBinaryIArchive>;
    friend class boost::archive::basic_binary_iprimitive<BoundedBinaryIArchive, char, std::char_traits<char>>;
    friend class boost::archive::load_access;

public:
    // The deepest node tree a cache may hold.
    static constexpr int kMaxNodeDepth = 1024;
    // The size of the archive header (signature, library version, primitive
    // sizes, byte-order test).
    static constexpr std::uint64_t kHeaderBytes = 40;

    // Reads and checks the archive header.
    explicit BoundedBinaryIArchive(CacheInputBuffer& buffer);
    // Deletes the objects of a failed load that no shared pointer took.
    ~BoundedBinaryIArchive();
    BoundedBinaryIArchive(const BoundedBinaryIArchive&) = delete;
    BoundedBinaryIArchive& operator=(const BoundedBinaryIArchive&) = delete;

    std::uint64_t remainingBytes() const { return input.remaining(); }
    // Throws CacheFormatError unless count elements of elementSize bytes
    // each can still follow in the file.
    void requireBytes(std::uint64_t count, std::uint64_t elementSize) const;
    // Entering and leaving one level of the node tree.
    void enterNode();
    void leaveNode() { --nodeDepth; }
    // An object created for a pointer, and the moment a shared pointer owns it.
    template <class T>
    void created(T* object) {
        unowned.emplace(object, [](void* p) { delete static_cast<T*>(p); });
    }
    void owned(void* object) { unowned.erase(object); }
    // A pointer of static type T is about to be loaded.
    template <class T>
    void expectPointer() {
        pointerPolymorphic = std::is_polymorphic_v<T>;
        if constexpr (!std::is_abstract_v<T>) {
            const std::int32_t id = classFor(typeid(T), hasClassInfo<T>());
            classViaPointer[std::size_t(id)] = 1;
        }
    }
    void fillingPointee(const void* object) { pendingPointee = object; }

protected:
    // Whether boost registers the class of T when an object of T is loaded
    // by value (its dispatch by implementation level and tracking).
    template <class T>
    static constexpr bool registersByValue() {
        using namespace boost::serialization;
        if constexpr (std::is_pointer_v<T> || std::is_enum_v<T> || std::is_array_v<T> || !std::is_class_v<T>) {
            return false;
        } else {
            constexpr int level = implementation_level<T>::value;
            return level >= object_class_info || (level == object_serializable && tracking_level<T>::value != track_never);
        }
    }
    template <class T>
    static constexpr bool hasClassInfo() {
        return boost::serialization::implementation_level<T>::value >= boost::serialization::object_class_info;
    }
    // The class of a type, registered when new.
    std::int32_t classFor(const std::type_info& type, bool classInfo);

    template <class T>
    void load_override(T& t) {
        if constexpr (registersByValue<T>()) {
            if (static_cast<const void*>(&t) == pendingPointee) {
                pendingPointee = nullptr;
            } else {
                const std::int32_t id = classFor(typeid(T), hasClassInfo<T>());
                if (!classInitialised[std::size_t(id)]) preambleClass = id;
            }
        }
        Impl::load_override(t);
    }
    void load_override(boost::archive::class_name_type& name);
    // Every stored element takes at least one byte.
    void load_override(boost::serialization::collection_size_type& count);
    // Class ids, tracking flags and object ids are checked against the
    // classes and objects read so far: a pointer names a known pointer class
    // or the next new one, and a reference names an earlier object of the
    // same class.
    void load_override(boost::archive::class_id_type& id);
    void load_override(boost::archive::tracking_type& tracking);
    void load_override(boost::archive::object_id_type& id);

    template <class T>
    void load(T& t) {
        Primitive::load(t);
    }
    void load(bool& flag);
    void load(std::string& text);
};

// The types the cache stores through shared pointers, and how the archive
// constructs one before loading it: specialised for each such type.
template <class T>
struct CacheLoadConstruction {
    static constexpr bool pointerTarget = false;
};
template <class T>
struct DefaultCacheLoadConstruction {
    static constexpr bool pointerTarget = true;
    static void construct(T* object) { ::new (object) T(); }
};

} // namespace tsnx

namespace boost::serialization {

// Every object the bounded archive creates for a pointer is recorded until a
// shared pointer owns it (boost also constructs map entries on the stack
// this way; those are left to boost).
template <class T>
    requires tsnx::CacheLoadConstruction<T>::pointerTarget
void load_construct_data(tsnx::BoundedBinaryIArchive& ar, T* object, const unsigned int) {
    tsnx::CacheLoadConstruction<T>::construct(object);
    ar.created(object);
    ar.fillingPointee(object);
}

} // namespace boost::serialization

BOOST_SERIALIZATION_REGISTER_ARCHIVE(tsnx::BoundedBinaryIArchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(tsnx::BoundedBinaryIArchive)
