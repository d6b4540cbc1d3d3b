// The fonts the templates name come out as installed families, and the window
// looks exactly as it would with the named family and its substitute.
#include "dialog/cwnd.h"
#include "qtsupport/fonts.h"
#include "resources/resource.h"

#include <QDialog>
#include <QFontDatabase>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A family counts as installed when QFontDatabase lists it, in any letter case.
bool Installed(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

TEST(TemplateFontsTest, InstalledFamilyForTakesTheNameOrItsInstalledSubstitute)
{
    struct Case {
        QString named;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei")},
        {QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei")},
        {QStringLiteral("MS Shell Dlg"), QStringLiteral("WenQuanYi Zen Hei")},
        {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans")},
        // Nothing installed to take: the name stays and fontconfig decides.
        {QStringLiteral("No Such Face"), QStringLiteral("No Such Face")},
    };
    // The cases rely on this machine having the substitute family and lacking the first named one;
    // both are asserted first, so a machine set up otherwise fails here rather than in the loop.
    ASSERT_TRUE(Installed(QStringLiteral("WenQuanYi Zen Hei")));
    ASSERT_FALSE(Installed(QStringLiteral("SimSun"))) << "this machine has SimSun itself";
    for (const Case& c : cases)
        EXPECT_EQ(InstalledFamilyFor(c.named).toStdString(), c.expected.toStdString()) << c.named.toStdString();
}

TEST(TemplateFontsTest, ControlsNameInstalledFamiliesAndLookAsTheNamedFamilyWould)
{
    struct Case {
        int templateId;
        bool dialog;
        QString named; // the family the template names
    };
    const Case cases[] = {
        {IDD_MAIN, true, QStringLiteral("SimSun")},
        {IDD_WLAN_PAGE, false, QStringLiteral("MS Sans Serif")},
        {IDD_DRM_PAGE, false, QStringLiteral("System")},
        {IDD_VF_PAGE, false, QStringLiteral("MS Shell Dlg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        std::unique_ptr<QWidget> root(c.dialog ? new QDialog : new QWidget);
        BuildDialogTemplate(c.templateId, root.get());
        // findChildren searches recursively, so controls inside nested widgets are checked too.
        for (const QWidget* control : root->findChildren<QWidget*>())
            EXPECT_TRUE(Installed(control->font().family())) << control->objectName().toStdString();
        const QImage built = root->grab().toImage();

        // The root's font is then set to the family the template names, its other attributes kept;
        // the second grab must equal the first, so naming that family directly changes nothing on
        // screen.
        QFont named = root->font();
        named.setFamily(c.named);
        root->setFont(named);
        EXPECT_TRUE(built == root->grab().toImage()) << "the window looks different with " << c.named.toStdString();
    }
}

} // namespace
