// Output of the demo: UTF-16 text to the console window when there is one, else UTF-8 bytes to
// the standard output (a pipe or a file under Wine), so Japanese reaches the terminal either way.
#pragma once
#include <string>

namespace demo {

void Print(const std::wstring& line);  // appends a line break
// A failure line on standard error, prefixed so it stands out in the run's output.
void Fail(const std::wstring& line);
// Appends the line and a line break to file as UTF-8 (for the main job's script to read).
void AppendLine(const std::wstring& file, const std::wstring& line);

}  // namespace demo
