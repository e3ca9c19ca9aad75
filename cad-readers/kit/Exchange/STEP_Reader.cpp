#include "kit/Exchange/STEP_Reader.h"

#include "kit/Exchange/STEP_ReaderImpl.h"

namespace ferrox {

STEP_Reader::STEP_Reader() : STEP_Reader(STEP_ReaderParameters()) {}

STEP_Reader::STEP_Reader(const STEP_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<STEP_ReaderImpl>(), parameters) {}

}  // namespace ferrox
