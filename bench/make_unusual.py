#!/usr/bin/env python3
"""Writes the unusual libraries of bench/run: each shape at two sizes, n and 2n, so that the
figures show how the work grows, and a well-shaped library of the larger size beside it."""
import os
import random
import sys


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("cp1251"))


def library(root, catalog, words=("СЛОВО=1",), files=()):
    write(os.path.join(root, "index", "Rub.txt"), "".join(line + "\r\n" for line in catalog))
    write(os.path.join(root, "index", "Dict.txt"), "".join(line + "\r\n" for line in words))
    write(os.path.join(root, "Reclama", "Reclama.txt"), "Reclama\\r1.htm\r\n")
    write(os.path.join(root, "Reclama", "r1.htm"), "<p>r</p>")
    write(os.path.join(root, "index.html"), "<p>home</p>")
    for name in files:
        write(os.path.join(root, name), "")


def unordered(n, seed=1):
    """Every item names a random earlier position as its parent: almost every line is out of tree order."""
    rnd = random.Random(seed)
    lines = ["0|0|ai_Folder|Корень|"]
    for k in range(1, n):
        lines.append(f"{k}|{rnd.randrange(k)}|ai_Folder|Раздел {k}|")
    return lines


def ordered(n):
    return ["0|0|ai_Folder|Корень|"] + [f"{k}|{(k - 1) // 8}|ai_Folder|Раздел {k}|" for k in range(1, n)]


def nested(n):
    """Each section inside the one before it: every section search hit lies n levels deep."""
    return ["0|0|ai_Folder|Корень|"] + [f"{k}|{k - 1}|ai_Folder|Раздел {k}|" for k in range(1, n)]


def flat(n):
    return ["0|0|ai_Folder|Корень|"] + [f"{k}|0|ai_Folder|Раздел {k}|" for k in range(1, n)]


def documents(n, catalog_case):
    """n documents whose catalog paths are written in another letter case than their files."""
    lines = ["0|0|ai_Folder|Корень|"]
    files = []
    for k in range(1, n + 1):
        files.append(f"Docs/File{k}.HTM")
        path = f"docs\\file{k}.htm" if catalog_case else f"Docs\\File{k}.HTM"
        lines.append(f"{k}|0|htm|Документ {k}|{path}")
    return lines, files


def main():
    out = sys.argv[1]
    for name, catalog in (("unordered-100k", unordered(100_000)), ("unordered-200k", unordered(200_000)),
                          ("ordered-200k", ordered(200_000)), ("nested-50k", nested(50_000)),
                          ("nested-100k", nested(100_000)), ("flat-100k", flat(100_000))):
        library(os.path.join(out, name), catalog)
    for name, n, mismatched in (("case-4k", 4000, True), ("case-8k", 8000, True), ("exact-8k", 8000, False)):
        catalog, files = documents(n, mismatched)
        library(os.path.join(out, name), catalog, files=files)


if __name__ == "__main__":
    main()
