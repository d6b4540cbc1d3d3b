// Qt ends the process with a fatal message when the display it was told to
// use cannot be opened (a stale DISPLAY over ssh, a platform that is not
// installed). While the window's application object starts, an instance of
// this class keeps Qt's messages back: on that fatal end the station says why
// in one line and exits with the status it uses when there is no display;
// once the object is gone, the messages kept back are passed on.
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

class DisplayOpening {
public:
    explicit DisplayOpening(int exitStatus);
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;

private:
    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    [[noreturn]] void Fail(const QString& fatal) const;

    int exitStatus_;
    QtMessageHandler previous_;
    std::vector<Held> held_;
};
