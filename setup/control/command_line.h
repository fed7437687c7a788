// The setup engine's command line: none or exactly three arguments (drive, result file, result key).
// Portable, so the splitting rules are tested natively.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace cmdline {

// Splits a whole command line into its arguments. Arguments are separated by runs of blanks and
// control characters (every character up to code 32). A double quote opens a quoted stretch that
// runs to the next double quote (or the end); the quotes are dropped and what lies between them,
// blanks included, belongs to the argument. A pair of double quotes standing where an argument
// would begin is skipped and yields no argument.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// The arguments after the program path (the first item of the split).
std::vector<std::wstring> ProgramArguments(std::wstring_view commandLine);

}  // namespace cmdline
