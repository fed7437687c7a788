// A program without the protection: loads uxtheme.dll by name in the default search order, which
// looks in the program's own folder first. The planted-library test's proof that a library planted
// as it plants one is loaded by such a program.
#include <windows.h>

int main() { return LoadLibraryW(L"uxtheme.dll") ? 0 : 1; }
