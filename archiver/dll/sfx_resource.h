// Resource id of the self-extracting program inside UNLHA32.DLL (RCDATA).
#pragma once
#define kSfxStubResource 101
