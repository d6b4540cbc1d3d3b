// The station's dialog templates, compiled from the Designer files: the
// source the dialog layer builds its windows from.
#pragma once

#include "dialog/template_source.h"

const DialogTemplateSource& StationDialogTemplates();
