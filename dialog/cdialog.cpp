/*
 * Runs a template-built dialog either modally through DoModal or without a loop of its own through
 * Create; both go through BuildWindow, which rebuilds the Qt widget and calls OnInitDialog.
 * Escape, the close box and the OK and Cancel buttons all reach the virtual OnOK, OnCancel and
 * OnClose handlers, which finish the dialog through EndDialog.
 */
#include "dialog/cdialog.h"

#include <QCloseEvent>
#include <QDialog>
#include <QPushButton>

class CDialog::ModalWidget : public QDialog {
public:
    explicit ModalWidget(CDialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}

    void reject() override { owner_.OnCancel(); } // Escape

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Whether the window really closes is up to OnClose (through EndDialog).
        event->ignore();
        owner_.OnClose();
    }

private:
    CDialog& owner_;
};

CDialog::CDialog(int templateId, CWnd* parent) : CWnd(templateId) { SetParent(parent); }

CDialog::~CDialog() { delete m_dialog; }

void CDialog::BuildWindow()
{
    QWidget* parentWidget = GetParent() != nullptr ? GetParent()->GetSafeHwnd() : nullptr;
    // Each build replaces the previous widget, so the same object can be run again.
    delete m_dialog;
    m_dialog = new ModalWidget(*this, parentWidget);
    // Cleared so that an earlier EndDialog does not end the new run at once.
    m_ended = false;
    AttachTemplate(m_dialog, GetParent());
    // A dialog's OK is its default button: Enter confirms it, Escape cancels.
    if (auto* ok = qobject_cast<QPushButton*>(GetDlgItem(IDOK)))
        ok->setDefault(true);
    OnInitDialog();
}

int CDialog::DoModal()
{
    BuildWindow();
    // OnInitDialog may already have called EndDialog. The loop is then never entered, and that
    // result is returned.
    if (m_ended)
        return m_result;
    m_dialog->exec();
    return m_result;
}

void CDialog::Create()
{
    BuildWindow();
    m_dialog->show();
}

void CDialog::EndDialog(int result)
{
    m_ended = true;
    m_result = result;
    if (m_dialog != nullptr)
        m_dialog->done(result);
}

void CDialog::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return;
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}
