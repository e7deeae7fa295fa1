#!/usr/bin/env python3
"""lexarium-serve in a real browser (Debian's chromium, headless, driven by selenium), as a
reader uses it on a desktop-sized and a phone-sized window: type a word, search, see the
rows with their hits marked, open one and see its words marked, open and close the
catalog's sections in place. Screenshots go to OUT_DIR.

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
        # The row whose snippet shows the word opens its page with the word marked, the first
        # mark in view.
        [r for r in rows if r.find_elements(By.TAG_NAME, "mark")][0].find_element(By.TAG_NAME, "a").click()
        wait.until(lambda d: "/files/" in d.current_url)
        hits = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "mark.lexarium-hit"))
        check(all(h.text.lower() == "налог" for h in hits), f"{size}: the page marks {[h.text for h in hits]}")
        check(driver.find_elements(By.CSS_SELECTOR, "mark.lexarium-current"), f"{size}: no mark is the current one")
        driver.save_screenshot(os.path.join(out, f"serve-{size}-page.png"))
        # The catalog's sections open and close in place, by the mouse and by the keyboard.
        driver.get(base + "/libraries/0/catalog")
        section = wait.until(expected_conditions.element_to_be_clickable((By.LINK_TEXT, "Кодексы")))
        section.click()
        wait.until(lambda d: section.get_attribute("aria-expanded") == "true")
        check("/catalog?node=" not in driver.current_url, f"{size}: opening a section left the page")
        entries = section.find_elements(By.XPATH, "../ul/li")
        check(len(entries) == 2, f"{size}: the section «Кодексы» opened {len(entries)} entries")
        driver.save_screenshot(os.path.join(out, f"serve-{size}-catalog.png"))
        section.send_keys(Keys.ENTER)
        wait.until(lambda d: section.get_attribute("aria-expanded") == "false")
        check(not entries[0].is_displayed(), f"{size}: the section closed but its entries are shown")
        # Without the script a section is a listing of its own.
        driver.get(section.get_attribute("href"))
        wait.until(expected_conditions.presence_of_element_located((By.TAG_NAME, "b")))
        check(len(driver.find_elements(By.CSS_SELECTOR, "ul.catalog > li")) == 2, f"{size}: the listing of «Кодексы»")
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
