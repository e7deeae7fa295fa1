#!/usr/bin/env python3
"""The desktop program as a screen reader (Orca) meets it: through the AT-SPI bus.

Run under a virtual X server and a D-Bus session of its own:
    with-display dbus-run-session -- /usr/bin/python3 accessibility_test.py LEXARIUM LIBRARY
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def find_all(node, predicate, found=None, depth=0):
    found = [] if found is None else found
    if node is None or depth > 40:
        return found
    try:
        if predicate(node):
            found.append(node)
        for i in range(node.childCount):
            find_all(node.getChildAtIndex(i), predicate, found, depth + 1)
    except Exception:
        pass
    return found


def named(app, role, name):
    return find_all(app, lambda n: n.getRoleName() == role and n.name == name)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return ""


def wait_for(probe, seconds=40):
    end = time.time() + seconds
    while time.time() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.5)
    return probe()


def main():
    program, library = sys.argv[1:3]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QTWEBENGINE_DISABLE_SANDBOX="1")
    env.pop("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", None)  # the program turns it on itself
    log = tempfile.TemporaryFile(mode="w+")
    process = subprocess.Popen([program, library], env=env, stdout=subprocess.DEVNULL, stderr=log)
    try:
        def application():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "Лексарий" and app.childCount >= 4:
                    return app
            return None

        app = wait_for(application, 120)
        check(app is not None, "the program is on the accessibility bus")
        if app is None:
            # Say why: a program that ended (and what it wrote) or one still running off the bus.
            print(f"the program's exit status: {process.poll()}")
            log.seek(0)
            print(log.read()[-4000:])
            return 1
        # The viewer's page and the advert panel are readable.
        documents = wait_for(lambda: [d for d in find_all(app, lambda n: n.getRoleName() == "document web")
                                      if "Библиотека законов" in (d.name or "")])
        check(bool(documents), "the viewer's page is a web document named by its title")
        pages = wait_for(lambda: len(find_all(app, lambda n: n.getRoleName() == "document web")) >= 2)
        check(bool(pages), "the advert panel's page is a web document too")
        links = find_all(app, lambda n: n.getRoleName() == "link" and n.name == "Налоговый кодекс")
        check(bool(links), "the page's links are read: «Налоговый кодекс»")

        for role, name in (("text", "Текст для поиска"), ("progress bar", "Ход поиска"), ("list", "Указатель слов"),
                           ("tree", "Каталог библиотеки"), ("tree", "Найденные документы")):
            check(bool(named(app, role, name)), f"{role} «{name}» has its name")

        tree = named(app, "tree", "Каталог библиотеки")[0]
        cells = find_all(tree, lambda n: n.getRoleName() == "table cell")
        levels = {c.name: c.description for c in cells}
        check(levels.get("Библиотека") == "уровень 1" and levels.get("Кодексы") == "уровень 2",
              f"tree nodes report their level: {levels}")

        # A search through the edit box, as a screen reader user types it.
        edit = named(app, "text", "Текст для поиска")[0]
        edit.queryEditableText().setTextContents("кодекс")
        search = find_all(app, lambda n: n.getRoleName() == "menu item" and n.name == "Поиск")[0]
        title_scope = find_all(app, lambda n: n.getRoleName() == "radio button" and n.name == "в названии")[0]
        title_scope.queryAction().doAction(0)
        search.queryAction().doAction(0)
        table = named(app, "tree", "Найденные документы")[0]
        rows = wait_for(lambda: [c.name for c in find_all(table, lambda n: n.getRoleName() == "table cell")])
        check(rows == ["Кодекс чести", "Налоговый кодекс", "Уголовный кодекс"], f"the result rows are read: {rows}")
        headers = find_all(table, lambda n: n.getRoleName() == "table row header")
        check(not headers, f"no empty row-header cells between the rows ({len(headers)})")
        tab = find_all(app, lambda n: n.getRoleName() == "page tab" and n.name.startswith("Найдено:"))[0]
        check(tab.getState().contains(pyatspi.STATE_SELECTED), "the catalog's current page is reported as selected")
    finally:
        process.terminate()
        process.wait(timeout=20)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
