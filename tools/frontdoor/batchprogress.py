"""The batch's one progress line on standard error, the messages that interrupt it, and the
summary of what failed.

The line is redrawn in place (a carriage return and blanks over what was longer): images done of
the total, megapixels per second since the workers started, and the time left at the pace of the
images finished so far. A message first clears the line, then the line comes back under it.
"""
import re
import time

from frontdoor.errors import write_all


def clock(seconds):
    seconds = int(round(seconds))
    hours, rest = divmod(seconds, 3600)
    minutes, seconds = divmod(rest, 60)
    return f"{hours}:{minutes:02}:{seconds:02}" if hours else f"{minutes}:{seconds:02}"


def progress_text(done, total, megapixels, elapsed, run_done, run_total):
    """`done` of `total` counts every image (skipped ones among them); the pace and the time left
    count only the images run in this batch, `run_done` of `run_total`."""
    rate = f"{megapixels / elapsed:.1f} MP/s" if elapsed > 0 and megapixels > 0 else "-- MP/s"
    if run_done >= run_total:
        left = "0:00 left"
    elif run_done > 0 and elapsed > 0:
        left = f"{clock(elapsed / run_done * (run_total - run_done))} left"
    else:
        left = "--:-- left"
    return f"batch: {done}/{total} images, {rate}, {left}"


def failure_text(image, reason):
    """The image's name and what went wrong, the name said once: the host's reasons for what it
    cannot read name the file already ("cannot read in/a.png: truncated ...")."""
    if re.search(rf"(^|\s){re.escape(image)}(:|\s|$)", reason):
        return reason
    return f"{image}: {reason}"


def summary_lines(failures, total, order=None):
    """The end's list of what failed, each with its reason, in the order of the inputs (`order`:
    each image's place among them; the failures come in the order the workers finish)."""
    if not failures:
        return []
    if order is not None:
        failures = sorted(failures, key=lambda failure: order.get(failure[0], len(order)))
    lines = [f"veltane: {len(failures)} of {total} images failed:"]
    lines.extend(f"  {failure_text(name, reason)}" for name, reason in failures)
    return lines


class Progress:
    def __init__(self, total, skipped, run_total, shown=True, write=lambda data: write_all(2, data),
                 now=time.monotonic, order=None):
        self.total = total
        self.order = order
        self.done = skipped
        self.run_total = run_total
        self.run_done = 0
        self.megapixels = 0.0
        self.failures = []  # (image, reason)
        self.shown = shown
        self.write = write
        self.now = now
        self.started = now()
        self.drawn = 0  # the length of the line on the screen

    def draw(self):
        if not self.shown:
            return
        text = progress_text(self.done, self.total, self.megapixels, self.now() - self.started,
                             self.run_done, self.run_total)
        self.write(("\r" + text + " " * max(0, self.drawn - len(text))).encode())
        self.drawn = len(text)

    def clear(self):
        if self.drawn:
            self.write(("\r" + " " * self.drawn + "\r").encode())
            self.drawn = 0

    def message(self, text):
        """A line of its own, with the progress line cleared first and drawn again after."""
        was_drawn = self.drawn
        self.clear()
        self.write((text.rstrip("\n") + "\n").encode())
        if was_drawn:
            self.draw()

    def written(self, megapixels):
        self.done += 1
        self.run_done += 1
        self.megapixels += megapixels
        self.draw()

    def failed(self, image, reason):
        self.done += 1
        self.run_done += 1
        self.failures.append((image, reason))
        self.message(f"veltane: {failure_text(image, reason)}")
        if not self.drawn:
            self.draw()

    def finish(self):
        """The last state of the line stays, with the summary under it."""
        if self.drawn:
            self.write(b"\n")
            self.drawn = 0
        for line in summary_lines(self.failures, self.total, self.order):
            self.write((line + "\n").encode())
