#pragma once
#include "platform/dos.h"

// Far address of the interrupt 08h entry: it saves the interrupted program's
// state, runs TimerTick, then hands the tick on to OldTimerHandler.
FarAddress TimerEntryAddress();
