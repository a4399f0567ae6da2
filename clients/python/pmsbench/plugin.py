"""The pytest plugin: a fixture ``pmsbench`` with a bench of its own per test.

The program is $PMSBENCH, else Pmsbench on the PATH. A test may give the
bench further options with ``@pytest.mark.pmsbench("--link", ...)``; by
default it holds one link in the standard mode.
"""

import os
import shutil
import socket
import subprocess
import tempfile
import time

import pytest

from pmsbench import Client

STARTUP_SECONDS = 10


def pytest_configure(config):
    config.addinivalue_line("markers", "pmsbench(*options): further options of the bench the fixture starts")


def _free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    try:
        for s in sockets:
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def _log(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    log = getattr(item, "_pmsbench_log", None)
    if log and report.failed and call.when == "call":
        report.sections.append(("pmsbench log", _log(log)))


@pytest.fixture
def pmsbench(request):
    program = os.environ.get("PMSBENCH") or shutil.which("Pmsbench")
    if not program:
        pytest.fail("no Pmsbench: set PMSBENCH to the program or put it on the PATH")
    marker = request.node.get_closest_marker("pmsbench")
    options = list(marker.args) if marker else ["--link-mode", "standard"]
    link_port, api_port = _free_ports(2)
    log = tempfile.NamedTemporaryFile(prefix="pmsbench-", suffix=".log", delete=False)
    request.node._pmsbench_log = log.name
    bench = subprocess.Popen([program, "--headless", "--port", str(link_port), "--api", str(api_port), *options],
                             stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + STARTUP_SECONDS
        while True:
            if bench.poll() is not None:
                pytest.fail(f"Pmsbench ended with status {bench.returncode}:\n{_log(log.name)}")
            try:
                socket.create_connection(("127.0.0.1", api_port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    pytest.fail(f"Pmsbench did not listen on port {api_port} within {STARTUP_SECONDS} s")
                time.sleep(0.05)
        client = Client(f"http://127.0.0.1:{api_port}")
        client.link_port = link_port
        client.process = bench
        yield client
    finally:
        if bench.poll() is None:
            bench.terminate()
            try:
                bench.wait(5)
            except subprocess.TimeoutExpired:
                bench.kill()
                bench.wait()
        bench.stdin.close()
        log.close()
        os.unlink(log.name)
