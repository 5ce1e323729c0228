"""How a command ends early: a message for standard error and the exit status."""
import os


class Exit(Exception):
    """Ends the command with `status`, after `message` (if any) on standard error."""

    def __init__(self, status, message=""):
        super().__init__(message)
        self.status = status
        self.message = message


def say(message):
    """One line on standard error, unbuffered, as the shell's `echo ... >&2` wrote it."""
    write_all(2, (message + "\n").encode())


def write_all(fd, data):
    while data:
        written = os.write(fd, data)
        data = data[written:]
