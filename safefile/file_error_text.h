// What an errno value from the file functions of safefile/ means, as the
// command line says it: strerror's text, but plain words where the functions
// give a value their own meaning.
#pragma once

#include <string>

std::string FileErrorText(int error);
