#include "kit/Exchange/STEP_Writer.h"

#include <Interface_Static.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <boost/filesystem.hpp>

#include <cmath>
#include <cstdio>
#include <memory>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/Exchange/Exchange_XCAFWriterBridge.h"
#include "kit/Exchange/STEP_FacetedRecords.h"

namespace ferrox {

namespace {

// What OpenCASCADE's STEP writer spends per planar face of a faceted shell
// that it translates itself (with p-curves, beside other B-reps), measured
// on a 100,000-triangle mesh in a release build: about 27 s and 2.4 GB of
// peak memory.
constexpr double kSecondsPerFacet = 2.7e-4;
constexpr double kBytesPerFacet = 2.4e4;
// Writes estimated to take longer are announced with their estimate.
constexpr double kLongWriteSeconds = 5.0;

// Warns before a write of many triangles as planar faces, which OpenCASCADE
// translates face by face, with the time and memory to expect.
void WarnOfLongFacetedWrite(std::size_t triangles) {
  const double seconds = kSecondsPerFacet * static_cast<double>(triangles);
  if (seconds < kLongWriteSeconds) return;
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (!logger.CanAccept(Base_Logger::Warning)) return;
  char text[200];
  std::snprintf(text, sizeof text,
                "writing %zu triangles as planar STEP faces takes long: about %.0f s and %.1f GB of memory", triangles,
                std::ceil(seconds), kBytesPerFacet * static_cast<double>(triangles) / 1e9);
  logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text), {__FILE__, __func__, __LINE__});
}

// Sets one of the translators' process-wide integer parameters for the
// lifetime of the scope (its holder keeps the translation lock).
class ScopedStatic {
 public:
  ScopedStatic(const char* name, int value) : myName(name), myOld(Interface_Static::IVal(name)) {
    Interface_Static::SetIVal(myName, value);
  }
  ~ScopedStatic() { Interface_Static::SetIVal(myName, myOld); }
  ScopedStatic(const ScopedStatic&) = delete;
  ScopedStatic& operator=(const ScopedStatic&) = delete;

 private:
  const char* myName;
  int myOld;
};

// An XCAF document, closed when it goes.
class Document {
 public:
  Document() { XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", myDocument); }
  ~Document() { myDocument->Close(); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  const Handle(TDocStd_Document) & Get() const noexcept { return myDocument; }

 private:
  Handle(TDocStd_Document) myDocument;
};

}  // namespace

void STEP_Writer::Write(const ModelData_Model& model, const std::string& path) {
  // Documents and translators share process-wide state (Exchange_TranslationLock).
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  Base_Helper::InitStatic();
  auto document = std::make_unique<Document>();
  auto deferred = std::make_unique<STEP_FacetedRecords>();
  Exchange_XCAFWriterBridge::BRepCounts counts =
      Exchange_XCAFWriterBridge::FillBReps(model, document->Get(), deferred.get());
  if (counts.shapes == 0) {
    throw Base_Exception("nothing to write: the model holds no shape");
  }
  const bool facetedOnly = counts.facetedShapes == counts.shapes;
  if (!facetedOnly && counts.facetedShapes > 0) {
    // Beside other B-reps the stand-ins of faceted shells are not told
    // apart: the translator is given the faces.
    document = std::make_unique<Document>();
    deferred = std::make_unique<STEP_FacetedRecords>();
    counts = Exchange_XCAFWriterBridge::FillBReps(model, document->Get());
    WarnOfLongFacetedWrite(counts.facetedTriangles);
  }
  STEPCAFControl_Writer writer;
  writer.SetColorMode(true);
  writer.SetNameMode(true);
  {
    // Edges of planar faces need no p-curves: a reader has them from the
    // plane. Written, they double the records of a faceted shell. Where
    // other B-reps are written too, theirs are kept and so are these.
    ScopedStatic surfaceCurves("write.surfacecurve.mode",
                               facetedOnly ? 0 : Interface_Static::IVal("write.surfacecurve.mode"));
    if (!writer.Transfer(document->Get(), STEPControl_AsIs)) {
      throw Base_Exception("the STEP translation failed");
    }
  }
  Exchange_TemporaryFolder folder(path);
  if (deferred->Empty()) {
    if (writer.Write(folder.Path().c_str()) != IFSelect_RetDone) {
      throw Base_Exception("the STEP writer failed");
    }
  } else {
    // The translator's file, beside the target in the private folder, is
    // rewritten into the target and removed before the folder is committed.
    const std::string translated =
        boost::filesystem::path(folder.Path()).parent_path().append(".translated.step").native();
    if (writer.Write(translated.c_str()) != IFSelect_RetDone) {
      throw Base_Exception("the STEP writer failed");
    }
    deferred->Splice(writer.ChangeWriter().Model(), translated, folder.Path());
    boost::filesystem::remove(translated);
  }
  folder.Commit();
}

}  // namespace ferrox
