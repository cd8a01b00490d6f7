/*
 * Wraps POSIX file descriptors in CFile and CStdioFile, which report failure by throwing
 * heap-allocated CFileException objects whose cause comes from errno through CauseFromErrno. Names
 * travel as CString and become bytes through ToSystemPath, so escaped non-UTF-8 bytes reach the
 * system unchanged, and FindSystemPath maps a displayed name with U+FFFD back to a real entry.
 * Open accepts only regular files, and each I/O call throws when no descriptor is held. A second
 * part writes a file under a name from CreateUnfinishedFile, then FinishUnfinishedFile syncs it,
 * renames it and syncs its folder, calling an optional fault hook before each step.
 */
#include "platform/core/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <string>

namespace {
// The caller throws the returned pointer; the catcher must call Delete on it.
CFileException* MakeError(int err, const CString& name) {
  return new CFileException(CFileException::CauseFromErrno(err), err, name);
}
}  // namespace

// 0 gives none and any errno not listed gives genericException.
int CFileException::CauseFromErrno(int err) {
  switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return badPath;
    case EMFILE: case ENFILE: return tooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE: case EINVAL: return badSeek;
    case EIO: return hardIO;
    case ENOSPC: case EDQUOT: return diskFull;
    case EBUSY: case ETXTBSY: return sharingViolation;
    default: return genericException;
  }
}

CString CFileException::GetErrorMessage() const {
  CString s;
  // The system's own words, then the file they are about.
  if (m_lOsError != 0)
    s.Format(u"%s (%s)", (LPCTSTR)CString::FromUtf8(std::strerror(m_lOsError)), (LPCTSTR)m_strFileName);
  else
    s.Format(u"File error %d on %s", m_cause, (LPCTSTR)m_strFileName);
  return s;
}

// Open fills the local e, and a heap copy of it is thrown.
CFile::CFile(LPCTSTR path, UINT flags) {
  CFileException e;
  if (!Open(path, flags, &e)) throw new CFileException(e);
}

// Abort, not Close, so a failing close never throws from a destructor.
CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCTSTR path, UINT flags, CFileException* error) {
  // Reopening closes any earlier descriptor without reporting errors.
  if (IsOpen()) Abort();
  m_strFileName = CString(path);
  int oflags = O_CLOEXEC;
  // Any value of the two low bits other than write or read-write opens read-only.
  switch (flags & 0x3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
  }
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  std::string p = m_strFileName.ToSystemPath();
  // A directory is reported as accessDenied with EISDIR, anything else as invalidFile with ENXIO.
  auto refuse = [&](const struct stat& st) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    if (error)
      *error = CFileException(S_ISDIR(st.st_mode) ? CFileException::accessDenied : CFileException::invalidFile, err,
                              m_strFileName);
    return FALSE;
  };
  // Nothing but a regular file is opened at all: opening a device can act on it.
  struct stat st;
  // A failed stat, as for a file modeCreate is about to make, falls through to open, which reports
  // its own error.
  if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st);
  // O_NONBLOCK: should the path have become a FIFO since, the open returns at
  // once (and the test below refuses it); regular files ignore the flag.
  int fd = ::open(p.c_str(), oflags | O_NONBLOCK, 0644);
  if (fd < 0) {
    if (error) *error = CFileException(CFileException::CauseFromErrno(errno), errno, m_strFileName);
    return FALSE;
  }
  // The check is repeated on the descriptor itself, covering a path that changed after the stat.
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(st);
  }
  const int fl = ::fcntl(fd, F_GETFL);
  // Blocking mode is restored so later reads and writes wait as usual.
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  m_hFile = fd;
  return TRUE;
}

// m_hFile is cleared before close, so a throwing close still leaves the object closed and the
// destructor does not close again.
void CFile::Close() {
  if (!IsOpen()) return;
  int fd = m_hFile;
  m_hFile = hFileNull;
  if (::close(fd) != 0) throw MakeError(errno, m_strFileName);
}

void CFile::Abort() {
  if (IsOpen()) {
    ::close(m_hFile);
    m_hFile = hFileNull;
  }
}

// Loops over short reads and retries EINTR; fewer bytes than count come back only at end of file,
// e.g. 30 when 100 are asked with 30 left.
UINT CFile::Read(void* buffer, UINT count) {
  if (!IsOpen()) throw new CFileException(CFileException::invalidFile, EBADF, m_strFileName);
  UINT done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(m_hFile, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw MakeError(errno, m_strFileName);
    }
    if (n == 0) break;
    done += UINT(n);
  }
  return done;
}

// Either all count bytes are written or an exception is thrown.
void CFile::Write(const void* buffer, UINT count) {
  if (!IsOpen()) throw new CFileException(CFileException::invalidFile, EBADF, m_strFileName);
  UINT done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(m_hFile, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw MakeError(errno, m_strFileName);
    }
    done += UINT(n);
  }
}

