#include "INVImpl_Reader.h"

#include <cmath>
#include <exception>

#include "base/INVBase_AssemblyModel.h"
#include "base/INVBase_Exception.h"
#include "base/INVBase_PartModel.h"
#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_AnalyticsCollector.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_Threads.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "modelg/INVModelG_BRepRepresentationProvider.h"
#include "modelg/INVModelG_MaterialConverter.h"
#include "product/INVModelG_AssemblyTransfer.h"
#include "rm/INVRM_Parser.h"
#include "rm/INVRM_PmGraphicsSegment.h"
#include "schema/INVSchema_PMxPartNode.h"

namespace ferrox::internal {

namespace {

// The kit's unit of the data: centimetres.
constexpr double kCentimetre = 10.0;

}  // namespace

INVImpl_Reader::INVImpl_Reader(INV_ReaderParameters parameters) : myParameters(std::move(parameters)) {
  // On one thread it is done here, before anything else.
  if (Base_Threads::Count() < 2) {
    Base_Helper::InitStatic();
    return;
  }
  myStaticsAhead = std::thread([] {
    try {
      Base_Helper::InitStatic();
    } catch (...) {
      // Not done: the next caller tries again and sees the failure.
    }
  });
}

INVImpl_Reader::~INVImpl_Reader() {
  myReadAhead.reset();
  if (myStaticsAhead.joinable()) myStaticsAhead.join();
  myDocument.reset();
}

bool INVImpl_Reader::ReadFile(const Base_UTF16String& path) {
  Base_AnalyticsCollector& analytics = Base_AnalyticsCollector::GlobalInstance();
  analytics.AddParam(AnalyticsToken(), Base_UTF16String("format"), Base_UTF16String("inventor"));
  analytics.AddReaderParameters(AnalyticsToken(), myParameters);

  // Whatever happens below, the document read before is not kept.
  myDocument.reset();
  myReadAhead.reset();
  std::shared_ptr<INVModelG_PartReadAhead> readAhead;
  INVRM_AssemblyParser::ReferencesRead referencesRead;
  if (const unsigned threads = Base_Threads::Count(); threads > 1) {
    readAhead = std::make_shared<INVModelG_PartReadAhead>(threads - 1, ProgressStatus());
    referencesRead = [&readAhead, &path](const INVSchema_UFRxAssembly& root) {
      try {
        readAhead->Add(INVModelG_PartReadAhead::PartPaths(root, path, root.Directory, [](const Base_UTF16String& part) {
          return Base_FileSystemHelper::RegularFileFailure(part).empty();
        }));
      } catch (...) {
        // Nothing read ahead: the walk parses the documents itself.
      }
    };
  }
  try {
    myDocument = std::shared_ptr<INVBase_BaseModel>(INVRM_Parser::Parse(path, ProgressStatus(), referencesRead));
  } catch (const INVBase_Exception& error) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
      logger.ForcedLog(Base_Logger::Error,
                       Base_UTF16String("Failed to parse file ") + path + Base_UTF16String(" due to: ") + error.What(),
                       {"INV/src/INVImpl/INVImpl_Reader",
                        "virtual bool ferrox::internal::INVImpl_Reader::ReadFile(const ferrox::Base_UTF16String &)", 57});
    }
    return false;
  } catch (const Base_Exception&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    // The compound file's and the inflation's own errors, as kit errors
    // naming the file, which the kit's callers catch.
    throw BaseError_UnexpectedFormat(path + ": " + Base_UTF16String(error.what()));
  }
  if (std::dynamic_pointer_cast<INVBase_AssemblyModel>(myDocument)) myReadAhead = std::move(readAhead);
  myParameters.Body().lengthUnitFactor = kCentimetre;
  const double requested = RequestedUnitFactor();
  myUnitScale = requested > 0.0 && std::isfinite(requested) ? kCentimetre / requested : 1.0;
  return myDocument != nullptr;
}

bool INVImpl_Reader::Transfer(ModelData_Model& model) {
  const std::shared_ptr<INVBase_BaseModel> document = myDocument;
  if (!document) return false;
  if (const auto assembly = std::dynamic_pointer_cast<INVBase_AssemblyModel>(document)) {
    // The documents read ahead serve this transfer; a later one reads its own.
    const std::shared_ptr<INVModelG_PartReadAhead> readAhead = std::move(myReadAhead);
    // Placements in the unit asked for, as the parts' shapes are.
    INVModelG_AssemblyTransfer::Transfer(
        assembly, model, myUnitScale, SharedData(), ProgressStatus(), &AnalyticsToken(),
        [this](ModelData_Part& kitPart, const std::shared_ptr<INVBase_PartModel>& part) {
          // A part saved without a body is named with that reason, as a
          // part read on its own is (at the error level, so that an
          // assembly left with nothing to write fails with it); the
          // assembly keeps its other parts.
          if (!INVModelG_BRepRepresentationProvider::HoldsBody(*part)) {
            Base_Logger& logger = Base_Logger::GlobalInstance();
            if (logger.CanAccept(Base_Logger::Error)) {
              logger.ForcedLog(Base_Logger::Error,
                               Base_UTF16String("Inventor: part \"") + kitPart.Name() +
                                   Base_UTF16String("\" holds no body: its ACIS data has its header record only"),
                               {"INV/src/INVImpl/INVImpl_Reader", "bool ferrox::internal::INVImpl_Reader::Transfer",
                                __LINE__});
            }
            return;
          }
          AddPartContent(kitPart, part);
        },
        readAhead);
    return true;
  }
  const auto part = std::dynamic_pointer_cast<INVBase_PartModel>(document);
  if (!part) return false;
  if (!INVModelG_BRepRepresentationProvider::HoldsBody(*part)) {
    // A part saved without a body: nothing to convert, and the reason is
    // the reader's.
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
      logger.ForcedLog(Base_Logger::Error,
                       Base_UTF16String("Inventor: part \"") + DocumentName() +
                           Base_UTF16String("\" holds no body: its ACIS data has its header record only"),
                       {"INV/src/INVImpl/INVImpl_Reader", "bool ferrox::internal::INVImpl_Reader::Transfer", __LINE__});
    }
    return false;
  }

  part->Path = DocumentName();
  ModelData_Part kitPart = ModelData_Part::Create(DocumentName());
  AddPartContent(kitPart, part);
  model.AddRoot(kitPart);
  return true;
}

void INVImpl_Reader::AddPartContent(ModelData_Part& kitPart, const std::shared_ptr<INVBase_PartModel>& part) const {
  // A part without a part node (an empty graphics segment) has no
  // material: it gets no appearance, and still its B-rep.
  if (part->GraphicsSegment && part->GraphicsSegment->Root && part->GraphicsSegment->Root->Material) {
    kitPart.SetAppearance(
        ModelData_Appearance(INVModelG_MaterialConverter::Convert(*part->GraphicsSegment->Root->Material)));
  }
  ModelData_BRepRepresentation representation = ModelData_BRepRepresentation::Create();
  representation.AddProvider(boost::intrusive_ptr<ModelData_BRepRepresentation::Provider>(
      new INVModelG_BRepRepresentationProvider(part, myParameters, myUnitScale)));
  kitPart.AddRepresentation(representation);
}

double INVImpl_Reader::GetReadPhaseScale() const { return 20.0; }

unsigned INVImpl_Reader::GetRepresentations() const { return ModelData_RM_BRep; }

}  // namespace ferrox::internal
