#!/usr/bin/env python3
"""Proves one deny-file form in the program that reads it.

Writes the deny files with zelvan-deny over delegation files (a generated set
of awkward records, and the examples), then for the server forms includes
them with the README's own snippet into a real Apache 2.4 or nginx started on
127.0.0.1 and asks for a page as clients inside the records and just outside
them. The client address comes from X-Forwarded-For, trusted from 127.0.0.1
only. The cidr form is read back into ranges and compared with the records;
merged lists and lists less the operator's own addresses (--except) are
compared with what Debian's iprange makes of the records. The documents
hold the cidr form's blocks merged over the registries, as iprange merges
them: json read by Python's json and by jq, capirca's network definitions by
Capirca's own naming library and rendered by its aclgen into iptables and
Juniper filters, firewalld's ipsets taken in by firewall-offline-cmd into a
configuration folder of the test's own.

The expected addresses come from the delegation records, never from the deny
file, so a writer that drops, shifts or widens a block fails here.

usage: realservers.py --zelvan-deny BIN --guide docs/servers.md --examples DIR FORM
"""

import argparse
import ctypes
import grp
import http.client
import ipaddress
import json
import os
import pwd
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

REGISTRIES = ("afrinic", "apnic", "arin", "lacnic", "ripencc")
README_DENY_PATHS = ("/etc/zelvan/_CN.deny", "/etc/zelvan/_CN.geo")
# Each form: zelvan-deny's --format, whether the list allows (only the listed
# addresses get the page), and the extension of its file.
FORMS = {
    "apache": ("apache", False, ".deny"),
    "apache24": ("apache24", False, ".deny"),
    "nginx": ("nginx", False, ".deny"),
    "nginx-geo": ("nginx-geo", False, ".geo"),
    "apache-allow": ("apache", True, ".deny"),
    "apache24-allow": ("apache24", True, ".deny"),
    "nginx-allow": ("nginx", True, ".deny"),
    "haproxy": ("cidr", False, ".deny"),
    "nft": ("nft", False, ".nft"),
    "ipset": ("ipset", False, ".ipset"),
    "cidr": ("cidr", False, ".deny"),
    "named": ("cidr", False, ".deny"),
    "except": ("cidr", False, ".deny"),
    "ipset-bound": ("ipset", False, ".ipset"),
    "json": ("json", False, ".json"),
    "json-all": ("json", False, ".json"),
    "capirca": ("capirca", False, ".net"),
    "capirca-all": ("capirca", False, ".net"),
    "firewalld": ("firewalld", False, ".xml"),
    "firewalld-all": ("firewalld", False, ".xml"),
}
# The elements an ipset set of the ipset form holds at most (its maxelem).
IPSET_BOUND = 1048576
APACHE_MODULES = "/usr/lib/apache2/modules"
SPACE_END = {4: 2**32, 6: 2**128}

# Records of KP that a careless writer gets wrong: unaligned starts, counts
# that are no power of two, adjacent and nested records, records right at
# the edges of the special-purpose ranges and of the registries' space, the
# widest a registry holds (a /8, a /12), IPv6 prefixes from /12 to /64.
# Other codes' records sit right beside them and must stay allowed. Records
# of ranges that no registry delegates (both ends of the IPv4 and the IPv6
# space, private and documentation ranges, wider than a /8 or a /12, across
# a special range's edge) must be skipped: their addresses get the answer
# of an address outside the list.
GENERATED = {
    "afrinic": [
        "KP|ipv4|0.0.0.0|3",
        "JP|ipv4|0.0.0.3|2",
        "KP|ipv4|0.0.0.5|11",
        "KP|ipv4|41.0.0.0|3",
        "JP|ipv4|41.0.0.3|2",
        "KP|ipv4|41.0.0.5|11",
        "KP|ipv6|2c0f:f000::|29",
        "JP|ipv6|2c0f:f800::|29",
    ],
    "apnic": [
        "KP|ipv4|10.0.0.7|300",
        "KP|ipv4|10.0.1.51|1",
        "JP|ipv4|10.0.1.52|10",
        "KP|ipv4|1.0.0.0|5",
        "KP|ipv4|1.0.0.7|300",
        "KP|ipv4|1.0.1.51|1",
        "JP|ipv4|1.0.1.52|10",
        "KP|ipv4|100.64.0.1|4194302",
        "KP|ipv4|36.64.0.1|4194302",
        "KP|ipv4|100.63.255.0|256",
        "KP|ipv4|100.128.0.0|300",
        "KP|ipv4|100.63.255.255|2",
        "KP|ipv6|2400::|19",
        "KP|ipv6|2001:67c:2e8:22::|64",
        "JP|ipv6|2001:67c:2e8:23::|64",
        "KP|ipv6|2001:db7:ffff:ff00::|56",
        "KP|ipv6|2001:db9::|48",
        "KP|ipv6|2001:db8::|31",
    ],
    "arin": [
        "KP|ipv4|172.16.255.255|2",
        "KP|ipv4|23.16.255.255|2",
        "KP|ipv4|172.15.255.254|2",
        "KP|ipv4|172.32.0.0|3",
        "KP|ipv4|172.31.255.250|12",
        "KP|ipv4|9.255.255.250|6",
        "KP|ipv4|11.0.0.0|7",
        "KP|ipv4|57.0.0.0|16777216",
        "KP|ipv4|60.0.0.0|16777217",
        "KP|ipv6|2a00:8000::|20",
        "KP|ipv6|2804:14c:ab00::|40",
        "KP|ipv6|2600::|12",
        "KP|ipv6|2a00::|11",
    ],
    "lacnic": [
        "KP|ipv4|192.0.2.77|1000",
        "KP|ipv4|198.51.100.0|256",
        "KP|ipv4|186.0.2.77|1000",
        "KP|ipv4|200.51.100.0|256",
        "KP|ipv6|2001:db8:ffff:ff00::|56",
        "KP|ipv6|2001:db8:ffff:fffe::|63",
        "KP|ipv6|280f:ffff:ffff:ff00::|56",
        "KP|ipv6|280f:ffff:ffff:fffe::|63",
    ],
    "ripencc": [
        "KP|ipv4|203.0.113.200|56",
        "KP|ipv4|255.255.255.250|6",
        "KP|ipv4|185.0.113.200|56",
        "KP|ipv4|223.255.255.250|6",
        "KP|ipv6|2001:db8:1234::|48",
        "KP|ipv6|ffff:ffff:ffff:ffff::|64",
        "KP|ipv6|::|64",
        "KP|ipv6|2a02:1234::|48",
        "KP|ipv6|2a0f:ffff:ffff:ffff::|64",
        "KP|ipv6|2c00::|64",
    ],
}
# The ranges that no registry delegates: IANA's special-purpose ranges, with
# multicast and the reserved 240.0.0.0/4, and anything wider than IANA hands
# a registry at once.
SPECIAL = [ipaddress.ip_network(n) for n in (
    "0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
    "192.0.0.0/24", "192.0.2.0/24", "192.168.0.0/16", "198.18.0.0/15", "198.51.100.0/24",
    "203.0.113.0/24", "224.0.0.0/4", "240.0.0.0/4",
    "::/128", "::1/128", "::ffff:0:0/96", "64:ff9b::/96", "100::/64", "2001:db8::/32", "fc00::/7",
    "fe80::/10", "ff00::/8")]
WIDEST = {4: 2**24, 6: 2**116}
GENERATED_CODES = ["KP"]
# CN spans four registries and meets the LACNIC file's broken record; RU
# holds the examples' shortest IPv6 prefix.
EXAMPLE_CODES = ["CN", "RU"]


def fail(message):
    raise SystemExit("FAIL: " + message)


def write_generated(folder):
    for registry in REGISTRIES:
        lines = ["2|%s|20261231|0|19830101|20261230|+0000" % registry,
                 "%s|*|ipv4|*|0|summary" % registry,
                 "%s|*|ipv6|*|0|summary" % registry]
        lines += ["%s|%s|20200101|allocated|X" % (registry, r) for r in GENERATED[registry]]
        with open(os.path.join(folder, "delegated-%s-extended-latest" % registry), "w") as out:
            out.write("\n".join(lines) + "\n")


def delegable(family, first, last):
    """Whether a registry can have delegated the range."""
    if last - first + 1 > WIDEST[family]:
        return False
    return not any(net.version == family and first <= int(net.broadcast_address) and
                   int(net.network_address) <= last for net in SPECIAL)


def parse_record(fields, family):
    """(first, last) address as integers, or None for a record that cannot be
    read; delegable() tells whether the writer lists it."""
    start, value = fields[3], fields[4]
    if not re.fullmatch(r"[0-9]+", value):
        return None
    try:
        if family == 4:
            first, count = int(ipaddress.IPv4Address(start)), int(value)
            if count == 0 or first + count > SPACE_END[4]:
                return None
            return first, first + count - 1
        if int(value) > 128:
            return None
        net = ipaddress.IPv6Network("%s/%s" % (start, value))  # strict: no host bits
        return int(net.network_address), int(net.broadcast_address)
    except ValueError:
        return None


def record_ranges(folder, code, skipped=None):
    """The code's valid records per family, in file order over the five files.
    The ranges of readable records that no registry delegates go to skipped."""
    ranges = {4: [], 6: []}
    for registry in REGISTRIES:
        with open(os.path.join(folder, "delegated-%s-extended-latest" % registry)) as source:
            for line in source:
                fields = line.rstrip("\n").split("|")
                for family in (4, 6):
                    if "|%s|ipv%d|" % (code, family) in line and len(fields) >= 5:
                        r = parse_record(fields, family)
                        if r and delegable(family, *r):
                            ranges[family].append(r)
                        elif r and skipped is not None:
                            skipped[family].append(r)
    return ranges


def merged(ranges):
    out = []
    for first, last in sorted(ranges):
        if out and first <= out[-1][1] + 1:
            out[-1][1] = max(out[-1][1], last)
        else:
            out.append([first, last])
    return [tuple(r) for r in out]


def address(family, value):
    return str(ipaddress.IPv4Address(value) if family == 4 else ipaddress.IPv6Address(value))


