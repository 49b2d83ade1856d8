"""CLOCK's messages as the screen must show them once encoded in code page
866: the three for a rejected parameter, by its number, and the line an 8086
or 80286 is told. The manuals quote them; the tests expect them."""

MESSAGES = {
    1: "Ошибка параметра 1 (X)",
    2: "Ошибка параметра 2 (Y)",
    3: "Ошибка параметра 3 (интервал синхронизации часов в секундах)",
}
PROCESSOR_MESSAGE = "Нужен процессор 80386 или новее"
