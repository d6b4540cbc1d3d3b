// A window built from a dialog template: its controls are found by resource
// id, and their notifications reach OnCommand as (id, code).
#pragma once

#include "dialog/template_source.h"
#include "dialog/window_messages.h"

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CWnd {
public:
    explicit CWnd(int templateId);
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The window's widget; null until the window exists.
    QWidget* GetSafeHwnd() const { return m_hWnd; }
    int TemplateId() const { return m_templateId; }
    CWnd* GetParent() const { return m_parent; }

    // Controls by resource id; null for an id the template lacks.
    QWidget* GetDlgItem(int id) const;
    // Fixed texts of the station (captions, messages, list texts). Setting the
    // text of an edit always notifies EN_CHANGE, even when the text is the same.
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    // Record and file texts, in code page 936 bytes; at most maxBytes bytes
    // are returned, never half a character.
    void SetDlgItemBytes(int id, std::string_view gbk);
    std::string GetDlgItemBytes(int id, std::size_t maxBytes) const;
    void EnableDlgItem(int id, bool enable);
    bool IsDlgItemEnabled(int id) const;
    void ShowDlgItem(int id, bool show);
    // 0 unchecked, 1 checked, 2 indeterminate.
    void CheckDlgButton(int id, int state);
    int IsDlgButtonChecked(int id) const;
    // Moves the focus to a control; an edit is told EN_SETFOCUS at once.
    // EN_SETFOCUS means an entry into the edit: the program's move, or the
    // operator's click, Tab or Shift+Tab; focus that merely comes back when
    // the page or window becomes active again sends none.
    void GotoDlgCtrl(int id);
    // Drop-down lists: -1 selects nothing.
    void SetComboSelection(int id, int index);
    int GetComboSelection(int id) const;

    // Synchronous delivery to WindowProc.
    LRESULT SendMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    // A box owned by this window, with its own caption.
    int MessageBox(const QString& text, const QString& caption, unsigned style);

protected:
    virtual LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam);
    virtual void OnCommand(int id, int code);

    // Builds the template into root and routes control notifications to OnCommand.
    void AttachTemplate(QWidget* root, CWnd* parent);
    void SetParent(CWnd* parent) { m_parent = parent; }

private:
    class NotificationFilter;
    void Wire(int id, QWidget* control);

    int m_templateId;
    CWnd* m_parent = nullptr;
    QPointer<QWidget> m_hWnd;
    std::unordered_map<int, QWidget*> m_items;
    // Cut when this object goes, so widgets that outlive it notify no one.
    QPointer<NotificationFilter> m_filter;
    std::vector<QMetaObject::Connection> m_connections;
};

// Queues the message; it is delivered to target's WindowProc after the handler
// that posted it has returned to the event loop. Dropped if target's window is gone.
void PostMessage(CWnd* target, unsigned message, WPARAM wParam, LPARAM lParam);
