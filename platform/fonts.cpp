#include "platform/fonts.h"

#include <QApplication>
#include <QFont>

void InstallFontSubstitutes()
{
    const QString cjk = QStringLiteral("WenQuanYi Zen Hei");
    for (const char* family : {"SimSun", "宋体", "MS Sans Serif", "MS Shell Dlg", "System"})
        QFont::insertSubstitution(QString::fromUtf8(family), cjk);
    // The station's own boxes take the font its templates name: one font to
    // look up and load at start-up instead of two that end in the same face.
    QApplication::setFont(QFont(QStringLiteral("SimSun"), 9));
}