// Any from other than current or end counts from the start; the new absolute position is returned.
ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (!IsOpen()) throw new CFileException(CFileException::invalidFile, EBADF, m_strFileName);
  int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(m_hFile, off_t(offset), whence);
  if (r < 0) throw MakeError(errno, m_strFileName);
  return ULONGLONG(r);
}

ULONGLONG CFile::GetLength() const {
  if (!IsOpen()) throw new CFileException(CFileException::invalidFile, EBADF, m_strFileName);
  struct stat st;
  if (::fstat(m_hFile, &st) != 0) throw MakeError(errno, m_strFileName);
  return ULONGLONG(st.st_size);
}

ULONGLONG CFile::GetPosition() const {
  if (!IsOpen()) throw new CFileException(CFileException::invalidFile, EBADF, m_strFileName);
  off_t r = ::lseek(m_hFile, 0, SEEK_CUR);
  if (r < 0) throw MakeError(errno, m_strFileName);
  return ULONGLONG(r);
}

// EINVAL means the descriptor cannot be synced and counts as success; a closed file is a no-op.
void CFile::Flush() {
  if (IsOpen() && ::fsync(m_hFile) != 0 && errno != EINVAL) throw MakeError(errno, m_strFileName);
}

// Reads one byte at a time up to '\n', which is dropped with one '\r' before it. FALSE comes only
// when no byte was read, so an empty line "\n" gives TRUE and an empty string.
BOOL CStdioFile::ReadString(CString& line) {
  std::string bytes;
  char c;
  bool any = false;
  while (Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    bytes += c;
  }
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  line = CString::FromUtf8(bytes);
  return any ? TRUE : FALSE;
}

// The text is written as UTF-8 with no line end added.
void CStdioFile::WriteString(LPCTSTR text) {
  std::string s = CString(text).ToUtf8();
  Write(s.data(), UINT(s.size()));
}

// stat follows symbolic links, and any kind of entry counts as existing.
bool PathFileExists(const CString& path) {
  struct stat st;
  return ::stat(path.ToSystemPath().c_str(), &st) == 0;
}

