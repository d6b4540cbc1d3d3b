// A modal dialog built from a template.
#pragma once

#include "dialog/cwnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(int templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the window, runs OnInitDialog and the modal loop; returns the
    // value given to EndDialog.
    int DoModal();
    // Creates and shows the window without a loop of its own (tests drive it).
    void Create();
    void EndDialog(int result);
    // Whether EndDialog ended the window, and with what.
    bool IsEnded() const { return m_ended; }
    int Result() const { return m_result; }

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // The close box, the system menu, Alt+F4.
    virtual void OnClose() { OnCancel(); }
    void OnCommand(int id, int code) override;

private:
    class ModalWidget;
    void BuildWindow();

    ModalWidget* m_dialog = nullptr;
    bool m_ended = false;
    int m_result = 0;
};
