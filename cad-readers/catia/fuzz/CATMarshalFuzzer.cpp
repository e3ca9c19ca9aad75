// The first byte picks the byte order; every next byte picks the buffer
// parser's operation that reads from the rest.
#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "storage/CATRM_MarshalBufferParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    // One byte goes to the byte order, and at least one must be left as an operation.
    if (size < 2) {
        return 0;
    }
    const auto parser = CATRM_MarshalAtomicParserFactory::Create(data[0]);
    // The factory may give no parser for a first byte; such inputs end here.
    if (parser == nullptr) {
        return 0;
    }
    CATFuzzRun([&] {
        CATBase_ByteReader reader(data + 1, size - 1);
        CATRM_MarshalBufferParser buffer(reader, parser);
        while (!reader.AtEnd()) {
            // Operation bytes and operands come from the same reader, so what one operation
            // consumes decides which byte picks the next. Byte 7 gives 7 % 6 = 1, a short. Each
            // round takes at least this byte, so the loop ends.
            const std::uint8_t operation = reader.U8("operation") % 6;
            short s = 0;
            int i = 0;
            unsigned char c = 0;
            switch (operation) {
            case 0: buffer.SkipTag(0); break;
            case 1: buffer.Unmarshal(s); break;
            case 2: buffer.Unmarshal(i); break;
            case 3: buffer.Unmarshal(c); break;
            case 4: buffer.UnmarshalByteBuffer(); break;
            default: buffer.UnmarshalCharBuffer(); break;
            }
        }
    });
    return 0;
}
