/*
 * Encodes the bitmap in memory first and only then claims a file name, so a failure while encoding
 * leaves nothing on the disk. The name search runs through a callback that creates the file
 * itself, which makes testing a name and taking it a single step. When creating, writing or
 * closing fails, its errno is kept and turned into the user's text that ESnapshotError carries.
 */
#include "app/options/Snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/SysUtils.h"

namespace app {

namespace {

// Only the last dot counts: "/v/a.b.mp4" gives "a.b". A name whose only dot comes first, such as
// ".mp4", gives an empty text.
rtl::String BaseName(const rtl::String& path) {
  const std::size_t slash = path.rfind(u'/');
  rtl::String name = slash == rtl::String::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(u'.');
  if (dot != rtl::String::npos) name.resize(dot);
  return name;
}

}  // namespace

// Asks about the names in rising order and ends only when the callback answers false: for
// "/v/clip.mp4" saved as PNG it tries "clip_1.png", then "clip_2.png". The callback therefore has
// to answer false on a hopeless error too, or the search would go on.
rtl::String SnapshotFileName(const rtl::String& folder, const rtl::String& playerFileName,
                             TSnapshotPicture picture, const TNameTakenFunc& taken) {
  const rtl::String stem = folder + u"/" + BaseName(playerFileName) + u"_";
  const rtl::String ext = PictureExtension(picture);
  for (int n = 1;; ++n) {
    rtl::String name = stem + rtl::IntToStr(n) + ext;
    if (!taken(name)) return name;
  }
}

namespace {

// Why a snapshot could not be written, in the user's words.
rtl::String SnapshotFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return u"快照目录所在的磁盘已满";
    case EACCES:
    case EPERM: return u"没有写入快照目录的权限";
    case EROFS: return u"快照目录所在的磁盘是只读的";
    case ENOENT:
    case ENOTDIR: return u"快照目录不存在（已被移动、改名或删除）";
    case ENAMETOOLONG: return u"快照的文件名太长";
    default: return u"写入快照文件时出错";
  }
}

// One write may take fewer bytes than asked, so the loop moves on by what was taken until nothing
// is left. A call interrupted by a signal is simply repeated.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

rtl::String SaveSnapshot(gdi::TBitmap& frame, const rtl::String& folder,
                         const rtl::String& playerFileName, TSnapshotPicture picture) {
  if (frame.Width() <= 0) return {};
  // The picture is made first, then written to a name that nothing had a
  // moment before: created new, never through a link, never over a file.
  rtl::TMemoryStream bytes;
  switch (picture) {
    case TSnapshotPicture::Bmp: frame.SaveToStream(&bytes); break;
    case TSnapshotPicture::Jpg: {
      gdi::TJPEGImage image;
      image.Assign(&frame);
      image.SaveToStream(&bytes);
      break;
    }
    case TSnapshotPicture::Gif: {
      gdi::TGIFImage image;
      image.Assign(&frame);
      image.SaveToStream(&bytes);
      break;
    }
    case TSnapshotPicture::Png: {
      gdi::TPNGImage image;
      image.Assign(&frame);
      image.SaveToStream(&bytes);
      break;
    }
  }
  // Anything that has the name, a link leading nowhere included, takes it.
  int fd = -1;
  int error = 0;
  const rtl::String name = SnapshotFileName(folder, playerFileName, picture, [&](const rtl::String& AName) {
    fd = ::open(rtl::StringToFileName(AName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // False ends the search with the new file open. Only EEXIST moves on to the next number; other
    // errors also end it, and fd, still -1, tells the failure from a success.
    if (fd >= 0 || errno == EEXIST) return fd < 0;
    error = errno;
    return false;
  });
  if (fd < 0) throw ESnapshotError(SnapshotFailure(error));
  bool written = WriteAll(fd, static_cast<const char*>(bytes.Memory()), static_cast<std::size_t>(bytes.Size()));
  // Read before close, which may set errno anew.
  if (!written) error = errno;
  // Some file systems report a failed write only on close, so its result counts too, but it does
  // not replace an earlier write error.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    // Nothing half-written stays behind.
    ::unlink(rtl::StringToFileName(name).c_str());
    throw ESnapshotError(SnapshotFailure(error));
  }
  return name;
}

}  // namespace app
