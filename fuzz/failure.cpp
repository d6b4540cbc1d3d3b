/*
 * Prints the message to stderr after a blank line, then aborts.
 */
#include "fuzz/failure.h"

#include <cstdio>
#include <cstdlib>

void Fail(const std::string& what)
{
    std::fprintf(stderr, "\n*** %s\n", what.c_str());
    std::abort();
}
