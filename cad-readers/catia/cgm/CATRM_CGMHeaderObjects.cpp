/*
 * Decodes the framing headers of a CGM stream. One private routine reads either kind, and the
 * public methods wrap it, turning the unwanted kind into an error at the header's start. The form
 * of the header and the coding of ids depend on the flags in the shared context, so these must be
 * set before the first read. Object headers must be read in stream order, because an id may be
 * stored relative to the one before it.
 */
#include "cgm/CATRM_CGMHeaderObjects.h"

#include <limits>

#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_CGMTypesArray.h"

namespace ferrox::internal {

namespace {
constexpr std::string_view theHeaderWhat = "CGM object header";
// Ids stay within the signed 64-bit range, so adding a 32-bit difference to the last id cannot
// wrap the unsigned sum.
constexpr std::uint64_t theLargestId = std::uint64_t(std::numeric_limits<std::int64_t>::max());
} // namespace

CATRM_CGMHeaderObjectReader::CATRM_CGMHeaderObjectReader(std::shared_ptr<CATRM_CGMParserContext> context)
    : myContext(std::move(context))
{
}

bool CATRM_CGMHeaderObjectReader::Read(CATBase_ByteReader& data, CATRM_CGMObjectHeader& object,
                                       CATRM_CGMContainerHeader& container)
{
    const std::size_t start = data.Offset();
    // Errors name the header's own offset.
    try {
        const std::uint8_t a = data.U8(theHeaderWhat);
        std::uint8_t f = 0;
        std::int16_t type = 0;
        // The compact form takes three bytes here, the last an index that the types array turns
        // into a type. The full form takes five: one is skipped and the type is stored as 16 bits.
        if ((myContext->flags & 0x1) != 0) {
            f = data.U8(theHeaderWhat);
            type = CATRM_CGMTypesArray::GetType(data.U8(theHeaderWhat));
        } else {
            data.Skip(1, theHeaderWhat);
            f = data.U8(theHeaderWhat);
            type = static_cast<std::int16_t>(data.LE16(theHeaderWhat));
        }
        std::uint32_t size = 0;
        if ((f & 0x02) != 0) {
            // Without this bit the size stays 0. With it, bit 0x10 of the first byte chooses a
            // one-byte size over a 32-bit one.
            size = (a & 0x10) != 0 ? data.U8(theHeaderWhat) : data.LE32(theHeaderWhat);
        }
        bool isObject = false;
        // This bit is tested first, so flags with both 0x04 and 0x01 set give a container header.
        if ((f & 0x04) != 0) {
            container.bodyLength = data.LE32(theHeaderWhat);
            container.type = type;
            container.size = size;
        } else if ((f & 0x01) != 0) {
            if ((myContext->flags & 0x20) != 0) {
                int difference = 0;
                CATRM_CGMScalableAtomicDecoder::Instance().Decode(data, difference);
                // The difference is widened before it is negated, since the lowest int has no
                // positive int counterpart. After id 10, a difference of -3 gives 7, while -11
                // would fall below zero and raises.
                if (myLastId > theLargestId ||
                    (difference < 0 && std::uint64_t(-(long long)difference) > myLastId)) {
                    RaiseInvalidSource("Invalid ID");
                }
                object.id = difference < 0 ? myLastId - std::uint64_t(-(long long)difference)
                                           : myLastId + std::uint64_t(difference);
                if (object.id > theLargestId) {
                    RaiseInvalidSource("Invalid ID");
                }
            } else {
                object.id = data.LE32(theHeaderWhat);
            }
            // An id stored in full also becomes the base of the next difference.
            myLastId = object.id;
            object.type = type;
            object.size = size;
            isObject = true;
        } else {
            CATBase_ByteReader(nullptr, 0, start).Invalid(theHeaderWhat, "flags byte " + std::to_string(f) +
                                                                        " names no header kind");
        }
        if ((f & 0x08) != 0) {
            data.Skip(2, theHeaderWhat);
        }
        return isObject;
    } catch (const CATRM_InvalidSource& error) {
        const std::string text = error.what();
        // The byte reader reports a cut at the missing field; the error is raised again at the
        // offset where the header starts. Other errors pass through unchanged.
        if (text.find(": truncated") != std::string::npos) {
            CATBase_ByteReader(nullptr, 0, start).Truncated(theHeaderWhat);
        }
        throw;
    }
}

std::unique_ptr<CATRM_CGMHeaderObject> CATRM_CGMHeaderObjectReader::ReadHeader(CATBase_ByteReader& data)
{
    CATRM_CGMObjectHeader object;
    CATRM_CGMContainerHeader container;
    if (Read(data, object, container)) {
        return std::make_unique<CATRM_CGMObjectHeader>(object);
    }
    return std::make_unique<CATRM_CGMContainerHeader>(container);
}

std::unique_ptr<CATRM_CGMContainerHeader> CATRM_CGMHeaderObjectReader::ReadContainerHeader(CATBase_ByteReader& data)
{
    const std::size_t start = data.Offset();
    CATRM_CGMObjectHeader object;
    auto container = std::make_unique<CATRM_CGMContainerHeader>();
    if (!Read(data, object, *container)) {
        return container;
    }
    CATBase_ByteReader(nullptr, 0, start).Invalid("CGM container header", "an object header stands there");
}

void CATRM_CGMHeaderObjectReader::ReadObjectHeader(CATBase_ByteReader& data, CATRM_CGMObjectHeader& header)
{
    const std::size_t start = data.Offset();
    CATRM_CGMContainerHeader container;
    if (!Read(data, header, container)) {
        CATBase_ByteReader(nullptr, 0, start).Invalid(theHeaderWhat, "a container header stands there");
    }
}

std::unique_ptr<CATRM_CGMObjectHeader> CATRM_CGMHeaderObjectReader::ReadObjectHeader(CATBase_ByteReader& data)
{
    auto header = std::make_unique<CATRM_CGMObjectHeader>();
    ReadObjectHeader(data, *header);
    return header;
}

} // namespace ferrox::internal
