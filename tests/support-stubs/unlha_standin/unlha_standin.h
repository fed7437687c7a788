// The test-side view of the stand-in archiver (unlha_standin.dll, loaded by name).
//   StandinScript("0,32787")  results of the calls in order, comma-separated; calls beyond the
//                             list return 0. Also forgets the recorded calls.
//   StandinCallCount()        calls since the last script
//   StandinCall(i)            the command line of call i (0-based), in the ANSI code page
// What each call does besides returning its result:
//   add, result 0:       appends the command line to the archive named in it (creating it)
//   add, result != 0:    leaves LHTMP<pid, 8 hex>-<call number, 4 hex>.LZH in the work folder
//   convert, result 0:   writes <destination><archive base name>.EXE
//   convert, result != 0: writes half of such an .EXE and leaves such an LHTMP file
#pragma once

using StandinScriptFn = void(__stdcall*)(const char* results);
using StandinCallCountFn = int(__stdcall*)();
using StandinCallFn = const char*(__stdcall*)(int index);
