/*
 * Turns the tagged bytes of one marshalled object into a storage, document or symbol property.
 * Unmarshal reads the outer class name and picks the reader for that class; the reader then takes
 * the fields in stream order through one UnmarshalContext, which holds the buffer parser and the
 * set of class names met. That set decides how many bytes a nested object's header takes, so a
 * skipped or reordered read puts the reads after it at the wrong bytes. Storage properties have
 * two layouts, kept behind StorageUUIDUnmarshaller and chosen by the marshal version.
 */
#include "storage/CATRM_Unmarshaller.h"

#include <algorithm>
#include <set>
#include <string>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_MarshalBufferParser.h"
#include "storage/CATRM_UnmarshallerHelper.h"
#include "storage/CATSchema_MarshalledObjects.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view theUnicodeString = "CATUnicodeString";
constexpr std::string_view theOctetArray = "CATOctetArray";
constexpr std::string_view theNullPointer = "__NULL_POINTER";
constexpr std::string_view theSymbolProperty = "CATSymbolProperty";
constexpr std::size_t theObjectPrefix = 6;
using UUID = std::array<unsigned char, 16>;

// The class names met so far in one stream, with the buffer parser.
class UnmarshalContext
{
public:
    UnmarshalContext(CATBase_ByteReader& data, std::shared_ptr<CATRM_MarshalAtomicParser> parser)
        : myBuffer(data, std::move(parser))
    {
    }

    CATRM_MarshalBufferParser& Buffer() { return myBuffer; }

    // A class named for the first time in the stream: one lead byte (0x00
    // in the files the authoring system writes), then its name as a text.
    // The class enters the set of classes met.
    std::string NewClassName()
    {
        myBuffer.Skip(1);
        std::string name = myBuffer.UnmarshalCharBuffer();
        myMet.insert(name);
        return name;
    }

    // The prefix of a nested object of class name: its class name the first
    // time the class occurs in the stream, then six bytes. A class met before
    // has neither lead byte nor name.
    void BeginNested(std::string_view name)
    {
        // For CATUnicodeString the first header takes 25 bytes: the lead byte, a tag, a length
        // byte, 16 characters and the prefix. Later ones take 6.
        if (myMet.find(name) == myMet.end()) {
            NewClassName();
            // The expected name is entered beside the one read. The class then counts as met even
            // if the stream spelt it differently, and its next object is read without a name.
            myMet.emplace(name);
        }
        myBuffer.Skip(theObjectPrefix);
    }
    // Steps over the single byte that closes an object; its value is not compared with 0x9F.
    void End() { myBuffer.SkipTag(0x9F); }

    std::string UnicodeString()
    {
        BeginNested(theUnicodeString);
        CATBase_ByteReader& data = myBuffer.Data();
        std::string text;
        // The tag is peeked at and not consumed, because UnmarshalCharBuffer reads its own tag. A
        // byte must therefore be known to exist before the cursor is dereferenced.
        CATRM_MarshalAtomicParser::Need(data, 1);
        if (data.Cursor()[0] == 0x20) {
            // After the tag 0x20 the text is a fixed eight bytes with no length byte before it.
            myBuffer.Skip(1);
            CATRM_MarshalAtomicParser::Need(data, 8);
            text = std::string(data.Text(8, "marshalled text"));
        } else {
            text = myBuffer.UnmarshalCharBuffer();
        }
        End();
        return text;
    }

    std::vector<unsigned char> OctetArray()
    {
        BeginNested(theOctetArray);
        int count = 0;
        myBuffer.Unmarshal(count);
        // Each byte value takes at least its tag and its length.
        if (count < 0 || std::size_t(count) > myBuffer.Data().Remaining() / 2) {
            RaiseInvalidSource("Octet array count " + std::to_string(count) + " at byte " +
                               std::to_string(myBuffer.Data().Offset()) + " exceeds the marshalled data");
        }
        // The check above bounds this allocation: with 40 bytes left, a count above 20 is refused.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
        for (auto& byte : bytes) {
            myBuffer.Unmarshal(byte);
        }
        End();
        return bytes;
    }

