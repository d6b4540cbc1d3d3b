/*
 * Installs a Qt message handler while a QuietQt lives: only critical and fatal messages go on to
 * the previous handler, which the destructor puts back.
 */
#include "cli/quiet_qt.h"

namespace {

QtMessageHandler g_previous = nullptr;

} // namespace

QuietQt::QuietQt() { g_previous = qInstallMessageHandler(&QuietQt::Handle); }

QuietQt::~QuietQt() { qInstallMessageHandler(g_previous); }

void QuietQt::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        g_previous(type, context, text);
}
