/*
 * Holds at most one archive listing in process-wide state and gives it out only for a file that
 * still matches its stamp. TakeListing empties the slot before it checks anything, so a caller
 * that wants the listing kept must hand it back through RememberListing. Stamps are read from an
 * open handle; StampOfPath opens one just for that.
 */
#include "unlha_listing.h"

#include <utility>

#include "win_file_io.h"

namespace unlha {
namespace {

// Calls of Unlha run one at a time, so one remembered listing needs no lock.
std::optional<ArchiveListing>& Remembered() {
  static std::optional<ArchiveListing> listing;
  return listing;
}

}  // namespace

bool ArchiveStamp::operator==(const ArchiveStamp& other) const {
  return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow && size == other.size &&
         lastWrite.dwLowDateTime == other.lastWrite.dwLowDateTime &&
         lastWrite.dwHighDateTime == other.lastWrite.dwHighDateTime;
}

bool StampOf(HANDLE file, ArchiveStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.indexHigh = info.nFileIndexHigh;
  stamp.indexLow = info.nFileIndexLow;
  // Widened before the shift, which would otherwise overflow 32 bits: high 1 and low 5 give
  // 4294967301.
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.lastWrite = info.ftLastWriteTime;
  return true;
}

bool StampOfPath(const std::wstring& path, ArchiveStamp& stamp) {
  // Asks for attributes only and shares everything, so a handle already reading or writing the
  // file does not block this one.
  HANDLE file = CreateFileW(ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = StampOf(file, stamp);
  CloseHandle(file);
  return ok;
}

std::optional<ArchiveListing> TakeListing(HANDLE file) {
  std::optional<ArchiveListing> listing = std::move(Remembered());
  // A moved-from optional still counts as engaged; without the reset the next call would find a
  // hollow listing.
  Remembered().reset();
  if (!listing) return std::nullopt;
  ArchiveStamp now;
  // The end marker is one byte and must be the last: with endMarkerAt 100 the size has to be 101.
  if (!StampOf(file, now) || !(now == listing->stamp) || now.size != listing->endMarkerAt + 1) return std::nullopt;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(listing->endMarkerAt);
  std::uint8_t last = 0xFF;
  DWORD got = 0;
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, &last, 1, &got, nullptr) || got != 1 || last != 0)
    return std::nullopt;
  return listing;
}

void RememberListing(ArchiveListing listing) { Remembered() = std::move(listing); }

void ForgetListing() { Remembered().reset(); }

}  // namespace unlha
