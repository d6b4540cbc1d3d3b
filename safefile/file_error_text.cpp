/*
 * Turns errno values from ReadRegularFile and SaveFile into command-line text, using strerror
 * except where EINVAL or EFBIG carry their own meaning.
 */
#include "safefile/file_error_text.h"

#include "safefile/file_replacement.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kNotRegular = "not a regular file (a pipe, device or socket)";

} // namespace

std::string ReadErrorText(int error)
{
    switch (error) {
    case EINVAL: return kNotRegular;
    // kReadBound is 16 << 20 bytes, so shifting it right by 20 gives whole MiB, here 16.
    case EFBIG: return "larger than " + std::to_string(kReadBound >> 20) + " MiB, more than any configuration file";
    default: return std::strerror(error);
    }
}

std::string SaveErrorText(int error) { return error == EINVAL ? kNotRegular : std::strerror(error); }
