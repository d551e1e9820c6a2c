"""Programs for a Cortex-M4, built with arm-none-eabi-gcc and newlib and run
on QEMU's MPS2 AN386 board, their output through semihosting: for the device
suite and the device bench.

The start-up code and the linker script are tests/device/mps2/'s. A program
writes to standard output, and to files of QEMU's working folder, through
newlib's semihosting (rdimon); its exit status is QEMU's."""

import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
DEVICE = os.path.join(SOURCE, "device")
LIBRARY = [os.path.join(DEVICE, "unpack565.c"), os.path.join(DEVICE, "read565.c")]
STARTUP = os.path.join(SOURCE, "tests", "device", "mps2", "startup.c")
LINKER_SCRIPT = os.path.join(SOURCE, "tests", "device", "mps2", "mps2.ld")

ARM_GCC = shutil.which("arm-none-eabi-gcc")
QEMU = shutil.which("qemu-system-arm")
CORTEX_M4 = ["-mcpu=cortex-m4", "-mthumb", "-mfloat-abi=hard", "-mfpu=fpv4-sp-d16"]
STRICT = ["-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror"]


def missing():
    """Why no program can be built and run here, or None."""
    if not ARM_GCC:
        return "arm-none-eabi-gcc is not installed (Debian: gcc-arm-none-eabi)"
    specs = subprocess.run([ARM_GCC, "-print-file-name=rdimon.specs"], capture_output=True, text=True).stdout.strip()
    if not os.path.isabs(specs):
        return "newlib for arm-none-eabi is not installed (Debian: libnewlib-arm-none-eabi)"
    if not QEMU:
        return "qemu-system-arm is not installed (Debian: qemu-system-arm)"
    machines = subprocess.run([QEMU, "-machine", "help"], capture_output=True, text=True).stdout
    if "mps2-an386" not in machines:
        return "this qemu-system-arm has no MPS2 AN386 board (mps2-an386)"
    return None


def build(sources, program, options=(), cwd=None):
    """Links `sources` (C and assembler files) with the start-up code into the
    program `program`, at -O2 unless `options` say otherwise; returns the
    compiler's result."""
    command = [ARM_GCC] + CORTEX_M4 + ["-O2"] + list(options) + ["--specs=rdimon.specs", "-T", LINKER_SCRIPT,
                                                                  "-I", DEVICE, STARTUP] + list(sources) + \
        ["-o", program]
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=300)


def run(program, cwd, timeout=120, count_instructions=False):
    """Runs the program on the emulated board in `cwd`: its exit status and
    standard output. With `count_instructions`, the board's clock goes one
    nanosecond an instruction (-icount shift=0), so that SysTick, at the
    processor's 25 MHz, ticks once every 40 instructions. A program that
    locks up is ended by the timeout (subprocess.TimeoutExpired)."""
    command = [QEMU, "-machine", "mps2-an386", "-nographic", "-monitor", "none", "-serial", "none",
               "-semihosting-config", "enable=on,target=native"]
    if count_instructions:
        command += ["-icount", "shift=0"]
    result = subprocess.run(command + ["-kernel", program], cwd=cwd, capture_output=True, timeout=timeout)
    return result.returncode, result.stdout
