// The exception family of the platform layer. As in the framework the program
// is written against, exceptions are thrown as pointers to heap objects
// (`throw new CFileException(...)`) and the catcher calls Delete().
#pragma once
#include "platform/core/cstring.h"

class CException {
public:
  virtual ~CException() = default;
  void Delete() { delete this; }
  virtual CString GetErrorMessage() const { return CString(u"Unknown error"); }
};

class CMemoryException : public CException {
public:
  CString GetErrorMessage() const override { return CString(u"Out of memory"); }
};

class CFileException : public CException {
public:
  enum {
    none = 0,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };
  CFileException() = default;
  CFileException(int cause, int osError = 0, const CString& file = CString())
      : m_cause(cause), m_lOsError(osError), m_strFileName(file) {}
  CString GetErrorMessage() const override;
  // Maps an errno value to a cause.
  static int CauseFromErrno(int err);

  int m_cause = none;
  int m_lOsError = 0;
  CString m_strFileName;
};

class CNotSupportedException : public CException {};
class CInvalidArgException : public CException {};
