#include "qtsupport/fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

void InstallFontSubstitutes()
{
    const QString cjk = QStringLiteral("WenQuanYi Zen Hei");
    for (const char* family : {"SimSun", "宋体", "MS Sans Serif", "MS Shell Dlg", "System"})
        QFont::insertSubstitution(QString::fromUtf8(family), cjk);
    // The station's own boxes take the font its templates name: one font to
    // look up and load at start-up instead of two that end in the same face.
    QApplication::setFont(QFont(InstalledFamilyFor(QStringLiteral("SimSun")), 9));
}

QString InstalledFamilyFor(const QString& family)
{
    // The exact list, in its own spelling: hasFamily would also take
    // fontconfig's aliases, and substitutes come back in lower case.
    const QStringList installed = QFontDatabase::families();
    for (const QString& candidate : QStringList{family} + QFont::substitutes(family))
        for (const QString& name : installed)
            if (name.compare(candidate, Qt::CaseInsensitive) == 0)
                return name;
    return family;
}

InstalledFamilyWhileBuilding::InstalledFamilyWhileBuilding(QWidget* window) : window_(window)
{
    window_->installEventFilter(this);
}

InstalledFamilyWhileBuilding::~InstalledFamilyWhileBuilding()
{
    window_->removeEventFilter(this);
}

bool InstalledFamilyWhileBuilding::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::FontChange) {
        QFont font = window_->font();
        const QString family = InstalledFamilyFor(font.family());
        if (family != font.family()) {
            font.setFamily(family);
            window_->setFont(font); // names an installed family: no second turn
        }
    }
    return false;
}
