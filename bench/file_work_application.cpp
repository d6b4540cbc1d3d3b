/*
 * Times a watched file's changes by comparing stat snapshots before and after each outermost event
 * delivery. When a snapshot differs, the delivery's whole duration is added and the delivery is
 * counted. Watch resets the totals and takes the starting snapshot; StopWatching compares the file
 * against that snapshot.
 */
#include "bench/file_work_application.h"

bool FileWorkApplication::Stamp::operator==(const Stamp& other) const
{
    return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec && size == other.size;
}

FileWorkApplication::Stamp FileWorkApplication::StampOfFile() const
{
    struct stat status = {};
    // A missing file yields an all-zero stamp, so a file that appears or disappears during a
    // delivery still counts as a change.
    if (::stat(path_.c_str(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, status.st_mtim, status.st_ctim, status.st_size};
}

void FileWorkApplication::Watch(std::string path)
{
    path_ = std::move(path);
    fileWork_ = {};
    writingDeliveries_ = 0;
    atStart_ = StampOfFile();
    watching_ = true;
}

bool FileWorkApplication::StopWatching()
{
    watching_ = false;
    // True if some delivery was seen writing, or if the file is still exactly as it was at Watch.
    return writingDeliveries_ > 0 || StampOfFile() == atStart_;
}

bool FileWorkApplication::notify(QObject* receiver, QEvent* event)
{
    // Nested deliveries are inside the outer one's time already.
    if (!watching_ || depth_ > 0)
        return QApplication::notify(receiver, event);
    // Both stat calls fall outside the start..end span, so their own cost is not counted as file
    // work.
    const Stamp before = StampOfFile();
    ++depth_;
    const auto start = std::chrono::steady_clock::now();
    const bool result = QApplication::notify(receiver, event);
    const auto end = std::chrono::steady_clock::now();
    --depth_;
    if (!(StampOfFile() == before)) {
        fileWork_ += end - start;
        ++writingDeliveries_;
    }
    return result;
}
