// Result codes of Unlha (the archiver-DLL error numbering; 0 is success).
#pragma once

namespace unlha {

enum ErrorCode : int {
  kOk = 0,
  kErrorUnknownType = 0x8008,    // compression method or header level we do not handle
  kErrorFileCrc = 0x800C,        // data does not match its CRC
  kErrorFileOpen = 0x800D,       // a file to store cannot be opened, read or named in the code page
  kErrorNotExist = 0x800F,       // the entry matches nothing
  kErrorMakeDirectory = 0x8012,  // destination folder missing
  kErrorCannotWrite = 0x8013,    // writing failed, disk full included
  kErrorHeaderCrc = 0x8016,
  kErrorHeaderBroken = 0x8017,
  kErrorArcFileOpen = 0x8018,    // the archive cannot be opened
  kErrorCannotRead = 0x801A,     // reading the archive failed
  kErrorNotArcFile = 0x801B,     // not an LZH archive
  kErrorCommandName = 0x801C,    // not one of the two command lines
  kErrorMoreHeapMemory = 0x801D,
  kErrorAlreadyRunning = 0x801F,
  kErrorTmpOpen = 0x8025,        // no temporary file in the work folder
  kErrorLongFileName = 0x8026,   // a path too long for a header
  kErrorArcReadOnly = 0x8027,
};

}  // namespace unlha
