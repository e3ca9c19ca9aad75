/*
 * Sets up Base_Reader with the implementation for unavailable formats, giving it the name its
 * message reports.
 */
#include "kit/Exchange/X3D_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

X3D_Reader::X3D_Reader() : X3D_Reader(Base_ReaderParameters()) {}

X3D_Reader::X3D_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("X3D_Reader"), parameters) {}

}  // namespace ferrox
