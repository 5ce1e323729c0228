"""A stand-in for `krfhost batch`, speaking its protocol over files the tests make: it "smooths" an
image by writing its bytes reversed, through a temporary file renamed into place.

    standin_worker.py LOG [fail=NAME] [crash=NAME] [die=NAME] [debugger=NAME] [interrupt=NAME]
                      [refuse]

LOG gets a line "PID NAME" per job begun. `fail`: that image is answered ok false; `crash`: ok
false, then exit 3 as after a module crash; `die`: the process ends with status 9 and no answer;
`debugger`: a process that looks like Wine's debugger is started for the image, in the
worker's process group and outside its tree as Wine starts it, and the worker waits for ever, as
a crashed program held by the debugger does; `interrupt` and `terminate`: the image's temporary
file is written, the front door gets SIGINT or SIGTERM, and the worker waits for the signal it
passes on. As under Wine, SIGINT deletes the temporary file (exit 130) and SIGTERM ends the worker
where it stands; `refuse`: a refusal of the options and exit 2 before it is ready.
"""
import json
import os
import signal
import sys

log, *settings = sys.argv[1:]
rules = dict(setting.partition("=")[::2] for setting in settings)
temporary = None


def ended_by(number, _frame):
    if temporary and os.path.exists(temporary):
        os.unlink(temporary)
    os._exit(128 + number)


signal.signal(signal.SIGINT, ended_by)
if "refuse" in rules:
    sys.stderr.write("krfhost: --radius takes 0.1 to 100.0\n")
    sys.exit(2)
print(json.dumps({"ready": True}), flush=True)
for line in sys.stdin:
    job = json.loads(line)
    name = os.path.basename(job["input"])
    with open(log, "a") as journal:
        journal.write(f"{os.getpid()} {name}\n")
    if rules.get("die") == name:
        os._exit(9)
    if rules.get("debugger") == name:
        if os.fork() == 0:
            if os.fork() == 0:
                os.execvp("sleep", ["winedbg", "infinity"])
            os._exit(0)
        os.wait()
        while True:
            signal.pause()
    if rules.get("fail") == name or rules.get("crash") == name:
        reason = "the module crashed" if rules.get("crash") == name else "damaged: truncated"
        print(json.dumps({"input": job["input"], "ok": False, "reason": reason}), flush=True)
        if rules.get("crash") == name:
            sys.exit(3)
        continue
    try:
        with open(job["input"], "rb") as source:
            data = source.read()
    except OSError as error:
        print(json.dumps({"input": job["input"], "ok": False, "reason": error.strerror}),
              flush=True)
        continue
    temporary = job["output"] + ".krfhost-tmp"
    with open(temporary, "wb") as out:
        out.write(data[::-1])
    for rule, number in (("interrupt", signal.SIGINT), ("terminate", signal.SIGTERM)):
        if rules.get(rule) == name:
            os.kill(os.getppid(), number)
            while True:
                signal.pause()
    os.replace(temporary, job["output"])
    temporary = None
    print(json.dumps({"input": job["input"], "ok": True, "megapixels": len(data) / 1e6,
                      "seconds": 0.01}), flush=True)
