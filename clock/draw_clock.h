#pragma once

// Draws HH:MM:SS at (ClockColumn, ClockRow) and puts the cursor back.
void DrawClock();
