#include "app/stbcfg_app.h"

#include "app/stbcfg_dlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <optional>

namespace {

// Runs an action once, after a window first shows: by then its start-up,
// with any box that shows, is over.
class AfterFirstShow : public QObject {
public:
    AfterFirstShow(CWnd& window, std::function<void()> action) : window_(window), action_(std::move(action))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == window_.GetSafeHwnd()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, action_);
        }
        return false;
    }

private:
    CWnd& window_;
    std::function<void()> action_;
};

} // namespace

bool CStbCfgApp::InitInstance()
{
    // POSIX sockets need no start-up, so there is no failure to report here.
    CStbCfgDlg dialog(m_station);
    std::optional<AfterFirstShow> whenShown;
    if (m_whenShown)
        whenShown.emplace(dialog, [this, &dialog] { m_whenShown(dialog); });
    dialog.DoModal();
    return false;
}
