#include "setup/control/setup_list.h"

#include <windows.h>

#include "common/error_text.h"
#include "common/list_reader.h"
#include "setup/control/setup_list_parser.h"

namespace setuplist {
namespace {

constexpr wchar_t kListName[] = L"Stagehand.lst";
constexpr wchar_t kMissingMessage[] = L"Stagehand.lst ファイルが見つかりません。";
// The I/O error box is captioned with this name, not with the list's.
constexpr wchar_t kIoErrorCaption[] = L"Stagehand.ini";
constexpr wchar_t kCaption[] = L"Stagehand";

bool IsExistingFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Fail(const std::wstring& message, const wchar_t* caption, std::wstring& pendingMessage,
          setup::OperatorUi& ui) {
  pendingMessage = message;
  ui.Message(message, caption, MB_OK | MB_ICONSTOP);
  return false;
}

}  // namespace

std::wstring ProgramFolder() {
  // Grow the buffer: a program below a long path would otherwise get a cut name.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return L"";
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool LoadSetupList(setup::SetupList& list, std::wstring& sourceFolder, std::wstring& pendingMessage,
                   setup::OperatorUi& ui) {
  sourceFolder = ProgramFolder();
  return LoadSetupListFrom(sourceFolder, list, pendingMessage, ui);
}

bool LoadSetupListFrom(const std::wstring& sourceFolder, setup::SetupList& list,
                       std::wstring& pendingMessage, setup::OperatorUi& ui) {
  SetupListParser parser(list);
  const std::wstring path = sourceFolder + kListName;
  if (!IsExistingFile(path)) return Fail(kMissingMessage, kCaption, pendingMessage, ui);
  const int code = listfile::ReadListFile(path, [&parser](const std::wstring& line) {
    parser.ParseLine(line);
    return true;
  });
  if (code != 0) return Fail(errtext::IoErrorMessage(code), kIoErrorCaption, pendingMessage, ui);
  return true;
}

}  // namespace setuplist
