// Widget tests run in-process on Qt's offscreen platform unless a display is
// asked for explicitly.
#include "qtsupport/fonts.h"
#include "resources/dialog_templates.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    InstallFontSubstitutes();
    InstallDialogTemplates(StationDialogTemplates());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
