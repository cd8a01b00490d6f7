/*
 * Wraps the window system's simple controls around Qt widgets. Each Create makes the widget as a
 * child of the parent window's client widget, positions it from a RECT and hands it to
 * AttachWidget; later calls reach it through GetWidget cast to its Qt type. Most setters queue
 * their work with UiPost, and each queued lambda checks that the widget still exists before
 * touching it. Getters, and a few setters, run through UiCall and return its result. Buttons
 * forward clicks as WM_COMMAND to the parent's handle, and the progress bar keeps its range and
 * position in atomics so GetRange and GetPos never reach the UI thread.
 */
#include "platform/gui/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/gui/qt_ui.h"

namespace {

// A null parent gives a parentless widget, which Qt shows as a top-level window.
QWidget* ParentOf(CWidgetWnd* parent) { return parent ? parent->GetClientWidget() : nullptr; }

// An inverted RECT gives zero size rather than a negative one, e.g. left 10 and right 5 give width
// 0.
void Place(QWidget* w, const RECT& r) {
  w->setGeometry(r.left, r.top, r.right > r.left ? r.right - r.left : 0, r.bottom > r.top ? r.bottom - r.top : 0);
}

}  // namespace

RECT DialogUnitsToPixels(int x, int y, int cx, int cy) {
  QFontMetrics fm(QApplication::font());
  static const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The advance of all 52 letters divided by 26 is twice the average letter width; adding 1 and
  // halving rounds it to the nearest pixel, e.g. an advance of 364 gives 14 and then (14 + 1) / 2
  // = 7.
  int baseX = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
  int baseY = fm.height();
  // These fallbacks stand in when the font metrics report nothing usable.
  if (baseX <= 0) baseX = 6;
  if (baseY <= 0) baseY = 13;
  auto px = [baseX](int v) { return LONG(v * baseX / 4); };
  auto py = [baseY](int v) { return LONG(v * baseY / 8); };
  // Each edge is converted separately and truncates on its own, e.g. with baseX 7, x = 10 and cx =
  // 50 give left 17, width 87 and right 104.
  return RECT{px(x), py(y), px(x) + px(cx), py(y) + py(cy)};
}

// ---- CFont ----

BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE italic, BYTE underline, BYTE strikeOut, BYTE,
                       BYTE, BYTE, BYTE, BYTE, LPCTSTR faceName) {
  m_font = QFont(ToQString(faceName));
  // A height of 0 falls back to 13 pixels, and a negative height uses its magnitude, so -16 and 16
  // both give 16 pixels.
  m_font.setPixelSize(height < 0 ? -height : (height == 0 ? 13 : height));
  // Weights of 700 and above map to bold, 600 to 699 to demibold, and anything lower, light
  // weights included, to normal.
  m_font.setWeight(weight >= 700 ? QFont::Bold : weight >= 600 ? QFont::DemiBold : QFont::Normal);
  m_font.setItalic(italic != 0);
  m_font.setUnderline(underline != 0);
  m_font.setStrikeOut(strikeOut != 0);
  m_created = true;
  return TRUE;
}

BOOL CFont::CreateStockDefaultGuiFont() {
  m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  m_created = true;
  return TRUE;
}

// ---- CStatic ----

BOOL CStatic::Create(LPCTSTR text, const RECT& rect, CWidgetWnd* parent, UINT) {
  auto* label = new QLabel(ToQString(text), ParentOf(parent));
  Place(label, rect);
  AttachWidget(label);
  return TRUE;
}

QLabel* CStatic::Label() const { return static_cast<QLabel*>(GetWidget()); }

void CStatic::SetWindowText(LPCTSTR text) {
  QString t = ToQString(text);
  // The text is converted on the calling thread so the caller's buffer is not read after this
  // returns.
  UiPost([this, t] {
    if (Label()) Label()->setText(t);
  });
}

CString CStatic::GetWindowText() const {
  // Capturing by reference works only because UiCall hands the lambda's result back to this call.
  return UiCall([&] { return Label() ? FromQString(Label()->text()) : CString(); });
}

void CStatic::SetFont(const CFont* font) {
  // The font must not be null; its QFont is copied here so the caller's CFont need not outlive the
  // queued call.
  QFont f = font->GetQFont();
  UiPost([this, f] {
    if (Label()) Label()->setFont(f);
  });
}

// ---- CButton ----

