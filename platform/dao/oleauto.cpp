/*
 * Implements the few OLE Automation calls the writer needs: a byte safe array is a vector of bytes
 * plus a lower bound, and each element call maps the caller's index onto the vector through that
 * bound. VariantClear frees the string or array a VARIANT owns and resets it to empty, and
 * VariantCopy clears the destination and then copies deeply. COleVariant is built on these two
 * calls, so its constructors, assignments and destructor keep the same ownership. The allocating
 * functions here return null or E_OUTOFMEMORY on allocation failure, except the COleVariant string
 * setters.
 */
#include "platform/dao/oleauto.h"

#include <new>

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  if (vt != VT_UI1 || dims != 1 || !bounds) return nullptr;
  SAFEARRAY* psa = new (std::nothrow) SAFEARRAY;
  if (!psa) return nullptr;
  try {
    // A huge element count can make the vector throw; the catch turns that into a null result and
    // frees the half-built array.
    psa->data.assign(bounds->cElements, 0);
  } catch (...) {
    delete psa;
    return nullptr;
  }
  psa->lLbound = bounds->lLbound;
  return psa;
}

static bool ElementSlot(const SAFEARRAY* psa, const LONG* index, std::size_t* at) {
  if (!psa || !index) return false;
  // The subtraction is done in 64 bits so index minus bound cannot overflow a LONG; with lLbound
  // 1, index 0 gives -1 and is refused.
  long long i = (long long)*index - psa->lLbound;
  if (i < 0 || (unsigned long long)i >= psa->data.size()) return false;
  *at = std::size_t(i);
  return true;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* index, const void* value) {
  std::size_t at;
  if (!value) return E_INVALIDARG;
  if (!ElementSlot(psa, index, &at)) return DISP_E_BADINDEX;
  psa->data[at] = *static_cast<const BYTE*>(value);
  return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const LONG* index, void* value) {
  std::size_t at;
  if (!value) return E_INVALIDARG;
  if (!ElementSlot(psa, index, &at)) return DISP_E_BADINDEX;
  *static_cast<BYTE*>(value) = psa->data[at];
  return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = psa->lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = LONG(psa->lLbound + (long long)psa->data.size() - 1);
  return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  delete psa;
  return S_OK;
}

SAFEARRAY* SafeArrayCopy(const SAFEARRAY* psa) {
  if (!psa) return nullptr;
  SAFEARRAY* copy = new (std::nothrow) SAFEARRAY;
  if (!copy) return nullptr;
  try {
    *copy = *psa;
  } catch (...) {
    delete copy;
    return nullptr;
  }
  return copy;
}

void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // Only string and byte-array payloads are owned; the other kinds have nothing to free.
  if (v->vt == VT_BSTR) delete v->bstrVal;
  else if (v->vt == (VT_ARRAY | VT_UI1)) SafeArrayDestroy(v->parray);
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_INVALIDARG;
  // Without this, clearing dst would free the very payload about to be copied.
  if (dst == src) return S_OK;
  VariantClear(dst);
  if (src->vt == VT_BSTR) {
    // A null string pointer is copied as an empty string, not as null.
    CString* copy = new (std::nothrow) CString(src->bstrVal ? *src->bstrVal : CString());
    if (!copy) return E_OUTOFMEMORY;
    dst->bstrVal = copy;
  } else if (src->vt == (VT_ARRAY | VT_UI1)) {
    SAFEARRAY* copy = src->parray ? SafeArrayCopy(src->parray) : nullptr;
    // A null array stays null; only a failed copy is an error, and dst is then left empty.
    if (src->parray && !copy) return E_OUTOFMEMORY;
    dst->parray = copy;
  } else {
    dst->llVal = src->llVal;
  }
  dst->vt = src->vt;
  return S_OK;
}

// The VARIANT base starts empty, so VariantCopy's clear of dst frees nothing.
COleVariant::COleVariant(const COleVariant& other) : VARIANT() { VariantCopy(this, &other); }
COleVariant::COleVariant(const VARIANT& other) : VARIANT() { VariantCopy(this, &other); }
COleVariant::COleVariant(const CString& text) : VARIANT() {
  bstrVal = new CString(text);
  vt = VT_BSTR;
}
COleVariant::COleVariant(LPCTSTR text) : COleVariant(CString(text)) {}
COleVariant::COleVariant(BYTE value) : VARIANT() {
  vt = VT_UI1;
  bVal = value;
}
COleVariant::COleVariant(std::int16_t value, VARTYPE type) : VARIANT() {
  // Any nonzero value becomes VARIANT_TRUE (-1); for example 1 is stored as -1.
  if (type == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I2;
    iVal = value;
  }
}
COleVariant::COleVariant(std::int32_t value, VARTYPE type) : VARIANT() {
  if (type == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I4;
    lVal = value;
  }
}
COleVariant::COleVariant(double value) : VARIANT() {
  vt = VT_R8;
  dblVal = value;
}
// The variant takes ownership: its destructor destroys the array.
COleVariant::COleVariant(SAFEARRAY* array) : VARIANT() {
  vt = VT_ARRAY | VT_UI1;
  parray = array;
}
COleVariant::~COleVariant() { VariantClear(this); }
COleVariant& COleVariant::operator=(const COleVariant& other) {
  VariantCopy(this, &other);
  return *this;
}
COleVariant& COleVariant::operator=(const VARIANT& other) {
  VariantCopy(this, &other);
  return *this;
}
COleVariant& COleVariant::operator=(const CString& text) {
  // A string held already takes the new text in its own buffer (a writer
  // that passes value after value through one variant allocates nothing).
  if (vt == VT_BSTR && bstrVal) {
    *bstrVal = text;
    return *this;
  }
  VariantClear(this);
  bstrVal = new CString(text);
  vt = VT_BSTR;
  return *this;
}
