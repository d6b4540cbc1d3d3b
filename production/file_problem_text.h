// Why the station could not write a file, as the operator reads it.
#pragma once

#include <QString>

// error: an errno value from a write of the station's files.
QString FileProblemText(int error);
