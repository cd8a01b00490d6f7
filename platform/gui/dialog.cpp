/*
 * Runs modal dialogs and file dialogs on Qt. DoModal builds a DialogWidget and its controls,
 * routes Enter and Escape from each child through FilterKey to PreTranslateMessage, calls
 * OnInitDialog, then blocks in exec until EndDialog finishes it. Button clicks arrive as
 * WM_COMMAND at WindowProc, which dispatches them to OnOK, OnCancel or OnCommand. File requests,
 * from the OPENFILENAMEW functions or from CFileDialog, become a FileDialogRequest with a Qt
 * filter string. Each request goes on the UI thread to an installed presenter or to a QFileDialog,
 * with paths crossing between CString and Qt through their system byte form.
 */
#include "platform/gui/dialog.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QPushButton>
#include <mutex>

#include "platform/core/file.h"
#include "platform/core/shell.h"
#include "platform/gui/qt_ui.h"

// The dialog's window: the close box and the window system's reject go to OnCancel.
class DialogWidget : public QDialog {
public:
  DialogWidget(CDialog* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}
  // While Finish is ending the dialog, a reject takes Qt's own path. Otherwise it goes to the
  // owner's OnCancel, which decides whether the dialog closes.
  void reject() override {
    if (m_ending) {
      QDialog::reject();
      return;
    }
    m_owner->OnCancel();
  }
  void Finish(int code) {
    m_ending = true;
    // done makes exec return this code.
    done(code);
    m_ending = false;
  }

private:
  CDialog* m_owner;
  bool m_ending = false;
};

// Gives the dialog's key handling the first look at keys of every control.
class DialogKeyFilter : public QObject {
public:
  DialogKeyFilter(CDialog* dialog, QObject* parent) : QObject(parent), m_dialog(dialog) {}
  // A true result stops the key from reaching the control.
  bool eventFilter(QObject*, QEvent* event) override { return m_dialog->FilterKey(event); }

private:
  CDialog* m_dialog;
};

CDialog::CDialog(UINT idd, CWidgetWnd* parent) : m_pParentWnd(parent), m_idd(idd) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
  auto* w = new DialogWidget(this, parent);
  // Clears the title-bar help button Qt adds to dialogs by default.
  w->setWindowFlags(w->windowFlags() & ~Qt::WindowContextHelpButtonHint);
  AttachWidget(w);
  BuildDialog(w);
  auto* keys = new DialogKeyFilter(this, w);
  // Only the children that exist after BuildDialog get the filter; widgets added later do not.
  for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(keys);
  m_ended = false;
  OnInitDialog();
  m_open = true;
  // exec returns the code given to Finish, or the one Qt's own reject uses.
  int result = w->exec();
  m_open = false;
  DestroyWindow();  // the controls are made anew at every showing
  return result;
}

void CDialog::EndDialog(int result) {
  m_ended = true;
  // Without an attached widget, only the ended flag is set.
  if (auto* w = static_cast<DialogWidget*>(GetWidget())) w->Finish(result);
}

// Sending to the dialog's own handle runs the same WindowProc path as a click on that button.
void CDialog::PressButton(UINT id) { ::SendMessage(m_hWnd, WM_COMMAND, id, 0); }

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  if (msg != WM_COMMAND) return 0;
  // The id comes from the low word of wParam, where CButton's clicked handler puts it.
  UINT id = UINT(LOWORD(LPARAM(wParam)));
  if (id == UINT(IDOK)) OnOK();
  else if (id == UINT(IDCANCEL)) OnCancel();
  else OnCommand(id);
  return 0;
}

bool CDialog::OnWidgetEvent(QEvent* event) { return FilterKey(event); }

bool CDialog::FilterKey(QEvent* event) {
  // Both the shortcut-override probe and the key press itself are offered to the dialog.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  UINT vk = 0;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) vk = VK_RETURN;
  else if (key->key() == Qt::Key_Escape) vk = VK_ESCAPE;
  else return false;
  MSG msg{m_hWnd, WM_KEYDOWN, vk, 0};
  BOOL handled = PreTranslateMessage(&msg);
  // The key is swallowed when PreTranslateMessage reports it handled or has cleared msg.wParam.
  return handled || msg.wParam == 0;
}

// ---- file dialogs ----

