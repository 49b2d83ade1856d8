// Built with -fexec-charset=CP866: these literals reach the screen as CP866 bytes.
#include "installer/messages.h"

namespace {

const char ColumnMessage[] = "Ошибка параметра 1 (X)";
const char RowMessage[] = "Ошибка параметра 2 (Y)";
const char IntervalMessage[] = "Ошибка параметра 3 (интервал синхронизации часов в секундах)";

}  // namespace

const Message ParameterMessages[3] = {
    {ColumnMessage, sizeof ColumnMessage - 1},
    {RowMessage, sizeof RowMessage - 1},
    {IntervalMessage, sizeof IntervalMessage - 1},
};
