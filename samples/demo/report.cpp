/*
 * Prints what a finished run left behind, in three independent reports that each return a verdict.
 * The result files and the settings file go through the Windows profile API, whose packed text is
 * cut into lines by one shared helper. Shortcuts are collected by walking the shell folders and
 * then opened one at a time through the shell link object, which needs COM initialised around the
 * whole walk. A problem is printed where it is met and the report carries on where it can, so the
 * output shows more than the first failure.
 */
#include "report.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "common/scrambler.h"
#include "console.h"

namespace demo {

namespace {

// Profile-section text "a=1\0b=2\0\0" as its lines.
std::vector<std::wstring> Lines(const std::vector<wchar_t>& buffer, DWORD length) {
  std::vector<std::wstring> lines;
  // Each step skips a line and its terminating null: for "a=1\0b=2\0" with length 8, at goes 0, 4,
  // 8 and the loop ends. A length of 0 gives no lines.
  for (DWORD at = 0; at < length;) {
    std::wstring line(&buffer[at]);
    if (line.empty()) break;
    at += static_cast<DWORD>(line.size()) + 1;
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::wstring> SectionNames(const std::wstring& file) {
  // The size is in characters. The API cuts longer text to fit and still ends it with two nulls,
  // so the walk in Lines stays inside the buffer.
  std::vector<wchar_t> buffer(32768);
  return Lines(buffer, GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str()));
}

std::vector<std::wstring> SectionLines(const std::wstring& file, const std::wstring& section) {
  std::vector<wchar_t> buffer(32768);
  return Lines(buffer, GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                 file.c_str()));
}

// True for directories as well as files.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Wording for the printout only; ReportResultFile decides success by comparing the code itself.
const wchar_t* Meaning(const std::wstring& code) {
  if (code == L"00") return L"completed";
  if (code == L"01") return L"refused by the version gate or cancelled at the already-installed question";
  if (code == L"09") return L"the operator pressed 中止";
  if (code == L"10") return L"no install drive for a required step";
  if (code == L"99") return L"did not complete";
  return L"unknown code";
}

// One kept result file: its [Cond] entries with their meaning; false when missing or failed.
bool ReportResultFile(const std::wstring& label, const std::wstring& path) {
  if (!Exists(path)) {
    Print(L"  " + label + L": no result file");
    return false;
  }
  const auto lines = SectionLines(path, L"Cond");
  // A missing section and an empty one look the same here, and both count as failure.
  if (lines.empty()) {
    Print(L"  " + label + L": the result file holds no [Cond] entry");
    return false;
  }
  bool ok = true;
  for (const std::wstring& line : lines) {
    // Without an equals sign find returns npos, npos + 1 wraps to 0, and the whole line is taken
    // as the code.
    const std::wstring code = line.substr(line.find(L'=') + 1);
    // The launcher's rule: a code that does not sort below "10" is a failure.
    ok = ok && CompareStringOrdinal(code.c_str(), -1, L"10", -1, FALSE) == CSTR_LESS_THAN;
    Print(L"  " + label + L": [Cond] " + line + L"  (" + Meaning(code) + L")");
  }
  return ok;
}

// Folders whose shortcuts the setup list's Vmnu command may write.
struct Place {
  int csidl;
  const wchar_t* name;
};
constexpr Place kPlaces[] = {{CSIDL_COMMON_DESKTOPDIRECTORY, L"desktop (all users)"},
                             {CSIDL_DESKTOPDIRECTORY, L"desktop (user)"},
                             {CSIDL_COMMON_PROGRAMS, L"Programs (all users)"},
                             {CSIDL_PROGRAMS, L"Programs (user)"}};

// The depth is how many levels of subfolders may still be entered: 1 covers the folder and its
// direct subfolders, 0 the folder alone. Links are appended, and a folder that cannot be listed
// adds nothing.
void CollectLinks(const std::wstring& folder, int depth, std::vector<std::wstring>& links) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    // Following these two entries would list the same folder again or climb to its parent.
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (depth > 0) CollectLinks(path, depth - 1, links);
    } else if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".lnk") == 0) {
      links.push_back(path);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

struct LinkInfo {
  std::wstring target, folder, arguments;
  // Set once the link file has loaded, so a link with empty fields can be told from one that could
  // not be opened.
  bool read = false;
};

// COM must already be initialised on the calling thread. Every interface obtained here is released
// before returning.
LinkInfo ReadLink(const std::wstring& path) {
  LinkInfo info;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return info;
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH * 2] = {};
      if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) info.target = text;
      // The buffer is shared by the three queries; clearing it keeps the previous answer from
      // showing up in the next field.
      text[0] = 0;
      if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2))) info.folder = text;
      text[0] = 0;
      if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 2))) info.arguments = text;
      info.read = true;
    }
    file->Release();
  }
  link->Release();
  return info;
}

}  // namespace

bool ReportResults(const std::wstring& folder) {
  // Each result is stored first because calling the reports inside the && chain would stop at the
  // first failure and leave the later flows unprinted.
  const bool a = ReportResultFile(L"new install, insurer edition", folder + L"VNRESULT-new-install.INI");
  const bool b = ReportResultFile(L"maintenance install        ", folder + L"VNRESULT-maintenance.INI");
  const bool c = ReportResultFile(L"new install, prefectural   ", folder + L"VNRESULT-prefecture.INI");
  return a && b && c;
}

bool ReportShortcuts() {
  CoInitialize(nullptr);
  bool found = false;
  for (const Place& place : kPlaces) {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, place.csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) continue;
    std::vector<std::wstring> links;
    CollectLinks(folder, 1, links);
    Print(L"  " + std::wstring(place.name) + L" " + folder + (links.empty() ? L": none" : L":"));
    for (const std::wstring& path : links) {
      const LinkInfo info = ReadLink(path);
      // Drops the folder and its backslash but keeps a subfolder: with folder C:\P, the path
      // C:\P\Sub\A.lnk prints as Sub\A.lnk.
      const std::wstring name = path.substr(std::wstring(folder).size() + 1);
      if (!info.read) {
        Print(L"    " + name + L": cannot be read");
        continue;
      }
      const bool targetThere = Exists(info.target);
      // One existing target in any of the places is enough for success; missing targets are only
      // marked in the printout.
      found = found || targetThere;
      Print(L"    " + name + L" -> " + info.target + (info.arguments.empty() ? L"" : L" " + info.arguments) +
            L"  (working folder " + info.folder + L")" + (targetThere ? L"" : L"  [target missing]"));
    }
  }
  // Comes after the last ReadLink, when no link object is held any more.
  CoUninitialize();
  return found;
}

bool ReportSettings(const std::wstring& settingsFile) {
  if (!Exists(settingsFile)) {
    Print(L"  " + settingsFile + L": missing");
    return false;
  }
  for (const std::wstring& section : SectionNames(settingsFile)) {
    Print(L"  [" + section + L"]");
    for (const std::wstring& line : SectionLines(settingsFile, section)) {
      // Only the first equals sign separates, so a=b=c gives key a and stored value b=c. A line
      // without one is all key.
      const std::size_t eq = line.find(L'=');
      const std::wstring key = line.substr(0, eq);
      const std::wstring stored = eq == std::wstring::npos ? L"" : line.substr(eq + 1);
      Print(L"    " + key + L" = " + scrambler::DecodeValue(stored) + L"      (stored as \"" + stored + L"\")");
    }
    // What the setup engine's $KL/$CH and the launcher's maintenance lookup take from the section.
    Print(L"    current entry (greatest key, drive part): " + scrambler::LookupCurrentEntry(settingsFile, section));
  }
  return true;
}

}  // namespace demo
