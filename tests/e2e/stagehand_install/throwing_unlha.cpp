// A stand-in UNLHA32.DLL for one test only: its Unlha throws, as an allocation on a huge input
// would, so the test sees what Stagehand.exe makes of an exception escaping a step.
#include <windows.h>

#include <new>

extern "C" __declspec(dllexport) int WINAPI Unlha(HWND, LPCSTR, LPSTR, DWORD) { throw std::bad_alloc(); }
