// A SQLite VFS over the default one that acts as a disk with a fixed amount of
// free space: a write that would make the files grow past it fails with
// SQLITE_FULL, as the default VFS fails on ENOSPC; and, for the tests that
// end a writer at a chosen moment, a hook run before every write. It is the
// default VFS while the object lives (the store opens its files through the
// default VFS), so a test reaches the real store's commits without a real
// full disk.
#pragma once
#include <sqlite3.h>

#include <cstring>
#include <functional>

class FullDiskVfs {
public:
  // freeBytes < 0: no limit (only the hook).
  explicit FullDiskVfs(sqlite3_int64 freeBytes, std::function<void(int write)> beforeWrite = nullptr)
      : m_free(freeBytes), m_beforeWrite(std::move(beforeWrite)) {
    s_current = this;
    m_real = sqlite3_vfs_find(nullptr);
    m_vfs = *m_real;
    m_vfs.zName = "full_disk_test";
    m_vfs.szOsFile = int(sizeof(File)) + m_real->szOsFile;
    m_vfs.xOpen = &Open;
    sqlite3_vfs_register(&m_vfs, 1);
  }
  ~FullDiskVfs() {
    sqlite3_vfs_unregister(&m_vfs);
    sqlite3_vfs_register(m_real, 1);
    s_current = nullptr;
  }
  FullDiskVfs(const FullDiskVfs&) = delete;
  FullDiskVfs& operator=(const FullDiskVfs&) = delete;

  // The free space from now on (< 0: no limit): the disk fills up at a
  // chosen moment, for files opened before as well.
  void SetFree(sqlite3_int64 freeBytes) {
    m_free = freeBytes;
    m_used = 0;
  }
  int Refusals() const { return m_refusals; }
  int Writes() const { return m_writes; }

private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;  // follows this struct in the same allocation
  };
  static File* F(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    FullDiskVfs* self = s_current;
    File* f = F(file);
    std::memset(f, 0, sizeof(File));
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    const int rc = self->m_real->xOpen(self->m_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      f->base.pMethods = nullptr;
      return rc;
    }
    f->base.pMethods = &s_methods;
    return SQLITE_OK;
  }

  static int Close(sqlite3_file* f) {
    const int rc = F(f)->real->pMethods ? F(f)->real->pMethods->xClose(F(f)->real) : SQLITE_OK;
    return rc;
  }
  static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    return F(f)->real->pMethods->xRead(F(f)->real, p, n, at);
  }
  static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    FullDiskVfs* self = s_current;
    sqlite3_file* real = F(f)->real;
    if (self->m_beforeWrite) self->m_beforeWrite(self->m_writes);
    ++self->m_writes;
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    const sqlite3_int64 grows = at + n > size ? at + n - size : 0;
    if (self->m_free >= 0 && grows > 0) {
      if (self->m_used + grows > self->m_free) {
        ++self->m_refusals;
        return SQLITE_FULL;
      }
      self->m_used += grows;
    }
    return real->pMethods->xWrite(real, p, n, at);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return F(f)->real->pMethods->xTruncate(F(f)->real, size);
  }
  static int Sync(sqlite3_file* f, int flags) { return F(f)->real->pMethods->xSync(F(f)->real, flags); }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return F(f)->real->pMethods->xFileSize(F(f)->real, size);
  }
  static int Lock(sqlite3_file* f, int l) { return F(f)->real->pMethods->xLock(F(f)->real, l); }
  static int Unlock(sqlite3_file* f, int l) { return F(f)->real->pMethods->xUnlock(F(f)->real, l); }
  static int CheckReserved(sqlite3_file* f, int* out) {
    return F(f)->real->pMethods->xCheckReservedLock(F(f)->real, out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return F(f)->real->pMethods->xFileControl(F(f)->real, op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return F(f)->real->pMethods->xSectorSize(F(f)->real); }
  static int Device(sqlite3_file* f) { return F(f)->real->pMethods->xDeviceCharacteristics(F(f)->real); }

  static inline const sqlite3_io_methods s_methods = {
      1,        &Close,      &Read,          &Write,       &Truncate,   &Sync,   &FileSize,
      &Lock,    &Unlock,     &CheckReserved, &FileControl, &SectorSize, &Device, nullptr,
      nullptr,  nullptr,     nullptr,        nullptr,      nullptr};
  static inline FullDiskVfs* s_current = nullptr;

  sqlite3_vfs* m_real = nullptr;
  sqlite3_vfs m_vfs{};
  sqlite3_int64 m_free;
  sqlite3_int64 m_used = 0;
  std::function<void(int)> m_beforeWrite;
  int m_refusals = 0;
  int m_writes = 0;
};
