"""Writes the C++ tests' copies of tables whose one source is Python or
JSON, so that no compiler charset and no hand copy stands between them:
    make_test_tables.py messages CLOCK_MESSAGES_PY OUT_H
    make_test_tables.py parameters PARAMETER_CASES_JSON OUT_H"""

import importlib.util
import json
import os
import sys


def cxx_bytes(data):
    """A C++ string literal of these bytes, each written as \\xNN."""
    return '"' + "".join(f"\\x{b:02X}" for b in data) + '"'


def messages_header(path):
    # Loaded from its path, as the build names it, not from wherever
    # sys.path would find a module of that name.
    found = importlib.util.spec_from_file_location("clock_messages", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    numbers = sorted(module.MESSAGES)
    if numbers != list(range(1, len(numbers) + 1)):
        raise SystemExit(f"{path}: messages are numbered {numbers}, not 1 to {len(numbers)}")
    lines = [
        "#pragma once",
        "#include <string>",
        "",
        f"// Written from {path.rsplit('/', 1)[-1]}: CLOCK's messages as the screen shows them, in",
        "// code page 866: one for each rejected parameter by its number (index 0 is",
        "// parameter 1), then the line an 8086 or 80286 is told.",
        f"inline const std::string ExpectedMessages[{len(numbers)}] = {{",
    ]
    for n in numbers:
        lines.append(f"    // {module.MESSAGES[n]}")
        lines.append(f"    {cxx_bytes(module.MESSAGES[n].encode('cp866'))},")
    lines += [
        "};",
        "",
        f"// {module.PROCESSOR_MESSAGE}",
        "inline const std::string ExpectedProcessorMessage =",
        f"    {cxx_bytes(module.PROCESSOR_MESSAGE.encode('cp866'))};",
    ]
    return lines


def parameters_header(path):
    with open(path, encoding="utf-8") as f:
        rows = json.load(f)
    lines = [
        "#pragma once",
        "#include <cstdint>",
        "#include <ostream>",
        "#include <string>",
        "",
        f"// Written from {path.rsplit('/', 1)[-1]}: a command tail as DOS passes it, and",
        "// either where and how often the clock it installs draws, or the",
        "// parameter it rejects. EmulatedCpu names the rows the emulated CPU's",
        "// rejection case runs, by that case's name; empty elsewhere.",
        "struct ParameterRow {",
        "    std::string Tail;",
        "    int Rejects;  // the rejected parameter, 0 when the clock installs",
        "    uint8_t Column, Row;",
        "    uint16_t Interval;",
        "    bool EndToEnd;",
        "    const char* EmulatedCpu;",
        "};",
        "inline void PrintTo(const ParameterRow& row, std::ostream* out) { *out << '\"' << row.Tail << '\"'; }",
        "",
        "inline const ParameterRow ParameterRows[] = {",
    ]
    for row in rows:
        # A tail's characters are its bytes, U+0000 to U+00FF.
        tail = row["tail"].encode("latin-1")
        if ("installs" in row) == ("rejects" in row):
            raise SystemExit(f"{path}: {row!r} must either install or reject")
        column, line, interval = row.get("installs", [0, 0, 0])
        if not (0 <= column <= 255 and 0 <= line <= 255 and 0 <= interval <= 65535):
            raise SystemExit(f"{path}: {row!r} installs out of range")
        rejects = row.get("rejects", 0)
        end_to_end = "true" if row.get("end_to_end", False) else "false"
        name = row.get("emulated_cpu", "")
        if name and not name.isidentifier():
            raise SystemExit(f"{path}: {row!r}: emulated_cpu must be a case name")
        lines.append(f"    {{std::string({cxx_bytes(tail)}, {len(tail)}), {rejects}, {column}, {line}, {interval}, "
                     f"{end_to_end}, \"{name}\"}},")
    lines.append("};")
    return lines


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("messages", "parameters"):
        raise SystemExit(__doc__)
    kind, source, out = sys.argv[1:]
    lines = messages_header(source) if kind == "messages" else parameters_header(source)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
