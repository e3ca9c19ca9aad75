/*
 * Both constructors only hand Base_Reader a factory for the module's reader, along with its name
 * and the B-rep mask.
 */
#include "kit/Exchange/STEP_Reader.h"

#include <string>

#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "kit/Exchange/Exchange_ModuleReader.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox {

STEP_Reader::STEP_Reader() : STEP_Reader(STEP_ReaderParameters()) {}

STEP_Reader::STEP_Reader(const STEP_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_ModuleReader>(
                      "STEP_Reader",
                      [parameters = boost::intrusive_ptr<Base_ReaderParametersImpl>(&parameters.Body())] {
                        // The capture is a counted pointer to the parameters' body, so the body is
                        // still alive if this runs after the caller's object is gone.
                        return Exchange_ModuleLoader::LoadStep("STEP_Reader").createReader(parameters);
                      },
                      "the STEP module libFerroxSTEP.so", static_cast<unsigned>(ModelData_RM_BRep)),
                  parameters) {}

}  // namespace ferrox
