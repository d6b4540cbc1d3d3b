/*
 * A live instance registers itself in g_opening and installs Handle as Qt's message handler. Every
 * message is held until destruction restores the previous handler and replays the messages to it.
 * On a fatal message, Fail takes the first held message from a qt.qpa category as the reason,
 * prints one line and ends the process with the given status.
 */
#include "cli/display_opening.h"

#include <cstdio>

#include <unistd.h>

namespace {

DisplayOpening* g_opening = nullptr;

QString FirstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0).trimmed(); }

} // namespace

DisplayOpening::DisplayOpening(int exitStatus) : exitStatus_(exitStatus)
{
    g_opening = this;
    previous_ = qInstallMessageHandler(&DisplayOpening::Handle);
}

DisplayOpening::~DisplayOpening()
{
    qInstallMessageHandler(previous_);
    g_opening = nullptr;
    for (const Held& message : held_)
        previous_(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.c_str()), message.text);
}

void DisplayOpening::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Fail never returns, so a fatal message is never held.
    if (type == QtFatalMsg)
        g_opening->Fail(text);
    g_opening->held_.push_back({type, context.category != nullptr ? context.category : "", text});
}

void DisplayOpening::Fail(const QString& fatal) const
{
    // The platform's own warning names the display; Qt's closing words do not.
    QString reason = FirstLine(fatal);
    for (const Held& message : held_) {
        if (QLatin1String(message.category.c_str()).startsWith(QLatin1String("qt.qpa"))) {
            reason = FirstLine(message.text);
            break;
        }
    }
    const QByteArray line = QStringLiteral("stbcfg: cannot open the display for the station window (%1)\n")
                                .arg(reason)
                                .toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    // _exit ends the process at once, without running atexit handlers or static destructors.
    _exit(exitStatus_);
}
