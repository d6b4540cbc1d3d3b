#include "dialog/property_sheet.h"

#include "dialog/data_exchange.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

bool CPropertyPage::UpdateData(bool save)
{
    CDataExchange dx(this, save);
    DoDataExchange(&dx);
    return !dx.Failed();
}

bool CPropertyPage::OnInitDialog()
{
    UpdateData(false);
    return true;
}

bool CPropertyPage::OnSetActive()
{
    if (!m_firstSetActive)
        UpdateData(false);
    m_firstSetActive = false;
    return true;
}

bool CPropertyPage::OnKillActive() { return UpdateData(true); }

void CPropertyPage::Create()
{
    if (m_created)
        return;
    m_created = true;
    AttachTemplate(m_container, m_sheet);
    OnInitDialog();
}

CPropertySheet::CPropertySheet() : CWnd(0) {}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    page->m_sheet = this;
    m_pages.push_back(page);
}

void CPropertySheet::Create(CWnd* parent)
{
    m_tabs = new QTabWidget(parent->GetSafeHwnd());
    AttachTemplate(m_tabs, parent);
    QSize largestPage;
    for (CPropertyPage* page : m_pages) {
        // An empty page of the template's size under the template's caption:
        // the page builds its template when it is first selected.
        const DialogTemplateFrame frame = FrameOfDialogTemplate(page->TemplateId());
        page->m_container = new QWidget;
        page->m_container->resize(frame.size);
        largestPage = largestPage.expandedTo(frame.size);
        m_tabs->addTab(page->m_container, frame.caption);
    }
    // The sheet keeps the size of its largest page plus the tabs above it.
    const int frame = 2 * m_tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    m_tabs->resize(largestPage.width() + frame, largestPage.height() + m_tabs->tabBar()->sizeHint().height() + frame);
    QObject::connect(m_tabs, &QTabWidget::currentChanged, m_tabs, [this](int index) { OnTabChanged(index); });
    m_tabs->show();
    OnCreate();
    if (!m_pages.empty()) {
        m_pages.front()->Create();
        m_pages.front()->OnSetActive();
    }
}

int CPropertySheet::GetActiveIndex() const { return m_active; }

bool CPropertySheet::SetActivePage(int index)
{
    m_tabs->setCurrentIndex(index);
    return m_active == index;
}

void CPropertySheet::OnTabChanged(int index)
{
    if (m_switching || index == m_active || index < 0)
        return;
    m_switching = true;
    {
        // Back to the page being left while it decides, so a refusal's message
        // shows over that page.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_active);
    }
    if (GetPage(m_active)->OnKillActive()) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
        m_active = index;
        GetPage(index)->Create();
        GetPage(index)->OnSetActive();
    }
    m_switching = false;
}