BOOL CButton::Create(LPCTSTR text, UINT style, const RECT& rect, CWidgetWnd* parent, UINT id) {
  m_id = id;
  QAbstractButton* b;
  // The low four bits of the style choose the kind: BS_AUTOCHECKBOX (3) makes a check box, and
  // every other value makes a push button.
  if ((style & 0xF) == BS_AUTOCHECKBOX) {
    b = new QCheckBox(ToQString(text), ParentOf(parent));
  } else {
    auto* p = new QPushButton(ToQString(text), ParentOf(parent));
    // With auto-default off, a push button does not become the dialog's default when it takes
    // focus, so only the BS_DEFPUSHBUTTON one is default.
    p->setAutoDefault(false);
    p->setDefault((style & 0xF) == BS_DEFPUSHBUTTON);
    b = p;
  }
  Place(b, rect);
  AttachWidget(b);
  // The target handle is captured once at creation; with no parent it is null.
  HWND target = parent ? parent->GetSafeHwnd() : nullptr;
  // The id travels as wParam with lParam 0, which is where CDialog::WindowProc reads it. The
  // lambda does not capture this, so it never touches the CButton.
  QObject::connect(b, &QAbstractButton::clicked, [target, id] { ::SendMessage(target, WM_COMMAND, id, 0); });
  return TRUE;
}

QAbstractButton* CButton::Button() const { return static_cast<QAbstractButton*>(GetWidget()); }

void CButton::SetWindowText(LPCTSTR text) {
  QString t = ToQString(text);
  UiPost([this, t] {
    if (Button()) Button()->setText(t);
  });
}

CString CButton::GetWindowText() const {
  return UiCall([&] { return Button() ? FromQString(Button()->text()) : CString(); });
}

int CButton::GetCheck() const {
  // A push button is never checked, so it always reports BST_UNCHECKED.
  return UiCall([&] { return Button() && Button()->isChecked() ? BST_CHECKED : BST_UNCHECKED; });
}

void CButton::SetCheck(int check) {
  UiPost([this, check] {
    // The call is ignored on push buttons. Any value other than BST_CHECKED unchecks, so 2 also
    // unchecks.
    if (Button() && Button()->isCheckable()) Button()->setChecked(check == BST_CHECKED);
  });
}

void CButton::SetToolTipText(LPCTSTR text) {
  QString t = ToQString(text);
  UiPost([this, t] {
    if (Button()) Button()->setToolTip(t);
  });
}

CString CButton::GetToolTipText() const {
  return UiCall([&] { return Button() ? FromQString(Button()->toolTip()) : CString(); });
}

void CButton::SetImage(const char* resourcePath) {
  QString path = QString::fromUtf8(resourcePath);
  UiPost([this, path] {
    if (!Button()) return;
    Button()->setIcon(QIcon(path));
    // The icon size is fixed at 16 by 16 whatever the image's own size.
    Button()->setIconSize(QSize(16, 16));
  });
}

void CButton::Click() {
  // UiCall rather than UiPost makes the click, and the WM_COMMAND its clicked handler sends,
  // complete before Click returns.
  UiCall([&] {
    if (Button()) Button()->click();
  });
}

// ---- CEdit ----

BOOL CEdit::Create(const RECT& rect, CWidgetWnd* parent, UINT) {
  auto* e = new QLineEdit(ParentOf(parent));
  Place(e, rect);
  AttachWidget(e);
  return TRUE;
}

QLineEdit* CEdit::Edit() const { return static_cast<QLineEdit*>(GetWidget()); }

void CEdit::SetWindowText(LPCTSTR text) {
  QString t = ToQString(text);
  // Unlike the other text setters, this one waits, so a GetWindowText right after sees the new
  // text.
  UiCall([&] {
    if (Edit()) Edit()->setText(t);
  });
}

CString CEdit::GetWindowText() const {
  return UiCall([&] { return Edit() ? FromQString(Edit()->text()) : CString(); });
}

// ---- CComboBox ----

BOOL CComboBox::Create(const RECT& rect, CWidgetWnd* parent, UINT) {
  auto* c = new QComboBox(ParentOf(parent));
  c->setGeometry(rect.left, rect.top, rect.right - rect.left, 24);  // the height given is the drop-down's
  AttachWidget(c);
  return TRUE;
}

QComboBox* CComboBox::Combo() const { return static_cast<QComboBox*>(GetWidget()); }

int CComboBox::AddString(LPCTSTR text) { return InsertString(-1, text); }

