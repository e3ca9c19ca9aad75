#pragma once

// stb_image and stb_image_write are compiled once in this project, in
// StbImplementation.cpp, with its flags and sanitizers. A shared library that
// appears earlier on a link line may export a stb copy of its own (Debian's
// libdraco does): the linker would then resolve the stb calls to that copy
// and leave this project's object out, so the decoders that run would not be
// this build's. The image reader calls keepStbLinked, which only that object
// defines; once linked, its stb symbols also take precedence at run time.

namespace tsnx::detail {

void keepStbLinked();

} // namespace tsnx::detail
