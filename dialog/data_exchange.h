// Data exchange between a page's members and its controls: push (members to
// controls) or pull with validation, whose failure tells the operator and
// keeps the page active.
#pragma once

#include <string>

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* window, bool saveAndValidate) : m_pDlgWnd(window), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* const m_pDlgWnd;
    const bool m_bSaveAndValidate;

    // Shows the message, puts the focus on the control and stops the exchange.
    void Fail(int controlId, const char* message);
    bool Failed() const { return m_failed; }

private:
    bool m_failed = false;
};

// Unsigned decimal in an edit.
void DDX_Text(CDataExchange* dx, int id, unsigned& value);
void DDV_MinMaxUInt(CDataExchange* dx, int id, unsigned value, unsigned minimum, unsigned maximum);
// Check box: 0, 1, 2 (indeterminate); other values show unchecked.
void DDX_Check(CDataExchange* dx, int id, int& value);
// Radio group starting at firstId (consecutive ids): position of the checked
// button, -1 for none; a value outside the group checks none.
void DDX_Radio(CDataExchange* dx, int firstId, int& value);
// Drop-down list selection, -1 for none.
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
