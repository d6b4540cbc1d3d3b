// Ledger tests run with Qt's offscreen platform (the chart draws text) and a
// local time zone eight hours east of UTC, so local and ledger times differ.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC-8", 1);
    tzset();
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
