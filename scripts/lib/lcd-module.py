#!/usr/bin/env python3
"""The demo's serial LCD module, on the far side of a pseudo-terminal.

    lcd-module.py DEVICE_LINK TEXT_FILE

Links DEVICE_LINK (the controller's serial port under the demo root) to the
pseudo-terminal and answers there as the module does: 0x11 for a pair or a
run of pairs, 0x14 to everything while out of step (as after power-up) until
the resynchronisation 0x10 0x00 0x39. It keeps what the 2x16 display shows
and writes the two lines to TEXT_FILE on every change (a temporary file
renamed into place, so `watch cat TEXT_FILE` never sees half a display).
Runs until SIGTERM or SIGINT.
"""
import os
import select
import signal
import sys
import tty

INSTRUCTION = 0x10
CHARACTER = 0x12
ACK = 0x11
OUT_OF_STEP = 0x14
RESYNC = b"\x10\x00\x39"

COLUMNS = 16  # what the glass shows of each line
LINE_RAM = 40  # the controller keeps 40 characters per line
LINE1_ADDRESS = 0x40  # display RAM address of line 1, column 0


class Module:
    """The display controller's memory and the module's pair protocol."""

    def __init__(self):
        self.ram = [bytearray(b" " * LINE_RAM) for _ in range(2)]
        self.line = 0
        self.column = 0
        self.display_on = False  # the controller powers up dark
        self.out_of_step = True
        self.prefix = None  # first byte of a pair in progress
        self.tail = b""

    def take(self, data):
        """Takes the bytes of one read; returns the answer byte or None."""
        pair = resynced = False
        for b in data:
            self.tail = (self.tail + bytes([b]))[-len(RESYNC):]
            if self.out_of_step:
                if self.tail == RESYNC:
                    self.out_of_step = False
                    self.prefix = None
                    resynced = True
                continue
            if self.prefix is None:
                if b in (INSTRUCTION, CHARACTER):
                    self.prefix = b
                continue
            if self.prefix == INSTRUCTION:
                self.instruction(b)
            else:
                self.character(b)
            self.prefix = None
            pair = True
        if self.out_of_step:
            return OUT_OF_STEP
        return ACK if pair or resynced else None

    def instruction(self, c):
        if c & 0x80:  # set display RAM address
            address = c & 0x7F
            self.line = 1 if address >= LINE1_ADDRESS else 0
            self.column = (address - LINE1_ADDRESS * self.line) % LINE_RAM
        elif c & 0x08 and not c & 0xF0:  # display on/off control
            self.display_on = bool(c & 0x04)
        elif c == 0x01:  # clear
            for line in self.ram:
                line[:] = b" " * LINE_RAM
            self.line = self.column = 0
        elif c in (0x02, 0x03):  # home
            self.line = self.column = 0
        # Function set, entry mode, shifts and the character generator RAM
        # change nothing the demo shows.

    def character(self, ch):
        self.ram[self.line][self.column] = ch
        self.column += 1
        if self.column == LINE_RAM:  # the address runs on into the other line
            self.column = 0
            self.line ^= 1

    def lines(self):
        if not self.display_on:
            return [b" " * COLUMNS] * 2
        # Control bytes would upset the terminal of whoever watches the file.
        return [bytes(c if c >= 0x20 and c != 0x7F else 0x3F for c in line[:COLUMNS]) for line in self.ram]


def write_display(path, lines):
    part = path + ".part"
    with open(part, "wb") as f:
        f.write(b"\n".join(lines) + b"\n")
    os.replace(part, path)


def main():
    if len(sys.argv) != 3:
        print("usage: lcd-module.py DEVICE_LINK TEXT_FILE", file=sys.stderr)
        return 2
    link, text_file = sys.argv[1], sys.argv[2]

    def stop(_signum, _frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    master, slave = os.openpty()  # the slave stays open: no hang-up between users
    tty.setraw(slave)
    device = os.ttyname(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(device, link)

    module = Module()
    shown = module.lines()
    write_display(text_file, shown)
    print(f"LCD module on {device}, linked as {link}; display in {text_file}", flush=True)
    try:
        while True:
            ready, _, _ = select.select([master], [], [], 1.0)
            if not ready:
                continue
            answer = module.take(os.read(master, 256))
            if answer is not None:
                os.write(master, bytes([answer]))
            now = module.lines()
            if now != shown:
                write_display(text_file, now)
                shown = now
    finally:
        os.close(slave)
        os.close(master)


if __name__ == "__main__":
    sys.exit(main())
