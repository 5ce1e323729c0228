"""The workers of a batch: processes that keep Wine and the module loaded and smooth one image after
another, each answering a line of JSON per job in the order the jobs were given.

A worker says `{"ready": true}` once it has loaded the module; it then gets its jobs on standard
input, a few ahead, so that it can read its next image while the module filters the current one.
One loop (poll over every worker's pipes and process descriptor) hands out the jobs, reads the
answers, passes each worker's standard error on without Wine's notes, and watches for Wine's
debugger, as a single run's loop does (hostrun).

- An answer with "ok": false fails its image with the worker's reason; the batch goes on.
- A worker that ends with jobs unanswered: exit 3 is a module crash after its answer for that
  image, any other end (a signal, another status) fails the image it was on; its other jobs go to
  the front of the queue and a fresh worker takes them. A worker ending with status 0 while it
  had work means its Wine session was stopped under it: the batch is interrupted.
- SIGINT and SIGTERM go on to every worker as a host is stopped (hostrun.HOST_STOP: each deletes
  its half-written output); the batch waits for them, keeps what was finished and ends with 130
  or 143.
"""
import collections
import json
import os
import select
import signal
import time

from frontdoor import hostrun
from frontdoor.errors import write_all

# Jobs a worker holds at once: the one it filters and the one it reads meanwhile.
AHEAD = 2
# Fresh workers that may fail to start in a row before the batch gives up on the rest.
START_ATTEMPTS = 3
CRASH_EXIT = 3


def process_group_of(pid):
    """The process group of a process, 0 when it has gone."""
    try:
        return os.getpgid(pid)
    except OSError:
        return 0


class Worker:
    def __init__(self, command, env):
        to_worker, self.input = os.pipe()
        self.output, from_worker = os.pipe()
        self.notes, from_notes = os.pipe()
        actions = [(os.POSIX_SPAWN_DUP2, to_worker, 0), (os.POSIX_SPAWN_DUP2, from_worker, 1),
                   (os.POSIX_SPAWN_DUP2, from_notes, 2)]
        try:
            # The front door ignores SIGPIPE while it feeds workers; they get the default back.
            self.pid = os.posix_spawnp(command[0], command, env, file_actions=actions, setpgroup=0,
                                       setsigdef=(signal.SIGPIPE,))
        finally:
            for end in (to_worker, from_worker, from_notes):
                os.close(end)
        self.ended = os.pidfd_open(self.pid)
        self.ready = False
        self.held = collections.deque()  # jobs given and not answered, in order
        self.answers = b""
        self.note_line = b""
        self.status = None
        self.closed_input = False
        self.debugger_ended = False  # the watchdog ended Wine's debugger for this worker
        self.open = {self.output, self.notes}  # the pipes not yet at their end

    def give(self, job, line):
        self.held.append(job)
        write_all(self.input, line)

    def close_input(self):
        if not self.closed_input:
            os.close(self.input)
            self.closed_input = True


