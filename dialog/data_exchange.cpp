/*
 * Copies values between a window's controls and variables in the direction set by
 * m_bSaveAndValidate: pushing writes the variables into the controls, pulling reads them back and
 * validates them. Every helper returns at once after a failure, so the operator sees only the
 * first failure's message and focus.
 */
#include "dialog/data_exchange.h"

#include "dialog/cwnd.h"
#include "dialog/prompter.h"

#include <QRadioButton>

void CDataExchange::Fail(int controlId, const char* message)
{
    if (m_failed)
        return;
    m_failed = true;
    AfxMessageBox(QString::fromUtf8(message), MB_OK | MB_ICONEXCLAMATION);
    // AfxMessageBox returns only after the box is closed, so the focus then lands on the failing
    // control.
    m_pDlgWnd->GotoDlgCtrl(controlId);
}

void DDX_Text(CDataExchange* dx, int id, unsigned& value)
{
    if (dx->Failed())
        return;
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, QString::number(value));
        return;
    }
    const QString text = dx->m_pDlgWnd->GetDlgItemText(id).trimmed();
    // A leading digit is required, so a text that starts with a sign never reaches toULongLong. An
    // empty field fails too, and values above 4294967295 are rejected instead of wrapped.
    bool ok = !text.isEmpty() && text[0].isDigit();
    const qulonglong parsed = ok ? text.toULongLong(&ok) : 0;
    if (!ok || parsed > 0xFFFFFFFFull) {
        dx->Fail(id, "“请填入一个正整数。”");
        return;
    }
    value = static_cast<unsigned>(parsed);
}

void DDV_MinMaxUInt(CDataExchange* dx, int id, unsigned value, unsigned minimum, unsigned maximum)
{
    // Pushing never validates. When pulling, a value between minimum and maximum, both included,
    // passes.
    if (dx->Failed() || !dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
        return;
    const QString message = QString::fromUtf8("“请填入一个在%1和%2之间的整数。”").arg(minimum).arg(maximum);
    dx->Fail(id, message.toUtf8().constData());
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    if (dx->Failed())
        return;
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->IsDlgButtonChecked(id);
    else
        dx->m_pDlgWnd->CheckDlgButton(id, value >= 0 && value <= 2 ? value : 0);
}

void DDX_Radio(CDataExchange* dx, int firstId, int& value)
{
    if (dx->Failed())
        return;
    CWnd* window = dx->m_pDlgWnd;
    QWidget* first = window->GetDlgItem(firstId);
    int position = 0;
    if (dx->m_bSaveAndValidate)
        value = -1;
    for (int id = firstId;; ++id, ++position) {
        auto* radio = qobject_cast<QRadioButton*>(window->GetDlgItem(id));
        // The group ends at the first id that is missing, is not a radio button, or has a
        // different parent from the first. For example, ids 1001 to 1003 under one group box give
        // positions 0 to 2 even if 1004 is a radio button elsewhere.
        if (radio == nullptr || first == nullptr || radio->parentWidget() != first->parentWidget())
            break;
        if (dx->m_bSaveAndValidate) {
            if (radio->isChecked())
                value = position;
        } else {
            window->CheckDlgButton(id, position == value ? 1 : 0);
        }
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value)
{
    if (dx->Failed())
        return;
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->GetComboSelection(id);
    else
        dx->m_pDlgWnd->SetComboSelection(id, value);
}
