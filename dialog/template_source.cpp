/*
 * Keeps one installed pair of template callbacks and sends every build or frame request through
 * it, ending the program when either callback is still unset.
 */
#include "dialog/template_source.h"

#include <cstdio>
#include <cstdlib>

namespace {

DialogTemplateSource installed = {nullptr, nullptr};

const DialogTemplateSource& Installed(int templateId)
{
    // Either pointer missing counts as not installed, so a half-filled source also aborts.
    if (installed.build == nullptr || installed.frame == nullptr) {
        std::fprintf(stderr, "dialog template %d asked for before the application installed its templates\n",
                     templateId);
        std::abort();
    }
    return installed;
}

} // namespace

void InstallDialogTemplates(const DialogTemplateSource& source) { installed = source; }

void BuildDialogTemplate(int templateId, QWidget* root) { Installed(templateId).build(templateId, root); }

DialogTemplateFrame FrameOfDialogTemplate(int templateId) { return Installed(templateId).frame(templateId); }
