// A command of stbcfg prints its own lines only. While a QuietQt lives, Qt's
// own notes (debug, info and warning messages, such as its start-up warning
// that XDG_RUNTIME_DIR is not set) are dropped; critical and fatal messages
// still go to the handler that was there before.
#pragma once

#include <QtGlobal>

class QuietQt {
public:
    QuietQt();
    ~QuietQt();
    QuietQt(const QuietQt&) = delete;
    QuietQt& operator=(const QuietQt&) = delete;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
};
