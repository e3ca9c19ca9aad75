/*
 * Walks a symbol property's link sequence from front to back and stores what it says about the
 * referenced file. Two leading texts are passed over; after them the sequence either ends or goes
 * on with the location, the document kind and an optional path. The fields carry no tags, so each
 * skip must match the layout exactly for the next length byte to be found.
 */
#include "storage/CATRM_UnmarshallerHelper.h"

#include <string_view>

#include "base/CATBase_ByteReader.h"
#include "storage/CATSchema_MarshalledObjects.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view theSequenceWhat = "link sequence";

std::string_view ShortText(CATBase_ByteReader& reader)
{
    const std::uint8_t length = reader.U8(theSequenceWhat);
    return reader.Text(length, theSequenceWhat);
}

} // namespace

void CATRM_UnmarshallerHelper::ExtractFileInfo(const CATRM_LinkSequence& sequence, CATSchema_SymbolProperty& property)
{
    CATBase_ByteReader reader(sequence);
    const std::uint8_t leading = reader.U8(theSequenceWhat);
    // A leading byte of 2 skips 6 more bytes, which puts the first text's length byte at offset 7.
    reader.Skip(std::size_t(leading) + 4, theSequenceWhat);
    ShortText(reader);
    reader.Skip(4, theSequenceWhat);
    ShortText(reader);
    // Cleared up front, so that a sequence without a path does not leave one from an earlier use
    // of the property.
    property.filePath.path.clear();
    if (reader.AtEnd()) {
        // A sequence that ends after its second text names no file: a link
        // to no document (the CAD system writes such links to locate a
        // document by its identifier alone).
        property.documentKind = CATSchema_SymbolProperty::Other;
        property.filePath.locationKind = CATSchema_SymbolPropertyFilePath::OtherLocation;
        return;
    }
    reader.Skip(3, theSequenceWhat);
    const std::string_view location = ShortText(reader);
    const std::string_view kind = ShortText(reader);

    // The match is exact and case-sensitive: "cgr" gives CGR, but "CGR" gives Other.
    property.documentKind = kind == "CATPart"       ? CATSchema_SymbolProperty::CATPart
                            : kind == "CATProduct"  ? CATSchema_SymbolProperty::CATProduct
                            : kind == "CATMaterial" ? CATSchema_SymbolProperty::CATMaterial
                            : kind == "cgr"         ? CATSchema_SymbolProperty::CGR
                                                    : CATSchema_SymbolProperty::Other;
    property.filePath.locationKind = location == "File"      ? CATSchema_SymbolPropertyFilePath::File
                                     : location == "TeamPDM" ? CATSchema_SymbolPropertyFilePath::TeamPDM
                                                             : CATSchema_SymbolPropertyFilePath::OtherLocation;
    if (!reader.AtEnd()) {
        // This length takes two bytes, low byte first, so a path can be longer than the 255 bytes
        // a short text allows.
        const std::uint16_t length = reader.LE16(theSequenceWhat);
        property.filePath.path = std::string(reader.Text(length, theSequenceWhat));
    }
}

} // namespace ferrox::internal
