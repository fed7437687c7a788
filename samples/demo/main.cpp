// medium_demo: operates the installer on the sample medium like a person would, and reports.
//
//   medium_demo run MEDIUM SHOTS KEEP    new install (insurer edition), maintenance install, then
//                                        new install (prefectural edition) on the same PC;
//                                        screenshots (BMP) into SHOTS, result files kept in KEEP
//   medium_demo report results KEEP      the result codes of both flows
//   medium_demo report shortcuts         the .lnk files on the desktops and in the Programs menus
//   medium_demo report settings FILE     the product settings file, decoded
//
// Exit code 0 when the run completed (or the report found what it looks for), 1 otherwise,
// 2 on a wrong command line.
#include <windows.h>

#include <string>
#include <vector>

#include "console.h"
#include "operate.h"
#include "report.h"

namespace {

std::wstring Folder(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

int Usage() {
  demo::Fail(L"usage: medium_demo run MEDIUM SHOTS KEEP | report results KEEP | report shortcuts | report settings FILE");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == L"run") {
    demo::Road road{.medium = Folder(args[1]), .shots = Folder(args[2]), .keep = Folder(args[3])};
    CreateDirectoryW(road.shots.c_str(), nullptr);
    DeleteFileW(demo::ResultFilePath().c_str());
    DeleteFileW((road.keep + L"screen-checks.txt").c_str());
    DeleteFileW((road.keep + L"timings.txt").c_str());
    const bool ok = demo::NewInstall(road) && demo::MaintenanceInstall(road) && demo::NewInstallPrefecture(road);
    demo::Print(ok ? L"== The three flows ran to their end ==" : L"== The run did not complete ==");
    return ok ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == L"report" && args[1] == L"results") {
    demo::Print(L"  (result file " + demo::ResultFilePath() + L", a copy kept after each flow)");
    return demo::ReportResults(Folder(args[2])) ? 0 : 1;
  }
  if (args.size() == 2 && args[0] == L"report" && args[1] == L"shortcuts") return demo::ReportShortcuts() ? 0 : 1;
  if (args.size() == 3 && args[0] == L"report" && args[1] == L"settings") {
    return demo::ReportSettings(args[2]) ? 0 : 1;
  }
  return Usage();
}
