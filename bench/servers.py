#!/usr/bin/env python3
"""What a country list costs the server that reads it, in requests a second.

Writes CN's list over made-up delegation files of today's sizes in each form,
starts the server of that form on 127.0.0.1 on one core (taskset) with the
snippets of docs/servers.md, as the server tests do, and lets wrk ask for a page
as a client outside the list (X-Forwarded-For), so that every rule is
checked. Prints requests a second for each, against the same server with no
list. Traffic stays on the loopback address.

usage: servers.py --zelvan-deny BIN --generator BIN --guide docs/servers.md [--seconds N]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "servers"))
import realservers  # noqa: E402  (the servers and the docs' snippets, as the tests use them)

CLIENT = "198.18.7.7"  # benchmark addresses: in no registry's records


def requests_per_second(port, seconds):
    run = subprocess.run(["wrk", "-t1", "-c16", "-d%ds" % seconds, "-H", "X-Forwarded-For: " + CLIENT,
                          "http://127.0.0.1:%d/page.txt" % port], capture_output=True, text=True,
                         timeout=seconds + 30)
    found = re.search(r"Requests/sec:\s+([\d.]+)", run.stdout)
    if run.returncode != 0 or not found:
        sys.exit("wrk failed: " + run.stdout + run.stderr)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", run.stdout)
    if non2xx:
        sys.exit("the client outside the list was refused %s times" % non2xx.group(1))
    return float(found.group(1))


class Pinned:
    """Runs a server on CPU 0 alone, as on a one-core machine."""

    def __init__(self, server):
        self.server = server
        command = server.command
        server.command = lambda: ["taskset", "-c", "0"] + command()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zelvan-deny", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--guide", required=True)
    parser.add_argument("--seconds", type=int, default=5)
    args = parser.parse_args()
    snippets = realservers.guide_snippets(args.guide)
    rows = []
    with tempfile.TemporaryDirectory(prefix="zelvan-bench-servers-") as temp:
        os.chmod(temp, 0o755)
        data = os.path.join(temp, "data")
        os.mkdir(data)
        subprocess.run([args.generator, data], check=True, capture_output=True)
        empty = os.path.join(temp, "_NONE.deny")
        open(empty, "w").close()
        cases = [("nginx", "no list", None, []), ("nginx", "deny lines", "nginx", []),
                 ("nginx", "deny lines, merged", "nginx", ["--merge"]),
                 ("nginx-geo", "geo", "nginx-geo", []),
                 ("apache24", "no list", None, []), ("apache24", "Require not ip", "apache24", []),
                 ("apache", "Deny from", "apache", []),
                 ("haproxy", "no list", None, []), ("haproxy", "ACL file (cidr)", "haproxy", [])]
        for number, (server_form, what, list_form, extra) in enumerate(cases):
            path = empty
            lines = 0
            if list_form:
                line_form, _, extension = realservers.FORMS[list_form]
                out = os.path.join(temp, "lists-%d" % number)
                os.mkdir(out)
                subprocess.run([args.zelvan_deny, "--dir", data, "--out", out, "--format", line_form,
                                "--family", "both"] + extra + ["CN"], check=True, capture_output=True)
                path = os.path.join(out, "_CN" + extension)
                with open(path) as written:
                    lines = sum(1 for line in written if not line.startswith("#"))
            elif server_form == "nginx-geo":
                path = empty
            folder = os.path.join(temp, "server-%d" % number)
            os.mkdir(folder)
            port = realservers.free_port()
            if server_form == "haproxy":
                server = realservers.HAProxy(folder, snippets, port)
            elif server_form.startswith("nginx"):
                server = realservers.Nginx(folder, snippets, port, server_form)
            else:
                server = realservers.Apache(folder, snippets, port, server_form)
            Pinned(server)
            status, text = server.check(path)
            if status != 0:
                sys.exit("%s refused its configuration:\n%s" % (server.name, text))
            try:
                server.start()
                rate = requests_per_second(server.port, args.seconds)
            finally:
                server.stop()
            rows.append((server.name, what, lines, rate))
    print("%-8s %-22s %8s %12s" % ("server", "list", "lines", "requests/s"))
    for name, what, lines, rate in rows:
        print("%-8s %-22s %8d %12.0f" % (name, what, lines, rate))


if __name__ == "__main__":
    main()
