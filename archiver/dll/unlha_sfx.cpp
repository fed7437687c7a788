#include <atomic>
#include <memory>
#include <optional>

#include "kept_threads.h"
#include "sfx_resource.h"
#include "unlha_commands.h"
#include "unlha_errors.h"
#include "unlha_listing.h"
#include "win_file_io.h"

namespace unlha {
namespace {

// Writes through to the self-extractor and has a kept thread put each further stretch on the disk
// while the copy goes on, so that the last flush waits only for the tail.
class FlushedAsWritten final : public lzh::ByteSink {
 public:
  explicit FlushedAsWritten(WinArchiveOutput& out) : out_(out) {}
  FlushedAsWritten(const FlushedAsWritten&) = delete;
  FlushedAsWritten& operator=(const FlushedAsWritten&) = delete;
  ~FlushedAsWritten() { KeptThreads().WaitAll(); }

  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (!out_.Write(data, size)) return false;
    unflushed_ += size;
    if (unflushed_ >= kStretch && !flushing_.exchange(true)) {
      unflushed_ = 0;
      const HANDLE file = out_.handle();
      if (!KeptThreads().Run([this, file] {
            // A failure is reported once by the system: the last flush might not see it again.
            if (!FlushFileBuffers(file)) failed_ = true;
            flushing_ = false;
          }))
        flushing_ = false;
    }
    return true;
  }
  // Waits for a flush under way, then flushes the rest; false when any flush failed.
  bool Finish() {
    KeptThreads().WaitAll();
    return out_.Flush() && !failed_;
  }

 private:
  static constexpr std::size_t kStretch = 16u << 20;
  WinArchiveOutput& out_;
  std::size_t unflushed_ = 0;
  std::atomic<bool> flushing_{false}, failed_{false};
};

}  // namespace

Outcome RunMakeSfx(const Command& command, HMODULE module) {
  const std::wstring archive = FromAnsi(command.archive);
  std::wstring destination = FromAnsi(command.folder);
  if (destination.empty()) return {kErrorCommandName, "no destination folder"};
  if (destination.back() != L'\\' && destination.back() != L'/') destination += L'\\';
  const DWORD destinationAttributes = GetFileAttributesW(ExtendedPath(destination).c_str());
  if (destinationAttributes == INVALID_FILE_ATTRIBUTES || !(destinationAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return {kErrorMakeDirectory, "the destination folder does not exist"};

  std::wstring name = archive.substr(archive.find_last_of(L"\\/") == std::wstring::npos ? 0 : archive.find_last_of(L"\\/") + 1);
  if (std::size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.resize(dot);
  if (name.empty()) return {kErrorCommandName, "no archive name"};
  const std::wstring target = destination + name + L".EXE";

  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kSfxStubResource), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* stub = loaded ? LockResource(loaded) : nullptr;
  if (!stub) return {kErrorMoreHeapMemory, "the self-extractor is missing from the DLL"};
  const DWORD stubSize = SizeofResource(module, resource);

  HANDLE file = OpenForReading(archive);
  if (file == INVALID_HANDLE_VALUE) return {kErrorArcFileOpen, "cannot open the archive"};
  // The archive as this process's adds left it: the entries they decoded in memory are checked by
  // the CRC-32 of their packed bytes instead of being decoded again.
  std::optional<ArchiveListing> listing = TakeListing(file);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    CloseHandle(file);
    return {kErrorCannotRead, "cannot read the archive"};
  }
  WinFileSource source(file);

  // Written under a temporary name in the destination folder and renamed when complete, so a
  // failure never leaves a partial program under the real name.
  auto temp = TempFile::Create(destination, L".EXE");
  if (!temp) return {kErrorCannotWrite, "cannot create a file in the destination folder"};
  WinArchiveOutput out(temp->Release());
  FlushedAsWritten flushed(out);
  lzh::ArchiveError error = lzh::ArchiveError::kNone;
  if (!out.Write(static_cast<const std::uint8_t*>(stub), stubSize)) error = lzh::ArchiveError::kWrite;
  // Every entry is decoded and its CRC checked: the work archive is deleted after this, so the
  // program must be known to restore.
  if (error == lzh::ArchiveError::kNone)
    error = lzh::CopyCheckedArchive(source, flushed, true, lzh::DefaultWorkers(), listing ? &listing->checked : nullptr);
  // Read, not changed: a later add or convert of this process may still use it.
  if (listing) RememberListing(std::move(*listing));
  // On the disk before the name is given: the installation overwrites the data once this succeeds.
  // (The work archive's adds are not flushed; this is the one flush of a backup.)
  // Finished even after a failure: no flush of the kept thread may outlive the handle closed next.
  if (!flushed.Finish() && error == lzh::ArchiveError::kNone) error = lzh::ArchiveError::kWrite;
  if (!out.Close() && error == lzh::ArchiveError::kNone) error = lzh::ArchiveError::kWrite;
  if (error == lzh::ArchiveError::kNone && !ReplaceWith(temp->path(), target)) error = lzh::ArchiveError::kWrite;
  if (error != lzh::ArchiveError::kNone) return {CodeFor(error), "no self-extracting archive was written"};
  temp->Keep();
  return {kOk, "self-extracting archive written"};
}

}  // namespace unlha
