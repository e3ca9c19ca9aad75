#include "INVRM_PartParser.h"

#include "INVRM_DataExtractor.h"
#include "INVRM_DesignTrackingPropertiesReader.h"
#include "INVRM_INVVersionChecker.h"
#include "INVRM_SegmentReader.h"
#include "kit/Base/Base_ProgressScope.h"

namespace ferrox::internal {

std::unique_ptr<INVBase_BaseModel> INVRM_PartParser::Parse(const Base_UTF16String& path,
                                                           const Base_ProgressStatus& status) {
  Base_ProgressScope scope(status, -1);
  Base_ProgressScope body(scope, 100);
  return ParseBody(path, status);
}

std::unique_ptr<INVBase_PartModel> INVRM_PartParser::ParseBody(const Base_UTF16String& path,
                                                               const Base_ProgressStatus& status) {
  auto extractor = std::make_unique<INVRM_DataExtractor>(path, status);
  auto properties = INVRM_DesignTrackingPropertiesReader::Read(*extractor, status);
  const INVBase_INVVersion release = properties->Release;
  INVRM_INVVersionChecker::Check(release);

  // The three segments' sections and the B-rep's data inflate side by
  // side; they are then read in turn as before.
  extractor->InflateAhead({"PmBRepSegment", "PmGraphicsSegment", "PmResultSegment"}, true);
  auto model = std::make_unique<INVBase_PartModel>();
  model->ACISSource = extractor->ExtractACIS();
  const INVRM_SegmentReader reader(extractor.get(), release);
  model->BRepSegment = reader.ReadPmBRepSegment(status);
  model->GraphicsSegment = reader.ReadPmGraphicsSegment(status);
  model->ResultSegment = reader.ReadPmResultSegment(status);

  // The sections are copied out; the compound file closes here.
  properties.reset();
  extractor.reset();
  return model;
}

}  // namespace ferrox::internal
