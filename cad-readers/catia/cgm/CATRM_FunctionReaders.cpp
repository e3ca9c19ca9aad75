/*
 * Reads the parameter maps and math functions that lie inside other records, each introduced by a
 * type code that selects the class to build. Maps are handed to their CATRM_Driver, while
 * functions are decoded in place by ReadFunction, which calls itself for combinations. Everything
 * moves the caller's cursor forward, so fields must be read in the order they are stored, and
 * counts are checked against the remaining bytes before memory is taken for them.
 */
#include "cgm/CATRM_FunctionReaders.h"

#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_MapDrivers.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view theFunctionWhat = "math function";

// Expects the type code to have been read already. The driver is chosen by T at compile time, so
// the map must be made as its exact class before it is returned as a CATSchema_MapX.
template <class T>
std::unique_ptr<CATSchema_MapX> ReadMap(CATBase_ByteReader& data, const std::shared_ptr<CATRM_CGMParserContext>& context)
{
    auto map = std::make_unique<T>();
    CATRM_CGMSourceParser parser(data, context);
    CATRM_Driver<T>().Paste(parser, *map);
    return map;
}

std::vector<double> Doubles(CATBase_ByteReader& data, std::uint64_t count)
{
    // Dividing the remaining bytes avoids the overflow that count * 8 could have: with 20 bytes
    // left, two values pass and three raise.
    if (count > data.Remaining() / 8) {
        data.Invalid(theFunctionWhat, std::to_string(count) + " values exceed the record");
    }
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& value : values) {
        value = data.LEDouble(theFunctionWhat);
    }
    return values;
}

std::unique_ptr<CATSchema_MathFunction> ReadFunction(CATBase_ByteReader& data, CATRM_CGMParserContext& context,
                                                     int depth)
{
    // The outermost function has depth 1, so 64 levels pass and the 65th raises, which bounds the
    // recursion on damaged input.
    if (depth > CATRM_MathFunctionReader::MaxDepth) {
        data.Invalid(theFunctionWhat, "nested deeper than " + std::to_string(CATRM_MathFunctionReader::MaxDepth) +
                                          " levels");
    }
    // The extra byte comes before every function's code, nested ones included, as each passes
    // through here.
    if (context.version >= 1670) {
        data.Skip(1, theFunctionWhat);
    }
    short code = 0;
    context.decoder->Decode(data, code);
    switch (code) {
    case 7: {
        auto function = std::make_unique<CATSchema_ArctanCosFunctionX>();
        for (double* value : {&function->a, &function->b, &function->c, &function->d, &function->e}) {
            *value = data.LEDouble(theFunctionWhat);
        }
        return function;
    }
    case 4: {
        auto function = std::make_unique<CATSchema_CombinationFunctionX>();
        unsigned int count = 0;
        context.decoder->Decode(data, count);
        // There is one weight more than there are functions: a count of 2 is followed by three
        // weights, then two functions. The sum is taken in 64 bits so that the largest count does
        // not wrap to 0.
        function->weights = Doubles(data, std::uint64_t(count) + 1);
        // Each nested function takes at least its code.
        if (count > data.Remaining()) {
            data.Invalid(theFunctionWhat, std::to_string(count) + " nested functions exceed the record");
        }
        function->functions.reserve(count);
        for (unsigned int i = 0; i < count; ++i) {
            function->functions.push_back(ReadFunction(data, context, depth + 1));
        }
        return function;
    }
    case 1: {
        auto function = std::make_unique<CATSchema_PolynomFunctionX>();
        context.decoder->Decode(data, function->degree);
        // The count is taken in 32 bits: the largest degree stores none.
        const std::uint32_t count = function->degree + 1u;
        // A degree of 3 gives four coefficients, and the separate double follows them, 40 bytes in
        // all.
        function->coefficients = Doubles(data, count);
        function->stored = data.LEDouble(theFunctionWhat);
        return function;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::unique_ptr<CATSchema_MapX> CATRM_MapXReader::Read(CATBase_ByteReader& data,
                                                       const std::shared_ptr<CATRM_CGMParserContext>& context)
{
    short code = 0;
    context->decoder->Decode(data, code);
    switch (code) {
    case 0: return ReadMap<CATSchema_MapX>(data, context);
    case 1: return ReadMap<CATSchema_TrivialMapX>(data, context);
    case 2: return ReadMap<CATSchema_IdentityMapX>(data, context);
    case 3: return ReadMap<CATSchema_LinearMapX>(data, context);
    case 5: return ReadMap<CATSchema_SetOfPointsMapX>(data, context);
    default: return nullptr;
    }
}

std::unique_ptr<CATSchema_MathFunction> CATRM_MathFunctionReader::Read(
    CATBase_ByteReader& data, const std::shared_ptr<CATRM_CGMParserContext>& context)
{
    return ReadFunction(data, *context, 1);
}

void CATRM_MiscDriver::PastePeriodicityInfo(boost::optional<short>& periodicity)
{
    if (myParser.Context().version < 1668) {
        return;
    }
    // Decoded into a plain short first, so periodicity is set only once the read has succeeded.
    short value = 0;
    myParser.Context().decoder->Decode(myParser.Data(), value);
    periodicity = value;
}

} // namespace ferrox::internal
