# SPDX-License-Identifier: GPL-3.0-or-later
"""A real headless Chromium for the station's web console, driven by
chromedriver through Selenium (Debian's chromium, chromium-driver and
python3-selenium), and read through its own accessibility tree over the
DevTools protocol. Loopback only: every name but 127.0.0.1 resolves to
nothing, and the browser's own background traffic is off."""

import os

PHONE = (412, 915)  # a phone held upright, CSS pixels

_FLAGS = [
    "--headless=new", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-extensions", "--disable-dev-shm-usage",
    "--metrics-recording-only", "--password-store=basic", "--lang=es",
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
]

# Each page in front, as on fifty phones each showing its own: Chromium
# otherwise runs a hidden or covered page's tasks late, to save power.
IN_FRONT = [
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
]


def chromium(folder, viewport=PHONE, flags=()):
    """A new browser with its profile in folder, the page area exactly
    viewport (width, height), and any more flags (IN_FRONT). The caller
    quits it."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in _FLAGS + list(flags) + ["--user-data-dir=" + os.path.join(folder, "perfil")]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    width, height = viewport
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
    return driver


def ax_nodes(driver):
    """The page's accessibility tree as Chromium builds it for screen
    readers: (role, name, node) for every node that is not ignored."""
    tree = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})
    out = []
    for node in tree["nodes"]:
        if node.get("ignored"):
            continue
        out.append((node.get("role", {}).get("value"), node.get("name", {}).get("value"), node))
    return out


def ax_names(driver, role):
    """The names of the page's nodes of that role, in document order."""
    return [name for r, name, _ in ax_nodes(driver) if r == role]


def screenshot(driver, path):
    """The page as it shows, into path (PNG)."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    driver.save_screenshot(path)
    return path
