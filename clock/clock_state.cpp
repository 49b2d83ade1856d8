/*
 * Defines the clock's single shared state, all zero until the installer fills it.
 */
#include "clock/clock_state.h"

ClockState Clock;
