// VARIANT, SAFEARRAY and COleVariant: the OLE Automation values the database
// writer hands to the data-access layer.
//
// Only what the writer and the data-access stand-in use is here: empty, null,
// integers, doubles, booleans, strings (held as CString, standing in for BSTR)
// and one-dimensional safe arrays of bytes. A VARIANT that holds a string or an
// array owns it; VariantClear releases it. COleVariant is a VARIANT that cleans
// up after itself and copies deeply.
// Thread safety: none; a value belongs to one thread at a time.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

using VARTYPE = std::uint16_t;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using VARIANT_BOOL = std::int16_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_ARRAY = 0x2000;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT DISP_E_BADINDEX = HRESULT(0x8002000Bu);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct SAFEARRAYBOUND {
  ULONG cElements = 0;
  LONG lLbound = 0;
};

// A one-dimensional array of bytes (the only kind the stand-in makes).
struct SAFEARRAY {
  VARTYPE vt = VT_UI1;
  LONG lLbound = 0;
  std::vector<BYTE> data;
};

// SafeArrayCreate: one dimension of VT_UI1 only (null otherwise or when the
// bound is missing); the elements start as 0.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
// Copies *value (one byte) to the element at *index; DISP_E_BADINDEX outside.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* index, const void* value);
HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const LONG* index, void* value);
HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT dim, LONG* bound);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
SAFEARRAY* SafeArrayCopy(const SAFEARRAY* psa);

// A tagged value. String and array members are owned by the VARIANT once it
// holds them: VariantClear frees them.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    std::int16_t iVal;
    std::int32_t lVal;
    std::int64_t llVal;
    float fltVal;
    double dblVal;
    double date;
    VARIANT_BOOL boolVal;
    BYTE bVal;
    CString* bstrVal;   // VT_BSTR
    SAFEARRAY* parray;  // VT_ARRAY | VT_UI1
  };
  VARIANT() : llVal(0) {}
};

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
// Deep copy; dst is cleared first.
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);

// A VARIANT that frees what it holds and copies deeply.
class COleVariant : public VARIANT {
public:
  COleVariant() = default;
  COleVariant(const COleVariant& other);
  COleVariant(const VARIANT& other);
  COleVariant(const CString& text);
  COleVariant(LPCTSTR text);
  COleVariant(BYTE value);
  COleVariant(std::int16_t value, VARTYPE vt = VT_I2);  // VT_I2 or VT_BOOL
  COleVariant(std::int32_t value, VARTYPE vt = VT_I4);
  COleVariant(double value);
  // Takes over the array (VT_ARRAY | VT_UI1).
  explicit COleVariant(SAFEARRAY* array);
  ~COleVariant();
  COleVariant& operator=(const COleVariant& other);
  COleVariant& operator=(const VARIANT& other);
  COleVariant& operator=(const CString& text);
  void Clear() { VariantClear(this); }
};