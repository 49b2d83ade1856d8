// Built with -fexec-charset=CP866, like the parameter messages.

// Written by the start-up when the processor is older than an 80386; it
// lies with the start-up, which no later code needs.
extern "C" __attribute__((section(".start.message"), used)) const char ProcessorMessage[] =
    "Нужен процессор 80386 или новее\r\n";
