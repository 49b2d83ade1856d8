#pragma once

// Thrown by the sim layer's DosTerminate and DosStayResident, after the
// simulated DOS has recorded the end, to unwind back to the program runner.
struct ProgramEnded {};