namespace {

std::mutex g_presenterMutex;
FileDialogPresenter g_presenter;

QString QtName(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// Qt reaches a folder only where its name reads back to the same bytes.
bool QtReaches(const std::string& folder) {
  // Decoding and re-encoding must give back the original bytes for Qt to address the folder.
  return QFile::encodeName(QtName(folder)) == QByteArray(folder.data(), qsizetype(folder.size()));
}

// The name the dialog offers first. Qt cannot enter a folder whose name is no
// UTF-8 (it would take the path for a name in the current folder): the dialog
// then starts in the nearest folder above that it can enter, with the rest of
// the path as the name, so that accepting it names the folder offered.
void OfferName(QFileDialog& dialog, const CString& name) {
  const std::string bytes = name.ToSystemPath();
  std::size_t slash = bytes.rfind('/');
  // A name with no folder part, one directly under the root, or one whose parent folder Qt can
  // reach is offered whole.
  if (slash == std::string::npos || slash == 0 || QtReaches(bytes.substr(0, slash))) {
    dialog.selectFile(QtName(bytes));
    return;
  }
  // For example, with "/a/B/c/f.txt" where only B fails to round-trip, "/a/B/c" and "/a/B" are
  // skipped, so the dialog opens in "/a" and offers "B/c/f.txt".
  while (slash != std::string::npos && slash > 0 && !QtReaches(bytes.substr(0, slash)))
    slash = bytes.rfind('/', slash - 1);
  // This case covers a relative path with no reachable folder in it.
  if (slash == std::string::npos) {
    dialog.selectFile(QtName(bytes));
    return;
  }
  dialog.setDirectory(QtName(slash == 0 ? std::string("/") : bytes.substr(0, slash)));
  dialog.selectFile(QtName(bytes.substr(slash + 1)));
}

CString ShowQtFileDialog(const FileDialogRequest& r) {
  QFileDialog dialog(r.owner, ToQString(r.title));
  dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // An open dialog accepts only an existing file, while a save dialog takes any name.
  dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(r.qtFilter);
  if (!r.defaultExtension.IsEmpty()) dialog.setDefaultSuffix(ToQString(r.defaultExtension));
  if (r.save) {
    // A name typed without an extension gets the one of the file type chosen,
    // as the Windows dialog gives it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      // The first "*.ext" in the chosen filter becomes the suffix, e.g. "Text (*.txt *.log)" gives
      // "txt". Filters such as "*" leave the suffix as it was.
      QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.([A-Za-z0-9_]+)")).match(filter);
      if (m.hasMatch()) dialog.setDefaultSuffix(m.captured(1));
    });
  }
  // Qt asks before overwriting by default, so the question is switched off unless
  // OFN_OVERWRITEPROMPT asks for it.
  if (r.save && !(r.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!r.initialName.IsEmpty()) OfferName(dialog, r.initialName);
  // An empty result stands for cancel for both callers.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return CString();
  return FromQtPath(dialog.selectedFiles().first());
}

CString Present(const FileDialogRequest& r) {
  FileDialogPresenter p;
  {
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    // The presenter is copied under the lock and called without it, so replacing it never waits on
    // an open dialog.
    p = g_presenter;
  }
  // An empty presenter falls back to the Qt file dialog.
  return UiCall([&] { return p ? p(r) : ShowQtFileDialog(r); });
}

// "Text Files (*.TXT)\0*.txt\0\0" -> "Text Files (*.TXT) (*.txt)" style Qt filters.
QString QtFilterFromPairs(LPCTSTR pairs) {
  QStringList out;
  if (!pairs) return QString();
  const char16_t* p = pairs;
  // The list ends at an empty string or at a description with no pattern after it, and at most 64
  // pairs are read.
  for (int guard = 0; *p && guard < 64; ++guard) {
    QString desc = QString::fromUtf16(p);
    p += desc.size() + 1;
    if (!*p) break;
    QString pattern = QString::fromUtf16(p);
    p += pattern.size() + 1;
    // Several patterns become one space-separated list, e.g. "*.txt;*.log" gives "*.txt *.log".
    pattern.replace(';', ' ');
    // A description that already shows the pattern in parentheses is kept as it is.
    out << (desc.contains('(') && desc.contains(pattern) ? desc : desc + " (" + pattern + ")");
  }
  return out.join(";;");
}

QString QtFilterFromBars(const CString& filter) {
  QStringList parts = ToQString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // "Text Files (*.txt)|*.txt|All|*.*||" gives "Text Files (*.txt);;All (*.*)". The empty part
    // ends the loop, and an odd trailing part is ignored.
    if (parts[i].isEmpty()) break;
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    QString desc = parts[i];
    // Qt reads the patterns from the last parentheses of the description.
    int open = desc.lastIndexOf('(');
    if (open >= 0) desc = desc.left(open).trimmed();
    out << desc + " (" + pattern + ")";
  }
  return out.join(";;");
}

