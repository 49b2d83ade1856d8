#!/usr/bin/env python3
"""Writes the browser page with what README says CLOCK is and its usage
table, so that the page says what README says.

    make_page.py README.md PAGE.html OUTPUT.html

PAGE.html marks the places with <!-- README: what it is --> and
<!-- README: usage table -->.
"""

import html
import re
import sys


def inline(text):
    """README's Markdown inside a paragraph: only `code` is used there."""
    parts = text.split("`")
    return "".join(("<code>%s</code>" if i % 2 else "%s") % html.escape(part, quote=False)
                   for i, part in enumerate(parts))


def paragraphs(lines):
    block = []
    for line in lines + [""]:
        if line.strip():
            block.append(line.strip())
        elif block:
            yield block
            block = []


def what_it_is(lines):
    """The first paragraph after the version line."""
    found = False
    for block in paragraphs(lines):
        if found:
            return "<p>%s</p>" % inline(" ".join(block))
        found = block[0].startswith("Version ")
    raise ValueError("README has no paragraph after its version line")


def usage_table(lines):
    """The first table under "## Using it"."""
    start = lines.index("## Using it")
    for block in paragraphs(lines[start:]):
        if block[0].startswith("|") and len(block) > 2 and re.fullmatch(r"\|(-+\|)+", block[1]):
            def cells(row):
                return [c.strip() for c in row.strip("|").split("|")]
            head = "".join("<th>%s</th>" % inline(c) for c in cells(block[0]))
            body = "\n".join("<tr>%s</tr>" % "".join("<td>%s</td>" % inline(c) for c in cells(row))
                             for row in block[2:])
            return "<table>\n<thead><tr>%s</tr></thead>\n<tbody>\n%s\n</tbody>\n</table>" % (head, body)
    raise ValueError("README has no table under ## Using it")


def main():
    readme, page, output = sys.argv[1:]
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    with open(page, encoding="utf-8") as f:
        text = f.read()
    for mark, part in (("what it is", what_it_is), ("usage table", usage_table)):
        placeholder = "<!-- README: %s -->" % mark
        if placeholder not in text:
            raise ValueError("%s has no %s" % (page, placeholder))
        text = text.replace(placeholder, part(lines))
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
