// lstcheck --write-manifest MEDIUM_DIR: writes MEDIUM_DIR\Medium.manifest (common/medium_manifest.h)
// listing every file below MEDIUM_DIR with its size and SHA-256, so that the remover deletes the
// medium and nothing else. Run by the release kit's medium builder, and by an administrator who
// lays out a medium of their own (lstcheck.exe on Windows).
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/medium_manifest.h"
#include "common/sha256.h"
#include "tools/lstcheck/lstcheck.h"
#include "tools/lstcheck/messages.h"

namespace lstcheck {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool HashFile(const fs::path& path, manifest::Entry& entry) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  sha256::Hasher hasher;
  std::vector<char> block(1 << 16);
  std::uint64_t size = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    hasher.Add(block.data(), got);
    size += got;
  }
  if (in.bad()) return false;
  entry.hash = sha256::ToHex(hasher.Finish());
  entry.size = size;
  return true;
}

// Letters a to z in lower case; other bytes stay.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The relative path with backslashes; empty when a part holds a backslash itself (a Linux name).
std::string ManifestPath(const fs::path& relative) {
  std::string joined;
  for (const fs::path& part : relative) {
    const std::string text = Utf8(part);
    if (text.find('\\') != std::string::npos) return {};
    if (!joined.empty()) joined += '\\';
    joined += text;
  }
  return joined;
}

struct Texts {
  std::string (*written)(std::size_t count, const std::string& target);
  const char* notFolder;
  const char* link;
  const char* oddName;
  const char* unreadable;
  const char* cannotWrite;
};

constexpr Texts kEn = {
    [](std::size_t n, const std::string& target) { return std::to_string(n) + " files listed in " + target; },
    "not a folder: ", "a link is no part of a medium: ", "a name the manifest cannot hold: ",
    "cannot read: ", "cannot write: ",
};
constexpr Texts kJa = {
    [](std::size_t n, const std::string& target) { return target + " に " + std::to_string(n) + " 個のファイルを記載しました"; },
    "フォルダではありません: ", "リンクは媒体に入れられません: ",
    "マニフェストに書けない名前です: ", "読めません: ", "書けません: ",
};

}  // namespace

int WriteManifest(const fs::path& medium, std::string& out, std::string& err) {
  const Texts& t = SystemLanguage() == Lang::kJa ? kJa : kEn;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(medium, ec))) {
    err += t.notFolder + Utf8(medium) + "\n";
    return 3;
  }
  std::vector<manifest::Entry> entries;
  const auto options = fs::directory_options::none;  // links to folders are not entered
  for (auto it = fs::recursive_directory_iterator(medium, options, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    const fs::path relative = it->path().lexically_relative(medium);
    if (fs::is_symlink(status)) {
      err += t.link + Utf8(it->path()) + "\n";
      return 3;
    }
    if (fs::is_directory(status)) continue;
    manifest::Entry entry;
    entry.path = ManifestPath(relative);
    // The manifest does not list itself (nor a half-written one of ours).
    const std::string lower = LowerAscii(entry.path);
    if (lower == LowerAscii(manifest::kFileName) || lower == LowerAscii(manifest::kFileName) + ".tmp") continue;
    if (!manifest::IsPlainRelativePath(entry.path)) {
      err += t.oddName + Utf8(it->path()) + "\n";
      return 3;
    }
    if (!fs::is_regular_file(status) || !HashFile(it->path(), entry)) {
      err += t.unreadable + Utf8(it->path()) + "\n";
      return 3;
    }
    entries.push_back(std::move(entry));
  }
  if (ec) {
    err += t.unreadable + Utf8(medium) + "\n";
    return 3;
  }
  // Written beside, then put in place whole.
  const fs::path target = medium / manifest::kFileName;
  const fs::path temporary = medium / (std::string(manifest::kFileName) + ".tmp");
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    const std::string text = manifest::Format(entries);
    // Two names of one file on Windows (other letter case) would make the remover take no manifest.
    if (!manifest::Parse(text)) {
      file.close();
      fs::remove(temporary, ec);
      err += t.oddName + Utf8(medium) + "\n";
      return 3;
    }
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) {
      fs::remove(temporary, ec);
      err += t.cannotWrite + Utf8(target) + "\n";
      return 3;
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    err += t.cannotWrite + Utf8(target) + "\n";
    return 3;
  }
  out += t.written(entries.size(), Utf8(target)) + "\n";
  return 0;
}

}  // namespace lstcheck
