/*
 * Maps a dialog template's widgets to resource ids and forwards their Qt signals and focus events
 * to OnCommand as an (id, notification code) pair, with helpers that read and write each kind of
 * control by id. AttachTemplate must run first: it builds the template into the root widget,
 * records each child whose accessible description is an integer, and wires its buttons and line
 * edits. NotificationFilter turns focus events into EN_SETFOCUS and EN_KILLFOCUS. PostMessage
 * defers a message through background_wait::Post.
 */
#include "dialog/cwnd.h"

#include "dialog/ip_address_ctrl.h"
#include "dialog/prompter.h"
#include "ini/gbk.h"
#include "qtsupport/background_wait.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

class CWnd::NotificationFilter : public QObject {
public:
    explicit NotificationFilter(CWnd& owner) : owner_(owner) {}
    void Watch(QLineEdit* edit, int id)
    {
        ids_[edit] = id;
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events of widgets that are not watched pass by untouched, and returning false lets Qt
        // handle every event as usual.
        const auto it = ids_.find(watched);
        if (it != ids_.end()) {
            if (event->type() == QEvent::FocusIn && IsEntry(static_cast<QFocusEvent*>(event)->reason()))
                owner_.OnCommand(it->second, EN_SETFOCUS);
            else if (event->type() == QEvent::FocusOut)
                owner_.OnCommand(it->second, EN_KILLFOCUS);
        }
        return false;
    }

private:
    // The operator moving into the edit. Focus that only comes back with its
    // page, its window or after a box or dialog is no entry.
    static bool IsEntry(Qt::FocusReason reason)
    {
        return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
               reason == Qt::ShortcutFocusReason;
    }

    CWnd& owner_;
    std::unordered_map<QObject*, int> ids_;
};

CWnd::CWnd(int templateId) : m_templateId(templateId) {}

CWnd::~CWnd()
{
    // The lambdas capture this, so each connection is cut before the object goes.
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    // m_filter is a QPointer, so if the root widget, which is its Qt parent, has already destroyed
    // it, this deletes null. Otherwise deleting it also removes it from the edits it watches.
    delete m_filter;
}

void CWnd::AttachTemplate(QWidget* root, CWnd* parent)
{
    m_parent = parent;
    m_hWnd = root;
    BuildDialogTemplate(m_templateId, root);
    // Parented to root so that the widget tree frees it along with the window.
    m_filter = new NotificationFilter(*this);
    m_filter->setParent(root);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (child->property("hiddenInTemplate").toBool())
            child->hide();
        bool isId = false;
        // A child's resource id is its accessible description read as an integer; children without
        // one cannot be found by id.
        const int id = child->accessibleDescription().toInt(&isId);
        // When two children share an id, the first one found keeps it and is the only one wired.
        if (!isId || m_items.count(id) != 0)
            continue;
        m_items[id] = child;
        Wire(id, child);
    }
}

void CWnd::Wire(int id, QWidget* control)
{
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        // Enter must never press a button by itself (a barcode scanner ends
        // each serial number with one).
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // A QPushButton passes both casts: its default flags are cleared above, and here it is also
    // wired for BN_CLICKED. Using the control as context ends the connection when the widget is
    // destroyed.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        m_connections.push_back(QObject::connect(button, &QAbstractButton::clicked, control,
                                                 [this, id] { OnCommand(id, BN_CLICKED); }));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        m_connections.push_back(
            QObject::connect(edit, &QLineEdit::textEdited, control, [this, id] { OnCommand(id, EN_CHANGE); }));
        m_filter->Watch(edit, id);
    }
}

QWidget* CWnd::GetDlgItem(int id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

void CWnd::SetDlgItemText(int id, const QString& text)
{
    QWidget* item = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(item)) {
        edit->setText(text);
        edit->setCursorPosition(0); // a long text shows its beginning, as an edit control does
        OnCommand(id, EN_CHANGE);
    } else if (auto* ip = dynamic_cast<CIPAddressCtrl*>(item)) {
        ip->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(item)) {
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(item)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(item)) {
        group->setTitle(text);
    }
}

