#include "cgm/CATRM_EntityReaders.h"

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

namespace {

constexpr std::uint64_t theLargestId = std::uint64_t(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t theCounted = CATRM_BaseEntityReader::Counted;

template <class T, std::uint64_t N>
std::unique_ptr<CATRM_BaseEntityReader> Make(const CATRM_CGMObjectHeader& header, const CATBase_ByteReader& payload,
                                             const std::shared_ptr<CATRM_CGMParserContext>& context)
{
    CATSchema_EntityHandle entity(new T());
    return std::make_unique<CATRM_EntityReader<T, N>>(header.id, payload, context, std::move(entity));
}

} // namespace

void CATRM_BaseEntityReader::MarkUndecoded(const CATRM_InvalidSource& error)
{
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
    if (n == Counted || (myContext->flags & 0x10) == 0) {
        unsigned int stored = 0;
        myContext->decoder->Decode(myPayload, stored);
        count = stored;
    }
    // Every id takes at least one byte of the record.
    if (count > myPayload.Remaining()) {
        myPayload.Invalid(what, "count " + std::to_string(count) + " of object " + std::to_string(myId) +
                                    " exceeds its record");
    }
    ids.assign(static_cast<std::size_t>(count), 0);
    const bool relative = (myContext->flags & 0x4) != 0;
    for (auto& id : ids) {
        if (relative) {
            long long delta = 0;
            CATRM_CGMScalableAtomicDecoder::Instance().Decode(myPayload, delta);
            if (myId > theLargestId) {
                RaiseInvalidSource("Invalid ID");
            }
            // In unsigned arithmetic: the id must stay within 0 and 2^63 - 1.
            if (delta >= 0) {
                if (static_cast<std::uint64_t>(delta) > myId) {
                    RaiseInvalidSource("Invalid ID");
                }
                id = myId - static_cast<std::uint64_t>(delta);
            } else {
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

std::unique_ptr<CATRM_BaseEntityReader> CATRM_EntityReaderFactory::Create(
    const CATRM_CGMObjectHeader& header, const CATBase_ByteReader& payload,
    const std::shared_ptr<CATRM_CGMParserContext>& context)
{
    switch (header.type) {
    case 10: return Make<CATSchema_CartesianPoint, 0>(header, payload, context);
    case 11: return Make<CATSchema_PointOnCurve, 1>(header, payload, context);
    case 12: return Make<CATSchema_PointOnSurface, 1>(header, payload, context);
    case 13: return Make<CATSchema_MacroPoint, theCounted>(header, payload, context);
    case 14: return Make<CATSchema_PointOnEdgeCurve, theCounted>(header, payload, context);
    case 100: return Make<CATSchema_Line, 0>(header, payload, context);
    case 101: return Make<CATSchema_Circle, 0>(header, payload, context);
    case 102: return Make<CATSchema_Ellipse, 0>(header, payload, context);
    case 105: return Make<CATSchema_Helix, theCounted>(header, payload, context);
    case 110: return Make<CATSchema_ProcCurve, 1>(header, payload, context);
    case 120: return Make<CATSchema_SplineCurve, 0>(header, payload, context);
    case 130: return Make<CATSchema_NURBSCurve, 0>(header, payload, context);
    case 150: return Make<CATSchema_PLine, 1>(header, payload, context);
    case 151: return Make<CATSchema_PCircle, 1>(header, payload, context);
    case 152: return Make<CATSchema_PEllipse, 1>(header, payload, context);
    case 155: return Make<CATSchema_PCurveEquation, 1>(header, payload, context);
    case 160: return Make<CATSchema_PSpline, 1>(header, payload, context);
    case 170: return Make<CATSchema_PNURBS, 1>(header, payload, context);
    case 191: return Make<CATSchema_IntCurve, theCounted>(header, payload, context);
    case 192: return Make<CATSchema_SimCurve, theCounted>(header, payload, context);
    case 193: return Make<CATSchema_MergedCurve, theCounted>(header, payload, context);
    case 200: return Make<CATSchema_Plane, 0>(header, payload, context);
    case 201: return Make<CATSchema_Cylinder, 0>(header, payload, context);
    case 202: return Make<CATSchema_Cone, 0>(header, payload, context);
    case 203: return Make<CATSchema_Sphere, 0>(header, payload, context);
    case 204: return Make<CATSchema_Torus, 0>(header, payload, context);
    case 210: return Make<CATSchema_TabulatedCylinder, 1>(header, payload, context);
    case 211: return Make<CATSchema_RevolutionSurface, 1>(header, payload, context);
    case 212: return Make<CATSchema_SweepSurface, 1>(header, payload, context);
    case 214: return Make<CATSchema_OffsetSurface, 2>(header, payload, context);
    case 215: return Make<CATSchema_ProcOffsetSurface, 1>(header, payload, context);
    case 216: return Make<CATSchema_GenericFillet, 0>(header, payload, context);
    case 231: return Make<CATSchema_NURBSSurface, 0>(header, payload, context);
    case 241: return Make<CATSchema_FilletSurface, theCounted>(header, payload, context);
    case 242: return Make<CATSchema_DraftSurface, theCounted>(header, payload, context);
    case 243: return Make<CATSchema_GenericRuledSurface, 0>(header, payload, context);
    case 244: return Make<CATSchema_ChamferSurface, theCounted>(header, payload, context);
    case 246: return Make<CATSchema_LinearTransfoSurface, 1>(header, payload, context);
    case 247: return Make<CATSchema_SweepSegmentSurface, theCounted>(header, payload, context);
    case 251: return Make<CATSchema_BisectorSurface, theCounted>(header, payload, context);
    case 300: return Make<CATSchema_ConstantLaw, 0>(header, payload, context);
    case 301: return Make<CATSchema_LinearLaw, 0>(header, payload, context);
    case 303: return Make<CATSchema_SplineLaw, 0>(header, payload, context);
    case 500: return Make<CATSchema_Body, theCounted>(header, payload, context);
    case 502: return Make<CATSchema_Wire, theCounted>(header, payload, context);
    case 510: return Make<CATSchema_Vertex, 1>(header, payload, context);
    case 511:
        if ((context->flags & 0x200) != 0) {
            return Make<CATSchema_Edge, 4>(header, payload, context);
        }
        return Make<CATSchema_Edge, 5>(header, payload, context);
    case 512: return Make<CATSchema_Face, theCounted>(header, payload, context);
    case 513: return Make<CATSchema_Volume, theCounted>(header, payload, context);
    case 520: return Make<CATSchema_Shell, theCounted>(header, payload, context);
    case 521: return Make<CATSchema_Loop, theCounted>(header, payload, context);
    case 524: return Make<CATSchema_VertexInVolume, 1>(header, payload, context);
    case 525: return Make<CATSchema_Lump, theCounted>(header, payload, context);
    default: return nullptr;
    }
}

} // namespace ferrox::internal
