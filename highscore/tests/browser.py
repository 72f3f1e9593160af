#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Opens a page of the Morvelt highscore in headless Chromium through Selenium and reports it.

  browser.py submit URL NAME [SHOT_DIR]   the entry form at URL: reads points and percentage,
                                          types NAME, sends the form, reads the marked table row
  browser.py table URL [SHOT_DIR]         the table at URL: heading and rows
  browser.py layout URL ID                the plain table at URL and the jump to entry ID at
                                          320, 390 and 1280 px: what does not fit (a page or a
                                          table wider than the screen, the place notice or the
                                          marked row out of view)
  browser.py enter URL NAME               without a browser: fetches the entry form at URL and
                                          sends it with NAME; reports the answer's status and
                                          Location

Prints one JSON object. With SHOT_DIR it also saves screenshots at phone and desktop width.
"""
import http.client
import json
import re
import shutil
import ssl
import sys
import tempfile
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PHONE, DESKTOP = (390, 844), (1280, 900)


def start(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    # The deployments' certificate is made by the test for 127.0.0.1 alone.
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--ignore-certificate-errors",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--user-data-dir=" + profile,
                "--window-size=%d,%d" % DESKTOP):
        options.add_argument(arg)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def shoot(driver, shot_dir, name):
    """Saves the whole page at phone and at desktop width, then returns to desktop width."""
    if not shot_dir:
        return
    for label, (width, height) in (("phone", PHONE), ("desktop", DESKTOP)):
        driver.set_window_size(width, height)
        full = driver.execute_script("return document.documentElement.scrollHeight")
        driver.set_window_size(width, max(height, full + 120))
        driver.save_screenshot("%s/%s-%s.png" % (shot_dir, name, label))
    driver.set_window_size(*DESKTOP)


def texts(elements):
    return [e.text for e in elements]


def rows(driver):
    return [texts(tr.find_elements(By.TAG_NAME, "td")) for tr in driver.find_elements(By.CSS_SELECTOR, "tbody tr")]


def submit(driver, url, name, shot_dir):
    driver.get(url)
    wait = WebDriverWait(driver, 60)
    field = wait.until(lambda d: d.find_element(By.ID, "name"))
    shown = texts(driver.find_elements(By.CSS_SELECTOR, ".ergebnis dd"))
    shoot(driver, shot_dir, "form")
    field.send_keys(name)
    driver.find_element(By.CSS_SELECTOR, "form button[type=submit]").click()
    marked = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "tr.neu"))
    report = {"form": shown, "row": texts(marked[0].find_elements(By.TAG_NAME, "td")),
              "status": texts(driver.find_elements(By.CSS_SELECTOR, ".hinweis")),
              "address": driver.current_url}
    shoot(driver, shot_dir, "table")
    return report


def table(driver, url, shot_dir):
    driver.get(url)
    WebDriverWait(driver, 60).until(lambda d: d.find_elements(By.TAG_NAME, "h1"))
    report = {"heading": driver.find_element(By.TAG_NAME, "h1").text, "rows": rows(driver),
              "address": driver.current_url}
    shoot(driver, shot_dir, "start")
    return report


def layout(driver, url, entry):
    problems = []
    for width in (320, 390, 1280):
        driver.set_window_size(width, 800)
        driver.set_window_size(2 * width - driver.execute_script("return window.innerWidth"), 800)
        for address in (url, "%s?neu=%s#eintrag-%s" % (url, entry, entry)):
            driver.get(address)
            found = driver.execute_script("""
                const wide = [document.documentElement, document.querySelector('.tabelle')]
                    .filter(e => e.scrollWidth > e.clientWidth).map(e => e.tagName + '.' + e.className);
                const notice = document.querySelector('.platz'), row = document.querySelector('tr.neu');
                if (!notice) return wide;
                const n = notice.getBoundingClientRect(), r = row.getBoundingClientRect();
                if (n.top < 0 || n.bottom > innerHeight) wide.push('notice out of view');
                if (r.top < n.bottom - 1 || r.bottom > innerHeight) wide.push('marked row out of view');
                return wide;""")
            problems += ["%d px, %s: %s" % (width, address, p) for p in found]
    return problems


def enter(url, name):
    unchecked = ssl.create_default_context()
    unchecked.check_hostname = False
    unchecked.verify_mode = ssl.CERT_NONE
    with urllib.request.urlopen(url, timeout=60, context=unchecked) as answer:
        form = answer.read().decode("utf-8")
        url = answer.geturl()  # where a redirect to https led
    token = re.search(r'name="formular" value="([^"]+)"', form).group(1)
    parts = urllib.parse.urlsplit(url)
    if parts.scheme == "https":
        connection = http.client.HTTPSConnection(parts.hostname, parts.port, timeout=60, context=unchecked)
    else:
        connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60)
    connection.request("POST", parts.path, urllib.parse.urlencode({"formular": token, "name": name}),
                       {"Content-Type": "application/x-www-form-urlencoded"})
    sent = connection.getresponse()
    return {"status": sent.status, "location": sent.getheader("Location", "")}


def main(argv):
    if len(argv) < 3 or argv[1] not in ("submit", "table", "layout", "enter"):
        sys.exit(__doc__)
    if argv[1] == "enter":
        print(json.dumps(enter(argv[2], argv[3]), ensure_ascii=False))
        return
    profile = tempfile.mkdtemp(prefix="morvelt-chromium-")
    driver = start(profile)
    try:
        if argv[1] == "submit":
            report = submit(driver, argv[2], argv[3], argv[4] if len(argv) > 4 else None)
        elif argv[1] == "layout":
            report = layout(driver, argv[2], argv[3])
        else:
            report = table(driver, argv[2], argv[3] if len(argv) > 3 else None)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    print(json.dumps(report, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv)
