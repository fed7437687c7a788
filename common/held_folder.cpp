/*
 * Opens folders and files so that the object reached is the one named, not something a link leads
 * to. OpenFolder opens the root by path and then walks down one level at a time, each relative to
 * the handle of the level above, creating and checking as the options ask. Its result is passed to
 * OpenFileIn or OpenExistingIn, which both go through OpenChecked and return an empty handle when
 * the file is refused. Failures carry a Windows error code, with kLinkEncountered for links.
 */
#include "common/held_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <vector>

#include "common/nt_file.h"

namespace heldfolder {

namespace {

using ntfile::kLinkEncountered;

// One path level only. Refusing separators, "." and ".." keeps a name from leaving its folder, and
// refusing the colon rules out drive and stream spellings. The longest name accepted is 255
// characters.
bool IsPlainName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos &&
         name.size() < 256;
}

bool SidIs(PSID sid, WELL_KNOWN_SID_TYPE kind) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(buffer);
  return CreateWellKnownSid(kind, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// Matched by its fixed SID string; if the string cannot be converted the answer is no.
bool IsTrustedInstaller(PSID sid) {
  PSID installer = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
    return false;
  const bool same = EqualSid(sid, installer) != FALSE;
  LocalFree(installer);
  return same;
}

// The account running us, or the owner it gives what it creates (Administrators for an elevated
// administrator on Windows; Wine's token names another group).
bool IsOurAccount(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool same = false;
  for (const auto kind : {TokenUser, TokenOwner}) {
    std::vector<BYTE> info(256);
    DWORD size = 0;
    // 256 bytes usually suffice; when they do not, this call reports the size and the buffer
    // grows. The call below then fetches the data, and a kind that still fails counts as no match.
    if (!GetTokenInformation(token, kind, info.data(), static_cast<DWORD>(info.size()), &size) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      info.resize(size);
    }
    if (!GetTokenInformation(token, kind, info.data(), static_cast<DWORD>(info.size()), &size)) continue;
    const PSID ours = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                        : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    same = same || EqualSid(sid, ours) != FALSE;
  }
  CloseHandle(token);
  return same;
}

}  // namespace

// A failed conversion is not reported here. OpenFolder tests descriptor() before it creates
// anything, so no folder is made with default security instead.
ProtectedSecurity::ProtectedSecurity() {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedSddl, SDDL_REVISION_1, &sd, nullptr)) {
    attributes_.lpSecurityDescriptor = sd;
  }
}

ProtectedSecurity::~ProtectedSecurity() {
  if (attributes_.lpSecurityDescriptor) LocalFree(attributes_.lpSecurityDescriptor);
}

// The handle needs READ_CONTROL. An owner that cannot be read counts as not trusted.
bool HasTrustedOwner(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = owner && (SidIs(owner, WinLocalSystemSid) || SidIs(owner, WinBuiltinAdministratorsSid) ||
                                 IsTrustedInstaller(owner) || IsOurAccount(owner));
  // owner points into sd, so sd may be freed only after the last comparison.
  LocalFree(sd);
  return trusted;
}

// "C:\a.log" gives "C:" and "a.log"; OpenFolder accepts the bare drive as a root. A path without a
// backslash, with its only one in front, or ending in one is refused.
bool SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& name) {
  const std::size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash == 0 || slash + 1 >= path.size()) return false;
  folder = path.substr(0, slash);
  name = path.substr(slash + 1);
  return true;
}

