// stbcfg check FILE [--family N]: what the station would read from a
// configuration file, and what deserves a look before a batch. Exit status 0
// when nothing does, 1 with findings, 2 when the file cannot be read.
#pragma once

#include <QStringList>

// args: what follows "check" on the command line.
int RunCheckCommand(const QStringList& args);
