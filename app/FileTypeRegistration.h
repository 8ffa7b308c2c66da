#pragma once

#include <QString>

class DesktopIntegration;

// Makes the program the handler of plain text files, as every start does:
// when plain text does not open with our desktop entry yet, the entry is
// installed (running programPath) and made the default. Any failure ends the
// registration quietly, at the point where it happened, and start-up goes on.
void registerTextFileType(DesktopIntegration &desktop, const QString &programPath);
