// Bytes through every compact form of both decoders, the object headers in
// compact and full form, and the parameter maps, math functions and
// periodicity at a version the first byte picks; compacted poles.
#include <cstddef>
#include <cstdint>

#include "cgm/CATRM_CGMAtomicDecoders.h"
#include "cgm/CATRM_CGMHeaderObjects.h"
#include "cgm/CATRM_FunctionReaders.h"
#include "cgm/CATRM_NURBSDecompactor.h"
#include "CATFuzzGuard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ferrox::internal;
    const CATRM_CGMTrivialAtomicDecoder trivial;
    const CATRM_CGMScalableAtomicDecoder scalable;
    // Each decoder reads the whole input from its start in a CATFuzzRun of its own, so an expected
    // error in the first pass does not keep the second from running.
    for (const CATRM_CGMAtomicDecoder* decoder : {static_cast<const CATRM_CGMAtomicDecoder*>(&trivial),
                                                  static_cast<const CATRM_CGMAtomicDecoder*>(&scalable)}) {
        CATFuzzRun([&] {
            CATBase_ByteReader reader(data, size);
            int form = 0;
            while (!reader.AtEnd()) {
                const std::size_t before = reader.Position();
                unsigned int u32 = 0;
                unsigned long long u64 = 0;
                short s = 0;
                int i = 0;
                long long l = 0;
                switch (form++ % 5) {
                case 0: decoder->Decode(reader, u32); break;
                case 1: decoder->Decode(reader, u64); break;
                case 2: decoder->Decode(reader, s); break;
                case 3: decoder->Decode(reader, i); break;
                default: decoder->Decode(reader, l); break;
                }
                // The switch has already raised form, so form % 5 is 0 just after the long long
                // decode. If that decode consumed nothing, one byte is skipped; without this,
                // forms that leave the position alone would keep the loop going for ever.
                if (reader.Position() == before && form % 5 == 0) {
                    reader.Skip(1, "fuzz");
                }
            }
        });
    }
    for (std::uint64_t flags : {0x0ull, 0x21ull}) {
        CATFuzzRun([&] {
            // A fresh context for each flags value keeps whatever one pass leaves in it out of the
            // next.
            auto context = std::make_shared<CATRM_CGMParserContext>();
            context->flags = flags;
            CATRM_CGMHeaderObjectReader headers(context);
            CATBase_ByteReader reader(data, size);
            while (!reader.AtEnd()) {
                headers.ReadHeader(reader);
            }
        });
    }
    // Compacted poles of a grid whose sides the first two bytes give.
    if (size >= 2) {
        // Each side is 0 to 64, so empty grids occur and the largest has 4096 poles. First bytes
        // 65 and 130 both give 0.
        CATFuzzRun([&] {
            CATBase_ByteReader block(data + 2, size - 2);
            ferrox::Base_Array2D<CATSchema_MathPoint> poles;
            CATRM_NURBSDecompactor::ReadCompactPoles(block, poles, data[0] % 65, data[1] % 65);
        });
    }
    if (size >= 1) {
        const std::uint16_t versions[] = {1108, 1667, 1668, 1669, 1670, 1718};
        for (std::uint64_t flags : {0x0ull, 0x10000ull}) {
            auto context = std::make_shared<CATRM_CGMParserContext>();
            // The remainder keeps the index inside the table: a first byte of 8 gives 8 % 6 = 2,
            // which is version 1668. Both flags values run at that version.
            context->version = versions[data[0] % std::size(versions)];
            context->flags = flags;
            context->decoder = CATRM_CGMAtomicDecoderFactory::Create(flags);
            // The readers share one cursor, so each starts where the one before it stopped, and an
            // expected error in one ends this pass for those after it.
            CATFuzzRun([&] {
                CATBase_ByteReader reader(data + 1, size - 1);
                CATRM_MapXReader::Read(reader, context);
                CATRM_MathFunctionReader::Read(reader, context);
                CATRM_CGMSourceParser parser(reader, context);
                boost::optional<short> periodicity;
                CATRM_MiscDriver(parser).PastePeriodicityInfo(periodicity);
            });
        }
    }
    return 0;
}