QString CWnd::GetDlgItemText(int id) const
{
    QWidget* item = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(item))
        return edit->text();
    if (auto* ip = dynamic_cast<CIPAddressCtrl*>(item))
        return ip->text();
    if (auto* combo = qobject_cast<QComboBox*>(item))
        return combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(item))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(item))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(item))
        return group->title();
    return {};
}

void CWnd::SetDlgItemBytes(int id, std::string_view gbk)
{
    SetDlgItemText(id, QString::fromStdString(GbkToUtf8(gbk)));
}

std::string CWnd::GetDlgItemBytes(int id, std::size_t maxBytes) const
{
    // The text is converted back to code page 936 before it is cut, so the limit counts code page
    // 936 bytes and not UTF-8 bytes. For example, maxBytes 3 on two double-byte characters (4
    // bytes) keeps only the first character, 2 bytes.
    const std::string gbk = Utf8ToGbk(GetDlgItemText(id).toStdString());
    return std::string(GbkPrefix(gbk, maxBytes));
}

void CWnd::EnableDlgItem(int id, bool enable)
{
    if (QWidget* item = GetDlgItem(id))
        item->setEnabled(enable);
}

bool CWnd::IsDlgItemEnabled(int id) const
{
    const QWidget* item = GetDlgItem(id);
    return item != nullptr && item->isEnabled();
}

void CWnd::ShowDlgItem(int id, bool show)
{
    if (QWidget* item = GetDlgItem(id))
        item->setVisible(show);
}

void CWnd::CheckDlgButton(int id, int state)
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    if (button == nullptr)
        return;
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        // Tristate is switched on for state 2 and otherwise left as it was. Any state other than 1
        // or 2 unchecks the box.
        box->setTristate(state == 2 || box->isTristate());
        box->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        return;
    }
    // Radio buttons: unchecking one alone needs exclusivity off for a moment.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    // Any state other than 1 unchecks, so state 2 leaves a radio button unchecked.
    button->setChecked(state == 1);
    button->setAutoExclusive(exclusive);
}

int CWnd::IsDlgButtonChecked(int id) const
{
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id)))
        return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    // A missing id, or a control that is not a button, reads as 0.
    return button != nullptr && button->isChecked() ? 1 : 0;
}

void CWnd::GotoDlgCtrl(int id)
{
    QWidget* item = GetDlgItem(id);
    if (item == nullptr)
        return;
    item->setFocus(Qt::OtherFocusReason);
    // The program's own move counts as an entry at once, even while the
    // window is not active yet and Qt delivers the focus only later.
    if (qobject_cast<QLineEdit*>(item) != nullptr)
        OnCommand(id, EN_SETFOCUS);
}

void CWnd::SetComboSelection(int id, int index)
{
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id)))
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int CWnd::GetComboSelection(int id) const
{
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id));
    return combo != nullptr ? combo->currentIndex() : -1;
}

LRESULT CWnd::SendMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    // WindowProc is virtual; the base class answers 0 to every message.
    return WindowProc(message, wParam, lParam);
}

int CWnd::MessageBox(const QString& text, const QString& caption, unsigned style)
{
    // The owner is m_hWnd, a QPointer, so before AttachTemplate or after the widget is destroyed
    // the box is shown with no owner.
    return CurrentPrompter().ShowMessage({text, caption, style}, m_hWnd);
}

LRESULT CWnd::WindowProc(unsigned, WPARAM, LPARAM) { return 0; }

void CWnd::OnCommand(int, int) {}

void PostMessage(CWnd* target, unsigned message, WPARAM wParam, LPARAM lParam)
{
    // The window is checked twice, now and again when the queued task runs, because it may be
    // destroyed in between.
    const QPointer<QWidget> window = target->GetSafeHwnd();
    if (window == nullptr)
        return;
    background_wait::Post([window, target, message, wParam, lParam] {
        if (window != nullptr)
            target->SendMessage(message, wParam, lParam);
    });
}
