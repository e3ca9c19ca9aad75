#include "kit/STEP/STEP_TranslatorSetup.h"

#include <Interface_Static.hxx>
#include <STEPCAFControl_Controller.hxx>

#include <mutex>

#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_TranslationLock.h"

namespace ferrox {

void STEP_TranslatorSetup::Init() {
  Base_Helper::InitStatic();
  static std::once_flag once;
  std::call_once(once, [] {
    // Set once here and never per call: readers and writers run side by
    // side, and an IGES translation may be under way on another thread.
    std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
    STEPCAFControl_Controller::Init();
    // Of several shape representations of one product, the advanced B-rep.
    Interface_Static::SetIVal("read.step.shape.repr", 2);
    // Names of bodies and faces, both ways.
    Interface_Static::SetIVal("read.stepcaf.subshapes.name", 1);
    Interface_Static::SetIVal("write.stepcaf.subshapes.name", 1);
  });
}

}  // namespace ferrox
