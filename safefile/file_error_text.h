// What an errno value from the file functions of safefile/ means, as the
// command line says it: strerror's text, but plain words where the functions
// give a value their own meaning.
#pragma once

#include <string>

// For ReadRegularFile: EINVAL no regular file, EFBIG past kReadBound.
std::string ReadErrorText(int error);
// For SaveFile: EINVAL no regular file at the name.
std::string SaveErrorText(int error);
