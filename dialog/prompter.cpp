/*
 * Puts the application's message boxes and its file-open dialog behind a Prompter that can be
 * replaced, with a Qt-based one as the default. DialogPrompter turns MB_ style bits into a
 * QMessageBox's icon and buttons, and maps the pressed button back to an ID code. SetPrompter
 * swaps the implementation, and AfxMessageBox shows a box with no owner, captioned with the
 * application name.
 */
#include "dialog/prompter.h"

#include "dialog/window_messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconOf(unsigned style)
{
    // The icon comes from the 0xF0 bits of the style and the buttons from the 0x0F bits. An icon
    // value not listed here shows no icon.
    switch (style & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

class DialogPrompter : public Prompter {
public:
    int ShowMessage(const MessageBoxRequest& request, QWidget* owner) override
    {
        // The operator reads the box with the ordinary pointer, even in the
        // middle of a handler that shows the wait cursor.
        int waitCursors = 0;
        // Every override cursor on the stack is removed and counted, so that afterwards the same
        // number of wait cursors can be pushed back.
        for (; QApplication::overrideCursor() != nullptr; ++waitCursors)
            QApplication::restoreOverrideCursor();
        const unsigned buttons = request.style & 0x0F;
        QMessageBox box(IconOf(request.style), request.caption, request.text, QMessageBox::NoButton, owner);
        QList<std::pair<QMessageBox::StandardButton, int>> answers = {{QMessageBox::Ok, IDOK}};
        // Any button style other than OK/Cancel or Yes/No gets a single OK.
        if (buttons == MB_OKCANCEL)
            answers = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        else if (buttons == MB_YESNO)
            answers = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        for (const auto& [button, id] : answers)
            box.addButton(button);
        // MB_DEFBUTTON2 takes effect only when there are two buttons; with a single OK it is
        // ignored.
        const int defaultAt = (request.style & MB_DEFBUTTON2) != 0 && answers.size() > 1 ? 1 : 0;
        box.setDefaultButton(answers[defaultAt].first);
        // Escape presses the last button: Cancel, No, or the single OK.
        box.setEscapeButton(answers.back().first);
        const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
        // The answer starts as the last button's, so a result that matches no listed button counts
        // as Cancel, No or OK.
        int answer = answers.back().second;
        for (const auto& [button, id] : answers)
            if (button == pressed)
                answer = id;
        while (waitCursors-- > 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return answer;
    }

    std::optional<QString> ChooseFileToOpen(const QString& defaultExtension, const QString& initialName,
                                            QWidget* owner) override
    {
        QFileDialog dialog(owner);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(defaultExtension);
        // Configuration files first; hidden files (a write's temporary copy)
        // stay out of sight, as the dialog shows none by default.
        dialog.setNameFilters({QStringLiteral("配置文件 (*.%1)").arg(defaultExtension),
                               QStringLiteral("所有文件 (*)")});
        // A pattern such as "*.ini" is what the first filter already shows.
        if (!initialName.contains(QLatin1Char('*')) && !initialName.contains(QLatin1Char('?')))
            dialog.selectFile(initialName);
        // A cancelled dialog or an empty selection gives nullopt.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front();
    }
};

DialogPrompter g_dialogPrompter;
Prompter* g_prompter = &g_dialogPrompter;

} // namespace

Prompter& CurrentPrompter() { return *g_prompter; }

// A null prompter brings back the built-in dialogs, so CurrentPrompter always has an object to
// return.
void SetPrompter(Prompter* prompter) { g_prompter = prompter != nullptr ? prompter : &g_dialogPrompter; }

QString ApplicationName()
{
    const QString path = QCoreApplication::applicationFilePath();
    // Without an executable path the application name set in Qt is used; otherwise the file's base
    // name is used, for example "tool" for a path ending in "tool.exe".
    return path.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(path).completeBaseName();
}

int AfxMessageBox(const QString& text, unsigned style)
{
    return CurrentPrompter().ShowMessage({text, ApplicationName(), style}, nullptr);
}