int CComboBox::InsertString(int index, LPCTSTR text) {
  QString t = ToQString(text);
  return UiCall([&]() -> int {
    // Valid indices run from -1 to count, e.g. with 3 items index 3 appends and index 4 gives
    // CB_ERR. The return value is the position actually used.
    if (!Combo() || index < -1 || index > Combo()->count()) return CB_ERR;
    int at = index == -1 ? Combo()->count() : index;
    Combo()->insertItem(at, t);
    return at;
  });
}

int CComboBox::GetCount() const {
  return UiCall([&] { return Combo() ? Combo()->count() : 0; });
}

int CComboBox::GetCurSel() const {
  // QComboBox reports -1 when nothing is selected, and this becomes CB_ERR.
  return UiCall([&] { return Combo() && Combo()->currentIndex() >= 0 ? Combo()->currentIndex() : CB_ERR; });
}

int CComboBox::SetCurSel(int index) {
  return UiCall([&]() -> int {
    if (!Combo()) return CB_ERR;
    // An out-of-range index, -1 included, clears the selection and reports CB_ERR.
    if (index < 0 || index >= Combo()->count()) {
      Combo()->setCurrentIndex(-1);
      return CB_ERR;
    }
    Combo()->setCurrentIndex(index);
    return index;
  });
}

CString CComboBox::GetLBText(int index) const {
  return UiCall([&] { return Combo() ? FromQString(Combo()->itemText(index)) : CString(); });
}

void CComboBox::ResetContent() {
  UiCall([&] {
    if (Combo()) Combo()->clear();
  });
}

// ---- CProgressCtrl ----

BOOL CProgressCtrl::Create(UINT, const RECT& rect, CWidgetWnd* parent, UINT) {
  auto* bar = new QProgressBar(ParentOf(parent));
  // The initial range 0 to 100 matches the defaults of the m_lower and m_upper shadows.
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  Place(bar, rect);
  AttachWidget(bar);
  return TRUE;
}

QProgressBar* CProgressCtrl::Bar() const { return static_cast<QProgressBar*>(GetWidget()); }

void CProgressCtrl::SetRange32(int lower, int upper) {
  // The shadows are updated before the post, so GetRange reports the new range at once, even
  // before the bar changes.
  m_lower = lower;
  m_upper = upper;
  UiPost([this, lower, upper] {
    if (!Bar()) return;
    // An upper bound below the lower one collapses the bar's range onto lower, e.g. (50, 10) shows
    // 50..50 while GetRange still returns 50 and 10.
    Bar()->setRange(lower, upper < lower ? lower : upper);
  });
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  lower = m_lower;
  upper = m_upper;
}

int CProgressCtrl::SetPos(int pos) {
  // The exchange stores the requested value and returns the old one in one step. GetPos therefore
  // reports the unclamped request, e.g. 150 on a 0..100 bar that shows 100.
  int previous = m_pos.exchange(pos);
  UiPost([this, pos] {
    if (!Bar()) return;
    // The bar shows positions outside its range at the nearer end, as Windows does.
    Bar()->setValue(std::min(std::max(pos, Bar()->minimum()), Bar()->maximum()));
  });
  return previous;
}

// ---- CRichEditCtrl ----

BOOL CRichEditCtrl::Create(UINT, const RECT& rect, CWidgetWnd* parent, UINT) {
  auto* e = new QPlainTextEdit(ParentOf(parent));
  // The box starts read-only with no wrapping; SetReadOnly can change the first of these later.
  e->setReadOnly(true);
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  Place(e, rect);
  AttachWidget(e);
  return TRUE;
}

QPlainTextEdit* CRichEditCtrl::TextEdit() const { return static_cast<QPlainTextEdit*>(GetWidget()); }

void CRichEditCtrl::SetWindowText(LPCTSTR text) {
  QString t = ToQString(text);
  UiPost([this, t] {
    if (TextEdit()) TextEdit()->setPlainText(t);
  });
}

CString CRichEditCtrl::GetWindowText() const {
  return UiCall([&] { return TextEdit() ? FromQString(TextEdit()->toPlainText()) : CString(); });
}

void CRichEditCtrl::SetReadOnly(BOOL readOnly) {
  UiPost([this, readOnly] {
    // Any nonzero BOOL makes the box read-only.
    if (TextEdit()) TextEdit()->setReadOnly(readOnly != FALSE);
  });
}

void CRichEditCtrl::SetFont(const CFont* font) {
  QFont f = font->GetQFont();
  UiPost([this, f] {
    if (TextEdit()) TextEdit()->setFont(f);
  });
}
