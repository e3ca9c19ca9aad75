#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal::test {

// Writes marshalled objects and the property streams that carry them, in
// either byte order: tagged values, nested objects whose class name (after
// a lead byte 0x00) is written the first time the class occurs, and end
// bytes 0x9F.
class CATTest_MarshalWriter
{
public:
    explicit CATTest_MarshalWriter(bool bigEndian = false) : myBigEndian(bigEndian) {}

    CATTest_Bytes out;

    CATTest_MarshalWriter& Int(std::int32_t value);
    CATTest_MarshalWriter& Short(std::int16_t value);
    // Tag, one-byte length, bytes: a text, a byte buffer or a byte value.
    CATTest_MarshalWriter& Run(const std::vector<unsigned char>& bytes);
    CATTest_MarshalWriter& Text(std::string_view text);
    CATTest_MarshalWriter& End();
    // A nested object's prefix: a lead byte 0x00 and its class name when
    // first met, six bytes.
    CATTest_MarshalWriter& BeginNested(const std::string& className);
    CATTest_MarshalWriter& TopLevel(const std::string& className);
    CATTest_MarshalWriter& UnicodeString(std::string_view text);
    CATTest_MarshalWriter& OctetArray(const std::vector<unsigned char>& bytes);

    // A whole storage-property object of marshal version 12.
    static std::vector<unsigned char> StorageProperty(const std::string& userId, int type,
                                                      std::array<unsigned char, 16> uuid = {},
                                                      bool bigEndian = false);

    struct Symbol
    {
        std::string kind;     // "CATPart", "CATProduct", "feat", ...
        std::string location; // "File", "TeamPDM"
        std::string path;
        bool withPath = true;
    };
    // A link sequence as a symbol property holds it.
    static std::vector<unsigned char> LinkSequence(const Symbol& symbol);
    // A document-property object: the symbols and the trailing link numbers
    // of all but the first.
    static std::vector<unsigned char> DocumentProperty(const std::vector<Symbol>& symbols,
                                                       const std::vector<std::int32_t>& linkNumbers,
                                                       bool bigEndian = false);

    // A property stream: the byte-order code, three texts, a skipped run of
    // 80 bytes and the object.
    static std::vector<unsigned char> PropertyStream(const std::vector<unsigned char>& object, bool bigEndian = false,
                                                     std::uint8_t byteOrder = 0);

private:
    void Number(std::uint64_t value, int size);
    bool myBigEndian;
    std::set<std::string> myMet;
};

// The text of a "CATPropertySets" stream recording a release, optionally
// followed by a "FirstStreamed" value of an older one.
std::string CATTest_PropertySets(int release, int firstStreamed = 0);

} // namespace ferrox::internal::test
