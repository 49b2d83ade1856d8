// Built with -fexec-charset=CP866: these literals reach the screen as CP866 bytes.
#include "installer/messages.h"

// The three messages begin alike; that beginning is stored once.
const char MessageStart[] = "Ошибка параметра ";
const uint8_t MessageStartLength = sizeof MessageStart - 1;

namespace {

const char ColumnMessageEnd[] = "1 (X)";
const char RowMessageEnd[] = "2 (Y)";
const char IntervalMessageEnd[] = "3 (интервал синхронизации часов в секундах)";

}  // namespace

const Message ParameterMessages[3] = {
    {ColumnMessageEnd, sizeof ColumnMessageEnd - 1},
    {RowMessageEnd, sizeof RowMessageEnd - 1},
    {IntervalMessageEnd, sizeof IntervalMessageEnd - 1},
};
