"""./veltane batch: a folder of photos in one command, on workers of this machine or, with --hosts,
on other machines through GNU parallel."""
import os

from frontdoor import batchplan, build
from frontdoor.errors import Exit, say

HELP = """\
usage: ./veltane batch [--action ACTION.json | SMOOTH OPTIONS] --out DIR [--jobs N]
                       [--format png|bmp|tga|jpg|pam] [--skip-existing] [--recursive]
                       [--hosts FILE [--ssh COMMAND]] [--no-progress] INPUT...

Smooths every image the INPUTs name (files, or folders of images; their subfolders too with
--recursive) into DIR, each under its own name: with the --format chosen, else in the input's
own format when the host writes it (PNG, BMP, TGA, JPEG), else as PNG. Two inputs that would
get one output name, judged without case as Windows judges names, are refused before anything
runs.

  --action ACTION.json  replay a recorded action on every image (smooth options given with it
                        replace its values); the smooth options (--radius, --threshold,
                        --quality, --mode, --rect, --mask, --memory, --threads, ...) apply to
                        every image afresh, as they would to a single run
  --jobs N              workers at once (default: one per processor, no more than there are
                        images; each image's module then gets the processors divided by the
                        workers as threads, unless --threads says otherwise, and --threads T
                        alone makes the workers the processors divided by T)
  --skip-existing       leave an output alone when it exists and is newer than its input, so
                        an interrupted batch goes on where it stopped
  --hosts FILE          share the images among the machines of FILE (GNU parallel's
                        --sshloginfile: one ssh login a line, "N/login" for N chunks there at
                        once, ":" for this machine); each must have the project checked out at
                        this same path, and gets its chunk of images over ssh and sends the
                        outputs back
  --ssh COMMAND         what parallel logs in with (default ssh)
  --no-progress         no progress line

One line on standard error shows the images done of the total, megapixels per second and the
time left. A damaged image or a module error is reported with the image's name and the batch
goes on; a module crash ends that image and a fresh worker takes the rest. At the end the
images that failed are listed. Exit status: 0 when every image was written or skipped, 1
otherwise, 2 for a wrong command line, 130 or 143 when interrupted (what was finished stays, no
output is left half-written).
"""


def cmd_batch(root, arguments):
    from frontdoor import hostpaths, hostrun, main, session

    if arguments[:1] in (["-h"], ["--help"]):
        os.write(1, HELP.encode())
        return 0
    signals = hostrun.Signals()
    build.build_quietly(root, before_failure=signals.check)
    signals.check()
    session.start(root)
    signals.check()
    krfhost = main.krfhost(root)
    kinds = hostpaths.option_kinds(krfhost,
                                   os.path.join(root, "build", "win32", "krfhost-path-options.txt"))
    options = batchplan.parse(arguments, kinds)
    if os.path.exists(options.out) and not os.path.isdir(options.out):
        raise Exit(1, f"veltane: batch: --out {options.out} is not a folder")
    images = batchplan.expand(options.inputs, options.recursive)
    if not images:
        raise Exit(1, "veltane: batch: no images in " + " ".join(options.inputs))
    jobs = batchplan.plan(images, options.out, options.format)
    to_run, skipped = batchplan.split_skipped(jobs, options.skip_existing)
    if options.hosts:
        from frontdoor import batchhosts

        return batchhosts.run(root, options, jobs, to_run, signals)
    out = os.path.abspath(options.out)  # the run may leave the working folder
    made = not os.path.exists(out)
    os.makedirs(out, exist_ok=True)
    try:
        return run_here(root, krfhost, kinds, options, jobs, to_run, len(skipped), signals)
    finally:
        # A folder this batch made and left empty (the workers refused the options, or every
        # image failed) is not left behind as if something had been written.
        if made:
            try:
                os.rmdir(out)
            except OSError:
                pass



def run_here(root, krfhost, kinds, options, jobs, to_run, skipped, signals):
    from frontdoor import batchprogress, batchworkers, hostpaths, hostrun, main

    cores = len(os.sched_getaffinity(0))
    workers, threads = batchplan.workers_and_threads(cores, len(to_run), options.jobs,
                                                     options.threads)
    paths = main.drives()
    host_options = list(options.host_options)
    if threads is not None:
        host_options += ["--threads", str(threads)]
    command = hostrun.unattended(["wine", krfhost, "batch",
                                  *hostpaths.host_arguments(host_options, kinds, paths.host_path)])
    env = dict(os.environ)
    if os.environ.get("VELTANE_WINE_DEBUG"):
        env["WINEDEBUG"] = os.environ["VELTANE_WINE_DEBUG"]
    order = {job.input: place for place, job in enumerate(jobs)}
    progress = batchprogress.Progress(len(jobs), skipped, len(to_run), shown=options.progress,
                                      order=order)
    signals.check()
    if paths.too_deep:
        os.chdir("/")
    status = 0
    if to_run:
        status = batchworkers.Batch(command, to_run, workers, progress, paths.host_path, env,
                                    signals.pending).run()
    else:
        progress.draw()
    progress.finish()
    if skipped and status == 0:
        say(f"veltane: {skipped} of {len(jobs)} images were there already and newer than their "
            "inputs: left alone")
    return status
