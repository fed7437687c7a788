// The threads the adds of one backup share: started by the first add, kept for the next one, ended
// after the convert or a failed call, or after a short idle time in any case.
#pragma once
#include "lzh_archive.h"

namespace unlha {

// The process's kept threads, given to the archive code when the DLL is loaded.
lzh::HelperThreads& KeptThreads();
// Lets the kept threads end (after the convert or a failure): nothing is waited for.
void ReleaseKeptThreads();

}  // namespace unlha