    // This object has no closing byte, so End must not follow it.
    void NullPointer() { BeginNested(theNullPointer); }

    // Expects the object prefix to be consumed already, by BeginNested for a nested property or by
    // Unmarshal for an outer one. The ints and shorts around the link sequence are read just to
    // move past them. The link number is not among these fields and stays 0 here.
    std::unique_ptr<CATSchema_SymbolProperty> SymbolPropertyFields()
    {
        int dropped = 0;
        short droppedShort = 0;
        myBuffer.Unmarshal(dropped);
        const std::vector<unsigned char> sequence = OctetArray();
        for (int i = 0; i < 3; ++i) {
            myBuffer.Unmarshal(dropped);
        }
        myBuffer.Unmarshal(droppedShort);
        myBuffer.Unmarshal(droppedShort);
        End();
        auto property = std::make_unique<CATSchema_SymbolProperty>();
        CATRM_UnmarshallerHelper::ExtractFileInfo(sequence, *property);
        return property;
    }

private:
    CATRM_MarshalBufferParser myBuffer;
    std::set<std::string, std::less<>> myMet;
};

// Reads a storage property's UUID and absent-object marker, by marshal version.
class StorageUUIDUnmarshaller
{
public:
    explicit StorageUUIDUnmarshaller(UnmarshalContext& context) : myContext(context) {}
    virtual ~StorageUUIDUnmarshaller() = default;
    virtual UUID ReadUUID() = 0;
    virtual void ReadNullMarker() = 0;

protected:
    // A short buffer leaves the tail zero and a long one is cut: 4 bytes give those 4 and then 12
    // zeros.
    static UUID First16(const std::vector<unsigned char>& bytes)
    {
        UUID uuid{};
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), uuid.size()), uuid.begin());
        return uuid;
    }
    // Borrowed from the caller, so both advance the same position and share the set of classes
    // met.
    UnmarshalContext& myContext;
};

// Version 1 wraps both items in nested objects, so reading them can add CATOctetArray or
// __NULL_POINTER to the classes met.
class StorageUUIDUnmarshallerV1 : public StorageUUIDUnmarshaller
{
public:
    using StorageUUIDUnmarshaller::StorageUUIDUnmarshaller;
    UUID ReadUUID() override { return First16(myContext.OctetArray()); }
    void ReadNullMarker() override { myContext.NullPointer(); }
};

// Version 12 stores both items as plain byte buffers, with no class header and no closing byte.
class StorageUUIDUnmarshallerV12 : public StorageUUIDUnmarshaller
{
public:
    using StorageUUIDUnmarshaller::StorageUUIDUnmarshaller;
    UUID ReadUUID() override { return First16(myContext.Buffer().UnmarshalByteBuffer()); }
    void ReadNullMarker() override { myContext.Buffer().UnmarshalByteBuffer(); }
};

