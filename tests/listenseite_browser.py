#!/usr/bin/env python3
# The ban list page in a real browser: headless chromium driven over its
# DevTools pipe, from a file and from a local HTTP server under the documented
# Content-Security-Policy. Standard library only.
#
# Usage: listenseite_browser.py <dir> <readme.txt> <man page>
#   <dir> holds klein.htm, gross.htm and erwartung.json; screenshots and the
#   measured times are written there. Exit status 0 when every check passed,
#   77 when no browser can run here (the reason on stdout), 1 otherwise.
import base64
import hashlib
import http.server
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FEHLER: " + what, flush=True)
    return cond


class Browser:
    """One headless chromium with one page, spoken to as the DevTools protocol
    over --remote-debugging-pipe: JSON messages, each ended by a NUL byte."""

    def __init__(self, exe, log_path):
        self.profile = tempfile.mkdtemp(prefix="pv-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        args = [exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + self.profile,
                "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # chromium's sandbox refuses to run as root

        def pipes_at_3_and_4():
            a, b = os.dup(to_child_r), os.dup(from_child_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=self.log, close_fds=False,
                                     preexec_fn=pipes_at_3_and_4)
        os.close(to_child_r)
        os.close(from_child_w)
        self.next_id = 0
        self.replies = {}
        self.events = []
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.send(domain + ".enable")

    def _read(self):
        buf = b""
        while True:
            chunk = os.read(self.from_child, 1 << 16)
            if not chunk:
                break
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw)
                with self.cond:
                    if "id" in msg:
                        self.replies[msg["id"]] = msg
                    else:
                        self.events.append(msg)
                    self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def call(self, method, session=None, timeout=60, **params):
        with self.cond:
            self.next_id += 1
            mid = self.next_id
        msg = {"id": mid, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        os.write(self.to_child, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self.cond:
            while mid not in self.replies:
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise RuntimeError("no answer to " + method)
                self.cond.wait(left)
            reply = self.replies.pop(mid)
        if "error" in reply:
            raise RuntimeError(method + ": " + json.dumps(reply["error"]))
        return reply.get("result", {})

    def send(self, method, **params):
        return self.call(method, session=self.session, **params)

    def wait_event(self, method, since, timeout=60):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for e in self.events[since:]:
                    if e.get("method") == method:
                        return e
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("no event " + method)
                self.cond.wait(left)

    def mark(self):
        with self.cond:
            return len(self.events)

    def errors_since(self, since):
        """Console errors, uncaught exceptions and error log entries (CSP
        refusals among them) since an event mark."""
        out = []
        with self.cond:
            for e in self.events[since:]:
                m, p = e.get("method"), e.get("params", {})
                if m == "Runtime.exceptionThrown":
                    out.append(p["exceptionDetails"].get("text", "") + " " + json.dumps(
                        p["exceptionDetails"].get("exception", {}).get("description", "")))
                elif m == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                    out.append("console: " + json.dumps(p.get("args")))
                elif m == "Log.entryAdded" and p["entry"].get("level") == "error":
                    out.append("log: " + p["entry"].get("text", ""))
        return out

    def goto(self, url):
        """Loads `url` and waits for its load event; a new address that differs
        only in its fragment would stay in the document, so the page is left
        first. Gives the event mark from before the load."""
        if "#" in url:
            self.goto("about:blank")
        since = self.mark()
        self.send("Page.navigate", url=url)
        deadline = time.monotonic() + 60
        # A late load event of the page before may come first: the document
        # itself says when it is the one asked for and loaded.
        while True:
            self.wait_event("Page.loadEventFired", since)
            r = self.send("Runtime.evaluate", returnByValue=True,
                          expression="document.readyState + ' ' + location.href")
            if r["result"].get("value") == "complete " + url:
                return since
            if time.monotonic() > deadline:
                raise RuntimeError("not loaded: " + url)
            time.sleep(0.01)

    def js(self, expr):
        r = self.send("Runtime.evaluate", expression=expr, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError("script: " + json.dumps(r["exceptionDetails"]))
        return r["result"].get("value")

    def key(self, text):
        for kind in ("keyDown", "keyUp"):
            params = {"type": kind, "key": text}
            if kind == "keyDown":
                params["text"] = text
            self.send("Input.dispatchKeyEvent", **params)

    def press(self, key, code, keycode):
        for kind in ("rawKeyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                      windowsVirtualKeyCode=keycode)
        if key == "Enter":
            self.send("Input.dispatchKeyEvent", type="char", text="\r", key="Enter")

    def viewport(self, width, height, mobile):
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=mobile)

    def screenshot(self, path, width=None, height=None):
        """The viewport, or the page's top `width` x `height` pixels."""
        params = {"format": "png"}
        if width:
            params.update(captureBeyondViewport=True,
                          clip={"x": 0, "y": 0, "width": width, "height": height, "scale": 1})
        data = self.send("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except RuntimeError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


# What the page shows now: the rows of the table's body that are laid out, cell texts.
ROWS = ("Array.from(document.getElementById('liste').tBodies[0].rows).filter(r => r.getClientRects().length)"
        ".map(r => Array.from(r.cells, c => c.textContent))")


def inline_hashes(page):
    """The CSP source expressions of the page's inline scripts and style, each
    kind's joined by blanks as a directive lists them."""
    out = {}
    for tag, count in (("script", 2), ("style", 1)):
        found = re.findall(r"<%s>(.*?)</%s>" % (tag, tag), page, re.S)
        check(len(found) == count, "%d inline %s" % (count, tag))
        out[tag] = " ".join("'sha256-" + base64.b64encode(hashlib.sha256(
            f.encode("ascii")).digest()).decode() + "'" for f in found)
    return out


def documented_policy(readme, man, page):
    """The Content-Security-Policy line of readme.txt, checked against the
    page's inline script and style and against the man page."""
    with open(readme, encoding="latin-1") as f:
        lines = [l.strip() for l in f if l.strip().startswith("Content-Security-Policy:")]
    check(len(lines) == 1, "readme.txt names one Content-Security-Policy line")
    if not lines:
        return None
    policy = lines[0].split(":", 1)[1].strip()
    hashes = inline_hashes(page)
    check("script-src " + hashes["script"] in policy,
          "readme.txt names the script's hash " + hashes["script"])
    check("style-src " + hashes["style"] in policy,
          "readme.txt names the style sheet's hash " + hashes["style"])
    with open(man, encoding="latin-1") as f:
        mantext = f.read().replace("\\-", "-")
    for h in " ".join(hashes.values()).split():
        check(h.strip("'") in mantext, "the man page names " + h)
    return policy


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve(directory, policy):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            name, _, query = self.path.partition("?")
            path = os.path.join(directory, os.path.basename(name))
            if not path.endswith(".htm") or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")  # no charset: the page needs none
            self.send_header("Content-Length", str(len(body)))
            if policy:
                # "?ohne-skripte": the policy of an older version, whose
                # script hashes no longer match.
                blocked = re.sub(r"script-src [^;]*", "script-src 'none'", policy)
                self.send_header("Content-Security-Policy",
                                 blocked if query == "ohne-skripte" else policy)
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    srv = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv


# The bars' tooltips of each chart that is laid out.
CHARTS = ("Array.from(document.querySelectorAll('.diagramm svg')).filter(s => s.getClientRects().length)"
          ".map(s => Array.from(s.querySelectorAll('rect title'), t => t.textContent))")


def collated(b, texts, reverse=False):
    """The texts in German order, as the browser's own collation has it."""
    out = b.js("%s.sort(new Intl.Collator('de').compare)" % json.dumps(texts))
    return out[::-1] if reverse else out


def read_rows(b):
    """Waits until the script has read the rows and shows its own page of them."""
    b.js("""new Promise(r => { (function f() {
      if (document.querySelector('#liste tbody.alle')) setTimeout(f, 5); else r(); })(); })""")


def wait_idle(b):
    b.js("new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)))")


def run(b, directory, expect, policy):
    klein = pathlib.Path(directory, "klein.htm").as_uri()
    gross = pathlib.Path(directory, "gross.htm").as_uri()
    b.viewport(1280, 900, False)

    # Without script: the whole table, newest first, and no controls.
    b.send("Emulation.setScriptExecutionDisabled", value=True)
    since = b.goto(klein)
    full = b.js(ROWS)
    lifted = b.js("Array.from(document.getElementById('liste').tBodies[0].rows).filter(r => r.getClientRects().length).map(r => r.className === 'x')")
    check(len(full) == expect["zeilen"], "without script all %d rows show (%d)" % (expect["zeilen"], len(full)))
    keys = [(d[6:10], d[3:5], d[0:2], d[11:]) for d in (r[0] for r in full)]
    check(keys == sorted(keys, reverse=True), "without script the table stands newest first")
    check(b.js("document.getElementById('suche').hidden"), "without script the search stays hidden")
    check(not b.errors_since(since), "no console error without script: %s" % b.errors_since(since))
    b.send("Emulation.setScriptExecutionDisabled", value=False)
    # With the script, lifted bans wait behind their toggle.
    check(sum(lifted) == 1, "the fixture has one lifted ban")
    full = [r for r, x in zip(full, lifted) if not x]

    # From a file: the first page of rows, in the same order, as the style
    # sheet shows it at once and the script once it has read the rows.
    since = b.goto(klein)
    check(b.js(ROWS) in (full[:99], full[:100]),
          "at once the first page shows (less the lifted ban in it until the rows are read)")
    read_rows(b)
    shown = b.js(ROWS)
    check(shown == full[:100], "from a file the first 100 rows show in the page's order")
    check(not b.js("document.getElementById('suche').hidden"), "the script shows the search")
    check(b.js("document.querySelectorAll('#seiten button[aria-current]').length") == 1,
          "the page links mark the current page")

    # Keyboard: the first Tab reaches the search box; typing a nick leaves only its rows.
    b.press("Tab", "Tab", 9)
    check(b.js("document.activeElement.id") == "q", "the first Tab reaches the search box")
    for ch in expect["nick"]:
        b.key(ch)
    wait_idle(b)
    shown = b.js(ROWS)
    want = [r for r in full if expect["nick"].lower() in "\n".join([r[1], r[2], r[3]]).lower()]
    check(len(want) == expect["nick_zeilen"], "the fixture has %d rows of %s" % (expect["nick_zeilen"], expect["nick"]))
    check(shown == want[:100], "typing %r shows only its %d rows (%d shown)" % (expect["nick"], len(want), len(shown)))
    check(b.js("location.hash") == "#q=" + expect["nick"].replace(" ", "%20"),
          "the search stands in the address: " + str(b.js("location.hash")))
    print("Suche: %r getippt, %d von %d Zeilen bleiben: %s" % (
        expect["nick"], len(shown), len(full), "; ".join(r[1] + " " + r[2] for r in shown)), flush=True)

    # The search is cleared; a click on "Nick" orders by nick, a second reverses.
    b.js("document.getElementById('q').value=''; document.getElementById('q').dispatchEvent(new Event('input'))")
    b.js("document.querySelectorAll('#liste th button')[1].click()")
    wait_idle(b)
    nicks = [r[1] for r in b.js(ROWS)]
    every = collated(b, [r[1] for r in full])
    check(nicks == every[:100], "a click on Nick orders by nick, ascending")
    check(b.js("document.querySelectorAll('#liste th')[1].getAttribute('aria-sort')") == "ascending",
          "the sorted column says so")
    print("Sortierung: Klick auf Nick, erste Zeilen: " + ", ".join(nicks[:5]), flush=True)
    # Keyboard again: Enter on the focused button reverses the order.
    b.js("document.querySelectorAll('#liste th button')[1].focus()")
    b.press("Enter", "Enter", 13)
    wait_idle(b)
    nicks = [r[1] for r in b.js(ROWS)]
    check(nicks == collated(b, [r[1] for r in full], reverse=True)[:100],
          "Enter on the Nick button orders descending")
    b.js("document.querySelectorAll('#liste th button')[4].click()")
    wait_idle(b)
    counts = [int(r[4]) for r in b.js(ROWS)]
    check(counts == sorted(counts, reverse=True) and counts[0] == max(int(r[4]) for r in full),
          "a click on Verstoesse orders by count, highest first")

    # A click on "bis" orders the temporary bans by their end, the earliest
    # first, before the permanent ones (from a descending order they stand last).
    heads = b.js("Array.from(document.querySelectorAll('#liste th'), t => t.textContent)")
    check(heads[6:] == ["Grund", "bis"], "the columns of reasons and ends: %s" % heads)
    b.js("document.querySelectorAll('#liste th button')[7].click()")
    wait_idle(b)
    ends = [r[7].strip() for r in b.js(ROWS)]
    stamps = [(e[6:10], e[3:5], e[0:2], e[11:]) for e in ends if e]
    check(len(stamps) == 4 and stamps == sorted(stamps) and ends[:4] == [e for e in ends if e],
          "a click on bis orders by end, earliest first: %s" % ends[:5])
    check("<b>Zuschauer</b>" in [r[6].strip() for r in b.js(ROWS)], "a reason shows as its text")

    # The second page link shows rows 101 to 200 of the current order.
    b.js("location.hash = ''")
    wait_idle(b)
    b.js("window.scrollTo(0, document.body.scrollHeight)")
    b.js("document.querySelector('#seiten button[data-p=\"1\"]').click()")
    wait_idle(b)
    check(b.js(ROWS) == full[100:200], "page 2 shows rows 101 to 200")
    check(b.js("document.getElementById('liste').getBoundingClientRect().top") > -1,
          "a new page starts at the table's top")
    check("p=2" in b.js("location.hash"), "the page stands in the address")

    # The server filter.
    b.js("var s=document.getElementById('srv'); s.value=%s; s.dispatchEvent(new Event('change'))" % json.dumps(expect["server"]))
    wait_idle(b)
    mine = [r for r in full if r[3] == expect["server"]]
    check(b.js(ROWS) == mine[:100], "the server filter leaves %d rows of %s" % (len(mine), expect["server"]))

    # A shared link to an ID in any spelling shows that one row.
    for q in expect["id_schreibweisen"]:
        b.goto(klein + "#q=" + q)
        rows = b.js(ROWS)
        check(len(rows) == 1 and rows[0][2] == expect["id"], "#q=%s shows the one row of %s: %s" % (q, expect["id"], rows))
    # Lifted bans only behind the toggle.
    b.goto(klein + "#q=" + expect["aufgehoben"])
    check(b.js(ROWS) == [], "a lifted ban is hidden")
    b.js("var a=document.getElementById('auf'); a.checked=true; a.dispatchEvent(new Event('change'))")
    check(len(b.js(ROWS)) == 1, "the toggle shows the lifted ban")
    # Hostile nicks are text: nothing but the page's own script ran.
    check(b.js("document.scripts.length") == 2 and b.js("typeof window.pwned") == "undefined",
          "hostile nicks add no script")
    check(not b.errors_since(since), "no console error from a file: %s" % b.errors_since(since))

    sortierung(b, pathlib.Path(directory, "sortierung.htm").as_uri(), expect["sortierung"])

    # The table of queries that -suche is tested with finds the same bans.
    b.goto(pathlib.Path(directory, "suche.htm").as_uri())
    for text, ids in expect["suchtabelle"]:
        b.js("var q=document.getElementById('q'); q.value=%s; q.dispatchEvent(new Event('input'))"
             % json.dumps(text))
        got = sorted(r[2] for r in b.js(ROWS))
        check(got == sorted(ids), "%r finds %s as -suche does (%s)" % (text, ids, got))
    # Screenshots: a desktop and a 360 px phone.
    b.goto(klein)
    b.screenshot(os.path.join(directory, "listenseite-desktop.png"))
    b.viewport(360, 740, True)
    b.goto(klein)
    check(b.js("document.documentElement.scrollWidth") <= 360,
          "nothing is wider than 360 px (%s)" % b.js("document.documentElement.scrollWidth"))
    # As far down as a few rows, so that the phone's form of them shows.
    b.screenshot(os.path.join(directory, "listenseite-360px.png"), 360, 1500)
    b.viewport(1280, 900, False)

    # Over HTTP, text/html without charset, under the documented policy.
    srv = serve(directory, policy)
    try:
        base = "http://127.0.0.1:%d/" % srv.server_address[1]
        since = b.goto(base + "klein.htm#q=" + expect["nick"])
        rows = b.js(ROWS)
        check(len(rows) == expect["nick_zeilen"], "over HTTP with the policy the script runs and searches")
        check(b.js("document.characterSet") in ("windows-1252", "UTF-8"), "a charset was chosen")
        check(b.js(ROWS + ".length") > 0 and b.js("getComputedStyle(document.body).maxWidth") != "none",
              "the style sheet applies under the policy")
        errs = b.errors_since(since)
        check(not errs, "no console error over HTTP under the policy: %s" % errs)
        b.goto(base + "gross.htm")
        check(len(b.js(ROWS)) == 100, "the large page shows 100 rows over HTTP")
        # A policy that blocks the scripts leaves the whole table standing.
        b.goto(base + "klein.htm?ohne-skripte")
        check(len(b.js(ROWS)) == expect["zeilen"], "with the scripts blocked the whole table shows")
    finally:
        srv.shutdown()

    return measure(b, gross, os.path.join(directory, "gross.htm"), expect)


def sortierung(b, url, want):
    """Nicks in German order (Ü among the U's, before V and W), counts as
    numbers, by a click and by a shared link; the chart leaves the lifted ban
    out until the toggle shows it."""
    def column(t):
        return [r[t] for r in b.js(ROWS)]

    def click(t):
        b.js("document.querySelectorAll('#liste th button')[%d].click()" % t)
        wait_idle(b)

    def lifted(shown):
        b.js("var a=document.getElementById('auf'); a.checked=%s; a.dispatchEvent(new Event('change'))"
             % ("true" if shown else "false"))
        wait_idle(b)

    # Without script the table shows the lifted ban, and so does the chart.
    b.send("Emulation.setScriptExecutionDisabled", value=True)
    b.goto(url)
    check(b.js(CHARTS) == [want["diagramm_mit_aufgehobenen"]],
          "without script the chart counts the lifted ban it shows: %s" % b.js(CHARTS))
    b.send("Emulation.setScriptExecutionDisabled", value=False)
    since = b.goto(url)
    read_rows(b)
    check(b.js(CHARTS) == [want["diagramm"]], "the chart counts the bans in force: %s" % b.js(CHARTS))
    click(1)
    check(column(1) == want["nicks"], "nicks in German order: %s" % column(1))
    click(4)
    check(column(4) == want["verstoesse"], "violations as numbers, highest first: %s" % column(4))
    click(4)
    check(column(4) == want["verstoesse"][::-1], "and lowest first: %s" % column(4))
    lifted(True)
    check(b.js(CHARTS) == [want["diagramm_mit_aufgehobenen"]],
          "with the lifted ban shown the chart counts it: %s" % b.js(CHARTS))
    lifted(False)
    check(b.js(CHARTS) == [want["diagramm"]], "hidden again, the chart leaves it out")
    # A shared link sorts as the click does; the lifted ban shown sorts among the U's.
    b.goto(url + "#o=1a")
    check(column(1) == want["nicks"], "#o=1a orders by nick: %s" % column(1))
    lifted(True)
    check(column(1) == want["nicks_mit_aufgehobenen"], "the lifted ban among them: %s" % column(1))
    b.goto(url + "#o=4a")
    check(column(4) == want["verstoesse"][::-1], "#o=4a orders by count")
    b.goto(url + "#o=9a")
    check(column(1)[0] == "Wolf", "a column the page lacks leaves it newest first")
    check(not b.errors_since(since), "no console error while sorting: %s" % b.errors_since(since))
    print("Sortierung nach Nick: " + ", ".join(want["nicks"]), flush=True)


def measure(b, url, path, expect):
    """The large page: time to the first rows and the answer to a keystroke,
    reported, not judged."""
    times = {"bytes": os.path.getsize(path)}
    # The first frame whose table has a row: each frame, before it is painted,
    # looks whether the parser has reached one.
    b.send("Page.addScriptToEvaluateOnNewDocument", source="""(function () {
      function frame() {
        if (document.querySelector('#liste tbody tr')) window.__ersteZeilen = performance.now();
        else requestAnimationFrame(frame);
      }
      requestAnimationFrame(frame);
    })()""")
    loads = []
    for _ in range(3):
        b.goto("about:blank")
        b.goto(url)
        wait_idle(b)
        loads.append(b.js("""(() => {
          const n = performance.getEntriesByType('navigation')[0];
          const p = performance.getEntriesByName('first-contentful-paint')[0];
          return {erste_zeilen: window.__ersteZeilen || -1, fcp: p ? p.startTime : -1,
                  dcl: n.domContentLoadedEventEnd, load: n.loadEventEnd};
        })()"""))
    for k in ("erste_zeilen", "fcp", "dcl", "load"):
        times[k + "_ms"] = round(statistics.median(l[k] for l in loads), 1)
    check(len(b.js(ROWS)) == 100, "the large page shows its first 100 rows")
    b.js("document.getElementById('q').focus()")
    b.js("""window.__keys = []; document.addEventListener('keydown', () => {
      const t0 = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__keys.push(performance.now() - t0), 0));
    }, true)""")
    for ch in expect["gross_suche"]:
        b.key(ch)
        wait_idle(b)
    keys = b.js("window.__keys")
    times["taste_ms"] = [round(k, 1) for k in keys]
    times["taste_max_ms"] = round(max(keys), 1) if keys else -1
    times["treffer"] = b.js("document.getElementById('treffer').textContent")
    b.js("""window.__t0 = performance.now(); document.querySelectorAll('#liste th button')[1].click();""")
    times["sortieren_ms"] = round(b.js("new Promise(r => requestAnimationFrame(() => setTimeout(() => r(performance.now() - window.__t0), 0)))"), 1)
    return times


def main():
    directory, readme, man = (os.path.abspath(a) for a in sys.argv[1:4])
    with open(os.path.join(directory, "erwartung.json")) as f:
        expect = json.load(f)
    with open(os.path.join(directory, "klein.htm"), encoding="ascii") as f:
        policy = documented_policy(readme, man, f.read())
    exe = shutil.which("chromium") or shutil.which("chromium-browser")
    if exe is None:
        print("chromium is not installed (tools/install-deps.sh installs it)")
        return 1 if failures else SKIP
    b = Browser(exe, os.path.join(directory, "chromium.log"))
    try:
        times = run(b, directory, expect, policy)
    finally:
        b.close()
    with open(os.path.join(directory, "zeiten.json"), "w") as f:
        json.dump(times, f, indent=1)
    print("Gemessen (30000 Bans): " + json.dumps(times), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
