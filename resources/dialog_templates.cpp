// The dialog templates, compiled from the Designer files beside this one.
#include "resources/dialog_templates.h"

#include "qtsupport/fonts.h"
#include "resources/dialog_frames.h"
#include "resources/resource.h"

#include "ui_dialog_102.h"
#include "ui_dialog_107.h"
#include "ui_dialog_129.h"
#include "ui_dialog_130.h"
#include "ui_dialog_132.h"
#include "ui_dialog_133.h"
#include "ui_dialog_135.h"

namespace {

// The font guard is declared before the form, so it is in place for all of setupUi and is
// destroyed last. The form object is needed only while setupUi fills root.
template <class Form, class Widget>
void Build(QWidget* root)
{
    const InstalledFamilyWhileBuilding installedFamily(root);
    Form form;
    form.setupUi(static_cast<Widget*>(root));
}

// Each template id picks its generated form and the widget type setupUi expects. Any id not listed
// leaves root as it is.
void BuildTemplate(int templateId, QWidget* root)
{
    switch (templateId) {
    case IDD_MAIN: Build<Ui::Dialog102, QDialog>(root); break;
    case IDD_UPGRADE_PASSWORD: Build<Ui::Dialog135, QDialog>(root); break;
    case IDD_PRODUCTION_PAGE: Build<Ui::Dialog129, QWidget>(root); break;
    case IDD_BASIC_PAGE: Build<Ui::Dialog130, QWidget>(root); break;
    case IDD_WLAN_PAGE: Build<Ui::Dialog107, QWidget>(root); break;
    case IDD_DRM_PAGE: Build<Ui::Dialog132, QWidget>(root); break;
    case IDD_VF_PAGE: Build<Ui::Dialog133, QWidget>(root); break;
    default: break; // a window without a template of its own (the sheet)
    }
}

// Returns the size and caption of the first frame in kDialogFrames with this id. An id with no
// frame gives a default-constructed frame.
DialogTemplateFrame FrameOfTemplate(int templateId)
{
    for (const DialogFrame& frame : kDialogFrames)
        if (frame.templateId == templateId)
            return {QSize(frame.width, frame.height), QString::fromUtf8(frame.caption)};
    return {};
}

} // namespace

const DialogTemplateSource& StationDialogTemplates()
{
    // Built on the first call; every later call returns the same object.
    static const DialogTemplateSource source = {BuildTemplate, FrameOfTemplate};
    return source;
}
