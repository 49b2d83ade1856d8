#!/usr/bin/env python3
"""Writes the browser page with what README says CLOCK is and its usage
table, so that the page says what README says, and with what the emulator's
package says of itself; copies beside it the scripts and style sheets of
PAGE.html's folder that it loads, and those load in turn.

    make_page.py README.md EMULATOR/package.json PAGE.html OUTPUT.html

PAGE.html marks the places with <!-- README: what it is -->,
<!-- README: usage table -->, <!-- emulator: name and version -->,
<!-- emulator: licence --> and <!-- emulator: source -->.
"""

import html
import json
import os
import re
import shutil
import sys

# npm's shorthands for a repository, "github:user/repo" or just "user/repo".
REPOSITORY_HOSTS = {"github": "https://github.com/", "gitlab": "https://gitlab.com/",
                    "bitbucket": "https://bitbucket.org/"}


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


def browsable(url):
    """A repository's address as a browser opens it, or None when it is
    none a browser can."""
    url = url.strip()
    shorthand = re.fullmatch(r"(?:(github|gitlab|bitbucket):)?([\w.-]+/[\w.-]+)", url)
    if shorthand:
        return REPOSITORY_HOSTS[shorthand.group(1) or "github"] + shorthand.group(2)
    url = url.removeprefix("git+")
    url = re.sub(r"^(?:git|ssh)://(?:[^@/]+@)?", "https://", url)
    url = re.sub(r"^[^@/:]+@([^:/]+):", r"https://\1/", url)
    if not re.match(r"https?://", url):
        return None
    return url.removesuffix("/").removesuffix(".git")


def named(value, url):
    """A link when there is an address to open, else the words as given."""
    if url:
        return '<a href="%s">%s</a>' % (html.escape(url), html.escape(url, quote=False))
    return "<code>%s</code>" % html.escape(value, quote=False)


def emulator_source(package):
    """Where the package's metadata says its source is, in its own terms."""
    repository = package.get("repository")
    if isinstance(repository, dict):
        repository = repository.get("url")
    repository = repository.strip() if isinstance(repository, str) else ""
    homepage = package.get("homepage")
    homepage = homepage.strip() if isinstance(homepage, str) else ""
    home = homepage and named(homepage, homepage if re.match(r"https?://", homepage) else None)
    if repository:
        text = "its metadata gives its source repository as " + named(repository, browsable(repository))
        return text + (" and its homepage as " + home if home else "")
    if home:
        return "its metadata names no source repository, only its homepage, " + home
    return "its metadata names neither a source repository nor a homepage"


def emulator_licence(package):
    licence = package.get("license")
    if isinstance(licence, dict):
        licence = licence.get("type")
    return html.escape(licence, quote=False) if isinstance(licence, str) and licence else "no licence named"


def emulator_parts(package):
    return {"name and version": "<code>%s</code> %s" % (html.escape(package["name"], quote=False),
                                                        html.escape(package["version"], quote=False)),
            "licence": emulator_licence(package),
            "source": emulator_source(package)}


def fill(text, page, kind, parts):
    for mark, part in parts.items():
        placeholder = "<!-- %s: %s -->" % (kind, mark)
        if placeholder not in text:
            raise ValueError("%s has no %s" % (page, placeholder))
        text = text.replace(placeholder, part)
    return text


# A name in quotes (or CSS's url()) is how a page, a module or a style
# sheet names another that it loads: an import, a worker's script, a
# link. Only the folder's own, by a name without a path, count.
NAMED_FILE = re.compile(r"""(?:(["'`])|url\()(?:\./)?([\w.-]+)(?:[?#][^"'`)\s]*)?(?(1)\1|\))""")
LOADED_KINDS = (".js", ".mjs", ".css")


def page_files(folder, page):
    """The scripts and style sheets in folder that page loads, itself or
    through those it loads, in a stable order."""
    found, todo = set(), [page]
    while todo:
        with open(os.path.join(folder, todo.pop()), encoding="utf-8") as f:
            text = f.read()
        for match in NAMED_FILE.finditer(text):
            name = match.group(2)
            if (name.endswith(LOADED_KINDS) and name not in found
                    and os.path.isfile(os.path.join(folder, name))):
                found.add(name)
                todo.append(name)
    return sorted(found)


def main():
    readme, package_json, page, output = sys.argv[1:]
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    with open(package_json, encoding="utf-8") as f:
        package = json.load(f)
    with open(page, encoding="utf-8") as f:
        text = f.read()
    text = fill(text, page, "README", {"what it is": what_it_is(lines), "usage table": usage_table(lines)})
    text = fill(text, page, "emulator", emulator_parts(package))
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    for name in page_files(os.path.dirname(page), os.path.basename(page)):
        shutil.copyfile(os.path.join(os.path.dirname(page), name), os.path.join(os.path.dirname(output), name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
