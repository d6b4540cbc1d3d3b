// The templates windows are built from belong to the application, as a
// module's resources do: it installs them once, before its first window.
#pragma once

#include <QSize>
#include <QString>

class QWidget;

// A template's size and caption, known without building it.
struct DialogTemplateFrame {
    QSize size;
    QString caption;
};

struct DialogTemplateSource {
    // Builds template templateId into root; a window without a template of its own builds nothing.
    void (*build)(int templateId, QWidget* root);
    DialogTemplateFrame (*frame)(int templateId);
};

void InstallDialogTemplates(const DialogTemplateSource& source);

// Through the installed source; a window asked for before any is installed
// is a fault of the program, and ends it with a message.
void BuildDialogTemplate(int templateId, QWidget* root);
DialogTemplateFrame FrameOfDialogTemplate(int templateId);
