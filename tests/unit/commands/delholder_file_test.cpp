// DelHolder removes folders only: an entry that names a file (a list written by mistake) fails
// with the path and " ホルダの削除に失敗しました。", and the file stays.
#include <gtest/gtest.h>

#include "common/text.h"
#include "fake_operator.h"
#include "sandbox.h"
#include "setup/commands/interpreter.h"

namespace {

using cmdtest::ReadBytes;

TEST(DelHolder, AFileNamedByMistakeStaysAndTheCommandFails) {
  cmdtest::Sandbox box;
  setup::RunFolders folders;
  setup::MacroTable macros;
  folders.source = box.Folder(L"src");
  folders.install = box.Folder(L"inst");
  macros.values[setup::kI] = folders.install.substr(0, folders.install.size() - 1);
  macros.values[setup::kID] = L"D:";
  bool menuIconFlag = false;
  fakes::FakeOperator ui;
  std::wstring pending;
  box.Write(L"inst\\VARNEL.CFG", "settings");
  box.Write(L"inst\\DATA\\LEDGER.DAT", "ledger");

  // Each spelling of the file: plain, through the macro, with a trailing backslash.
  for (const wchar_t* entry : {L"DelHolder=VARNEL.CFG", L"DelHolder=$I\\VARNEL.CFG", L"DelHolder=DATA\\LEDGER.DAT\\"}) {
    SCOPED_TRACE(text::ToAnsi(entry));
    pending.clear();
    installlog::LogFile log;
    std::wstring ignored;
    ASSERT_TRUE(installlog::InstallLog(log, installlog::kLogOpen, L"", box.Root(), ignored));
    const std::vector<std::wstring> entries = {entry};
    commands::CommandContext context{entries, folders, macros, menuIconFlag, log, ui, pending};
    EXPECT_FALSE(commands::RunCommands(context));
    installlog::InstallLog(log, installlog::kLogClose, L"", box.Root(), ignored);
    const std::wstring written = folders.install + (std::wstring(entry).find(L"LEDGER") != std::wstring::npos
                                                        ? L"DATA\\LEDGER.DAT\\"
                                                        : L"VARNEL.CFG");
    EXPECT_EQ(pending, written + L" ホルダの削除に失敗しました。");
  }
  EXPECT_EQ(ReadBytes(folders.install + L"VARNEL.CFG"), "settings");
  EXPECT_EQ(ReadBytes(folders.install + L"DATA\\LEDGER.DAT"), "ledger");
}

}  // namespace
