#pragma once
#include <string>

// The message for a rejected parameter 1, 2 or 3, as the CP866 bytes the
// screen must show.
std::string ExpectedMessage(int parameter);
// The line an 8086 or 80286 is told, ending in CR LF.
std::string ExpectedProcessorMessage();