FileToRead CheckFileToRead(const CString& path) {
  if (path.IsEmpty()) return FileToRead::missing;
  const std::string p = path.ToSystemPath();
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return errno == EACCES ? FileToRead::noPermission : FileToRead::missing;
  if (S_ISDIR(st.st_mode)) return FileToRead::folder;
  if (!S_ISREG(st.st_mode)) return FileToRead::notRegular;
  // The effective ids decide what open() may do.
  if (::faccessat(AT_FDCWD, p.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES) return FileToRead::noPermission;
  // A faccessat failure other than EACCES still answers readable, leaving open to report it.
  return FileToRead::readable;
}

namespace {

// A name with each run of undecodable bytes (escaped or shown as U+FFFD) as
// one U+FFFD: how two programs may show the same name differently.
std::u16string Blurred(const std::u16string& name) {
  // E.g. "caf" followed by U+DCE9 and U+DCE8 becomes "caf" plus one U+FFFD.
  std::u16string out;
  bool inRun = false;
  for (char16_t c : name) {
    const bool lost = c == 0xFFFD || (c >= 0xDC80 && c <= 0xDCFF);
    if (lost && inRun) continue;
    inRun = lost;
    out += lost ? char16_t(0xFFFD) : c;
  }
  return out;
}

}  // namespace

// Each component holding U+FFFD is looked up in its parent folder by blurred name. The shown path
// comes back whenever the folder cannot be opened, several entries match, or a folder component
// matches none; an unmatched last component is kept as shown.
CString FindSystemPath(const CString& shown) {
  const std::u16string& text = shown.str();
  if (text.find(char16_t(0xFFFD)) == std::u16string::npos) return shown;
  CString found;
  std::size_t at = 0;
  // <= lets a trailing slash yield an empty last name; an absolute path starts with an empty name,
  // so found becomes "/".
  while (at <= text.size()) {
    std::size_t slash = text.find(u'/', at);
    if (slash == std::u16string::npos) slash = text.size();
    const std::u16string name = text.substr(at, slash - at);
    const bool last = slash == text.size();
    if (name.find(char16_t(0xFFFD)) == std::u16string::npos) {
      found.str() += name;
    } else {
      // A relative path is searched from ".".
      const std::string folder = found.IsEmpty() ? std::string(".") : found.ToSystemPath();
      DIR* dir = ::opendir(folder.c_str());
      if (!dir) return shown;
      const std::u16string wanted = Blurred(name);
      CString match;
      int matches = 0;
      while (const dirent* e = ::readdir(dir)) {
        // Entries are decoded as FromSystemPath does, so names with non-UTF-8 bytes blur the same
        // way as the shown name.
        CString candidate = CString::FromSystemPath(e->d_name);
        // The first match is kept while counting continues, so a second match can be detected.
        if (Blurred(candidate.str()) == wanted && ++matches == 1) match = std::move(candidate);
      }
      ::closedir(dir);
      if (matches > 1 || (matches == 0 && !last)) return shown;
      found.str() += matches == 1 ? match.str() : name;
    }
    if (last) break;
    found.str() += u'/';
    at = slash + 1;
  }
  return found;
}

// errno is stored only on failure; the mode is reduced by the process umask.
bool CreateDirectory(const CString& path, int* error) {
  if (::mkdir(path.ToSystemPath().c_str(), 0755) == 0) return true;
  if (error) *error = errno;
  return false;
}

// ---- files that get their name only when complete ----

namespace {

constexpr char kUnfinished[] = ".unfinished-";
constexpr std::size_t kNameMax = 255;  // bytes of one file name

// Guards g_finishFault; FaultAt copies the hook under the lock and calls it outside, so a hook may
// call SetFinishFault.
std::mutex g_finishFaultLock;
FinishFault g_finishFault;

int FaultAt(FinishStep step, const CString& finalPath) {
  FinishFault f;
  {
    std::lock_guard<std::mutex> lock(g_finishFaultLock);
    f = g_finishFault;
  }
  return f ? f(step, finalPath) : 0;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns 0 or the errno of the open or the sync.
int SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  // A file system that cannot sync a folder says EINVAL: nothing to wait for.
  const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return err;
}

// Renames without replacing what stands at `to`: EEXIST when something does.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  // EINVAL and ENOSYS mean the rename is not supported here, so the fallbacks below are tried.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // A file system without that rename: a second link claims the name, then
  // the unfinished one goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return errno;
  // Nor links (FAT): a last look, then the plain rename.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// An empty function removes the hook.
void SetFinishFault(FinishFault fault) {
  std::lock_guard<std::mutex> lock(g_finishFaultLock);
  g_finishFault = std::move(fault);
}

int CreateUnfinishedFile(const CString& finalPath, CString* unfinishedPath) {
  std::string base = finalPath.ToSystemPath();
  const std::size_t slash = base.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  // The unfinished name must stay a valid file name: a long final name is
  // cut (never inside a UTF-8 sequence) to leave room for the suffix.
  const std::size_t room = kNameMax - (sizeof(kUnfinished) - 1) - 6;
  if (base.size() - nameAt > room) {
    std::size_t cut = nameAt + room;
    while (cut > nameAt && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937_64 random((std::uint64_t(seed()) << 32) ^ seed() ^ std::uint64_t(::getpid()));
  int err = EEXIST;
  // Only EEXIST tries another name, up to 100 times; any other error is returned at once.
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    std::string path = base + kUnfinished;
    for (int i = 0; i < 6; ++i) path += kChars[random() % (sizeof(kChars) - 1)];
    CString name = CString::FromSystemPath(path);  // before the file is made: no memory, no file
    // O_EXCL never reuses an existing file; the new file is left empty and closed for the caller
    // to open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      *unfinishedPath = std::move(name);
      return 0;
    }
    err = errno;
  }
  return err;
}

// An empty path is ignored, as are unlink errors.
void RemoveUnfinishedFile(const CString& unfinishedPath) {
  if (!unfinishedPath.IsEmpty()) ::unlink(unfinishedPath.ToSystemPath().c_str());
}

// Returns 0 or an errno, and stores in failed the step that failed.
int FinishUnfinishedFile(const CString& unfinishedPath, const CString& finalPath, bool replace, FinishStep* failed) {
  // Everything that takes memory comes before the rename.
  const std::string from = unfinishedPath.ToSystemPath(), to = finalPath.ToSystemPath(), folder = FolderOf(to);
  FinishStep step = FinishStep::syncFile;
  // A nonzero value from the fault hook stands as that step's errno.
  int err = FaultAt(step, finalPath);
  if (!err) err = SyncPath(from, O_RDONLY);
  if (!err) {
    step = FinishStep::rename;
    err = FaultAt(step, finalPath);
    // With replace, rename overwrites the target in one step; without it RenameNoReplace answers
    // EEXIST.
    if (!err) err = replace ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : RenameNoReplace(from, to);
  }
  if (!err) {
    step = FinishStep::syncFolder;
    err = FaultAt(step, finalPath);
    if (!err) err = SyncPath(folder, O_RDONLY | O_DIRECTORY);
    // The name may not survive a power cut. A new name is taken back: the
    // caller says nothing was written. A replaced file is gone already, so
    // the whole new one keeps the name.
    if (err && !replace) ::unlink(to.c_str());
  }
  if (err) {
    // The unfinished file is removed after a failure up to the rename; after it, that name no
    // longer exists.
    if (step != FinishStep::syncFolder) ::unlink(from.c_str());
    if (failed) *failed = step;
  }
  return err;
}

// The step phrase is followed by the strerror text of error.
CString FinishFailureText(FinishStep step, int error) {
  const CString why = CString::FromUtf8(std::strerror(error));
  switch (step) {
    case FinishStep::syncFile: return u"the file could not be written to the disk: " + why;
    case FinishStep::rename: return u"the file could not be given its name: " + why;
    case FinishStep::syncFolder: return u"its name could not be written to the disk: " + why;
  }
  return why;
}
