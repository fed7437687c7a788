// Questions put to the programs' own loaders, so that the checker cannot drift from them: which
// section a line leaves the setup list loader in, whether a key line takes effect, which [INIT]
// keys the launcher knows.
#pragma once
#include <string>
#include <string_view>

#include "setup/control/setup_list_parser.h"
#include "setup/control/setup_state.h"

namespace lstcheck {

enum class SetupSection { kNone, kSetup, kCommands, kPyxe };

// The section the loader reading into list is in. list is left as it was.
SetupSection CurrentSection(setuplist::SetupListParser& parser, setup::SetupList& list);

// The section a line opens when it is a section header of the setup list, else kNone.
SetupSection SetupHeaderOf(std::wstring_view line);

// True when a line in the given section of a fresh setup list changes what the loader fills.
bool SetupLineTakesEffect(SetupSection section, std::wstring_view line);

// True when key (with its "=") is a key of that section: some value of it takes effect.
bool IsSetupKey(SetupSection section, std::wstring_view key);

// The same for the launcher's [INIT] keys, through its start-up reader.
bool InitLineTakesEffect(std::wstring_view line);
bool IsInitKey(std::wstring_view key);

// True when the loaders' state differs; every field the setup list loader fills.
bool SameSetupList(const setup::SetupList& a, const setup::SetupList& b);

std::wstring_view SectionName(SetupSection section);

}  // namespace lstcheck
