#!/usr/bin/env python3
"""The sweep on a local Dask cluster (a scheduler and two worker processes on 127.0.0.1, started
as a user starts them): the table equals the serial sweep's, byte for byte; with a worker killed
in the middle of a sweep its tasks run again on the other, and the table is still the same, no run
lost or counted twice. Exit code 77 (a skip) where this Python has no Dask distributed package.

    sweep_dask_test.py VALDREM_REPLAY HISTORY.csv SETTINGS
    (VALDREM_TOOL_LIBRARY names the library)
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import distributed
except ImportError:
    print("SKIPPED: %s has no Dask distributed package (Debian: python3-distributed)"
          % sys.executable)
    sys.exit(77)
import valdrem  # noqa: E402
import sweep_fixture  # noqa: E402

HISTORY = SETTINGS = None


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _command(name):
    """Debian's dask-scheduler / dask-worker, else the module's own entry."""
    found = shutil.which(name)
    if found:
        return [found]
    return [sys.executable, "-m", "distributed.cli." + name.replace("-", "_")]


class Cluster:
    """A scheduler and worker processes on the loopback address, each with one thread and no
    nanny (a killed worker stays dead)."""

    def __init__(self, folder, workers=2, package=True):
        self.port = _free_port()
        self.address = "tcp://127.0.0.1:%d" % self.port
        self.env = dict(os.environ, DASK_DISTRIBUTED__WORKER__DAEMON="False")
        self.env.pop("PYTHONPATH", None)
        if package:  # the workers find valdrem where the client does
            self.env["PYTHONPATH"] = os.path.join(ROOT, "python")
        self.logs = folder
        self.files = []
        self.scheduler = self._start("scheduler", _command("dask-scheduler") + [
            "--host", "127.0.0.1", "--port", str(self.port), "--no-dashboard"])
        self.workers = [self._start("worker%d" % i, _command("dask-worker") + [
            self.address, "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
            "--no-dashboard", "--name", "w%d" % i]) for i in range(workers)]
        self.client = distributed.Client(self.address, timeout=30)
        self.client.wait_for_workers(workers, timeout=30)

    def _start(self, name, args):
        log = open(os.path.join(self.logs, name + ".log"), "w")
        self.files.append(log)
        return subprocess.Popen(args, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True)

    def close(self):
        self.client.close()
        for p in self.workers + [self.scheduler]:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in self.workers + [self.scheduler]:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for f in self.files:
            f.close()


class KillOnce:
    """A progress stream that kills a worker process, once, when the sweep's first results have
    come in while the worker still has tasks to run."""

    def __init__(self, cluster):
        self.cluster, self.killed, self.had_tasks = cluster, None, 0
        self.text = []

    def isatty(self):
        return False

    def flush(self):
        pass

    def write(self, text):
        self.text.append(text)
        if self.killed is None and text.startswith("sweep [") and " 0/" not in text:
            processing = self.cluster.client.processing()
            victim = self.cluster.workers[0]
            for address, tasks in processing.items():
                info = self.cluster.client.scheduler_info()["workers"].get(address, {})
                if info.get("name") == "w0":
                    self.had_tasks = len(tasks)
            victim.send_signal(signal.SIGKILL)
            victim.wait()
            self.killed = victim.pid


class OnDask(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.grid = sweep_fixture.grid(SETTINGS)
        cls.serial = cls._sweep("serial.csv", pool="serial")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def _sweep(cls, name, grid=None, **kwargs):
        path = os.path.join(cls.folder.name, name)
        kwargs.setdefault("progress", False)
        valdrem.optimise(HISTORY, grid or cls.grid, split=sweep_fixture.SPLIT, csv=path, **kwargs)
        with open(path, encoding="utf-8") as f:
            return f.read()

    def _cluster(self, **kwargs):
        logs = tempfile.mkdtemp(dir=self.folder.name)
        cluster = Cluster(logs, **kwargs)
        self.addCleanup(cluster.close)
        return cluster

    def test_the_table_equals_the_serial_sweeps(self):
        cluster = self._cluster()
        self.assertEqual(len(cluster.client.nthreads()), 2)
        self.assertEqual(self._sweep("dask.csv", scheduler=cluster.address), self.serial)

    def test_workers_without_the_package(self):
        cluster = self._cluster(workers=1, package=False)
        with self.assertRaises(valdrem.SweepError) as caught:
            self._sweep("nothing.csv", scheduler=cluster.address)
        self.assertIn("each worker needs the valdrem package", str(caught.exception))
        self.assertFalse(os.path.exists(os.path.join(self.folder.name, "nothing.csv")))

    def test_a_worker_killed_in_the_middle(self):
        # More runs than the fixture's (the fixture's settings with a third parameter), one run
        # per task, so that the killed worker has tasks waiting and running.
        grid = sweep_fixture.PARAMETERS + "limitOffset = 1..4\n" + "\n".join(
            line for line in sweep_fixture.symbol_settings(SETTINGS).splitlines()
            if not line.startswith("limitOffset"))
        serial = self._sweep("serial_large.csv", grid=grid, pool="serial")
        cluster = self._cluster()
        stream = KillOnce(cluster)
        table = self._sweep("killed.csv", grid=grid, scheduler=cluster.address, progress=stream,
                            batch_size=1)
        self.assertIsNotNone(stream.killed, "no worker was killed")
        self.assertGreater(stream.had_tasks, 0, "the killed worker had no task")
        self.assertEqual(len(cluster.client.nthreads()), 1)
        self.assertIn("48/48 runs", stream.text[-1])
        self.assertEqual(table, serial)


if __name__ == "__main__":
    HISTORY, SETTINGS = sys.argv[2:4]
    del sys.argv[1:4]
    started = time.monotonic()
    program = unittest.main(verbosity=2, exit=False)
    print("dask tests: %.0f s" % (time.monotonic() - started))
    sys.exit(0 if program.result.wasSuccessful() else 1)