// Returns the last level opened, or nothing, with failure naming the level that stopped the walk.
// Levels created before a failure stay. The owner check covers the levels below the root, not the
// root itself.
std::optional<treedelete::Opened> OpenFolder(const std::wstring& path, const Options& options, Failure* failure) {
  auto fail = [&](const std::wstring& at, DWORD error) -> std::optional<treedelete::Opened> {
    if (failure) *failure = Failure{at, error};
    return std::nullopt;
  };
  std::wstring trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == L'\\') trimmed.pop_back();
  // The root: "X:" or "\\server\share"; the levels below it follow.
  std::size_t rootEnd = 0;
  if (trimmed.size() >= 2 && trimmed[1] == L':' && trimmed[0] != L'\\') {
    rootEnd = 2;
  } else if (trimmed.starts_with(L"\\\\") && !trimmed.starts_with(L"\\\\?\\") && !trimmed.starts_with(L"\\\\.\\")) {
    // The search starts behind the two leading backslashes. For "\\srv\share\logs" server is 5 and
    // rootEnd is 11, so the root is "\\srv\share".
    const std::size_t server = trimmed.find(L'\\', 2);
    if (server == std::wstring::npos) return fail(trimmed, ERROR_BAD_PATHNAME);
    rootEnd = trimmed.find(L'\\', server + 1);
    if (rootEnd == std::wstring::npos) rootEnd = trimmed.size();
  } else {
    return fail(trimmed, ERROR_BAD_PATHNAME);
  }
  std::optional<treedelete::Opened> at = treedelete::OpenPath(trimmed.substr(0, rootEnd));
  if (!at || !at->IsFolder()) return fail(trimmed.substr(0, rootEnd), ERROR_PATH_NOT_FOUND);
  ProtectedSecurity security;
  std::size_t start = rootEnd;
  while (start < trimmed.size()) {
    // Catches a drive-relative path such as "C:logs", where the character after the root is not a
    // backslash.
    if (trimmed[start] != L'\\') return fail(trimmed, ERROR_BAD_PATHNAME);
    std::size_t end = trimmed.find(L'\\', start + 1);
    if (end == std::wstring::npos) end = trimmed.size();
    // For "C:\a\b" the first pass has start 2 and end 4, so part is "a" and spelled is "C:\a". A
    // doubled backslash gives an empty part, which IsPlainName refuses.
    const std::wstring part = trimmed.substr(start + 1, end - start - 1);
    const std::wstring spelled = trimmed.substr(0, end);
    if (!IsPlainName(part)) return fail(spelled, ERROR_BAD_PATHNAME);
    if (options.create) {
      if (!security.descriptor()) return fail(spelled, GetLastError());
      HANDLE made = nullptr;
      // Creation is tried without looking first, and a name collision just means the level exists.
      // The handle is closed and the level opened again below, so new and existing folders pass
      // the same checks.
      const LONG status = ntfile::CreateRelative(
          at->handle.get(), part, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ntfile::kFileCreate,
          ntfile::kDirectoryFile | ntfile::kOpenForBackup, security.descriptor(), made);
      if (made) CloseHandle(made);
      if (status < 0 && status != ntfile::kNameCollision) return fail(spelled, ntfile::ErrorOf(status));
    }
    auto next = treedelete::OpenChild(*at, part);
    if (!next) {
      // Missing, or the handle reported another name than the one asked for: a link.
      const DWORD attributes = GetFileAttributesW(spelled.c_str());
      return fail(spelled, attributes == INVALID_FILE_ATTRIBUTES ? ERROR_PATH_NOT_FOUND : kLinkEncountered);
    }
    if (next->IsLink()) return fail(spelled, kLinkEncountered);
    if (!next->IsFolder()) return fail(spelled, ERROR_DIRECTORY);
    if (options.trustedOwners) {
      // The owner is read through a second handle (the first has no READ_CONTROL), checked to be
      // the same folder.
      HANDLE raw = nullptr;
      ntfile::CreateRelative(at->handle.get(), part, READ_CONTROL | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ntfile::kFileOpen,
                             ntfile::kDirectoryFile | ntfile::kOpenForBackup, nullptr, raw);
      const treedelete::Handle owned(raw);
      // The name could lead to another folder by the time of the second open. Comparing identities
      // ties the owner that is read to the folder the walk continues from.
      if (!owned || treedelete::IdentityOf(owned.get()) != treedelete::IdentityOf(next->handle.get()) ||
          !HasTrustedOwner(owned.get())) {
        return fail(spelled, ERROR_INVALID_OWNER);
      }
    }
    // The next level is opened relative to this checked handle, so renaming or replacing a parent
    // meanwhile does not redirect the walk.
    at = std::move(next);
    start = end;
  }
  return at;
}

namespace {

// Opens name of folder as asked and refuses what is not a plain file of that name with one link.
treedelete::Handle OpenChecked(const treedelete::Opened& folder, const std::wstring& name, ACCESS_MASK access,
                               ULONG share, ULONG disposition, DWORD* error) {
  auto fail = [&](DWORD code) {
    if (error) *error = code;
    return treedelete::Handle();
  };
  if (!folder.handle || !IsPlainName(name)) return fail(ERROR_BAD_PATHNAME);
  HANDLE raw = nullptr;
  const LONG status = ntfile::CreateRelative(folder.handle.get(), name, access | FILE_READ_ATTRIBUTES, share,
                                             disposition, ntfile::kNonDirectoryFile, nullptr, raw);
  if (status < 0) return fail(ntfile::ErrorOf(status));
  treedelete::Handle h(raw);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) return fail(GetLastError());
  // Checked on the open handle, not by path, so the answer belongs to the file that will be used.
  // A second hard link is refused because writing would also change the file under its other name.
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || info.nNumberOfLinks > 1 ||
      !ntfile::SameName(ntfile::ReportedName(h.get()), ntfile::Joined(folder.name, name))) {
    return fail(kLinkEncountered);
  }
  return h;
}

}  // namespace

// Every mode but Read creates a missing file. Replace and Update do not share writing, so another
// program cannot open the file for writing while the handle is held.
treedelete::Handle OpenFileIn(const treedelete::Opened& folder, const std::wstring& name, FileMode mode,
                              DWORD* error) {
  // READ_CONTROL lets the caller pass the returned handle to HasTrustedOwner.
  ACCESS_MASK access = READ_CONTROL;
  ULONG share = FILE_SHARE_READ;
  ULONG disposition = ntfile::kFileOpenIf;
  switch (mode) {
    case FileMode::Append:
      // Several programs of one run append to one log: each line is one write at the end.
      access |= FILE_APPEND_DATA;
      share |= FILE_SHARE_WRITE;
      break;
    case FileMode::Replace:
    case FileMode::Update:
      access |= FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES;
      break;
    case FileMode::Read:
      access |= FILE_READ_DATA;
      // Sharing writes lets a log be read while another program still has it open for appending.
      share |= FILE_SHARE_WRITE;
      disposition = ntfile::kFileOpen;
      break;
  }
  treedelete::Handle h = OpenChecked(folder, name, access, share, disposition, error);
  // The file is emptied only after OpenChecked accepted it. A disposition that truncates on
  // opening would already have destroyed the content of a file that is then refused.
  if (h && mode == FileMode::Replace) {
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(h.get(), FileEndOfFileInfo, &end, sizeof(end))) {
      if (error) *error = GetLastError();
      return treedelete::Handle();
    }
  }
  return h;
}

// Never creates the file. Access and sharing are the caller's choice, with the same checks on
// name, links and type as OpenFileIn.
treedelete::Handle OpenExistingIn(const treedelete::Opened& folder, const std::wstring& name, ACCESS_MASK access,
                                  ULONG share, DWORD* error) {
  return OpenChecked(folder, name, access, share, ntfile::kFileOpen, error);
}

}  // namespace heldfolder