def probes(ranges, skipped):
    """(inside, outside) client addresses: each record's ends and middle, and
    the addresses just below and above it that no record of the code covers;
    the ends and middle of each skipped record are outside unless covered."""
    inside, outside = [], []
    for family in (4, 6):
        union = merged(ranges[family])

        def covered(value, union=union):
            return any(first <= value <= last for first, last in union)

        for first, last in ranges[family]:
            for value in (first, first + (last - first) // 2, last):
                inside.append(address(family, value))
            for value in (first - 1, last + 1):
                if 0 <= value < SPACE_END[family] and not covered(value):
                    outside.append(address(family, value))
        for first, last in skipped[family]:
            for value in (first, first + (last - first) // 2, last):
                if not covered(value):
                    outside.append(address(family, value))
    return sorted(set(inside)), sorted(set(outside))


def guide_snippets(guide):
    with open(guide, encoding="utf-8") as text:
        found = re.findall(r"<!-- server-snippet: ([\w-]+) -->\n```\w*\n(.*?)```", text.read(), re.S)
    return dict(found)


def snippet(snippets, name, deny_path=None):
    if name not in snippets:
        fail("the servers page holds no snippet '%s'" % name)
    text = snippets[name]
    if deny_path is not None:
        named = [path for path in README_DENY_PATHS if path in text]
        if len(named) != 1 or text.count(named[0]) != 1:
            fail("the servers page's snippet '%s' must name one of %s once" % (name, README_DENY_PATHS))
        text = text.replace(named[0], deny_path)
    return text


def write_deny_files(zelvan_deny, form, source, folder, codes):
    shutil.copytree(source, folder)
    line_form, allow, extension = FORMS[form]
    for code in codes:
        command = [zelvan_deny, "--format", line_form, "--family", "both", "--dir", folder, code]
        if allow:
            command.append("--allow")
        run = subprocess.run(command, capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            fail("%s exited %d: %s" % (" ".join(command), run.returncode, run.stderr))
    return {code: os.path.join(folder, "_%s%s" % (code, extension)) for code in codes}


def end_with_parent():
    """Runs in the server's process before exec: should this script be killed
    outright, the kernel sends the server SIGTERM, and it stops its workers."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)


def group_alive(group):
    """Whether a process of the group still runs (a zombie is done)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            return True
    return False


def server_program(name):
    """The server's path: Debian puts it in /usr/sbin, which a user's PATH may lack."""
    found = shutil.which(name) or shutil.which(name, path="/usr/sbin:/usr/local/sbin")
    if not found:
        fail("%s is not installed (./scripts/test installs it)" % name)
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def worker_account():
    """User and group the server's workers take when started as root."""
    if os.geteuid() != 0:
        return None
    for name in ("www-data", "nobody"):
        try:
            entry = pwd.getpwnam(name)
        except KeyError:
            continue
        return name, grp.getgrgid(entry.pw_gid).gr_name
    fail("no unprivileged account for the server's workers")


class Server:
    """A server process of the test's own, in its own process group."""

    untellable = set()  # client addresses the server cannot take from the header
    maps_ipv4 = False  # whether IPv6 entries match IPv4 clients as ::ffff:a.b.c.d
    check_option = "-t"  # checks the configuration and ends

    def __init__(self, folder, snippets, port):
        self.folder, self.snippets, self.port = folder, snippets, port
        self.process = None
        self.docs = os.path.join(folder, "htdocs")
        os.makedirs(self.docs, exist_ok=True)
        with open(os.path.join(self.docs, "page.txt"), "w") as page:
            page.write("served\n")
        # Workers run unprivileged and must reach the page.
        for path in (folder, self.docs):
            os.chmod(path, 0o755)

    def check(self, deny_path):
        """Writes the configuration around deny_path; returns `-t`'s exit status and text."""
        self.deny_path = deny_path
        self.write_config(deny_path)
        run = subprocess.run(self.command() + [self.check_option], capture_output=True, text=True,
                             timeout=30)
        return run.returncode, run.stdout + run.stderr

    def start(self):
        # Another program may take the free port before the server binds it.
        for _ in range(3):
            if self.launch():
                return
            self.stop()
            self.port = free_port()
            self.write_config(self.deny_path)
        fail("%s found no free port:\n%s" % (self.name, self.output()))

    def launch(self):
        """Starts the server; False when its port was taken meanwhile."""
        self.log = open(os.path.join(self.folder, "server.out"), "w")
        self.process = subprocess.Popen(self.command() + self.foreground(), stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        preexec_fn=end_with_parent)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                if "in use" in self.output():
                    return False
                fail("%s ended at start:\n%s" % (self.name, self.output()))
            # The pid file comes after the bind: till then the port may answer
            # for another program.
            try:
                with open(self.pid_file) as pid:
                    if pid.read().strip() == str(self.process.pid):
                        socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                        return True
            except OSError:
                pass
            time.sleep(0.05)
        fail("%s did not listen on port %d:\n%s" % (self.name, self.port, self.output()))

    def stop(self):
        """Ends the whole process group and waits until no live member is left."""
        if self.process is None:
            return
        group = self.process.pid
        for sig, patience in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
            try:
                os.killpg(group, sig)
            except ProcessLookupError:
                break
            # The leader is not reaped before the group is gone: as a zombie it
            # keeps its number, so the group's cannot go to another program
            # meanwhile, whose group the next round would kill.
            deadline = time.monotonic() + patience
            while group_alive(group) and time.monotonic() < deadline:
                time.sleep(0.05)
            if not group_alive(group):
                break
        self.process.wait(timeout=5)
        self.process = None
        self.log.close()
        if group_alive(group):
            fail("%s left processes running in group %d" % (self.name, group))

    def output(self):
        texts = []
        for name in ("server.out", "error.log"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    texts.append(f.read()[-3000:])
        return "\n".join(texts)


class Apache(Server):
    name = "apache2"

    def __init__(self, folder, snippets, port, form):
        super().__init__(folder, snippets, port)
        self.form = form
        self.conf = os.path.join(folder, "apache2.conf")
        self.pid_file = os.path.join(folder, "run", "apache2.pid")
        os.makedirs(os.path.join(folder, "run"), exist_ok=True)

    def write_config(self, deny_path):
        modules = ["mpm_event", "authz_core", "authz_host", "remoteip"]
        if self.form in ("apache", "apache-allow"):
            modules.append("access_compat")
        lines = ["ServerRoot %s" % self.folder,
                 "DefaultRuntimeDir %s/run" % self.folder,
                 "PidFile %s" % self.pid_file,
                 "Mutex file:%s/run default" % self.folder,
                 "ErrorLog %s/error.log" % self.folder,
                 "LogLevel warn",
                 "Listen 127.0.0.1:%d" % self.port,
                 "ServerName 127.0.0.1",
                 "StartServers 1",
                 "ThreadsPerChild 8",
                 "MinSpareThreads 8",
                 "MaxSpareThreads 16",
                 "DocumentRoot %s" % self.docs]
        lines += ["LoadModule %s_module %s/mod_%s.so" % (m, APACHE_MODULES, m) for m in modules]
        account = worker_account()
        if account:
            lines += ["User %s" % account[0], "Group %s" % account[1]]
        lines.append(snippet(self.snippets, "apache-remoteip"))
        lines.append(snippet(self.snippets, self.form, deny_path))
        with open(self.conf, "w") as conf:
            conf.write("\n".join(lines) + "\n")

    def command(self):
        return [server_program("apache2"), "-f", self.conf]

    def foreground(self):
        return ["-DFOREGROUND"]


class Nginx(Server):
    name = "nginx"
    # nginx reads 255.255.255.255 as its "not an address" value, so real_ip
    # cannot take it from the header (and `deny` refuses it as a /32 too).
    untellable = {"255.255.255.255"}

    def __init__(self, folder, snippets, port, form):
        super().__init__(folder, snippets, port)
        self.form = form
        self.conf = os.path.join(folder, "nginx.conf")
        self.pid_file = os.path.join(folder, "nginx.pid")

    def write_config(self, deny_path):
        account = worker_account()
        user = "user %s %s;" % account if account else ""
        temp = "\n".join("    %s_temp_path %s/%s;" % (kind, self.folder, kind)
                         for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        http_lines = []
        server_lines = [snippet(self.snippets, "nginx-realip")]
        if self.form == "nginx-geo":
            # The geo block belongs to http, the test of its variable to the server.
            http_lines.append(snippet(self.snippets, "nginx-geo", deny_path))
            server_lines.append(snippet(self.snippets, "nginx-geo-use"))
        else:
            server_lines.append(snippet(self.snippets, self.form, deny_path))
        with open(self.conf, "w") as conf:
            conf.write("""%s
worker_processes 1;
pid %s;
error_log %s/error.log warn;
events { worker_connections 64; }
http {
    access_log off;
%s
%s
    server {
        listen 127.0.0.1:%d;
        root %s;
%s
    }
}
""" % (user, self.pid_file, self.folder, temp, "\n".join(http_lines), self.port, self.docs,
       "\n".join(server_lines)))

    def command(self):
        return [server_program("nginx"), "-p", self.folder + "/", "-e", self.folder + "/error.log", "-c", self.conf]

    def foreground(self):
        return ["-g", "daemon off;"]


class HAProxy(Server):
    name = "haproxy"
    check_option = "-c"
    # HAProxy matches an IPv4 client against IPv6 entries too, as ::ffff:a.b.c.d.
    maps_ipv4 = True

    def __init__(self, folder, snippets, port):
        super().__init__(folder, snippets, port)
        self.conf = os.path.join(folder, "haproxy.cfg")
        self.pid_file = os.path.join(folder, "haproxy.pid")

    def write_config(self, deny_path):
        account = worker_account()
        identity = "    user %s\n    group %s\n" % account if account else ""
        frontend = "\n".join("    " + line for line in (
            snippet(self.snippets, "haproxy-realip") + snippet(self.snippets, "haproxy", deny_path)
        ).splitlines())
        with open(self.conf, "w") as conf:
            conf.write("""global
    pidfile %s
%sdefaults
    mode http
    timeout connect 5s
    timeout client 5s
    timeout server 5s
frontend web
    bind 127.0.0.1:%d
%s
    http-request return status 200 content-type text/plain string served
""" % (self.pid_file, identity, self.port, frontend))

    def command(self):
        return [server_program("haproxy"), "-f", self.conf]

    def foreground(self):
        # Master and worker, in the foreground: the master writes the pid file
        # once the worker has bound the port.
        return ["-W", "-db"]


def ask(port, client, source="127.0.0.1"):
    """Status of a page request that claims to come from client (None: no header)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5, source_address=(source, 0))
    try:
        headers = {} if client is None else {"X-Forwarded-For": client}
        connection.request("GET", "/page.txt", headers=headers)
        response = connection.getresponse()
        response.read()
        return response.status
    finally:
        connection.close()


def prove_in_server(server, deny_path, code, ranges, skipped, allow):
    """Problems found with one deny or allow file in one running server."""
    status, text = server.check(deny_path)
    if status != 0:
        return ["%s -t refused the configuration with %s:\n%s" % (server.name, deny_path, text)]
    inside, outside = ([a for a in found if a not in server.untellable]
                       for found in probes(ranges, skipped))
    def mapped_inside(a):
        if not server.maps_ipv4 or ipaddress.ip_address(a).version != 4:
            return False
        value = int(ipaddress.IPv6Address("::ffff:" + a))
        return any(first <= value <= last for first, last in ranges[6])
    inside += [a for a in outside if mapped_inside(a)]
    outside = [a for a in outside if not mapped_inside(a)]
    if not inside or not outside:
        return ["%s: the records give no addresses to try" % code]
    problems = []
    try:
        server.start()
        listed, other = (200, 403) if allow else (403, 200)
        cases = [(a, listed) for a in inside] + [(a, other) for a in outside]
        # The test's own address is no record's, and a header from anyone but
        # 127.0.0.1 must not be believed.
        cases += [(None, listed if mapped_inside("127.0.0.1") else other)]
        for client, expected in cases:
            got = ask(server.port, client)
            if got != expected:
                problems.append("%s: client %s got %d, expected %d" % (code, client, got, expected))
        got = ask(server.port, inside[0], source="127.0.0.2")
        if got != (listed if mapped_inside("127.0.0.2") else other):
            problems.append("%s: header from 127.0.0.2 was believed (%d)" % (code, got))
        print("%s %s: %d inside, %d outside" % (server.name, code, len(inside), len(outside)))
    finally:
        server.stop()
    return problems + check_reads_file(server, deny_path)


def check_reads_file(server, deny_path):
    """`-t` must read the included file: one bad line in it is refused."""
    broken = deny_path + ".broken"
    with open(deny_path) as good, open(broken, "w") as bad:
        bad.write(good.read() + "no-such-directive here;\n")
    status, _ = server.check(broken)
    return [] if status != 0 else ["%s -t accepted a broken deny file" % server.name]


def namespace_or_skip():
    """Whether a network namespace of the test's own can be made; without one
    the firewall forms cannot be tried, which fails in CI and skips elsewhere."""
    try:
        ok = subprocess.run(["unshare", "-n", "true"], capture_output=True, timeout=10).returncode == 0
    except OSError:
        ok = False
    if ok:
        return
    if os.environ.get("CI") == "true":
        fail("cannot make a network namespace (unshare -n), which CI must be able to")
    print("SKIP: cannot make a network namespace (unshare -n); run as root")
    sys.exit(77)


def in_namespace(script):
    """Runs a shell script in a network namespace of its own; its output."""
    run = subprocess.run(["unshare", "-n", "sh", "-c", "ip link set lo up\n" + script],
                         capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout + run.stderr


def set_problems(form, set_path, code, ranges, skipped):
    """The list loaded into the kernel's sets in a namespace of its own: every
    probe inside a record is in the set of its family, every probe outside is
    not; a second load replaces the sets with no moment without a probe."""
    inside, outside = probes(ranges, skipped)
    if not inside or not outside:
        return ["%s: the records give no addresses to try" % code]
    def family_of(a):
        return "v%d" % ipaddress.ip_address(a).version
    if form == "nft":
        load = "nft -f %s" % set_path
        # A query that meets a load in progress is interrupted (EINTR) and
        # tells nothing: it is asked again, and one never answered is counted
        # apart from one answered "not there".
        lines = ["""probe() {
  for try in $(seq 20); do
    out=$(nft get element inet zelvan "$1" "{ $2 }" 2>&1) && return 0
    case "$out" in *"Interrupted system call"*) continue ;; esac
    echo "$out" | head -n 1 >&2
    return 1
  done
  return 2
}"""]
    else:
        load = "ipset restore < %s" % set_path
        lines = ["probe() { ipset test \"$1\" \"$2\" >/dev/null 2>&1; }"]
    test = "probe %s_%s %s"
    if form == "nft" and code == "RU":
        # Sets that an earlier version made, without auto-merge: the file
        # takes them as they are.
        for family, kind in (("v4", "ipv4_addr"), ("v6", "ipv6_addr")):
            lines.append("nft add table inet zelvan && nft add set inet zelvan %s_%s "
                         "'{ type %s; flags interval; }' || { echo LOADFAILED; exit 1; }"
                         % (code, family, kind))
    lines.append(load + " || { echo LOADFAILED; exit 1; }")
    for a in inside + outside:
        lines.append("if %s; then echo IN %s; else echo OUT %s; fi" % (test % (code, family_of(a), a), a, a))
    # Loads in a loop while a probe inside is tested in a loop: it is never missing.
    steady = inside[0]
    lines.append("(for i in $(seq 30); do %s || echo LOADFAILED; done) & loader=$!" % load)
    lines.append("for i in $(seq 300); do %s; case $? in 1) echo MISSING ;; 2) echo UNANSWERED ;; esac; done"
                 % (test % (code, family_of(steady), steady)))
    lines.append("wait $loader")
    status, output = in_namespace("\n".join(lines))
    # What a probe answered when it was missing, for the message below.
    said = sorted(set(line for line in output.splitlines() if line.startswith(("Error", "ipset"))))
    problems = []
    if status != 0 or "LOADFAILED" in output:
        return ["%s: %s did not load %s:\n%s" % (code, form, set_path, output[-2000:])]
    found = dict(reversed(line.split(" ", 1)) for line in output.splitlines()
                 if line.startswith(("IN ", "OUT ")))
    for a in inside:
        if found.get(a) != "IN":
            problems.append("%s: %s is not in the %s set" % (code, a, form))
    for a in outside:
        if found.get(a) != "OUT":
            problems.append("%s: %s is in the %s set" % (code, a, form))
    missing = output.count("MISSING")
    if output.count("UNANSWERED") > 30:
        problems.append("%s: %d of 300 queries while loading got no answer" % (code, output.count("UNANSWERED")))
    if missing:
        problems.append("%s: %s was missing from the set %d times while it was loaded again (%s)"
                        % (code, steady, missing, "; ".join(said[:3])))
    print("%s %s: %d inside, %d outside, %d checks while loading" % (form, code, len(inside), len(outside), 300))
    problems += packet_problems(form, set_path, code, inside, outside)
    return problems


def named_problems(zelvan_deny, source, folder, codes):
    """One merged list of several codes over all five files is exactly what
    Debian's iprange makes of their records (IPv4), and the fewest blocks of
    their union (IPv6, against the model here)."""
    shutil.copytree(source, folder)
    command = [zelvan_deny, "--name", "MANY", "--merge", "--format", "cidr", "--family", "both",
               "--dir", folder] + codes
    run = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        return ["%s exited %d: %s" % (" ".join(command), run.returncode, run.stderr)]
    with open(os.path.join(folder, "_MANY.deny")) as lines:
        written = [line.rstrip("\n") for line in lines]
    problems = []
    sums = [line for line in written if line.startswith("#")]
    if len(sums) != 2:
        problems.append("%s: %d sum lines, one per family expected: %s" % (codes, len(sums), sums))
    blocks = [line for line in written if not line.startswith("#")]
    ranges = {4: [], 6: []}
    for code in codes:
        for family, found in record_ranges(source, code).items():
            ranges[family] += found
    # A record of two of the codes counts once, as iprange merges it anyway.
    iprange_input = "".join("%s-%s\n" % (address(4, first), address(4, last)) for first, last in ranges[4])
    reference = subprocess.run([shutil.which("iprange") or "/usr/bin/iprange"], input=iprange_input,
                               capture_output=True, text=True, timeout=60)
    if reference.returncode != 0:
        return problems + ["iprange failed: %s" % reference.stderr]
    # iprange writes a /32 as the bare address.
    ours4 = [b[:-3] if b.endswith("/32") else b for b in blocks if ":" not in b]
    if ours4 != reference.stdout.split():
        problems.append("%s: the IPv4 blocks differ from iprange's (%d against %d)"
                        % (codes, len(ours4), len(reference.stdout.split())))
    model6 = [str(net) for first, last in merged(ranges[6]) for net in ipaddress.summarize_address_range(
        ipaddress.IPv6Address(first), ipaddress.IPv6Address(last))]
    ours6 = [b for b in blocks if ":" in b]
    if ours6 != model6:
        problems.append("%s: the IPv6 blocks are not the fewest of the union (%d against %d)"
                        % (codes, len(ours6), len(model6)))
    print("named %s: %d IPv4 blocks as iprange, %d IPv6 blocks" % ("+".join(codes), len(ours4), len(ours6)))
    return problems


# The except case: records of a few codes, at random but seeded, and a file of
# the operator's own addresses placed against them.
EXCEPT_SEED = 20270105
EXCEPT_CODES = ["DE", "JP", "BR", "ZA", "FR"]
EXCEPT_NAMED = ["DE", "JP", "ZA"]


def random_records(rng, count):
    """(registry, code, family, first, last) records that a registry can have
    delegated, apart from each other; some start right where another ends, so
    that merging has something to join. IPv4 records start and end anywhere,
    IPv6 ones are blocks of /12 to /64."""
    records, taken = [], {4: [], 6: []}

    def free(family, first, last):
        return delegable(family, first, last) and not any(
            first <= b and a <= last for a, b in taken[family])

    while len(records) < count:
        family = 4 if rng.random() < 0.6 else 6
        neighbour = [r for r in records if r[2] == family]
        if family == 4:
            align = rng.choice((0, 0, 3, 8, 8, 10, 12, 16))
            size = rng.randint(1, 2 ** rng.randint(0, 20))
            first = rng.randrange(2 ** 32) >> align << align
            if neighbour and rng.random() < 0.3:
                first = rng.choice(neighbour)[4] + 1
            last = first + size - 1
        else:
            prefix = rng.choice((12, 19, 20, 23, 29, 29, 32, 32, 36, 40, 44, 48, 48, 56, 64))
            if neighbour and rng.random() < 0.3:
                first = rng.choice(neighbour)[4] + 1
                prefix = max(prefix, 128 - (first & -first).bit_length() + 1)
            else:
                first = (2 ** 125 + rng.randrange(2 ** 125)) >> (128 - prefix) << (128 - prefix)
            last = first + 2 ** (128 - prefix) - 1
        if last >= SPACE_END[family] or not free(family, first, last):
            continue
        taken[family].append((first, last))
        records.append((rng.choice(REGISTRIES), rng.choice(EXCEPT_CODES), family, first, last))
    return records


def write_records(folder, records):
    os.mkdir(folder)
    for registry in REGISTRIES:
        lines = ["2|%s|20261231|0|19830101|20261230|+0000" % registry,
                 "%s|*|ipv4|*|0|summary" % registry,
                 "%s|*|ipv6|*|0|summary" % registry]
        for source, code, family, first, last in records:
            if source != registry:
                continue
            value = last - first + 1 if family == 4 else 128 - (last - first + 1).bit_length() + 1
            lines.append("%s|%s|ipv%d|%s|%d|20200101|allocated"
                         % (registry, code, family, address(family, first), value))
        with open(os.path.join(folder, "delegated-%s-extended-latest" % registry), "w") as out:
            out.write("\n".join(lines) + "\n")


def block_text(family, first, bits):
    """The block of 2**bits addresses from first, in a file's words: a lone
    address without its prefix."""
    width = 32 if family == 4 else 128
    return address(family, first) + ("" if bits == 0 else "/%d" % (width - bits))


def random_except(rng, records):
    """Lines of an address file against the records, and what each kind
    placed: addresses and blocks inside records, across a record's edge (an
    IPv4 record's edges fall anywhere; an IPv6 block either holds another or
    misses it), holding whole records, and outside them all."""
    lines, kinds = ["# our own addresses", ""], {}

    def add(kind, family, first, bits, comment=""):
        lines.append(block_text(family, first, bits) + comment)
        kinds[(kind, family)] = kinds.get((kind, family), 0) + 1

    for _ in range(200):
        _, _, family, first, last = rng.choice(records)
        size = last - first + 1
        kind = rng.choice(("inside", "inside", "edge", "whole", "outside"))
        if kind == "inside":
            bits = rng.randint(0, max(0, min(size.bit_length() - 2, 16)))
            start = (rng.randint(first, last) >> bits) << bits
            if start < first or start + 2 ** bits - 1 > last:
                bits, start = 0, rng.randint(first, last)
            add(kind, family, start, bits, rng.choice(("", "  # a server")))
        elif kind == "edge" and family == 4:
            edge = rng.choice((first, last + 1))
            low = (edge & -edge).bit_length()  # the bits that edge is aligned to, plus one
            bits = low + rng.randint(0, 3)
            if edge % SPACE_END[4] == 0 or bits > 20:
                continue
            add(kind, 4, (edge >> bits) << bits, bits)
        elif kind == "whole":
            bits = (first ^ last).bit_length()
            if bits > (20 if family == 4 else 100):
                continue
            add(kind, family, (first >> bits) << bits, bits)
        elif kind == "outside":
            bits = rng.randint(0, 8 if family == 4 else 40)
            start = rng.randrange(SPACE_END[family]) >> bits << bits
            end = start + 2 ** bits - 1
            if any(f == family and start <= b and a <= end for _, _, f, a, b in records):
                continue
            add(kind, family, start, bits)
        if rng.random() < 0.05:
            lines += ["", "# the office"]
    return lines, kinds


def except_ranges(lines):
    """The union of the file's addresses, per family, as the model reads it."""
    found = {4: [], 6: []}
    for line in lines:
        text = line.split("#")[0].strip()
        if text:
            net = ipaddress.ip_network(text)
            found[net.version].append((int(net.network_address), int(net.broadcast_address)))
    return {family: merged(ranges) for family, ranges in found.items()}


def outside(first, last, held):
    """The parts of first..last that no range of held (merged, in order) covers."""
    pieces = []
    for a, b in held:
        if b < first or a > last:
            continue
        if a > first:
            pieces.append((first, a - 1))
        first = b + 1
        if first > last:
            return pieces
    return pieces + [(first, last)]


def fewest(family, first, last):
    """The fewest blocks that cover first..last exactly, in order."""
    make = ipaddress.IPv4Address if family == 4 else ipaddress.IPv6Address
    return [str(net) for net in ipaddress.summarize_address_range(make(first), make(last))]


def block_range(block):
    net = ipaddress.ip_network(block)
    return int(net.network_address), int(net.broadcast_address)


def iprange_except(records4, except_file):
    """Debian's iprange: the records less the file's IPv4 addresses, as
    blocks (a /32 as the bare address, as iprange writes it)."""
    if not records4:
        return []
    reference = subprocess.run(
        [server_program("iprange"), "-", "--except", except_file],
        input="".join("%s-%s\n" % (address(4, a), address(4, b)) for a, b in records4),
        capture_output=True, text=True, timeout=60)
    if reference.returncode != 0:
        fail("iprange failed: %s" % reference.stderr)
    return [b if "/" in b else b + "/32" for b in reference.stdout.split()]


def list_parts(path, form):
    """A list's parts: each registry's blocks (IPv4, IPv6) and its sum lines;
    for nft, the sets' elements after the parts, as one part more."""
    parts, blocks = [], {4: [], 6: []}
    sums = {}
    with open(path) as lines:
        for line in lines:
            line = line.rstrip("\n")
            found = re.fullmatch(r"#  (IPv6 s|S)um is ([0-9]+)", line)
            if found:
                family = 6 if found.group(1) == "IPv6 s" else 4
                sums[family] = int(found.group(2))
                if family == 6:
                    parts.append({"blocks": blocks, "sums": sums})
                    blocks, sums = {4: [], 6: []}, {}
                continue
            if form == "nft":
                found = re.fullmatch(r"add element inet zelvan \w+_v[46] \{ (.*) \}", line)
                for element in found.group(1).split(", ") if found else []:
                    blocks[6 if ":" in element else 4].append(element)
                continue
            if form == "nginx":
                if not (line.startswith("deny ") and line.endswith(";")):
                    fail("%s: no line of nginx's: %r" % (path, line))
                line = line[len("deny "):-1]
            blocks[6 if ":" in line else 4].append(line)
    if form == "nft":
        parts.append({"blocks": blocks, "sums": {}})
    return parts


def check_part(what, blocks, records, held, except_file, merge, problems):
    """One part against the model (and iprange for IPv4): merged, exactly the
    fewest blocks of the records less the addresses; else each record's
    pieces around them in their fewest blocks, whose union is iprange's. No
    block holds an excepted address. Gives the addresses listed."""
    listed = {}
    for family in (4, 6):
        ours = blocks[family]
        ranges = [block_range(b) for b in ours]
        for first, last in ranges:
            if outside(first, last, held[family]) != [(first, last)]:
                problems.append("%s: %s holds an excepted address"
                                % (what, block_text(family, first, 0)))
                break
        mine = records[family]
        pieces = [p for a, b in mine for p in outside(a, b, held[family])]
        if merge:
            expected = [b for a, z in merged(pieces) for b in fewest(family, a, z)]
        else:
            expected = [b for a, z in pieces for b in fewest(family, a, z)]
        if ours != expected:
            problems.append("%s: the IPv%d blocks are not the model's (%d against %d)"
                            % (what, family, len(ours), len(expected)))
        if family == 4:
            reference = iprange_except(mine, except_file)
            if (ours if merge else merged(ranges)) != (
                    reference if merge else merged([block_range(b) for b in reference])):
                problems.append("%s: the IPv4 blocks differ from iprange --except's (%d against %d)"
                                % (what, len(ours), len(reference)))
        listed[family] = sum(b - a + 1 for a, b in ranges)
    return listed


def except_problems(zelvan_deny, temp):
    """zelvan-deny --except over random records and a random address file:
    for one code, --all and --name, merged or not, every list (cidr; nginx
    and nft for one code) holds the records less the addresses, as iprange
    --except makes them for IPv4 and as the model here does for IPv6, and
    its sums count what it lists."""
    rng = random.Random(EXCEPT_SEED)
    records = random_records(rng, 300)
    source = os.path.join(temp, "except-source")
    write_records(source, records)
    lines, kinds = random_except(rng, records)
    problems = []
    for kind in (("inside", 4), ("edge", 4), ("whole", 4), ("outside", 4),
                 ("inside", 6), ("whole", 6), ("outside", 6)):
        if kinds.get(kind, 0) < 3:
            problems.append("the address file holds %d of %s" % (kinds.get(kind, 0), kind))
    except_file = os.path.join(temp, "our-addresses")
    with open(except_file, "w") as out:
        out.write("\n".join(lines) + "\n")
    held = except_ranges(lines)
    # iprange reads the file's IPv4 lines, comments and all.
    iprange_file = os.path.join(temp, "our-addresses-v4")
    with open(iprange_file, "w") as out:
        out.write("".join(l + "\n" for l in lines if ":" not in l.split("#")[0]))

    def of(codes, registry=None):
        """The codes' records of the registry (None: all five), in the files' order."""
        return {family: [(a, b) for each in REGISTRIES for r, c, f, a, b in records
                         if r == each and c in codes and f == family and registry in (None, r)]
                for family in (4, 6)}

    runs = [("one code", ["ZA"], "cidr"), ("every code", ["--all"], "cidr"),
            ("named", ["--name", "MANY"] + EXCEPT_NAMED, "cidr"),
            ("one code", ["ZA"], "nginx"), ("one code", ["ZA"], "nft")]
    checked = 0
    for (name, arguments, form), merge in [(run, m) for run in runs for m in (False, True)]:
        folder = os.path.join(temp, "except-%s-%s%s" % (name.replace(" ", "-"), form,
                                                        "-merged" if merge else ""))
        shutil.copytree(source, folder)
        command = [zelvan_deny, "--format", form, "--family", "both", "--dir", folder,
                   "--except", except_file] + (["--merge"] if merge else []) + arguments
        run = subprocess.run(command, capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            problems.append("%s exited %d: %s" % (" ".join(command), run.returncode, run.stderr))
            continue
        extension = ".nft" if form == "nft" else ".deny"
        if name == "every code":
            lists = {code: [code] for code in sorted({r[1] for r in records})}
        elif name == "named":
            lists = {"MANY": EXCEPT_NAMED}
        else:
            lists = {arguments[0]: arguments}
        said = {}
        for line in run.stdout.splitlines() if name == "every code" else []:
            fields = line.split("\t")
            said[fields[0]] = (int(fields[2]), int(fields[3]))
        for list_name, codes in lists.items():
            what = "%s%s %s %s" % (form, " merged" if merge else "", name, list_name)
            parts = list_parts(os.path.join(folder, "_%s%s" % (list_name, extension)), form)
            registries = [None] if name == "named" else list(REGISTRIES)
            if form == "nft":
                registries.append(None)  # the sets: all registries, merged
            if len(parts) != len(registries):
                problems.append("%s: %d parts, %d expected" % (what, len(parts), len(registries)))
                continue
            total = {4: 0, 6: 0}
            for number, (part, registry) in enumerate(zip(parts, registries)):
                sets = form == "nft" and number == len(parts) - 1
                if form == "nft" and not sets:
                    # A registry's part is its sum lines alone: its blocks are in the sets.
                    listed = {f: sum(b - a + 1 for r in of(codes, registry)[f]
                                     for a, b in outside(*r, held[f])) for f in (4, 6)}
                else:
                    listed = check_part("%s part %d" % (what, number + 1), part["blocks"],
                                        of(codes, registry), held, iprange_file, merge or sets,
                                        problems)
                if sets:
                    if listed != total:
                        problems.append("%s: the sets hold %s addresses, the sums say %s"
                                        % (what, listed, total))
                    continue
                for family in (4, 6):
                    total[family] += listed[family]
                    if part["sums"].get(family) != total[family]:
                        problems.append("%s part %d: the IPv%d sum says %s, %d listed"
                                        % (what, number + 1, family, part["sums"].get(family),
                                           total[family]))
            if name == "every code" and said.get(list_name) != (total[4], total[6]):
                problems.append("%s: its line says %s, %s listed"
                                % (what, said.get(list_name), (total[4], total[6])))
            checked += 1
    print("except: %d lists of %d records less %d lines of addresses (%s), seed %d"
          % (checked, len(records), len(lines),
             ", ".join("%s IPv%d: %d" % (k, f, n) for (k, f), n in sorted(kinds.items())),
             EXCEPT_SEED))
    return problems


def write_bound_source(folder, blocks):
    """Delegation files where ZZ holds `blocks` blocks that no merge can join
    (every other address of 41.0.0.0/8, one record each) and CN one."""
    os.mkdir(folder)
    for registry in REGISTRIES:
        lines = ["2|%s|20261231|0|19830101|20261230|+0000" % registry,
                 "%s|*|ipv4|*|0|summary" % registry]
        if registry == "apnic":
            lines.append("apnic|CN|ipv4|1.0.1.0|256|20200101|allocated")
            lines += ["apnic|ZZ|ipv4|41.%d.%d.%d|1|20200101|allocated"
                      % (a >> 16 & 255, a >> 8 & 255, a & 255) for a in range(0, 2 * blocks, 2)]
        with open(os.path.join(folder, "delegated-%s-extended-latest" % registry), "w") as out:
            out.write("\n".join(lines) + "\n")


def ipset_bound_problems(zelvan_deny, temp):
    """A set of exactly the bound loads, and swaps with a small one of the same
    name back and forth, each by `ipset restore`; a list whose set would hold
    one block more is not written (the old file stays, no replacement is left
    behind), says why in one line and exits 1, and --all writes the others."""
    problems = []
    lists = {}
    for name, blocks in (("small", 3), ("exact", IPSET_BOUND), ("over", IPSET_BOUND + 1)):
        folder = os.path.join(temp, name)
        write_bound_source(folder, blocks)
        lists[name] = os.path.join(folder, "_ZZ.ipset")
    for name in ("small", "exact"):
        command = [zelvan_deny, "--format", "ipset", "--dir", os.path.dirname(lists[name]), "ZZ"]
        run = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            return ["%s exited %d: %s" % (" ".join(command), run.returncode, run.stderr)]
    over = os.path.dirname(lists["over"])
    shutil.copy(lists["small"], lists["over"])
    with open(lists["small"]) as small:
        old = small.read()
    for what in (["ZZ"], ["--all"]):
        command = [zelvan_deny, "--replace", "--format", "ipset", "--dir", over] + what
        run = subprocess.run(command, capture_output=True, text=True, timeout=120)
        said = run.stderr.splitlines()
        wanted = ("Put_motROMData 実行中: ファイル書き込みに失敗しました: %s: the set ZZ_v4 would hold "
                  "%d blocks, more than the %d that an ipset set of this form can hold"
                  % (lists["over"], IPSET_BOUND + 1, IPSET_BOUND))
        if run.returncode != 1 or said != [wanted]:
            problems.append("%s: exit %d, said %r" % (" ".join(what), run.returncode, said))
        with open(lists["over"]) as kept:
            if kept.read() != old:
                problems.append("%s: the old list of ZZ was changed" % " ".join(what))
        left = [f for f in os.listdir(over) if f.startswith("._")]
        if left:
            problems.append("%s: replacements left behind: %s" % (" ".join(what), left))
    if not os.path.exists(os.path.join(over, "_CN.ipset")):
        problems.append("--all: CN's list was not written beside ZZ's refused one")
    # Small, the bound, small, the bound: each load swaps the live set whole.
    lines = ["count() { ipset list -t ZZ_v4 | sed -n 's/^Number of entries: //p'; }"]
    for name in ("small", "exact", "small", "exact"):
        lines.append("ipset restore < %s || echo LOADFAILED %s" % (lists[name], name))
        lines.append("echo COUNT %s $(count)" % name)
    lines.append("ipset list -n | grep -- -new$ | sed 's/^/LEFT /'")
    status, output = in_namespace("\n".join(lines))
    if status != 0 or "LOADFAILED" in output:
        return problems + ["ipset restore failed:\n%s" % output[-2000:]]
    counts = [line.split()[1:] for line in output.splitlines() if line.startswith("COUNT ")]
    wanted = [["small", "3"], ["exact", str(IPSET_BOUND)]] * 2
    if counts != wanted:
        problems.append("the live set held %s, not %s" % (counts, wanted))
    if "LEFT " in output:
        problems.append("a new set was left behind: %s" % output)
    print("ipset: %d blocks load and swap with 3 and back; %d are refused"
          % (IPSET_BOUND, IPSET_BOUND + 1))
    return problems


# The two test hosts of the packet test, on a veth pair between two network
# namespaces of the test's own: the one that drops, and the client.
SERVER_ADDRESS, CLIENT_ADDRESS = "198.18.0.1", "198.18.0.2"

PACKET_SCRIPT = """set -e
a=zelvan-drop-$$ b=zelvan-client-$$
ip netns add $a
ip netns add $b
trap 'ip netns del $a; ip netns del $b' EXIT
ip link add va netns $a type veth peer name vb netns $b
for side in "$a va" "$b vb"; do
  set -- $side
  ip -n $1 link set lo up
  ip -n $1 link set $2 up
  ip -n $1 route add default dev $2
done
ip -n $a addr add {server}/32 dev va
ip -n $b addr add {client}/32 dev vb
{rule}
ip netns exec $a python3 -c 'import socket
s = socket.socket(); s.bind(("{server}", 9)); s.listen(64)
while True:
    s.accept()[0].close()' &
server=$!
# Only while it is this script's child: a server that ended early has left
# its number to whatever program came next.
trap '[ "$(cut -d ")" -f 2 /proc/$server/stat 2>/dev/null | cut -d " " -f 3)" = $$ ] && kill $server; ip netns del $a; ip netns del $b' EXIT
sleep 0.3
# A connection that should get through is tried again on a busy machine; one
# that should be dropped once (it is, however often it is tried).
connects() {{
  for try in $(seq $2); do
    ip netns exec $b python3 -c 'import socket, sys
socket.create_connection(("{server}", 9), timeout=0.5, source_address=(sys.argv[1], 0)).close()' $1 \
      2>/dev/null && return 0
  done
  return 1
}}
for p in {dropped} -- {passed}; do
  if [ "$p" = -- ]; then tries=3; continue; fi
  ip -n $b addr add $p/32 dev vb 2>/dev/null || true
  if connects $p ${{tries:-1}}; then echo "PASS $p"; else echo "DROP $p"; fi
done
{count}
"""

# The operator's own rule that drops a set's addresses, and how it counts.
DROP_RULES = {
    "nft": ("""ip netns exec $a nft -f {path}
ip netns exec $a nft add chain inet zelvan input '{{ type filter hook input priority 0; policy accept; }}'
ip netns exec $a nft add rule inet zelvan input ip saddr @{code}_v4 counter drop""",
            "ip netns exec $a nft list chain inet zelvan input | grep -o 'packets [0-9]*'"),
    "ipset": ("""ip netns exec $a sh -c 'ipset restore < {path}'
ip netns exec $a iptables -A INPUT -m set --match-set {code}_v4 src -j DROP""",
              "ip netns exec $a iptables -L INPUT -n -v -x | awk '/match-set/ {{ print \"packets\", $1 }}'"),
}


def packet_problems(form, set_path, code, inside, outside):
    """Real packets: connections from addresses inside the list to a host
    whose rule drops the set's addresses fail, and are counted there; those
    from outside get through."""
    def ordinary(a):
        address_ = ipaddress.ip_address(a)
        return (address_.version == 4 and not (address_.is_multicast or address_.is_loopback or
                address_.is_unspecified or address_.is_reserved or address_.is_link_local) and
                not a.startswith("0.") and a not in (SERVER_ADDRESS, CLIENT_ADDRESS))
    dropped = [a for a in inside if ordinary(a)][:4]
    passed = [a for a in outside if ordinary(a)][:4] + [CLIENT_ADDRESS]
    if not dropped:
        return []
    rule, count = DROP_RULES[form]
    script = PACKET_SCRIPT.format(server=SERVER_ADDRESS, client=CLIENT_ADDRESS,
                                  rule=rule.format(path=set_path, code=code), count=count,
                                  dropped=" ".join(dropped), passed=" ".join(passed))
    run = subprocess.run(["sh", "-c", script], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        return ["%s: the packet test did not run:\n%s" % (code, (run.stdout + run.stderr)[-2000:])]
    said = dict(reversed(line.split(" ", 1)) for line in run.stdout.splitlines()
                if line.startswith(("PASS ", "DROP ")))
    problems = ["%s: a connection from %s got through" % (code, a) for a in dropped if said.get(a) != "DROP"]
    problems += ["%s: a connection from %s was dropped" % (code, a) for a in passed if said.get(a) != "PASS"]
    counted = re.findall(r"packets (\d+)", run.stdout)
    if not counted or int(counted[-1]) < len(dropped):
        problems.append("%s: the drop rule counted %s packets for %d addresses"
                        % (code, counted[-1] if counted else "no", len(dropped)))
    print("%s %s: %d connections dropped, %d through, over a veth pair"
          % (form, code, len(dropped), len(passed)))
    return problems


def cidr_problems(deny_path, code, ranges):
    """The cidr file read back: each line one exact network, together the records."""
    problems, seen = [], {4: [], 6: []}
    with open(deny_path) as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if line.startswith("#"):
                continue
            try:
                net = ipaddress.ip_network(line)  # strict: no host bits set
            except ValueError:
                problems.append("%s line %d is no network: %r" % (code, number, line))
                continue
            if str(net) != line:
                problems.append("%s line %d is not canonical: %r" % (code, number, line))
            seen[net.version].append((int(net.network_address), int(net.broadcast_address)))
    for family in (4, 6):
        if merged(seen[family]) != merged(ranges[family]):
            problems.append("%s: the IPv%d networks do not cover exactly the records" % (code, family))
        # Each record is written as its fewest blocks: no more lines than that.
        fewest = sum(len(list(ipaddress.summarize_address_range(
            ipaddress.ip_address(address(family, first)), ipaddress.ip_address(address(family, last)))))
            for first, last in ranges[family])
        if len(seen[family]) != fewest:
            problems.append("%s: %d IPv%d lines, the fewest blocks are %d"
                            % (code, len(seen[family]), family, fewest))
    return problems


def zelvan(zelvan_deny, arguments, timeout=120):
    """Runs zelvan-deny; its standard output, or fails with what it said."""
    command = [zelvan_deny] + arguments
    run = subprocess.run(command, capture_output=True, timeout=timeout)
    if run.returncode != 0:
        fail("%s exited %d: %s" % (" ".join(map(os.fsdecode, command)), run.returncode,
                                   run.stderr.decode(errors="replace")))
    return run.stdout


def iprange_merged(blocks4):
    """Debian's iprange over IPv4 blocks: the fewest that cover their union,
    a /32 with its prefix."""
    reference = subprocess.run([server_program("iprange")], input="".join(b + "\n" for b in blocks4),
                               capture_output=True, text=True, timeout=60)
    if reference.returncode != 0:
        fail("iprange failed: %s" % reference.stderr)
    return [b if "/" in b else b + "/32" for b in reference.stdout.split()]


def collapsed(blocks6):
    """The fewest IPv6 blocks that cover the union, in ascending order."""
    return [str(net) for net in ipaddress.collapse_addresses(ipaddress.ip_network(b) for b in blocks6)]


def read_json(path):
    """The document as Python's json reads it, strictly (UTF-8, no NaN, no
    repeated key), and what jq reads of it the same way: both must take it."""
    def no_repeats(pairs):
        keys = [key for key, _ in pairs]
        if len(keys) != len(set(keys)):
            fail("%s repeats a key: %s" % (path, keys))
        return dict(pairs)

    def no_constant(name):
        fail("%s holds %s" % (path, name))

    with open(path, "rb") as document:
        data = document.read()
    try:
        parsed = json.loads(data.decode("utf-8"), object_pairs_hook=no_repeats,
                            parse_constant=no_constant)
    except (UnicodeDecodeError, ValueError) as error:
        fail("Python's json refuses %s: %s" % (path, error))
    query = '[keys_unsorted, .list, .ipv4, .ipv6, .sums, (.sums.ipv6 | type), (.provenance.files // [] | map(.name))]'
    run = subprocess.run(["jq", "-c", query, path], capture_output=True, timeout=60)
    if run.returncode != 0:
        fail("jq refuses %s: %s" % (path, run.stderr.decode(errors="replace")))
    return parsed, json.loads(run.stdout)


# The documents, each beside the cidr list of the same plan: the source, the
# plan, the family, whether the list is replaced, and the list's name.
JSON_CASES = [
    ("examples", ["CN"], "ipv4", False, "CN"),
    ("examples", ["CN"], "both", True, "CN"),
    ("examples", ["RU"], "ipv6", True, "RU"),
    ("examples", ["US"], "both", False, "US"),
    ("examples", ["XX"], "both", False, "XX"),
    ("generated", ["KP"], "both", True, "KP"),
    ("generated", ["KP", "--merge"], "ipv6", False, "KP"),
    ("examples", ["--name", "EAST", "CN", "RU", "US"], "both", True, "EAST"),
    ("examples", ["--name", 'say "hi" \\ there', "CN"], "ipv4", False, 'say "hi" \\ there'),
    ("latin-1", ["CN"], "both", True, "CN"),
]
# A registry file's name that is no UTF-8 (Latin-1 "délégué"), as the
# provenance names it.
LATIN1_NAME = b"d\xe9l\xe9gu\xe9-apnic"


def json_problems(zelvan_deny, sources, temp):
    """Each document, read by Python's json and by jq, is the list: its name,
    each family written as the cidr list's blocks merged over the five
    registries (IPv4 as iprange merges them), the sums of those blocks (the
    IPv6 one a string), and the provenance of a replaced list, of every file."""
    problems = []
    for number, (source, plan, family, replace, name) in enumerate(JSON_CASES):
        what = "%s %s %s" % (source, " ".join(plan), family)
        folder = os.path.join(temp, "json-%d" % number)
        lists = {form: os.path.join(folder, form) for form in ("json", "cidr")}
        for path in lists.values():
            os.makedirs(path)
        arguments = ["--dir", sources[source]]
        if source == "latin-1":
            arguments += ["--apnic", os.path.join(os.fsencode(sources[source]), LATIN1_NAME)]
        for form, path in lists.items():
            zelvan(zelvan_deny, arguments + ["--format", form, "--family", family, "--out", path] +
                   (["--replace"] if replace else []) + plan)
        file_name = "_%s.json" % name
        if os.listdir(lists["json"]) != [file_name]:
            problems.append("%s: wrote %s, not %s" % (what, os.listdir(lists["json"]), file_name))
            continue
        document, by_jq = read_json(os.path.join(lists["json"], file_name))
        with open(os.path.join(lists["cidr"], "_%s.deny" % name), errors="replace") as cidr:
            blocks = [line.strip() for line in cidr if not line.startswith("#")]
        families = {"ipv4": family in ("ipv4", "both"), "ipv6": family in ("ipv6", "both")}
        keys = (["provenance"] if replace else []) + ["list"] + [
            key for key in ("ipv4", "ipv6") if families[key]] + ["sums"]
        if list(document) != keys:
            problems.append("%s: the keys are %s, not %s" % (what, list(document), keys))
        if document.get("list") != name:
            problems.append("%s: the list is named %r, not %r" % (what, document.get("list"), name))
        expected = {"ipv4": iprange_merged([b for b in blocks if ":" not in b]),
                    "ipv6": collapsed([b for b in blocks if ":" in b])}
        sums = {}
        for key, written in families.items():
            if not written:
                continue
            if document.get(key) != expected[key]:
                problems.append("%s: the %s blocks are not the cidr list's merged (%d against %d)"
                                % (what, key, len(document.get(key) or []), len(expected[key])))
            sums[key] = sum(ipaddress.ip_network(b).num_addresses for b in expected[key])
        if "ipv6" in sums:
            sums["ipv6"] = str(sums["ipv6"])
        if document.get("sums") != sums:
            problems.append("%s: the sums are %s, not %s" % (what, document.get("sums"), sums))
        if replace:
            provenance = document.get("provenance") or {}
            names = [f.get("name") for f in provenance.get("files", [])]
            wanted = sorted(os.listdir(sources[source]))
            if source == "latin-1":
                wanted = [n for n in wanted if "apnic" not in n]
                wanted.insert(1, "d\ufffdl\ufffdgu\ufffd-apnic")
            if not str(provenance.get("program", "")).startswith("zelvan-deny ") or names != wanted:
                problems.append("%s: the provenance is %s" % (what, provenance))
        seen = [list(document), document.get("list"), document.get("ipv4"), document.get("ipv6"),
                document.get("sums"), "string" if "ipv6" in document.get("sums", {}) else "null",
                [f.get("name") for f in document.get("provenance", {}).get("files", [])]]
        if by_jq != seen:
            problems.append("%s: jq reads %s, Python %s" % (what, by_jq, seen))
        print("json %s: %s" % (what, ", ".join("%d %s blocks" % (len(document.get(k, [])), k)
                                                for k in ("ipv4", "ipv6") if families[k])))
    return problems


# The capirca lists, each beside the cidr list of the same plan: the source,
# the plan, the family and the token.
CAPIRCA_CASES = [
    ("examples", ["CN"], "ipv4", "CN"),
    ("examples", ["CN", "--replace"], "both", "CN"),
    ("examples", ["RU"], "ipv6", "RU"),
    ("generated", ["KP", "--replace"], "both", "KP"),
    ("examples", ["--name", "east-asia_2", "CN", "RU", "US"], "both", "east-asia_2"),
    ("latin-1", ["CN", "--replace"], "both", "CN"),
]
# Capirca's naming library as a policy's generator reads the definitions:
# the token's addresses, as text.
CAPIRCA_NAMING = """import json, sys
from capirca.lib import naming
print(json.dumps([str(a) for a in naming.Naming(sys.argv[1]).GetNet(sys.argv[2])]))
"""
# A policy that denies the token's addresses, into one iptables chain and
# one Juniper filter of the family.
CAPIRCA_POLICY = """header {
  target:: iptables INPUT ACCEPT %(family)s
  target:: juniper zelvan %(family)s
}
term deny-list {
  source-address:: %(token)s
  action:: deny
}
"""


# Names a --name may give a token: zelvan-deny takes those that Capirca's
# naming files and policies read as one, and refuses the others.
CAPIRCA_NAMES = ["CN", "BE", "east-asia_2", "_CN", "Term", "term-list", "af11-list", "af11_be",
                 "be-x", "cs1x", "1A", "-CN", "a.b", "C=N", "term", "source-address", "log_name",
                 "be", "af43", "cs7", "b101010", "be-ef", "af11-cs3-list"]
# Whether Capirca reads each name as a token: its naming file's token
# pattern, and its policy lexer's one word for it.
CAPIRCA_LEXER = """import json, sys
import ply.lex as lex
from capirca.lib import naming, policy
lexer = lex.lex(module=policy)
pattern = naming.Naming().token_re
taken = {}
for name in sys.argv[1:]:
    lexer.input("source-address:: %s\\n" % name)
    words = [(t.type, t.value) for t in lexer]
    taken[name] = bool(pattern.match(name)) and words[3:] == [("STRING", name)]
print(json.dumps(taken))
"""


def capirca_name_problems(zelvan_deny, python, source, temp):
    """--name takes a token name exactly when Capirca would read it as one;
    any other is a usage error that writes nothing."""
    lexed = subprocess.run([python, "-c", CAPIRCA_LEXER] + CAPIRCA_NAMES, capture_output=True,
                           text=True, timeout=60)
    if lexed.returncode != 0:
        return ["Capirca's lexer did not run:\n%s" % lexed.stderr[-2000:]]
    # The lexer says what it cannot read on standard output too.
    taken = json.loads(lexed.stdout.splitlines()[-1])
    problems = []
    for name in CAPIRCA_NAMES:
        folder = os.path.join(temp, "capirca-name-%d" % CAPIRCA_NAMES.index(name))
        os.makedirs(folder)
        run = subprocess.run([zelvan_deny, "--dir", source, "--out", folder, "--format", "capirca",
                              "--name", name, "CN"], capture_output=True, text=True, timeout=60)
        if (run.returncode == 0) != taken[name] or run.returncode not in (0, 2):
            problems.append("--name %r: zelvan-deny exited %d (%s), and Capirca %s it"
                            % (name, run.returncode, run.stderr.strip()[:200],
                               "takes" if taken[name] else "refuses"))
        if run.returncode == 2 and os.listdir(folder):
            problems.append("--name %r: a usage error wrote %s" % (name, os.listdir(folder)))
    # A list of no block would be a token of no address, which Capirca reads
    # as any: it is refused and nothing is written.
    folder = os.path.join(temp, "capirca-none")
    os.makedirs(folder)
    run = subprocess.run([zelvan_deny, "--dir", source, "--out", folder, "--format", "capirca", "XX"],
                         capture_output=True, text=True, timeout=60)
    if run.returncode != 1 or "would deny everything" not in run.stderr or os.listdir(folder):
        problems.append("a list of no block: exit %d, %r, wrote %s"
                        % (run.returncode, run.stderr, os.listdir(folder)))
    print("capirca: %d names as Capirca reads them, %d taken"
          % (len(CAPIRCA_NAMES), sum(taken.values())))
    return problems


def capirca_python():
    """An interpreter that has Debian's python3-capirca (Debian's own
    python3, where another one comes first on the PATH)."""
    for python in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([python, "-c", "import capirca.lib.naming"], capture_output=True).returncode == 0:
            return python
    fail("Capirca is not installed (python3-capirca; ./scripts/test installs it)")


def capirca_problems(zelvan_deny, sources, temp):
    """Each list is a folder of definitions that Capirca's naming library
    loads, its token exactly the cidr list's blocks merged over the five
    registries (IPv4 as iprange merges them, first); aclgen renders a policy
    that denies the token into iptables and Juniper filters that deny those
    blocks, each family into its own."""
    python = capirca_python()
    aclgen = server_program("aclgen")
    problems = capirca_name_problems(zelvan_deny, python, sources["examples"], temp)
    for number, (source, plan, family, token) in enumerate(CAPIRCA_CASES):
        what = "%s %s %s" % (source, " ".join(plan), family)
        folder = os.path.join(temp, "capirca-%d" % number)
        defs, cidr, policies, out = (os.path.join(folder, name) for name in ("def", "cidr", "pol", "out"))
        for path in (defs, cidr, policies, out):
            os.makedirs(path)
        arguments = ["--dir", sources[source], "--family", family]
        if source == "latin-1":
            arguments += ["--apnic", os.path.join(os.fsencode(sources[source]), LATIN1_NAME)]
        zelvan(zelvan_deny, arguments + ["--format", "capirca", "--out", defs] + plan)
        zelvan(zelvan_deny, arguments + ["--format", "cidr", "--out", cidr] + plan)
        # The naming library wants service definitions beside the networks.
        with open(os.path.join(defs, "SERVICES.svc"), "w") as services:
            services.write("HTTP = 80/tcp\n")
        with open(os.path.join(cidr, "_%s.deny" % token), errors="replace") as lines:
            blocks = [line.strip() for line in lines if not line.startswith("#")]
        expected = {4: iprange_merged([b for b in blocks if ":" not in b]) if family != "ipv6" else [],
                    6: collapsed([b for b in blocks if ":" in b]) if family != "ipv4" else []}
        load = subprocess.run([python, "-c", CAPIRCA_NAMING, defs, token], capture_output=True,
                              text=True, timeout=60)
        if load.returncode != 0:
            problems.append("%s: Capirca's naming refuses the definitions:\n%s" % (what, load.stderr[-2000:]))
            continue
        loaded = json.loads(load.stdout)
        if loaded != expected[4] + expected[6]:
            problems.append("%s: the token %s holds %d addresses, not the %d blocks of the cidr list merged"
                            % (what, token, len(loaded), len(expected[4]) + len(expected[6])))
        rendered = []
        for version, name in ((4, "inet"), (6, "inet6")):
            if not expected[version]:
                continue
            policy = os.path.join(policies, "deny-%s.pol" % name)
            with open(policy, "w") as text:
                text.write(CAPIRCA_POLICY % {"family": name, "token": token})
            run = subprocess.run([aclgen, "--base_directory=" + policies, "--definitions_directory=" + defs,
                                  "--output_directory=" + out, "--policy_file=" + policy,
                                  "--max_renderers=1"], capture_output=True, text=True, timeout=120)
            try:
                with open(os.path.join(out, "deny-%s" % name)) as chain, \
                        open(os.path.join(out, "deny-%s.jcl" % name)) as jcl:
                    iptables, juniper = chain.read(), jcl.read()
            except OSError:
                problems.append("%s: aclgen rendered no %s filters:\n%s" % (what, name, run.stderr[-2000:]))
                continue
            dropped = re.findall(r"(?m)^-A I_deny-list -p all -s (\S+) -j DROP$", iptables)
            discarded = re.findall(r"(?m)^\s+([0-9a-f.:]+/[0-9]+);$", juniper)
            if dropped != expected[version]:
                problems.append("%s: iptables (%s) drops %d blocks, not the token's %d (%s ...)"
                                % (what, name, len(dropped), len(expected[version]), dropped[:3]))
            if discarded != expected[version] or "discard;" not in juniper:
                problems.append("%s: the Juniper filter (%s) discards %d blocks, not the token's %d"
                                % (what, name, len(discarded), len(expected[version])))
            # A few blocks by their own lines, first, middle and last.
            for block in (expected[version][0], expected[version][len(expected[version]) // 2],
                          expected[version][-1]):
                if "-s %s -j DROP" % block not in iptables or "%s;" % block not in juniper:
                    problems.append("%s: %s is missing from the rendered filters" % (what, block))
            rendered.append("%s %d blocks" % (name, len(dropped)))
        print("capirca %s: token %s of %d blocks, rendered: %s"
              % (what, token, len(loaded), ", ".join(rendered)))
    return problems


# The firewalld lists, each beside the cidr list of the same plan: the
# source, the plan, the family and the list's name.
FIREWALLD_CASES = [
    ("examples", ["CN"], "ipv4", "CN"),
    ("examples", ["CN", "--replace"], "both", "CN"),
    ("examples", ["RU", "--merge"], "ipv6", "RU"),
    ("generated", ["KP", "--replace"], "both", "KP"),
    ("examples", ["--name", "EAST", "CN", "RU", "US"], "both", "EAST"),
    ("odd names", ["CN", "--replace"], "both", "CN"),
    ("bound", ["ZZ", "--replace"], "ipv4", "ZZ"),
]
# A registry file's name that XML cannot hold in a comment as it is: no
# UTF-8, and a "--".
ODD_NAME = b"d\xe9l\xe9gu\xe9--apnic"
# firewalld's own maxelem when a file names none, and the sets of more.
FIREWALLD_BOUND = 65536


def tree_state(root):
    """What a folder holds, to tell that nothing in it changed."""
    state = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    state[path] = (os.lstat(path).st_mtime_ns, f.read())
            except OSError:
                state[path] = None
    return state


def firewalld_problems(zelvan_deny, sources, temp):
    """Each file is an ipset that firewall-offline-cmd takes in, comments
    before the ipset and all, into a configuration folder of the test's own:
    of type hash:net and its family, with a maxelem for more entries than
    firewalld's default, and exactly the cidr list's blocks of the family
    merged over the five registries (IPv4 as iprange merges them) as its
    entries. The machine's own configuration is never touched."""
    offline = server_program("firewall-offline-cmd")
    machine = tree_state("/etc/firewalld")
    problems = []
    for number, (source, plan, family, name) in enumerate(FIREWALLD_CASES):
        what = "%s %s %s" % (source, " ".join(plan), family)
        folder = os.path.join(temp, "firewalld-%d" % number)
        lists, cidr, config = (os.path.join(folder, n) for n in ("lists", "cidr", "config"))
        for path in (lists, cidr, config):
            os.makedirs(path)
        with open(os.path.join(config, "firewalld.conf"), "w") as conf:
            conf.write("DefaultZone=public\n")
        arguments = ["--dir", sources[source], "--family", family]
        if source == "odd names":
            arguments += ["--apnic", os.path.join(os.fsencode(sources[source]), ODD_NAME)]
        zelvan(zelvan_deny, arguments + ["--format", "firewalld", "--out", lists] + plan)
        zelvan(zelvan_deny, arguments + ["--format", "cidr", "--out", cidr] + plan)
        with open(os.path.join(cidr, "_%s.deny" % name), errors="replace") as lines:
            blocks = [line.strip() for line in lines if not line.startswith("#")]
        expected = {4: iprange_merged([b for b in blocks if ":" not in b]),
                    6: collapsed([b for b in blocks if ":" in b])}
        versions = [v for v in (4, 6) if family in ("ipv%d" % v, "both")]
        files = ["_%s_v%d.xml" % (name, v) for v in versions]
        if sorted(os.listdir(lists)) != files:
            problems.append("%s: wrote %s, not %s" % (what, sorted(os.listdir(lists)), files))
            continue
        told = []
        for version, file_name in zip(versions, files):
            path = os.path.join(lists, file_name)
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            if not text.startswith('<?xml version="1.0" encoding="utf-8"?>\n<!--') or \
                    text.index("<!--") > text.index("<ipset"):
                problems.append("%s: %s holds no comments between the declaration and the ipset"
                                % (what, file_name))
            ipset = "%s_v%d" % (name, version)

            def offline_cmd(*arguments):
                return subprocess.run([offline, "--system-config", config] + list(arguments),
                                      capture_output=True, text=True, timeout=120)

            taken = offline_cmd("--new-ipset-from-file=" + path, "--name=" + ipset)
            if taken.returncode != 0:
                problems.append("%s: firewall-offline-cmd refuses %s: %s"
                                % (what, file_name, (taken.stdout + taken.stderr)[-1000:]))
                continue
            info = offline_cmd("--info-ipset=" + ipset)
            entries = offline_cmd("--ipset=" + ipset, "--get-entries")
            options = re.search(r"(?m)^  options: (.*)$", info.stdout)
            wanted = "family=%s" % ("inet" if version == 4 else "inet6")
            if len(expected[version]) > FIREWALLD_BOUND:
                bound = FIREWALLD_BOUND
                while bound < len(expected[version]):
                    bound *= 2
                wanted += " maxelem=%d" % bound
            if "  type: hash:net" not in info.stdout or not options or \
                    sorted(options.group(1).split()) != sorted(wanted.split()):
                problems.append("%s: firewalld tells %s as %r" % (what, ipset, info.stdout[:300]))
            got = entries.stdout.split()
            if entries.returncode != 0 or got != expected[version]:
                problems.append("%s: firewalld's %s holds %d entries, not the %d blocks of the cidr "
                                "list merged (%s)" % (what, ipset, len(got), len(expected[version]),
                                                      (entries.stderr or "")[-300:]))
            told.append("%s of %d entries" % (ipset, len(got)))
        print("firewalld %s: %s" % (what, ", ".join(told)))
    if tree_state("/etc/firewalld") != machine:
        problems.append("the machine's own /etc/firewalld changed")
    return problems


def without_provenance(text):
    """A list's text without the lines that tell when and from what it was
    written: a document's provenance line, or the comment lines."""
    return re.sub(r'(?m)^(  "provenance": .*|(#|<!--)( Written by |   ).*)\n', "", text)


def every_code_problems(zelvan_deny, form, source, temp, codes, family="both"):
    """--all writes for each code what that code's own Write writes, and
    --name with a code's own name the same again (the lines of provenance
    aside, which tell the time)."""
    problems = []
    folders = {way: os.path.join(temp, "%s-%s" % (form, way)) for way in ("all", "one", "named")}
    for path in folders.values():
        os.makedirs(path)
    common = ["--dir", source, "--format", form, "--family", family, "--replace"]
    summaries = {way: os.path.join(temp, "%s-%s.summary" % (form, way)) for way in ("all", "one")}
    zelvan(zelvan_deny, common + ["--out", folders["all"], "--summary", summaries["all"], "--all"])
    written = sorted(os.listdir(folders["all"]))
    told = {"all": [], "one": []}
    with open(summaries["all"]) as lines:
        told["all"] = lines.read().splitlines()[1:]
    for code in sorted(set(re.sub(r"^_(.*?)(_v[46])?\.[a-z]+$", r"\1", name) for name in written)):
        zelvan(zelvan_deny, common + ["--out", folders["one"], "--summary", summaries["one"], code])
        with open(summaries["one"]) as lines:
            told["one"] += lines.read().splitlines()[1:]
    # Each list's line of the summary says the same, its folder aside.
    for way in told:
        told[way] = sorted(line.replace(folders[way], "DIR") for line in told[way])
    if told["all"] != told["one"]:
        problems.append("%s --all tells its lists otherwise than the codes' own Writes:\n%s\n%s"
                        % (form, "\n".join(told["all"][:4]), "\n".join(told["one"][:4])))
    for code in codes:
        zelvan(zelvan_deny, common + ["--out", folders["named"], "--name", code, code])
    if sorted(os.listdir(folders["one"])) != written:
        problems.append("%s --all wrote %d lists, the codes' own Writes %d"
                        % (form, len(written), len(os.listdir(folders["one"]))))
    for name in written:
        texts = {}
        for way in ("all", "one", "named"):
            path = os.path.join(folders[way], name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    texts[way] = without_provenance(f.read().decode("utf-8", "replace"))
        if texts.get("one") != texts["all"]:
            problems.append("%s: --all wrote %s otherwise than its own Write" % (form, name))
        if "named" in texts and texts["named"] != texts["all"]:
            problems.append("%s: --name wrote %s otherwise than its own Write" % (form, name))
    named = sorted(os.listdir(folders["named"]))
    if not named or any(name not in written for name in named):
        problems.append("%s: --name of %s wrote %s" % (form, codes, named))
    print("%s --all: %d lists, each as its own Write; --name as its own for %s"
          % (form, len(written), ", ".join(codes)))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zelvan-deny", required=True)
    parser.add_argument("--guide", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--generator", help="gen_delegated, for the named lists")
    parser.add_argument("form", choices=sorted(FORMS))
    args = parser.parse_args()
    # A stop by CTest still ends the servers, through the finally clauses.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))

    snippets = guide_snippets(args.guide)
    if args.form in ("nft", "ipset", "ipset-bound"):
        namespace_or_skip()
    problems = []
    with tempfile.TemporaryDirectory(prefix="zelvan-servers-") as temp:
        os.chmod(temp, 0o755)
        if args.form == "ipset-bound":
            problems += ipset_bound_problems(os.path.abspath(args.zelvan_deny), temp)
        if args.form == "except":
            problems += except_problems(os.path.abspath(args.zelvan_deny), temp)
        generated = os.path.join(temp, "generated-source")
        os.mkdir(generated)
        write_generated(generated)
        if args.form == "named":
            sets = [("examples", args.examples, EXAMPLE_CODES + ["US"])]
            if args.generator:
                made = os.path.join(temp, "made")
                os.mkdir(made)
                subprocess.run([args.generator, made, "0.1"], check=True, capture_output=True, timeout=120)
                sets.append(("made", made, ["DE", "FR", "IT", "US", "CN"]))
            for name, source, codes in sets:
                problems += named_problems(os.path.abspath(args.zelvan_deny), source,
                                           os.path.join(temp, "named-" + name), codes)
        zelvan_deny = os.path.abspath(args.zelvan_deny)
        if args.form == "json":
            latin1 = os.path.join(temp, "latin-1-source")
            shutil.copytree(args.examples, latin1)
            os.rename(os.path.join(latin1, "delegated-apnic-extended-latest"),
                      os.path.join(os.fsencode(latin1), LATIN1_NAME))
            problems += json_problems(zelvan_deny, {"examples": args.examples, "generated": generated,
                                                    "latin-1": latin1}, temp)
        if args.form == "capirca":
            latin1 = os.path.join(temp, "latin-1-source")
            shutil.copytree(args.examples, latin1)
            os.rename(os.path.join(latin1, "delegated-apnic-extended-latest"),
                      os.path.join(os.fsencode(latin1), LATIN1_NAME))
            problems += capirca_problems(zelvan_deny, {"examples": args.examples,
                                                       "generated": generated, "latin-1": latin1}, temp)
        if args.form == "firewalld":
            odd = os.path.join(temp, "odd-names-source")
            shutil.copytree(args.examples, odd)
            os.rename(os.path.join(odd, "delegated-apnic-extended-latest"),
                      os.path.join(os.fsencode(odd), ODD_NAME))
            bound = os.path.join(temp, "bound-source")
            write_bound_source(bound, FIREWALLD_BOUND + 1)
            problems += firewalld_problems(zelvan_deny, {"examples": args.examples,
                                                         "generated": generated, "odd names": odd,
                                                         "bound": bound}, temp)
        if args.form.endswith("-all"):
            for name, source, codes in (("examples", args.examples, EXAMPLE_CODES),
                                        ("generated", generated, GENERATED_CODES)):
                os.mkdir(os.path.join(temp, name))
                problems += every_code_problems(zelvan_deny, FORMS[args.form][0], source,
                                                os.path.join(temp, name), codes)
        for name, source, codes in (("generated", generated, GENERATED_CODES),
                                    ("examples", args.examples, EXAMPLE_CODES)):
            if args.form in ("named", "ipset-bound", "except", "json", "capirca", "firewalld") or \
                    args.form.endswith("-all"):
                break
            folder = os.path.join(temp, name)
            deny_files = write_deny_files(os.path.abspath(args.zelvan_deny), args.form, source, folder, codes)
            for code, deny_path in deny_files.items():
                skipped = {4: [], 6: []}
                ranges = record_ranges(source, code, skipped)
                if args.form == "cidr":
                    problems += cidr_problems(deny_path, code, ranges)
                    continue
                if args.form in ("nft", "ipset"):
                    problems += set_problems(args.form, deny_path, code, ranges, skipped)
                    continue
                server_folder = os.path.join(temp, "server-%s-%s" % (name, code))
                os.mkdir(server_folder)
                if args.form == "haproxy":
                    server = HAProxy(server_folder, snippets, free_port())
                elif args.form.startswith("nginx"):
                    server = Nginx(server_folder, snippets, free_port(), args.form)
                else:
                    server = Apache(server_folder, snippets, free_port(), args.form)
                problems += prove_in_server(server, deny_path, code, ranges, skipped,
                                            FORMS[args.form][1])
    for problem in problems[:40]:
        print("FAIL:", problem)
    if problems:
        sys.exit("%d problems" % len(problems))
    print("ok")


if __name__ == "__main__":
    main()
