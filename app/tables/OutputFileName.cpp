#include "app/tables/OutputFileName.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"

namespace tables {

namespace {

rtl::String Decimal(unsigned long long n) {
  const std::string text = std::to_string(n);
  return rtl::String(text.begin(), text.end());
}

// The longest file name, in bytes, that the file systems the program writes
// to take (some claim more, counting characters, and refuse it all the same).
constexpr std::size_t kMaxNameBytes = 255;

// base + tail, with base cut short (on a character boundary) where the whole
// would be longer than a file name may be.
rtl::String FitName(rtl::String base, const rtl::String& tail) {
  const std::size_t tailBytes = rtl::StringToFileName(tail).size();
  while (!base.empty() && rtl::StringToFileName(base).size() + tailBytes > kMaxNameBytes) {
    base.pop_back();
    // Never half of a surrogate pair.
    if (!base.empty() && base.back() >= 0xD800 && base.back() <= 0xDBFF) base.pop_back();
  }
  return base + tail;
}

}  // namespace

rtl::String FileNamePart(const rtl::String& path) {
  const std::size_t slash = path.rfind(u'/');
  return slash == rtl::String::npos ? path : path.substr(slash + 1);
}

rtl::String ReplaceFileNameExt(const rtl::String& fileName, const rtl::String& ext) {
  const std::size_t dot = fileName.rfind(u'.');
  return (dot == rtl::String::npos ? fileName : fileName.substr(0, dot)) + ext;
}

rtl::String BuildOutputFileName(const rtl::String& folder, const rtl::String& inputFileName,
                                const rtl::String& ext) {
  const rtl::String name = FileNamePart(inputFileName);
  const std::size_t dot = name.rfind(u'.');
  return folder + u"/" + FitName(dot == rtl::String::npos ? name : name.substr(0, dot), ext);
}

rtl::String MakeUniqueOutputFileName(const rtl::String& outputFileName, const rtl::String& folder,
                                     bool overwrite, const TFileExistsFunc& fileExists,
                                     const TFileExistsFunc& queued) {
  const rtl::String name = FileNamePart(outputFileName);
  const std::size_t dot = name.rfind(u'.');
  const rtl::String ext = dot == rtl::String::npos ? rtl::String() : name.substr(dot);
  const rtl::String base = name.substr(0, name.size() - ext.size());

  auto taken = [&](const rtl::String& AName) {
    return (queued && queued(AName)) || (!overwrite && fileExists(AName));
  };
  rtl::String candidate = folder + u"/" + FitName(base, ext);
  for (unsigned long long n = 1; taken(candidate); ++n)
    candidate = folder + u"/" + FitName(base, u"_" + Decimal(n) + ext);
  return candidate;
}

bool OutputNameTaken(const rtl::String& fileName) {
  std::error_code ec;
  const std::filesystem::path path(rtl::StringToFileName(fileName));
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!ec && std::filesystem::exists(status)) return true;
  // A name that folds to one the folder lists is taken too, on every disk:
  // the folder's own listing tells it, not what the disk answers for it.
  const rtl::String name = FileNamePart(fileName);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (rtl::NamesFoldAlike(rtl::FileNameToString(it->path().filename().string()), name)) return true;
  return false;
}

bool SameFileOnDisk(const rtl::String& a, const rtl::String& b) {
  if (a == b) return true;
  // Paths a disk that folds case or normalises takes for one lead to one
  // file, whatever this disk is: its inode numbers do not tell it (FUSE
  // gives each spelling a number of its own).
  return SameFile(FileIdentityOf(a), FileIdentityOf(b));
}

rtl::String FoldedPathOf(const rtl::String& path, bool ATouchDisk) {
  if (path.empty()) return {};
  rtl::String absolute = rtl::ExpandFileName(path);
  if (ATouchDisk) {
    std::error_code ec;
    const std::filesystem::path c = std::filesystem::weakly_canonical(rtl::StringToFileName(absolute), ec);
    if (!ec) absolute = rtl::FileNameToString(c.string());
  }
  return rtl::FoldedFileName(rtl::ExcludeTrailingPathDelimiter(absolute));
}

TFileIdentity FileIdentityOf(const rtl::String& path, bool ATouchDisk) {
  TFileIdentity id;
  if (path.empty()) return id;
  id.Key = FoldedPathOf(path, ATouchDisk);
  struct stat st {};
  if (ATouchDisk && stat(rtl::StringToFileName(path).c_str(), &st) == 0) {
    id.Exists = true;
    id.Dev = st.st_dev;
    id.Ino = st.st_ino;
  }
  return id;
}

bool SameFile(const TFileIdentity& a, const TFileIdentity& b) {
  if (!a.Key.empty() && a.Key == b.Key) return true;
  return a.Exists && b.Exists && a.Dev == b.Dev && a.Ino == b.Ino;
}

void TQueuedNames::AddName(const rtl::String& AName) { names_.insert(rtl::FoldedFileName(FileNamePart(AName))); }

void TQueuedNames::AddSource(const TFileIdentity& AFile) {
  if (!AFile.Key.empty()) sources_.insert(AFile.Key);
  if (AFile.Exists) nodes_.insert({AFile.Dev, AFile.Ino});
}

bool TQueuedNames::Writes(const rtl::String& AName) const {
  return names_.count(rtl::FoldedFileName(FileNamePart(AName))) > 0;
}

bool TQueuedNames::Reads(const TFileIdentity& AFile) const {
  if (!AFile.Key.empty() && sources_.count(AFile.Key) > 0) return true;
  return AFile.Exists && nodes_.count({AFile.Dev, AFile.Ino}) > 0;
}

bool TQueuedNames::Taken(const rtl::String& AName, const rtl::String& AFolder) const {
  if (Writes(AName)) return true;
  rtl::String path = AName;
  if (AName.find(u'/') == rtl::String::npos)
    path = !AFolder.empty() && AFolder.back() == u'/' ? AFolder + AName : AFolder + u"/" + AName;
  return Reads(FileIdentityOf(path));
}

}  // namespace tables
