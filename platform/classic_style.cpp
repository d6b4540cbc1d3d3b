/*
 * Sets the Windows style unless the user already chose one.
 */
#include "platform/classic_style.h"

#include <QApplication>

void InstallClassicStyle(bool chosenOnCommandLine)
{
    if (chosenOnCommandLine || !qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
        return;
    QApplication::setStyle(QStringLiteral("windows"));
}
