/*
 * Turns an object's type code into a reader that holds a new entity of the matching class, and
 * reads the ids of the objects its record links to. ForType is the one table from type code to
 * class and link count; both Create overloads go through it and differ in who owns the reader. A
 * reader has its own cursor over the record, which DoReadLinkedIDs moves past the ids, so
 * ReadLinkedIDs must run once before Paste decodes what follows. Bad links raise to the caller,
 * while a record that fails in Paste ends in MarkUndecoded.
 */
#include "cgm/CATRM_EntityReaders.h"

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

namespace {

// The largest id a relative link may start from or lead to, the top of the signed 64-bit range
// that the deltas are read in.
constexpr std::uint64_t theLargestId = std::uint64_t(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t theCounted = CATRM_BaseEntityReader::Counted;

// Calls make.template operator()<T, N>() for the entity class T and link
// count N of the type; null for a type without a reader.
template <class Make>
auto ForType(std::int16_t type, CATRM_CGMStreamControlFlags flags, Make&& make)
    -> decltype(make.template operator()<CATSchema_Body, 0>())
{
    // T and N become constants of the reader class, so a type added here also needs a CATRM_Driver
    // for its class, which CATRM_EntityReader::Paste calls. Each case must yield what the
    // CATSchema_Body call in the return type yields; nullptr converts to it for the default.
    switch (type) {
    case 10: return make.template operator()<CATSchema_CartesianPoint, 0>();
    case 11: return make.template operator()<CATSchema_PointOnCurve, 1>();
    case 12: return make.template operator()<CATSchema_PointOnSurface, 1>();
    case 13: return make.template operator()<CATSchema_MacroPoint, theCounted>();
    case 14: return make.template operator()<CATSchema_PointOnEdgeCurve, theCounted>();
    case 100: return make.template operator()<CATSchema_Line, 0>();
    case 101: return make.template operator()<CATSchema_Circle, 0>();
    case 102: return make.template operator()<CATSchema_Ellipse, 0>();
    case 105: return make.template operator()<CATSchema_Helix, theCounted>();
    case 110: return make.template operator()<CATSchema_ProcCurve, 1>();
    case 120: return make.template operator()<CATSchema_SplineCurve, 0>();
    case 130: return make.template operator()<CATSchema_NURBSCurve, 0>();
    case 150: return make.template operator()<CATSchema_PLine, 1>();
    case 151: return make.template operator()<CATSchema_PCircle, 1>();
    case 152: return make.template operator()<CATSchema_PEllipse, 1>();
    case 155: return make.template operator()<CATSchema_PCurveEquation, 1>();
    case 160: return make.template operator()<CATSchema_PSpline, 1>();
    case 170: return make.template operator()<CATSchema_PNURBS, 1>();
    case 191: return make.template operator()<CATSchema_IntCurve, theCounted>();
    case 192: return make.template operator()<CATSchema_SimCurve, theCounted>();
    case 193: return make.template operator()<CATSchema_MergedCurve, theCounted>();
    case 200: return make.template operator()<CATSchema_Plane, 0>();
    case 201: return make.template operator()<CATSchema_Cylinder, 0>();
    case 202: return make.template operator()<CATSchema_Cone, 0>();
    case 203: return make.template operator()<CATSchema_Sphere, 0>();
    case 204: return make.template operator()<CATSchema_Torus, 0>();
    case 210: return make.template operator()<CATSchema_TabulatedCylinder, 1>();
    case 211: return make.template operator()<CATSchema_RevolutionSurface, 1>();
    case 212: return make.template operator()<CATSchema_SweepSurface, 1>();
    case 214: return make.template operator()<CATSchema_OffsetSurface, 2>();
    case 215: return make.template operator()<CATSchema_ProcOffsetSurface, 1>();
    case 216: return make.template operator()<CATSchema_GenericFillet, 0>();
    case 231: return make.template operator()<CATSchema_NURBSSurface, 0>();
    case 241: return make.template operator()<CATSchema_FilletSurface, theCounted>();
    case 242: return make.template operator()<CATSchema_DraftSurface, theCounted>();
    case 243: return make.template operator()<CATSchema_GenericRuledSurface, 0>();
    case 244: return make.template operator()<CATSchema_ChamferSurface, theCounted>();
    case 246: return make.template operator()<CATSchema_LinearTransfoSurface, 1>();
    case 247: return make.template operator()<CATSchema_SweepSegmentSurface, theCounted>();
    case 251: return make.template operator()<CATSchema_BisectorSurface, theCounted>();
    case 300: return make.template operator()<CATSchema_ConstantLaw, 0>();
    case 301: return make.template operator()<CATSchema_LinearLaw, 0>();
    case 303: return make.template operator()<CATSchema_SplineLaw, 0>();
    case 500: return make.template operator()<CATSchema_Body, theCounted>();
    case 502: return make.template operator()<CATSchema_Wire, theCounted>();
    case 510: return make.template operator()<CATSchema_Vertex, 1>();
    case 511:
        // An edge has four links when bit 0x200 is set and five otherwise. The number matters only
        // while bit 0x10 is set too; with that bit clear, DoReadLinkedIDs takes the count stored
        // in the record.
        if ((flags & 0x200) != 0) {
            return make.template operator()<CATSchema_Edge, 4>();
        }
        return make.template operator()<CATSchema_Edge, 5>();
    case 512: return make.template operator()<CATSchema_Face, theCounted>();
    case 513: return make.template operator()<CATSchema_Volume, theCounted>();
    case 520: return make.template operator()<CATSchema_Shell, theCounted>();
    case 521: return make.template operator()<CATSchema_Loop, theCounted>();
    case 524: return make.template operator()<CATSchema_VertexInVolume, 1>();
    case 525: return make.template operator()<CATSchema_Lump, theCounted>();
    default: return nullptr;
    }
}

} // namespace

void CATRM_BaseEntityReader::MarkUndecoded(const CATRM_InvalidSource& error)
{
    // The entity keeps the fields its driver had filled before the error, so this flag is what
    // tells it from a complete one.
    myEntity->SetUndecoded();
    CATBase_Warn(std::string("CATIA V5: record of ") + CATSchema_ClassName(*myEntity) + " id " +
                 std::to_string(myId) + " could not be decoded: " + error.what());
}

std::vector<std::uint64_t> CATRM_BaseEntityReader::DoReadLinkedIDs(std::uint64_t n)
{
    std::vector<std::uint64_t> ids;
    DoReadLinkedIDs(n, ids);
    return ids;
}

void CATRM_BaseEntityReader::DoReadLinkedIDs(std::uint64_t n, std::vector<std::uint64_t>& ids)
{
    constexpr std::string_view what = "CGM object links";
    std::uint64_t count = n;
    // A fixed count is left out of the record only while bit 0x10 is set. A CATSchema_Line, whose
    // N is 0, then reads nothing here; with the bit clear it still has a stored count, and passing
    // over it would shift everything read after it.
    if (n == Counted || (myContext->flags & 0x10) == 0) {
        unsigned int stored = 0;
        myContext->decoder->Decode(myPayload, stored);
        count = stored;
    }
    // Every id takes at least one byte of the record.
    if (count > myPayload.Remaining()) {
        // Raised before the list is sized, so that a damaged count cannot ask for a huge
        // allocation: with 10 bytes left, a count of 11 ends here.
        myPayload.Invalid(what, "count " + std::to_string(count) + " of object " + std::to_string(myId) +
                                    " exceeds its record");
    }
    // Replaces whatever a reused list still holds from the previous object.
    ids.assign(static_cast<std::size_t>(count), 0);
    const bool relative = (myContext->flags & 0x4) != 0;
    for (auto& id : ids) {
        if (relative) {
            long long delta = 0;
            // Deltas are read by the scalable decoder whichever decoder the context holds;
            // absolute ids and counts go through the context's.
            CATRM_CGMScalableAtomicDecoder::Instance().Decode(myPayload, delta);
            // Without this, theLargestId - myId below could wrap round and let a bad delta
            // through.
            if (myId > theLargestId) {
                RaiseInvalidSource("Invalid ID");
            }
            // In unsigned arithmetic: the id must stay within 0 and 2^63 - 1.
            if (delta >= 0) {
                if (static_cast<std::uint64_t>(delta) > myId) {
                    RaiseInvalidSource("Invalid ID");
                }
                // A positive delta leads back to a smaller id: in object 100, a delta of 3 gives
                // 97, and one of 101 has been refused above.
                id = myId - static_cast<std::uint64_t>(delta);
            } else {
                // A negative delta leads forward: in object 100, -5 gives 105. Negating after the
                // cast also covers the smallest long long, whose magnitude of 2^63 has no signed
                // form and is refused by the next check.
                const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(delta);
                if (magnitude > theLargestId - myId) {
                    RaiseInvalidSource("Invalid ID");
                }
                id = myId + magnitude;
            }
        } else {
            unsigned int stored = 0;
            myContext->decoder->Decode(myPayload, stored);
            id = stored;
        }
    }
}

CATRM_EntityReaderPool::~CATRM_EntityReaderPool()
{
    // The pool builds its readers by placement new in raw slots, and freeing the blocks would not
    // run their destructors. They run here, while myBlocks still holds the memory, so that each
    // reader lets go of its context and entity.
    for (CATRM_BaseEntityReader* reader : myReaders) {
        reader->~CATRM_BaseEntityReader();
    }
}

std::unique_ptr<CATRM_BaseEntityReader> CATRM_EntityReaderFactory::Create(
    const CATRM_CGMObjectHeader& header, const CATBase_ByteReader& payload,
    const std::shared_ptr<CATRM_CGMParserContext>& context)
{
    return ForType(header.type, context->flags, [&]<class T, std::uint64_t N>() {
        // Paste casts the entity back to T without a check, which holds because the reader and its
        // entity are made from the same T.
        CATSchema_EntityHandle entity(new T());
        return std::unique_ptr<CATRM_BaseEntityReader>(
            std::make_unique<CATRM_EntityReader<T, N>>(header.id, payload, context, std::move(entity)));
    });
}

CATRM_BaseEntityReader* CATRM_EntityReaderFactory::Create(const CATRM_CGMObjectHeader& header,
                                                          const CATBase_ByteReader& payload,
                                                          const std::shared_ptr<CATRM_CGMParserContext>& context,
                                                          CATRM_EntityReaderPool& pool)
{
    // The return type is spelled out because Make returns a pointer to a different reader class
    // for each T and N, and ForType needs one type for all its cases.
    return ForType(header.type, context->flags, [&]<class T, std::uint64_t N>() -> CATRM_BaseEntityReader* {
        CATSchema_EntityHandle entity(new T());
        return pool.Make<CATRM_EntityReader<T, N>>(header.id, payload, context, std::move(entity));
    });
}

} // namespace ferrox::internal
