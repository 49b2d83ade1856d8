#pragma once

// The program's main sequence, run once the start-up has zeroed every
// variable: it either stays resident with the clock or ends with a message.
extern "C" [[noreturn]] void InstallerMain();

// Saves vector 08h, points it at the clock and stays resident.
[[noreturn]] void InstallClock();
