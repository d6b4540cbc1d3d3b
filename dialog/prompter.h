// Every message box and file-open dialog of the station goes through one
// replaceable prompter, so tests can read and answer them.
#pragma once

#include <QString>

#include <optional>

class QWidget;

struct MessageBoxRequest {
    QString text;
    QString caption;
    unsigned style = 0; // MB_OK, MB_OKCANCEL or MB_YESNO, plus one MB_ICON* or none, and MB_DEFBUTTON2
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int ShowMessage(const MessageBoxRequest& request, QWidget* owner) = 0;
    // The chosen path, or nothing when the operator cancels.
    virtual std::optional<QString> ChooseFileToOpen(const QString& defaultExtension,
                                                    const QString& initialName, QWidget* owner) = 0;
};

// The prompter in force: the real dialogs unless a test installed its own.
Prompter& CurrentPrompter();
// Installs a prompter (nullptr restores the real dialogs); the caller keeps ownership.
void SetPrompter(Prompter* prompter);

// The caption of boxes that give none of their own: the program file's base name.
QString ApplicationName();

// The framework's application box: application name, OK, warning icon.
int AfxMessageBox(const QString& text, unsigned style = 0x30 /* MB_ICONEXCLAMATION */);
