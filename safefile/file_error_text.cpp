#include "safefile/file_error_text.h"

#include "safefile/file_replacement.h"

#include <cerrno>
#include <cstring>

std::string FileErrorText(int error)
{
    switch (error) {
    case EINVAL: return "not a regular file (a pipe, device or socket)";
    case EFBIG: return "larger than " + std::to_string(kReadBound >> 20) + " MiB, more than any configuration file";
    default: return std::strerror(error);
    }
}
