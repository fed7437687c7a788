// Test child for the process helpers:  common_test_child <milliseconds> <exit code>
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 99;
  Sleep(static_cast<DWORD>(std::atoi(argv[1])));
  return std::atoi(argv[2]);
}