class Batch:
    """Runs `jobs` (batchplan.Job) on up to `workers` processes started with `command`;
    `host_path` turns a file name into the worker's. Returns the batch's status."""

    def __init__(self, command, jobs, workers, progress, host_path, env=None, pending=None):
        self.command = command
        self.queue = collections.deque(jobs)
        self.wanted = workers
        self.progress = progress
        self.host_path = host_path
        self.env = dict(os.environ) if env is None else env
        self.workers = []
        self.signal = None  # the signal that interrupts the batch
        self.session_ended = False
        self.fatal = None  # a status that ends the batch: no worker can start
        self.start_failures = 0
        self.ever_ready = False
        self.filters = {}
        # What workers said before they were ready: the same refusal of the options comes from
        # each of them, and is shown once.
        self.said_at_start = set()
        self.pending = pending  # a signal that came before the batch's own handlers

    # -- signals

    def received(self, number, _frame):
        if self.signal is None or number == signal.SIGTERM:
            self.signal = number
        for worker in self.workers:
            if worker.status is None:
                try:
                    os.kill(worker.pid, hostrun.HOST_STOP)
                except OSError:
                    pass

    # -- workers

    def start_worker(self):
        worker = Worker(self.command, self.env)
        self.workers.append(worker)
        self.filters[worker.pid] = hostrun.NotesFilter(lambda data, w=worker: self.note(w, data))

    def note(self, worker, data):
        """A worker's standard error, whole lines at a time, between the progress line's
        redraws."""
        worker.note_line += data
        *lines, worker.note_line = worker.note_line.split(b"\n")
        for line in lines:
            text = line.decode(errors="replace").rstrip("\r")
            if not text:
                continue
            if not worker.ready:
                if text in self.said_at_start:
                    continue
                self.said_at_start.add(text)
            self.progress.message(text)

    def running(self):
        return [worker for worker in self.workers if worker.status is None]

    def hand_out(self):
        """A job to each ready worker without one, then a second to read ahead while there are
        more jobs than workers still starting (each of which takes one when it is ready)."""
        alive = self.running()
        starting = sum(1 for worker in alive if not worker.ready)
        for depth, spare in ((1, 0), (AHEAD, starting)):
            for worker in alive:
                if not worker.ready or worker.closed_input:
                    continue
                while len(self.queue) > spare and len(worker.held) < depth and \
                        self.signal is None:
                    self.give(worker, self.queue.popleft())
        for worker in alive:
            if worker.ready and not worker.held and (not self.queue or self.signal is not None):
                worker.close_input()

    def give(self, worker, job):
        line = json.dumps({"input": self.host_path(job.input),
                           "output": self.host_path(job.output), "format": job.format})
        try:
            worker.give(job, (line + "\n").encode())
        except OSError:
            pass  # it has ended; its end puts the job back

    def top_up(self):
        """Workers for the work left: never more than wanted, nor more than the jobs that the
        ready workers have no room for (a worker starting takes one of them)."""
        if self.signal is not None or self.session_ended or self.fatal is not None:
            return
        alive = self.running()
        room = sum(AHEAD - len(worker.held) for worker in alive
                   if worker.ready and not worker.closed_input)
        starting = sum(1 for worker in alive if not worker.ready)
        while len(alive) < self.wanted and len(self.queue) > room + starting and \
                self.start_failures < START_ATTEMPTS:
            self.start_worker()
            alive = self.running()
            starting += 1

    # -- answers

    def answered(self, worker, line):
        try:
            answer = json.loads(line)
        except ValueError:
            answer = None
        if not isinstance(answer, dict):
            self.progress.message(f"veltane: a worker said what is not an answer: {line[:200]!r}")
            self.stop_worker(worker)
            return
        if not worker.ready:
            if answer.get("ready") is True:
                worker.ready = True
                self.ever_ready = True
                self.start_failures = 0
            return
        if not worker.held:
            self.progress.message(f"veltane: a worker answered a job it was not given: {line[:200]!r}")
            self.stop_worker(worker)
            return
        job = worker.held.popleft()
        if answer.get("ok") is True:
            megapixels = answer.get("megapixels")
            self.progress.written(float(megapixels) if isinstance(megapixels, (int, float)) else 0.0)
        else:
            reason = answer.get("reason")
            self.progress.failed(job.input, str(reason) if reason else "failed")

    def stop_worker(self, worker):
        try:
            os.killpg(worker.pid, signal.SIGKILL)
        except OSError:
            pass

    def read_answers(self, worker):
        try:
            data = os.read(worker.output, 65536)
        except BlockingIOError:
            return True
        if not data:
            worker.open.discard(worker.output)
            return False
        worker.answers += data
        *lines, worker.answers = worker.answers.split(b"\n")
        for line in lines:
            if line.strip():
                self.answered(worker, line.decode(errors="replace"))
        return True

    def read_notes(self, worker):
        data = os.read(worker.notes, 65536)
        if not data:
            worker.open.discard(worker.notes)
            return False
        self.filters[worker.pid].feed(data)
        return True

    def drain(self, worker):
        """What an ended worker still had in its pipes: its last answers first."""
        while worker.output in worker.open:
            if not select.select([worker.output], [], [], hostrun.NOTES_GRACE)[0]:
                break
            self.read_answers(worker)
        deadline = time.monotonic() + hostrun.NOTES_GRACE
        while worker.notes in worker.open:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([worker.notes], [], [], left)[0]:
                break
            if not self.read_notes(worker):
                break
        self.filters[worker.pid].close()
        if worker.note_line:
            self.note(worker, b"\n")

    def worker_ended(self, worker):
        _, wait_status = os.waitpid(worker.pid, 0)
        worker.status = hostrun.status_of(wait_status)
        self.drain(worker)
        for end in (worker.output, worker.notes, worker.ended):
            os.close(end)
        worker.close_input()
        held = list(worker.held)
        worker.held.clear()
        if not worker.ready:
            self.start_failures += 1
            if not self.ever_ready and self.signal is None:
                # The workers' command line or module is at fault: every worker would say so.
                self.fatal = worker.status if worker.status in (1, 2) else 1
            self.queue.extendleft(reversed(held))
            return
        if not held or self.signal is not None:
            self.queue.extendleft(reversed(held))
            return
        if worker.status == 0:
            self.session_ended = True
            self.queue.extendleft(reversed(held))
            return
        if worker.status == CRASH_EXIT:
            # Its answer for the image it crashed on came first; the rest were never begun.
            self.queue.extendleft(reversed(held))
            return
        first, rest = held[0], held[1:]
        if worker.debugger_ended:
            reason = "krfhost crashed and Wine started its debugger, which was ended"
        elif worker.status in (130, 143):
            reason = f"the worker was ended by a signal (exit status {worker.status})"
        else:
            reason = f"krfhost crashed (exit status {worker.status})"
        self.progress.failed(first.input, f"{reason}; a fresh worker takes the rest")
        self.queue.extendleft(reversed(rest))

    def watchdog(self):
        """Wine's debugger, started for a crashed worker, would wait for a person: it is ended,
        and so is the worker it holds, found by the process group the debugger inherited from
        it (a worker that outlived its debugger would hold its images for ever)."""
        hosts = {worker.pid: worker for worker in self.workers}
        for debugger in hostrun.debuggers_below(os.getpid(), set(hosts)):
            crashed = hosts.get(process_group_of(debugger))
            try:
                os.kill(debugger, signal.SIGKILL)
            except OSError:
                pass
            if crashed is not None and crashed.status is None:
                crashed.debugger_ended = True
                self.stop_worker(crashed)

    # -- the loop

    def finished(self):
        if self.running():
            return False
        if self.signal is not None or self.session_ended or self.fatal is not None:
            return True
        return not self.queue or self.start_failures >= START_ATTEMPTS

    def run(self):
        previous = {number: signal.signal(number, self.received)
                    for number in (signal.SIGINT, signal.SIGTERM)}
        # A worker that ends while it is given a job must not end the front door.
        previous[signal.SIGPIPE] = signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        if self.pending is not None:
            self.received(self.pending, None)
        hostrun.become_subreaper()
        try:
            return self.loop()
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)
            for worker in self.workers:
                if worker.status is None:
                    self.stop_worker(worker)

    def loop(self):
        next_look = time.monotonic() + hostrun.WATCH_INTERVAL
        self.top_up()
        while not self.finished():
            self.hand_out()
            poller = select.poll()
            owners = {}
            for worker in self.running():
                for fd in (worker.ended, *worker.open):
                    poller.register(fd, select.POLLIN)
                    owners[fd] = worker
            timeout = max(0.0, next_look - time.monotonic())
            try:
                events = poller.poll(timeout * 1000)
            except InterruptedError:
                events = []
            ended = []
            for fd, _ in events:
                worker = owners[fd]
                if worker.status is not None:
                    continue
                if fd == worker.output:
                    self.read_answers(worker)
                elif fd == worker.notes:
                    self.read_notes(worker)
                elif worker not in ended:
                    ended.append(worker)
            for worker in ended:
                self.worker_ended(worker)
            if time.monotonic() >= next_look:
                self.watchdog()
                next_look = time.monotonic() + hostrun.WATCH_INTERVAL
            self.top_up()
        return self.status()

    def status(self):
        left = list(self.queue)
        if self.signal is not None or self.session_ended:
            why = "the Wine session ended under the workers" if self.signal is None else \
                "interrupted"
            self.progress.message(f"veltane: {why}: {self.progress.done} of {self.progress.total} "
                                  f"images done, {len(left)} not begun; the same command with "
                                  "--skip-existing goes on from there")
            return 130 if self.signal == signal.SIGINT else 143
        if self.fatal is not None:
            return self.fatal
        for job in left:
            self.progress.failed(job.input, "no fresh worker could start, so it was not run")
        return 1 if self.progress.failures else 0
