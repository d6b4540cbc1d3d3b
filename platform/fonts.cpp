#include "platform/fonts.h"

#include <QApplication>
#include <QFont>

void InstallFontSubstitutes()
{
    const QString cjk = QStringLiteral("WenQuanYi Zen Hei");
    for (const char* family : {"SimSun", "宋体", "MS Sans Serif", "MS Shell Dlg", "System"})
        QFont::insertSubstitution(QString::fromUtf8(family), cjk);
    QApplication::setFont(QFont(cjk, 9));
}
