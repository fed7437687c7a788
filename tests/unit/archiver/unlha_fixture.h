// Helpers of the UNLHA32.DLL tests: the DLL loaded by name, a sandbox folder, files, processes.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_io.h"

namespace unlhatest {

// A file beside the test program (the DLL and the self-extractor under test).
std::wstring Beside(const wchar_t* name);

using Bytes = std::vector<unsigned char>;

// Calls Unlha of the UNLHA32.DLL beside the test program with a command line given as UTF-16
// (converted to the ANSI code page, as the setup engine does).
int CallUnlha(const std::wstring& commandLine, std::string* output = nullptr);

// A fresh folder in the temp folder, removed with everything in it by the destructor.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  const std::wstring& path() const { return path_; }  // ends with a backslash

 private:
  std::wstring path_;
};

void WriteBytes(const std::wstring& path, const Bytes& bytes);  // creates the folders too
// The whole file; nothing when it is missing or cannot be read, so a missing file never passes
// for an empty one.
std::optional<Bytes> ReadBytes(const std::wstring& path);
using testfiles::Exists;
std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& pattern);
Bytes Pseudorandom(std::size_t size, unsigned seed);
Bytes Text(std::size_t lines);

using testfiles::RunProgram;

// The self-extracting program as built, for archives made by hand.
std::wstring StubPath();

}  // namespace unlhatest
