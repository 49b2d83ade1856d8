// Compiled with -fexec-charset=CP866, so the literals below are CP866 bytes.
#include "tests/emu/expected_messages.h"

std::string ExpectedMessage(int parameter) {
    switch (parameter) {
    case 1: return "Ошибка параметра 1 (X)";
    case 2: return "Ошибка параметра 2 (Y)";
    case 3: return "Ошибка параметра 3 (интервал синхронизации часов в секундах)";
    }
    return {};
}

std::string ExpectedProcessorMessage() {
    return "Нужен процессор 80386 или новее";
}
