// The application object of a benchmark that measures the file work of the
// window's own event handling: while it watches a file, every event delivery
// during which the file was replaced counts, with its whole duration, as file
// work. Nothing in the station is hooked; a delivery that writes the file
// twice counts once, with both writes in its time.
#pragma once

#include <QApplication>

#include <sys/stat.h>

#include <chrono>
#include <string>

class FileWorkApplication : public QApplication {
public:
    FileWorkApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    void Watch(std::string path);
    // Ends the watch; false when the file changed without any delivery
    // seeing it (written from another thread, which this cannot time).
    bool StopWatching();

    std::chrono::duration<double, std::milli> FileWork() const { return fileWork_; }
    int WritingDeliveries() const { return writingDeliveries_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified = {};
        timespec changed = {};
        off_t size = 0;
        bool operator==(const Stamp& other) const;
    };
    Stamp StampOfFile() const;

    std::string path_;
    bool watching_ = false;
    int depth_ = 0;
    Stamp atStart_;
    std::chrono::duration<double, std::milli> fileWork_{0};
    int writingDeliveries_ = 0;
};
