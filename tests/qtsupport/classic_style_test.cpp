// The station's look: the classic Windows style, unless the user chose one.
#include "qtsupport/classic_style.h"

#include "tests/support/scoped_env.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One row per start-up: override is QT_STYLE_OVERRIDE's value, nullopt meaning unset, so an unset
// variable and an empty one are separate rows.
struct StyleCase {
    std::optional<std::string> override; // QT_STYLE_OVERRIDE
    bool chosenOnCommandLine;
    bool classic; // whether the station sets its own style
};

class ClassicStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(ClassicStyleTest, TheUsersChoiceWins)
{
    const QString before = QApplication::style()->name();
    ScopedEnv override("QT_STYLE_OVERRIDE", GetParam().override);
    InstallClassicStyle(GetParam().chosenOnCommandLine);
    if (GetParam().classic) {
        const auto* classic = dynamic_cast<const ClassicStyle*>(QApplication::style());
        ASSERT_NE(classic, nullptr);
        EXPECT_EQ(classic->baseStyle()->name().toLower(), "windows");
    } else {
        EXPECT_EQ(QApplication::style()->name(), before);
    }
    QApplication::setStyle(before);
}

// Only an unset or empty override without a command-line choice gives the classic style; a named
// override or a style chosen on the command line leaves the style as it was.
INSTANTIATE_TEST_SUITE_P(Overrides, ClassicStyleTest,
                         ::testing::Values(StyleCase{std::nullopt, false, true}, StyleCase{"", false, true},
                                           StyleCase{"fusion", false, false}, StyleCase{std::nullopt, true, false}));

} // namespace
