#include "platform/classic_style.h"

#include <QApplication>

void InstallClassicStyle()
{
    if (!qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
        return;
    QApplication::setStyle(QStringLiteral("windows"));
}
