#!/usr/bin/env python3
"""lexarium-serve in a real browser (Debian's chromium, headless, driven by selenium), as a
reader uses it on a desktop-sized and a phone-sized window: type a word, search, see the
rows with their hits marked, open one, walk the catalog. Screenshots go to OUT_DIR.

    browser_test.py LEXARIUM_SERVE LIBRARY_DIR OUT_DIR

Exit status 77 (skipped) when chromium, its driver or selenium is not installed."""
import os
import shutil
import subprocess
import sys

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(77)

SIZES = {"desktop": (1280, 800), "phone": (360, 740)}


def browser(width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--window-size={max(width, 500)},{height}", "--lang=ru"):
        options.add_argument(argument)
    # A headless window is no narrower than 500 pixels: a phone's screen is emulated.
    if width < 500:
        options.add_experimental_option("mobileEmulation",
                                        {"deviceMetrics": {"width": width, "height": height, "pixelRatio": 1}})
    return webdriver.Chrome(service=Service(executable_path=shutil.which("chromedriver")),
                            options=options)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def session(base, size, out):
    driver = browser(*SIZES[size])
    wait = WebDriverWait(driver, 15)
    try:
        driver.get(base + "/")
        driver.find_element(By.LINK_TEXT, "law").click()
        box = wait.until(expected_conditions.element_to_be_clickable((By.NAME, "q")))
        # The index's words follow the typing.
        box.send_keys("нал")
        wait.until(lambda d: d.execute_script(
            "return [...document.querySelectorAll('#words option')].map(o => o.value).includes('налог')"))
        box.send_keys("ог", Keys.ENTER)
        status = wait.until(expected_conditions.presence_of_element_located((By.CSS_SELECTOR, ".status")))
        check(status.text == "Найдено документов: 2", f"{size}: the status reads {status.text!r}")
        rows = driver.find_elements(By.CSS_SELECTOR, "ol > li")
        check(len(rows) == 2, f"{size}: {len(rows)} rows listed")
        marks = [m.text for m in driver.find_elements(By.TAG_NAME, "mark")]
        check("Налог" in marks, f"{size}: the marks are {marks}")
        width = driver.execute_script("return document.documentElement.scrollWidth")
        inner = driver.execute_script("return window.innerWidth")
        check(inner == SIZES[size][0], f"{size}: the window is {inner} px wide")
        check(width <= inner, f"{size}: the page is {width} px wide in a {inner} px window")
        driver.save_screenshot(os.path.join(out, f"serve-{size}-results.png"))
        rows[0].find_element(By.TAG_NAME, "a").click()
        wait.until(lambda d: "/files/" in d.current_url)
        check("налог" in driver.page_source.lower(), f"{size}: the page opened holds no word of the query")
        driver.get(base + "/libraries/0/catalog")
        driver.find_element(By.LINK_TEXT, "Кодексы").click()
        wait.until(expected_conditions.presence_of_element_located((By.TAG_NAME, "b")))
        entries = driver.find_elements(By.CSS_SELECTOR, "ul > li")
        check(len(entries) == 2, f"{size}: the section «Кодексы» lists {len(entries)} entries")
        driver.save_screenshot(os.path.join(out, f"serve-{size}-catalog.png"))
    finally:
        driver.quit()


def main():
    serve, library, out = sys.argv[1:4]
    if not shutil.which("chromium") or not shutil.which("chromedriver"):
        print("skipped: chromium or chromium-driver is not installed")
        return 77
    server = subprocess.Popen([serve, "--port", "0", library], stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()  # "lexarium-serve: http://127.0.0.1:PORT/ (1 library)"
        base = line.split()[1].rstrip("/")
        for size in SIZES:
            session(base, size, out)
            print(f"ok    {size}")
    finally:
        server.terminate()
        server.wait(timeout=10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