std::unique_ptr<CATSchema_MarshalledObject> ReadStorageProperty(UnmarshalContext& context)
{
    auto& buffer = context.Buffer();
    buffer.Skip(theObjectPrefix);
    int version = 0;
    buffer.Unmarshal(version);
    int type = 0;
    // The type's width depends on the version. It is read before the version is judged, so data
    // that ends here raises an error even when the version is unknown.
    if (version == 12) {
        unsigned char byte = 0;
        buffer.Unmarshal(byte);
        type = byte;
    } else {
        buffer.Unmarshal(type);
    }
    std::unique_ptr<StorageUUIDUnmarshaller> uuids;
    if (version == 1) {
        uuids = std::make_unique<StorageUUIDUnmarshallerV1>(context);
    } else if (version == 12) {
        uuids = std::make_unique<StorageUUIDUnmarshallerV12>(context);
    } else {
        CATBase_Warn("Storage property of marshal version " + std::to_string(version) + " not read");
        return nullptr;
    }
    if (type < 1 || type > 3) {
        CATBase_Warn("Storage property of type " + std::to_string(type) + " not read");
        return nullptr;
    }
    std::string userId = context.UnicodeString();
    std::string secondText = context.UnicodeString();
    std::unique_ptr<CATSchema_StorageProperty> property;
    // Types 1 and 2 carry the marker, and in type 2 the UUID comes after it; type 3 has the UUID
    // alone. The marker yields nothing but must be consumed to reach what follows.
    if (type == 1) {
        uuids->ReadNullMarker();
        property = std::make_unique<CATSchema_StoragePropertyType1>();
    } else if (type == 2) {
        uuids->ReadNullMarker();
        auto typed = std::make_unique<CATSchema_StoragePropertyType2>();
        typed->uuid = uuids->ReadUUID();
        property = std::move(typed);
    } else {
        auto typed = std::make_unique<CATSchema_StoragePropertyType3>();
        typed->uuid = uuids->ReadUUID();
        property = std::move(typed);
    }
    context.End();
    property->userId = std::move(userId);
    property->secondText = std::move(secondText);
    return property;
}

std::unique_ptr<CATSchema_MarshalledObject> ReadDocumentProperty(UnmarshalContext& context)
{
    auto& buffer = context.Buffer();
    buffer.Skip(theObjectPrefix);
    int dropped = 0;
    int last = 0;
    buffer.Unmarshal(dropped);
    buffer.Unmarshal(last);
    auto document = std::make_unique<CATSchema_DocumentProperty>();
    // The stream gives the index of the last property, not a count: -1 means an empty list and 1
    // means two properties.
    if (last < 0) {
        return document;
    }
    // A symbol property takes at least its object prefix, five ints, two
    // shorts, the octet array's prefix and count and two end bytes.
    constexpr std::size_t minimumProperty = 6 + 5 * 5 + 2 * 3 + 6 + 5 + 2;
    // Widened before the addition, so the largest int does not overflow.
    const std::size_t count = std::size_t(last) + 1;
    if (count > buffer.Data().Remaining() / minimumProperty) {
        RaiseInvalidSource("Document property count " + std::to_string(count) + " at byte " +
                           std::to_string(buffer.Data().Offset()) + " exceeds the marshalled data");
    }
    document->symbolProperties.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The first pass reads the class name as well as the prefix; later passes find the class
        // already met.
        context.BeginNested(theSymbolProperty);
        document->symbolProperties.push_back(context.SymbolPropertyFields());
    }
    // Link numbers follow as a block after the last property. The first property has none and
    // keeps 0, so three properties are followed by two ints.
    for (std::size_t i = 1; i < count; ++i) {
        int linkNumber = 0;
        buffer.Unmarshal(linkNumber);
        document->symbolProperties[i]->linkNumber = linkNumber;
    }
    context.End();
    return document;
}

} // namespace

std::unique_ptr<CATSchema_MarshalledObject> CATRM_Unmarshaller::Unmarshal(
    CATBase_ByteReader data, const std::shared_ptr<CATRM_MarshalAtomicParser>& parser)
{
    // The parser factory returns null for a byte order code it does not know; such an object is
    // left undecoded, with no warning from here.
    if (parser == nullptr) {
        return nullptr;
    }
    UnmarshalContext context(data, parser);
    const std::string name = context.NewClassName();
    if (name == StoragePropertyClass) {
        return ReadStorageProperty(context);
    }
    if (name == DocumentPropertyClass) {
        return ReadDocumentProperty(context);
    }
    if (name == theSymbolProperty) {
        context.Buffer().Skip(theObjectPrefix);
        return context.SymbolPropertyFields();
    }
    CATBase_Warn("Marshalled object of class '" + name + "' not read");
    return nullptr;
}

} // namespace ferrox::internal
