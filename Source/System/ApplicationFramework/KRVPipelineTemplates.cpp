/*
 * Expands a template file into XML text and reads that text into an action scope. Loading goes
 * through expansion, which hands its result to the dump before any parsing, so a text that later
 * fails to parse can still be inspected. The dump is a side output: its errors are swallowed and
 * its returned path is not used here.
 */
#include "ApplicationFramework/KRVPipelineTemplates.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Actions/KRVPipelineMacro.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "FileIO/KRVXMLSupport.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSPathUtils.h"
#include "cpptempl/cpptemplParser.h"

namespace KRV {

namespace {

// The local path a dump value names, or empty when it names something else.
std::string localDumpPath(const std::string& value) {
  // Measures a leading URI scheme: a letter, then letters, digits, '+', '-' or '.'. Here i stays 0
  // without a leading letter, and in "out/a.xml" the scan stops at the slash, so both count as
  // plain paths.
  size_t i = 0;
  if (!value.empty() && ((value[0] >= 'a' && value[0] <= 'z') || (value[0] >= 'A' && value[0] <= 'Z'))) {
    i = 1;
    while (i < value.size() && (std::isalnum(static_cast<unsigned char>(value[i])) || value[i] == '+' ||
                                value[i] == '-' || value[i] == '.'))
      ++i;
  }
  if (i > 0 && i < value.size() && value[i] == ':') {
    const std::string scheme = value.substr(0, i);
    if (scheme != "file" && scheme != "FILE") return "";
    std::string rest = value.substr(i + 1);
    if (rest.rfind("//", 0) == 0) {
      rest = rest.substr(2);
      const size_t slash = rest.find('/');
      if (slash != 0 && rest.substr(0, slash) != "localhost") return "";  // a remote host
      rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    return rest;
  }
  return value;
}

}  // namespace

std::string expandPipelineTemplate(const std::string& uri, const cpptempl::data_map& data) {
  cpptempl::data_map copy = data;
  const std::string templateURI = FileSystemUtils::toURI(uri);
  std::string text;
  try {
    text = cpptempl::parseFile(templateURI, copy, &expandPipelineMacro,
                               cpptempl::RenderOptions(cpptempl::RenderOptions::EscapeXml));
  } catch (const cpptempl::TemplateException& e) {
    throw InternalError(std::string("TemplateEngineException: ") + e.what());
  }
  dumpExpandedTemplate(text);
  return text;
}

ActionScope loadPipelineTemplate(const std::string& uri, const cpptempl::data_map& data) {
  const std::string text = expandPipelineTemplate(uri, data);
  std::istringstream input(text);
  XMLSupport xml;
  xml.parse(input);
  ActionScope scope;
  // Has to precede the loop, which reads through the scope's dataSet and actionPipe.
  scope.create();
  if (xml.hasChildren()) {
    std::string name;
    while (xml.nextElement(name)) {
      std::string upper = name;
      // Converts ASCII letters only, so the comparison does not depend on the process locale.
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (upper == "DATASET")
        scope.dataSet->read(xml);
      else if (upper == "ACTIONPIPE")
        scope.actionPipe->read(xml);
    }
    xml.leaveElement();
  }
  xml.close();
  return scope;
}

std::string dumpExpandedTemplate(const std::string& text) {
  try {
    const char* value = std::getenv("PM_DUMP_TEMPLATE_PARSER_RESULT");
    if (!value || !*value) return "";
    const std::string path = localDumpPath(value);
    if (path.empty()) return "";
    const auto [stem, extension] = VFS::splitExtension(path);
    std::string candidate = stem + extension;
    // The first turn tries the path itself and turn n the suffix n - 1: a.xml, a_0.xml, a_1.xml
    // and so on. The bound ends the search after the suffix _99998.
    for (int n = 0; n < 100000; ++n) {
      // Created only when nothing exists there; links are not followed.
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        size_t written = 0;
        // One write call may take only part of the text, so the loop goes on from the offset
        // reached; a call interrupted by a signal is repeated.
        while (written < text.size()) {
          const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          written += static_cast<size_t>(n);
        }
        ::close(fd);
        return candidate;
      }
      // Only a taken name is worth another try. Other errors, such as a missing folder or lacking
      // permission, would most likely recur for the next names too.
      if (errno != EEXIST) return "";
      candidate = stem + "_" + std::to_string(n) + extension;
    }
  } catch (...) {
  }
  return "";
}

}  // namespace KRV
