"""A batch across machines: GNU parallel logs in to each machine of the --hosts file (its
--sshloginfile), sends it a chunk of the images, runs `./veltane batch` of that chunk there, in the
project checked out at this same path, and brings the outputs back.

Each chunk runs in a working folder of its own on the remote machine (parallel's `--workdir ...`):
the images go there under their own names (`folder/./name`: what follows `/./` is the name on the
remote side), the outputs into a folder named as --out's last part, and each comes back to --out
(`parent/./last/name`) before --cleanup removes both. An action or mask file goes along with each
chunk the same way. What came back is judged here: an output counts when it is newer than the
start of the batch.
"""
import os
import shlex
import signal
import subprocess
import tempfile
import time

from frontdoor.errors import Exit, say

# The smooth options whose files travel with each chunk.
TRAVELLING = ("--action", "--mask")


def login_slots(text):
    """The chunks that may run at once: one per login line, N for a line "N/login"."""
    slots = 0
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        count, slash, _ = line.partition("/")
        slots += int(count) if slash and count.isdigit() and int(count) > 0 else 1
    return slots


def chunk_size(images, slots):
    return max(1, -(-images // max(1, slots)))


def travelling(words):
    """The host options with each travelling file's name as the remote side sees it (its last
    part), and the files to send along as `folder/./name`."""
    remote, files = [], []
    index = 0
    while index < len(words):
        word = words[index]
        name, equals, value = word.partition("=")
        if name in TRAVELLING:
            if not equals:
                index += 1
                value = words[index] if index < len(words) else ""
            local = os.path.abspath(value)
            files.append(os.path.join(os.path.dirname(local), ".", os.path.basename(local)))
            remote.append(f"{name}={os.path.basename(local)}")
        else:
            remote.append(word)
        index += 1
    return remote, files


def parallel_command(root, options, host_options, images, out, parallel="parallel"):
    """parallel's command line for the chunks; its arguments (`images`, each `folder/./name`)
    come from a file given with -a."""
    out = os.path.abspath(out)
    parent, last = os.path.dirname(out), os.path.basename(out)
    remote_options, files = travelling(host_options)
    with open(options.hosts) as logins:
        slots = login_slots(logins.read())
    if slots == 0:
        raise Exit(2, f"veltane: batch: {options.hosts} names no login")
    remote = [os.path.join(root, "veltane"), "batch", *remote_options, "--no-progress",
              "--out", last]
    if options.format:
        remote += ["--format", options.format]
    command = [parallel, "--sshloginfile", options.hosts, "-j1", "--workdir", "...",
               "-N", str(chunk_size(len(images), slots)), "-0", "--cleanup",
               "--transferfile", "{}"]
    if options.ssh:
        command += ["--ssh", options.ssh]
    for name in files:
        command += ["--transferfile", name]
    # Each image's output comes back from the remote side's folder `last`.
    command += ["--return", os.path.join(parent, ".", last, "{= " + return_name(options.format)
                                         + " =}")]
    # The chunk's images as named in the working folder: each argument after its `/./`.
    command.append(" ".join(shlex.quote(word) for word in remote) + " {= s:.*/\\./:: =}")
    return command


def return_name(chosen):
    """parallel's Perl expression that turns an image `folder/./name.ext` into the name of its
    output, as batchplan.output_of names it."""
    if chosen:
        return f"s:.*/\\./::; s:\\.[^./]*$::; $_ .= '.{chosen}'"
    return ("s:.*/\\./::; "
            "if (not /\\.(png|bmp|tga|jpe?g)$/i) { s:\\.[^./]*$::; $_ .= '.png' }")


def run(root, options, jobs, to_run, signals):
    """Runs the chunks through parallel; returns the batch's status."""
    if not to_run:
        say(f"veltane: all {len(jobs)} images were there already and newer than their inputs")
        return 0
    os.makedirs(options.out, exist_ok=True)
    with tempfile.NamedTemporaryFile("wb", prefix="veltane-hosts-") as listed:
        images = []
        for job in to_run:
            local = os.path.abspath(job.input)
            images.append(os.path.join(os.path.dirname(local), ".", os.path.basename(local)))
        listed.write(b"\0".join(name.encode() for name in images) + b"\0")
        listed.flush()
        command = parallel_command(root, options, options.host_options, images, options.out)
        command[1:1] = ["-a", listed.name]
        started = time.time_ns()
        signals.check()
        # The chunk's command is written for sh, which every machine has. Left to itself,
        # parallel would take $SHELL, which may be another shell's or, under a service or a CI
        # job, not set at all (the chunks then never run and say nothing).
        env = dict(os.environ)
        env.setdefault("PARALLEL_SHELL", "/bin/sh")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, env=env)
        interrupts = []

        def received(number, _frame):
            # parallel stops starting chunks and ends the running ones, which delete what they
            # have not finished.
            interrupts.append(number)
            try:
                process.send_signal(number)
            except OSError:
                pass

        previous = {number: signal.signal(number, received)
                    for number in (signal.SIGINT, signal.SIGTERM)}
        if signals.pending is not None:
            received(signals.pending, None)
        try:
            status = process.wait()
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)
    failed = [job for job in to_run if not came_back(job.output, started)]
    if interrupts:
        say(f"veltane: interrupted: {len(to_run) - len(failed)} of {len(to_run)} images came "
            "back; the same command with --skip-existing goes on from there")
        return 143 if signal.SIGTERM in interrupts else 130
    if failed:
        say(f"veltane: {len(failed)} of {len(jobs)} images failed (the hosts said why above):")
        for job in failed:
            say(f"  {job.input}")
        return 1
    return 0 if status == 0 else 1


def came_back(output, started):
    try:
        return os.stat(output).st_mtime_ns >= started
    except OSError:
        return False
