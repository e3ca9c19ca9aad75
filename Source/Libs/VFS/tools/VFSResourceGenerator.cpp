// Build-time generator of the embedded resource tables. Reads each named file
// below a root folder, encodes it as base64 and writes a C++ source defining
// one registration function that adds every file, in the order given, to a
// new memory scheme and registers it in a context. The build runs it only
// when one of the files changes.
//
// Usage: VFSResourceGenerator <output.cpp> <function> <scheme> <root> <name>...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "VFS/VFSPathUtils.h"

namespace {

// Pieces stay well below the length compilers accept for one string literal.
constexpr std::size_t kPieceLength = 16000;

bool readWhole(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  content = buffer.str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: " << argv[0] << " <output.cpp> <function> <scheme> <root> <name>...\n";
    return 2;
  }
  const std::string output = argv[1];
  const std::string function = argv[2];
  const std::string scheme = argv[3];
  const std::string root = argv[4];

  std::ostringstream code;
  code << "// Generated from the files below resources/ by VFSResourceGenerator. Do not edit.\n"
       << "#include <memory>\n#include <string>\n\n"
       << "#include \"VFS/VFSContext.h\"\n#include \"VFS/VFSMemScheme.h\"\n#include \"VFSSetup/KRVEmbeddedResources.h\"\n\n"
       << "namespace KRV {\n\nnamespace {\n\n";
  for (int i = 5; i < argc; ++i) {
    std::string content;
    const std::string path = root + "/" + argv[i];
    if (!readWhole(path, content)) {
      std::cerr << "VFSResourceGenerator: cannot read " << path << "\n";
      return 1;
    }
    const std::string encoded = VFS::encodeBase64(content);
    code << "// " << argv[i] << ", " << content.size() << " bytes\n"
         << "const char* const resource" << i - 5 << "[] = {\n";
    for (std::size_t pos = 0; pos < encoded.size(); pos += kPieceLength)
      code << "    \"" << encoded.substr(pos, kPieceLength) << "\",\n";
    code << "    nullptr};\n\n";
  }
  code << "std::string joinPieces(const char* const* pieces) {\n"
       << "  std::string text;\n"
       << "  for (; *pieces; ++pieces) text += *pieces;\n"
       << "  return text;\n"
       << "}\n\n}  // namespace\n\n"
       << "void " << function << "(VFS::Context& context) {\n"
       << "  auto scheme = std::make_shared<VFS::MemScheme>();\n";
  for (int i = 5; i < argc; ++i)
    code << "  scheme->addBase64(\"" << argv[i] << "\", joinPieces(resource" << i - 5 << "));\n";
  code << "  context.registerScheme(\"" << scheme << "\", scheme,\n"
       << "                         {VFS::SchemeOrigin::System, VFS::SchemeLifetime::Persistent, \"\"});\n"
       << "}\n\n}  // namespace KRV\n";

  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << code.str();
  out.close();
  if (!out) {
    std::cerr << "VFSResourceGenerator: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
