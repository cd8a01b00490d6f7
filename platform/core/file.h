// CFile and CStdioFile over POSIX file descriptors.
//
// Paths are CString (UTF-16) and reach the OS as the bytes they came from
// (CString::ToSystemPath: UTF-8, and a name's bytes that are no UTF-8 as they were). Share modes do
// not exist on Linux: a file that another program holds open still opens; the
// share flags are accepted and ignored. Only regular files open: a folder, a
// FIFO, a socket or a device is refused without waiting (a FIFO without a
// writer would block the open for ever, a device read need never end); the
// path is tested before the open, and the open does not block, so a path
// swapped for a FIFO in between is refused too. Read/Write/Seek/GetLength throw
// CFileException* on failure, Open reports failure by its result (and fills
// the optional exception object), as the framework does.
// A CFile is used by one thread at a time.
#pragma once
#include <functional>

#include "platform/core/cstring.h"
#include "platform/core/exceptions.h"

class CFile {
public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };
  static constexpr int hFileNull = -1;

  CFile() = default;
  CFile(LPCTSTR path, UINT flags);  // throws CFileException* when the open fails
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  virtual BOOL Open(LPCTSTR path, UINT flags, CFileException* error = nullptr);
  virtual void Close();
  // Closes without throwing; used by destructors.
  void Abort();
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  ULONGLONG SeekToBegin() { return Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG GetPosition() const;
  virtual void Flush();
  CString GetFilePath() const { return m_strFileName; }
  bool IsOpen() const { return m_hFile != hFileNull; }

  int m_hFile = hFileNull;

protected:
  CString m_strFileName;
};

// Text file: ReadString reads a line (UTF-8 on disk, CR LF or LF ended);
// WriteString writes the text as UTF-8, "\n" as written.
class CStdioFile : public CFile {
public:
  CStdioFile() = default;
  BOOL ReadString(CString& line);
  void WriteString(LPCTSTR text);
};

// Helpers for file-system facts the program asks about.
bool PathFileExists(const CString& path);

// What stands at a path the program is to read as a file: found with stat and
// the effective user's read permission, without opening anything.
enum class FileToRead {
  readable,      // a regular file the user may read
  missing,       // nothing there (or the path is empty or malformed)
  folder,
  notRegular,    // a FIFO, a socket or a device
  noPermission,  // the file, or a folder on the way to it, may not be read
};
FileToRead CheckFileToRead(const CString& path);
// A path as a program shows it that could not decode some bytes of its names
// (a dialog of the toolkit, a file manager's copied text): each byte that is no
// UTF-8, or each run of them, stands there as U+FFFD. Returns the path that
// exists with those bytes, folder by folder, when one and only one does; a last
// name that nothing matches is kept as it is (a new file to be made). When a
// name is matched by none or by several, the path comes back as given.
CString FindSystemPath(const CString& shown);
// Makes a folder; on failure *error (when given) holds errno (EEXIST when
// something of that name stands there already).
bool CreateDirectory(const CString& path, int* error = nullptr);

// ---- files that get their name only when complete ----
// A file the program makes for the user (the new database, an exported
// table) is written under a name of its own beside the final one,
// "<final name>.unfinished-XXXXXX", and gets the final name only after its
// last byte is on the disk. The final name so holds either nothing (or what
// it held before) or the whole file, also when the program is killed or the
// machine stops halfway; a file left under an unfinished name shows the user
// what it is, and is never used again.

// Makes a new, empty file with an unfinished name for finalPath (a new name
// each call: an earlier one left behind is neither used nor in the way).
// Returns 0 and the name, or the errno of the failure.
int CreateUnfinishedFile(const CString& finalPath, CString* unfinishedPath);

// Removes an unfinished file that will not be finished (a failed write).
void RemoveUnfinishedFile(const CString& unfinishedPath);

// The steps that give a written file its final name.
enum class FinishStep { syncFile, rename, syncFolder };
// Syncs the unfinished file, renames it to finalPath and syncs the folder.
// replace: a file of that name is replaced (in one step); otherwise finding
// one there fails with EEXIST. Returns 0, or the errno of the step that
// failed (*failed names it); then neither the unfinished file nor the name
// this call gave it is left, except where a replacing rename was done and
// only the folder's sync failed: the whole file keeps its name then (the one
// it replaced is gone), which the caller must tell.
int FinishUnfinishedFile(const CString& unfinishedPath, const CString& finalPath, bool replace,
                         FinishStep* failed = nullptr);
// Why finishing failed, in the system's words ("the file could not be
// written to the disk: Input/output error").
CString FinishFailureText(FinishStep step, int error);
// For tests: called before each step with the final path; a non-zero result
// makes that step fail with it as errno (and a test may end the process
// there to see what a kill at that moment leaves). Empty: no faults.
using FinishFault = std::function<int(FinishStep step, const CString& finalPath)>;
void SetFinishFault(FinishFault fault);