BOOL FillResult(OPENFILENAMEW* ofn, const CString& path) {
  if (path.IsEmpty() || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  // The path and its terminator must fit, e.g. nMaxFile 260 allows at most 259 characters.
  if (DWORD(path.GetLength()) + 1 > ofn->nMaxFile) return FALSE;
  std::copy(path.str().begin(), path.str().end(), ofn->lpstrFile);
  ofn->lpstrFile[path.GetLength()] = 0;
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    // The title is the part after the last '/', or the whole path if it has none, cut to fit
    // nMaxFileTitle.
    CString title = path.Mid(path.ReverseFind(u'/') + 1);
    DWORD n = std::min<DWORD>(DWORD(title.GetLength()), ofn->nMaxFileTitle - 1);
    std::copy(title.str().begin(), title.str().begin() + n, ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[n] = 0;
  }
  return TRUE;
}

BOOL RunFileDialog(OPENFILENAMEW* ofn, bool save) {
  if (!ofn) return FALSE;
  FileDialogRequest r;
  r.save = save;
  r.title = ofn->lpstrTitle ? CString(ofn->lpstrTitle) : CString(save ? u"Save As" : u"Open");
  r.qtFilter = QtFilterFromPairs(ofn->lpstrFilter);
  r.defaultExtension = ofn->lpstrDefExt ? CString(ofn->lpstrDefExt) : CString();
  // The buffer's current contents are offered as the initial name.
  r.initialName = ofn->lpstrFile ? CString(ofn->lpstrFile) : CString();
  r.flags = ofn->Flags;
  r.owner = WidgetFromHandle(ofn->hwndOwner);
  return FillResult(ofn, Present(r));
}

}  // namespace

QString ToQtPath(const CString& path) { return QtName(path.ToSystemPath()); }

CString FromQtPath(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return FindSystemPath(CString::FromSystemPath(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

// Passing an empty presenter returns requests to the Qt dialog.
void SetFileDialogPresenter(FileDialogPresenter presenter) {
  std::lock_guard<std::mutex> lock(g_presenterMutex);
  g_presenter = std::move(presenter);
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return RunFileDialog(ofn, true); }

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWidgetWnd* parent)
    : m_open(openFileDialog), m_defExt(defExt), m_fileName(fileName), m_filter(filter), m_flags(flags),
      m_parent(parent) {}

INT_PTR CFileDialog::DoModal() {
  FileDialogRequest r;
  r.save = !m_open;
  r.title = m_open ? u"Open" : u"Save As";
  r.qtFilter = QtFilterFromBars(m_filter);
  r.defaultExtension = m_defExt;
  r.initialName = m_fileName;
  r.flags = m_flags;
  r.owner = m_parent ? m_parent->GetWidget() : nullptr;
  m_path = Present(r);
  // The result is read only from the path: an empty one means IDCANCEL.
  return m_path.IsEmpty() ? IDCANCEL : IDOK;
}

// ---- link button ----

BOOL CLinkButton::Create(LPCTSTR text, const RECT& rect, CWidgetWnd* parent, UINT id) {
  // The WM_COMMAND connection made by CButton stays, and the link opening below is a second
  // clicked handler.
  CButton::Create(text, BS_PUSHBUTTON, rect, parent, id);
  auto* b = static_cast<QPushButton*>(Button());
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet("QPushButton { color: #1a4f9c; text-decoration: underline; border: none; text-align: left; }");
  QObject::connect(b, &QPushButton::clicked, [this] {
    CString target = GetTarget();
    // Nothing opens when GetTarget gives an empty string.
    if (!target.IsEmpty()) ShellExecute(nullptr, u"open", target, nullptr, nullptr, 1);
  });
  return TRUE;
}

void CLinkButton::SetURL(LPCTSTR url) { m_url = url; }

void CLinkButton::SizeToContent() {
  // The button is resized to Qt's preferred size for its text.
  if (Button()) Button()->resize(Button()->sizeHint());
}

void CLinkButton::EnableFocusRect(BOOL on) {
  if (Button()) Button()->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}
