// The real file-open dialog behind the prompter, as an operator choosing a
// configuration file sees it.
#include "dialog/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Returns the first visible file dialog among the top-level widgets, or nullptr if none is shown.
QFileDialog* ShownFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

TEST(FileDialogTest, ShowsConfigurationFilesFirstAndAllFilesOnRequest)
{
    // With no prompter set, the current prompter shows the real dialog.
    SetPrompter(nullptr);
    QStringList filters;
    QString selectedFilter;
    // Starts true so that a callback which never runs still fails the hidden-file check.
    bool showsHidden = true;
    // ChooseFileToOpen blocks in the dialog's own event loop, so this zero-delay callback runs
    // while the dialog is open. It reads the dialog and rejects it, which is why the call returns
    // nullopt.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = ShownFileDialog();
        if (dialog == nullptr) {
            ADD_FAILURE() << "no file dialog shown";
            QApplication::closeAllWindows(); // whatever shows, so the test ends
            return;
        }
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        showsHidden = dialog->filter().testFlag(QDir::Hidden);
        dialog->reject();
    });
    EXPECT_EQ(CurrentPrompter().ChooseFileToOpen(QStringLiteral("ini"), QStringLiteral("*.ini"), nullptr),
              std::nullopt);
    EXPECT_EQ(filters, QStringList({QStringLiteral("配置文件 (*.ini)"), QStringLiteral("所有文件 (*)")}));
    EXPECT_EQ(selectedFilter, QStringLiteral("配置文件 (*.ini)"));
    EXPECT_FALSE(showsHidden) << "a write's hidden temporary file must not be offered";
}

} // namespace
