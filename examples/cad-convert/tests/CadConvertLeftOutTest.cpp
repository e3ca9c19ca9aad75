// What cad-convert says of a conversion that lost something: the line of
// faces, bodies and parts left out, the missing references also when
// nothing could be written, and the reading's own reason as the message of
// a conversion that had nothing to write. Inventor parts and assemblies
// written here, read through the reader module beside libFerroxCore.so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <string>
#include <vector>

#include "CadConvertRun.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"

namespace ferrox_cad_convert_test {
namespace {

using ferrox::internal::ACISTest_Writer;
using ferrox::internal::INVTest_AssemblyWriter;
using PartWriter = ferrox::internal::INVTest_PartWriter;

// A part of the ACIS bodies the writer function adds, numbered from 19.
template <class Bodies>
PartWriter::Bytes Part(int count, Bodies bodies) {
  ACISTest_Writer acis;
  bodies(acis);
  PartWriter::Part part;
  for (int i = 0; i < count; ++i) {
    PartWriter::Body body;
    body.id = static_cast<std::uint32_t>(19 + i);
    part.bodies.push_back(body);
  }
  part.acis = acis.Finish();
  return PartWriter::Write(part);
}

// The last of cad-convert's own lines on standard error.
std::string LastOwnLine(const std::string& err) {
  std::string last;
  std::size_t at = 0;
  while ((at = err.find("cad-convert: ", at)) != std::string::npos) {
    if (at == 0 || err[at - 1] == '\n') last = err.substr(at, err.find('\n', at) - at);
    ++at;
  }
  return last;
}

TEST(FerroxCadConvertLeftOut, LossesAreSummedUpAndAnEmptyModelFailsWithTheReadingsReason) {
  const boost::filesystem::path root =
      boost::filesystem::temp_directory_path() / ("ferroxCadConvertLeftOut-" + std::to_string(::getpid()));
  boost::filesystem::remove_all(root);
  const auto path = [&](const std::string& name) { return (root / name).string(); };
  INVTest_AssemblyWriter::WriteFile(path("box.ipt"), Part(1, [](ACISTest_Writer& acis) {
                                      acis.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
                                    }));
  // A B-spline top collapsed to a point is a face the reader leaves out; the
  // other five stay.
  INVTest_AssemblyWriter::WriteFile(path("collapsed.ipt"), Part(1, [](ACISTest_Writer& acis) {
                                      const ACISTest_Writer::XYZ centre{2, 1.5, 2};
                                      ACISTest_Writer::SolidDef box = ACISTest_Writer::BoxDef(4, 3, 2);
                                      box.faces[1].surface = [centre](ACISTest_Writer& w) {
                                        return w.SplineSurface(
                                            [centre](ACISTest_Writer& w) {
                                              w.Name("nubs").SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}},
                                                                         {centre, centre, centre, centre});
                                            },
                                            "exactsur");
                                      };
                                      acis.Solid(19, box);
                                    }));
  // A sheared box is a body left out, and its part keeps nothing.
  INVTest_AssemblyWriter::WriteFile(path("sheared.ipt"), Part(1, [](ACISTest_Writer& acis) {
                                      const std::int32_t sheared =
                                          acis.Transform({1, 0, 0}, {0.5, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1.0, true);
                                      acis.Box(19, {1, 2, 3, 4, 5, 6}, 1, 1, 1, false, sheared);
                                    }));
  // Assemblies saved on another machine, their parts beside them.
  INVTest_AssemblyWriter::Assembly gone;
  gone.occurrences = {{"gone:1", "C:\\Work\\Proj\\gone.ipt", "gone", std::nullopt}};
  INVTest_AssemblyWriter::WriteFile(path("gone.iam"), INVTest_AssemblyWriter::Write(gone));
  INVTest_AssemblyWriter::Assembly half = gone;
  half.occurrences.push_back({"box:1", "C:\\Work\\Proj\\box.ipt", "box", std::nullopt});
  INVTest_AssemblyWriter::WriteFile(path("half.iam"), INVTest_AssemblyWriter::Write(half));
  const std::string missing = "missing reference: " + path("gone.ipt") + " (instance gone:1)\n";

  const struct {
    const char* input;
    int status;
    std::string out;        // what standard output holds after the summary line, if any
    std::string leftOut;    // the left-out line, if any
    std::string lastLine;   // cad-convert's last line on standard error
  } cases[] = {
      {"box.ipt", 0, "", "", ""},
      {"collapsed.ipt", 0, "", "cad-convert: left out faces 1, bodies 0, parts 0",
       "cad-convert: left out faces 1, bodies 0, parts 0"},
      // Written without the missing part: the line names it, and the part
      // it stood for holds nothing.
      {"half.iam", 0, missing, "cad-convert: left out faces 0, bodies 0, parts 1",
       "cad-convert: left out faces 0, bodies 0, parts 1"},
      // Nothing to write: the writer's "nothing to write: the model holds no
      // shape" gives way to the reading's reason.
      {"gone.iam", 1, missing, "cad-convert: left out faces 0, bodies 0, parts 1",
       "cad-convert: nothing to write: the model's parts are missing"},
      {"sheared.ipt", 1, "", "cad-convert: left out faces 0, bodies 1, parts 1",
       "cad-convert: nothing to write: ACIS: body 19 left out: a transform with shear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string output = path("out.glb");
    boost::filesystem::remove(output);
    const ChildRun run = RunConvert({path(c.input), output}, root);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(boost::filesystem::exists(output), c.status == 0);
    // The summary line comes first when the output was written.
    const std::size_t summary = c.status == 0 ? run.out.find('\n') + 1 : 0;
    EXPECT_EQ(run.out.substr(std::min(summary, run.out.size())), c.out) << run.out;
    EXPECT_EQ(LastOwnLine(run.err), c.lastLine) << run.err;
    if (c.leftOut.empty()) {
      EXPECT_EQ(run.err.find("left out faces"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.err.find(c.leftOut + "\n"), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.err.find("cad-convert: nothing to write: the model holds no shape"), std::string::npos) << run.err;
  }
  boost::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ferrox_cad_convert_test
