// Property pages on a tabbed sheet. A page's window (its template's controls)
// is created the first time its tab is selected; leaving a page may be
// refused by its validation.
#pragma once

#include "dialog/cwnd.h"

#include <vector>

class CDataExchange;
class CPropertySheet;
class QTabWidget;

class CPropertyPage : public CWnd {
public:
    explicit CPropertyPage(int templateId) : CWnd(templateId) {}

    // Whether the page's window has been created (its tab was selected once).
    bool IsCreated() const { return m_created; }
    // Pushes members into the controls (save = false) or pulls and validates
    // them (save = true); false when a value was refused.
    bool UpdateData(bool save);

    virtual bool OnInitDialog();
    // Every activation; the first one right after OnInitDialog.
    virtual bool OnSetActive();
    // Leaving the page; false keeps it active.
    virtual bool OnKillActive();

protected:
    virtual void DoDataExchange(CDataExchange*) {}

private:
    friend class CPropertySheet;
    void Create();

    CPropertySheet* m_sheet = nullptr;
    QWidget* m_container = nullptr;
    bool m_created = false;
    bool m_firstSetActive = true;
};

class CPropertySheet : public CWnd {
public:
    CPropertySheet();
    void AddPage(CPropertyPage* page);
    // Creates the sheet as a child of parent (tabs and pages only) and its first page.
    void Create(CWnd* parent);

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const { return m_pages.at(static_cast<std::size_t>(index)); }
    int GetActiveIndex() const;
    // Selects a tab as a click on it would; false when the active page refuses to go.
    bool SetActivePage(int index);
    QTabWidget* TabWidget() const { return m_tabs; }

protected:
    // Called once the sheet's window exists, before any page handler runs.
    virtual void OnCreate() {}

private:
    void OnTabChanged(int index);

    std::vector<CPropertyPage*> m_pages;
    QTabWidget* m_tabs = nullptr;
    int m_active = 0;
    bool m_switching = false;
};
